import { describe, expect, it } from "vitest";
import { refusalReport } from "./codes";
import { type LedgerEffect, mergeState, RealLedger, type RealOrder, realSplit } from "./ledger";
import { ledgerRow } from "./ledgerRow";

const order = (patch: Partial<RealOrder> = {}): RealOrder => ({
  orderId: "o1",
  tableId: "evo_a",
  tableName: "A",
  roundId: "r1",
  side: "B",
  amount: 10_000,
  cancel: false,
  state: "intent",
  origin: "auto",
  at: 0,
  secondsLeft: 10,
  step: 1,
  ...patch,
});

const reports = (effects: LedgerEffect[]) =>
  effects.flatMap((effect) => (effect.type === "report" ? [[effect.status, effect.ackedAmount]] : []));

describe("order state merge", () => {
  it.each([
    [null, "sent", false, "sent"],
    ["acked", "ack_timeout", false, "acked"],
    ["ack_timeout", "acked", false, "acked"],
    ["ack_timeout", "sent", false, "ack_timeout"],
    ["sent", "relay_submitted", false, "sent"],
    ["sent", "intent", false, "sent"],
    ["sent", "unknown", true, "sent"],
    ["sent", "unknown", false, "unknown"],
    ["unknown", "acked", false, "acked"],
    ["rejected", "acked", false, "rejected"],
  ] as const)("%s then %s (receipt %s) is %s", (current, incoming, receipt, merged) => {
    expect(mergeState(current, incoming, receipt)).toBe(merged);
  });
});

describe("refusal reports", () => {
  it.each([
    ["live_dispatch_unknown", false, "unknown"],
    ["bridge_outcome_unknown", true, "local_rejected"],
    // The host's detail after the first "|" does not change what the code means.
    ["copy_dispatch_unknown|relay_timeout", false, "unknown"],
    ["live_cap_per_session", false, "local_rejected"],
    ["evo_betting_closed", false, "local_rejected"],
    ["live_binding_mismatch|stale", false, "local_rejected"],
    ["something_new", false, "unknown"],
  ] as const)("%s (proven local %s) reports %s", (code, local, report) => {
    expect(refusalReport(code, local)).toBe(report);
  });
});

describe("real ledger", () => {
  it("counts the vendor's acknowledged amount and the wins as the wallet moved", () => {
    const ledger = new RealLedger();
    ledger.add(order({ state: "sent", amount: 20_000 }));
    const effects = ledger.onAck({ tableId: "evo_a", roundId: "r1", status: "acked", amount: 10_000 });
    expect(reports(effects)).toEqual([["acked", 10_000]]);
    expect(ledger.order("o1")).toMatchObject({ state: "acked", ackedAmount: 10_000, mismatch: true });
    expect(ledger.realProfit).toBe(-10_000);
    ledger.onWin({ tableId: "evo_a", roundId: "r1", amount: 19_500 }, 0);
    expect(ledger.realProfit).toBe(9_500);
    expect(ledger.settle("evo_a", "r1", "B").map((settled) => settled.settled)).toEqual(["won"]);
  });

  it("charges a late timeout after the acknowledgement nothing", () => {
    const ledger = new RealLedger();
    ledger.add(order({ state: "sent" }));
    ledger.onAck({ tableId: "evo_a", roundId: "r1", status: "acked", amount: 10_000 });
    const effects = ledger.onOrderEvent({ orderId: "o1", status: "ack_timeout" });
    expect(ledger.order("o1")?.state).toBe("acked");
    expect([ledger.realProfit, ledger.unconfirmedCount]).toEqual([-10_000, 0]);
    expect(reports(effects)).toEqual([]);
  });

  it("moves an unconfirmed order to accepted, or back, when the vendor answers late", () => {
    const ledger = new RealLedger();
    ledger.add(order({ state: "sent" }));
    ledger.onOrderEvent({ orderId: "o1", status: "ack_timeout" });
    expect([ledger.realProfit, ledger.unconfirmedCount, ledger.unconfirmedTotal]).toEqual([-10_000, 1, 10_000]);
    ledger.onAck({ tableId: "evo_a", roundId: "r1", status: "acked", amount: 10_000 });
    expect([ledger.realProfit, ledger.unconfirmedCount]).toEqual([-10_000, 0]);

    const refused = new RealLedger();
    refused.add(order({ state: "sent" }));
    refused.onOrderEvent({ orderId: "o1", status: "ack_timeout" });
    refused.onAck({ tableId: "evo_a", roundId: "r1", status: "rejected", code: "20601" });
    expect([refused.realProfit, refused.order("o1")?.state, refused.rejectStreak]).toEqual([0, "failed", 1]);
  });

  it("keeps an order that may have gone out as unknown, unconfirmed, and matches its acknowledgement", () => {
    const ledger = new RealLedger();
    ledger.add(order());
    ledger.refuse("o1", "live_dispatch_unknown");
    const unknown = ledger.order("o1") as RealOrder;
    expect(unknown.state).toBe("unknown");
    expect([ledger.realProfit, ledger.unconfirmedCount]).toEqual([-10_000, 1]);
    expect(ledgerRow(unknown).delivery.tip).not.toContain("돈은 나가지 않았습니다");
    const effects = ledger.onAck({ tableId: "evo_a", roundId: "r1", status: "acked", amount: 10_000 });
    expect(reports(effects)).toEqual([["acked", 10_000]]);
    expect([ledger.realProfit, ledger.unconfirmedCount, unknown.state]).toEqual([-10_000, 0, "acked"]);

    ledger.add(order({ orderId: "o2", roundId: "r2" }));
    ledger.refuse("o2", "live_cap_per_bet");
    expect(ledger.order("o2")?.state).toBe("rejected");
    expect(ledgerRow(ledger.order("o2") as RealOrder).delivery.tip).toContain("돈은 나가지 않았습니다");
  });

  it("shows the ended round of an unconfirmed stake as something to check, and a confirmed one as before", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "o1", state: "sent", side: "B" }));
    ledger.add(order({ orderId: "o2", state: "sent", side: "P", tableId: "evo_b" }));
    ledger.onOrderEvent({ orderId: "o1", status: "ack_timeout", code: "evo_input_unknown" });
    expect(ledgerRow(ledger.order("o1") as RealOrder).settle.code).toBe("none");
    ledger.settle("evo_a", "r1", "B");
    const row = ledgerRow(ledger.order("o1") as RealOrder);
    expect([row.settle.code, row.settle.label, row.settle.tone]).toEqual(["check", "확인 필요 · 적중", "pending"]);
    ledger.onAck({ tableId: "evo_b", roundId: "r1", status: "acked", amount: 10_000 });
    ledger.settle("evo_b", "r1", "B");
    expect(ledgerRow(ledger.order("o2") as RealOrder).settle.code).toBe("none");
  });

  it("holds an acknowledgement two orders could own, and promotes a win's only order", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "o1", state: "sent", side: null }));
    ledger.add(order({ orderId: "o2", state: "sent", side: null }));
    ledger.onAck({ tableId: "evo_a", roundId: "r1", status: "acked", amount: 10_000 });
    expect([ledger.ambiguousAckCount, ledger.realProfit]).toEqual([1, 0]);

    const won = new RealLedger();
    won.add(order({ state: "sent" }));
    const effects = won.onWin({ tableId: "evo_a", roundId: "r1", amount: 20_000 }, 0);
    expect(reports(effects)).toEqual([["acked", 10_000]]);
    expect(won.realProfit).toBe(10_000);
  });

  it("makes room past 200 orders by dropping the oldest finished one", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "open", state: "sent" }));
    ledger.add(order({ orderId: "done", state: "acked" }));
    for (let index = 0; index < 199; index += 1) ledger.add(order({ orderId: `n${index}`, state: "sent" }));
    expect(ledger.orders).toHaveLength(200);
    expect(ledger.order("open")).toBeDefined();
    expect(ledger.order("done")).toBeUndefined();
  });
});

describe("held acknowledgements", () => {
  const acked = (amount: number, patch: Record<string, unknown> = {}) => ({
    tableId: "evo_a",
    roundId: "r1",
    status: "acked",
    amount,
    ...patch,
  });

  it("pairs an order and its tie companion through the held acknowledgement", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "copy-7", side: "B", state: "relay_submitted" }));
    ledger.add(order({ orderId: "copy-7-t", side: "T", state: "relay_submitted" }));
    const first = ledger.onAck(acked(10_000));
    expect(reports(first)).toEqual([]);
    expect(ledger.heldAcks).toHaveLength(1);
    const second = ledger.onAck(acked(10_000));
    expect(reports(second)).toEqual([
      ["acked", 10_000],
      ["acked", 10_000],
    ]);
    expect(ledger.order("copy-7")?.state).toBe("acked");
    expect(ledger.order("copy-7-t")?.state).toBe("acked");
    expect(ledger.heldAcks).toEqual([]);
    expect(ledger.realProfit).toBe(-20_000);
  });

  it("does not pair two plain orders, nor an acknowledgement with a side", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "a", state: "sent" }));
    ledger.add(order({ orderId: "b", state: "sent" }));
    ledger.onAck(acked(10_000));
    expect(reports(ledger.onAck(acked(10_000)))).toEqual([]);
    expect(ledger.heldAcks).toHaveLength(2);

    const tie = new RealLedger();
    tie.add(order({ orderId: "copy-8", side: "B", state: "sent" }));
    tie.add(order({ orderId: "copy-8-t", side: "T", state: "sent" }));
    tie.onAck(acked(10_000));
    // A side names its order at once; the held one stays held.
    expect(reports(tie.onAck(acked(10_000, { side: "T" })))).toEqual([["acked", 10_000]]);
    expect(tie.heldAcks).toHaveLength(1);
  });

  it("applies a held acknowledgement once the order list leaves one candidate, and gives up when none is left", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "a", state: "sent" }));
    ledger.add(order({ orderId: "b", state: "sent" }));
    ledger.onAck(acked(10_000));
    expect(ledger.retryHeld()).toEqual([]);
    // The page says "b" never went out: the acknowledgement was "a"'s.
    ledger.onOrderEvent({ orderId: "b", status: "send_failed" });
    expect(reports(ledger.retryHeld())).toEqual([["acked", 10_000]]);
    expect(ledger.order("a")).toMatchObject({ state: "acked", ackedAmount: 10_000 });
    expect(ledger.heldAcks).toEqual([]);

    const lost = new RealLedger();
    lost.add(order({ orderId: "a", state: "sent" }));
    lost.add(order({ orderId: "b", state: "sent" }));
    lost.onAck(acked(10_000));
    lost.onOrderEvent({ orderId: "a", status: "no_socket" });
    lost.onOrderEvent({ orderId: "b", status: "no_socket" });
    expect(lost.retryHeld()).toEqual([]);
    expect(lost.heldAcks[0]?.unresolvable).toBe(true);
    expect(lost.realProfit).toBe(0);
  });
});

describe("the server's record of the run's orders", () => {
  const row = (patch: Partial<Parameters<RealLedger["mergeServerRow"]>[0]> = {}) => ({
    id: "srv-1",
    clientOrderId: "o1",
    tableId: "evo_a",
    roundId: "r1",
    side: "B",
    amount: 10_000,
    cancel: false,
    origin: "auto",
    status: "acked",
    ackedAmount: 10_000,
    ...patch,
  });

  it("restores an unknown order out of this page's sums, and no acknowledgement or result reaches it", () => {
    const ledger = new RealLedger();
    expect(ledger.mergeServerRow(row({ clientOrderId: "copy-7", status: "sent", ackedAmount: null }), 0).kind).toBe(
      "restored",
    );
    expect(ledger.order("copy-7")).toMatchObject({ restored: true, origin: "copy", state: "sent" });
    ledger.onAck({ tableId: "evo_a", roundId: "r1", side: "B", amount: 10_000, status: "acked" });
    expect(ledger.order("copy-7")?.state).toBe("sent");
    expect(ledger.realProfit).toBe(0);
    expect(ledger.settle("evo_a", "r1", "B")).toEqual([]);
  });

  it("keeps both amounts when the server's accepted amount differs, and fills in a match", () => {
    const ledger = new RealLedger();
    ledger.add(order({ state: "acked", ackedAmount: 10_000 }));
    expect(ledger.mergeServerRow(row({ ackedAmount: 8_000 }), 0).kind).toBe("conflict");
    expect(ledger.order("o1")).toMatchObject({ ackedAmount: 10_000, evidenceConflict: true });
    expect(ledger.evidenceConflictCount).toBe(1);

    const other = new RealLedger();
    other.add(order({ state: "sent", roundId: null }));
    other.mergeServerRow(row({ status: "ack_timeout", ackedAmount: null, note: "relay_timeout" }), 0);
    expect(other.order("o1")).toMatchObject({ state: "ack_timeout", roundId: "r1", note: "relay_timeout" });
  });
});

describe("the real money split", () => {
  it("settles only what no round and no vendor answer can still move", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "taken", state: "sent", amount: 10_000 }));
    ledger.add(order({ orderId: "out", tableId: "evo_b", state: "sent", amount: 5_000 }));
    ledger.add(order({ orderId: "silent", tableId: "evo_c", state: "sent", amount: 2_000 }));
    ledger.onAck({ tableId: "evo_a", roundId: "r1", side: "B", amount: 10_000, status: "acked" });
    ledger.onOrderEvent({ orderId: "silent", status: "ack_timeout" });
    // Taken 10,000 and unconfirmed 2,000 are out of the profit until their round or answer comes.
    expect(ledger.realProfit).toBe(-12_000);
    expect(realSplit(ledger.orders, ledger.realProfit, ledger.unconfirmedTotal)).toEqual({
      settled: 0,
      open: 15_000,
      unconfirmed: 2_000,
      stake: 17_000,
      waiting: { count: 1, amount: 10_000 },
      inFlight: { count: 1, amount: 5_000 },
      unconfirmedCount: 1,
      basis: "client",
    });
    ledger.settle("evo_a", "r1", "P");
    expect(realSplit(ledger.orders, ledger.realProfit, ledger.unconfirmedTotal).settled).toBe(-10_000);
  });

  it("does not keep open a stake whose round already paid, nor one of a round the table has left", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "paid", state: "sent", amount: 10_000 }));
    ledger.add(order({ orderId: "left", tableId: "evo_b", state: "sent", amount: 5_000 }));
    ledger.onAck({ tableId: "evo_a", roundId: "r1", side: "B", amount: 10_000, status: "acked" });
    ledger.onAck({ tableId: "evo_b", roundId: "r1", side: "B", amount: 5_000, status: "acked" });
    // The win comes before the round's result: the order was acknowledged first, so the win does not promote it.
    ledger.onWin({ tableId: "evo_a", roundId: "r1", amount: 20_000 }, 0);
    const rounds: Record<string, string> = { evo_a: "r1", evo_b: "r2" };
    const split = realSplit(ledger.orders, ledger.realProfit, ledger.unconfirmedTotal, {
      currentRound: (tableId) => rounds[tableId] ?? null,
      wins: ledger.wins,
    });
    expect(split).toMatchObject({ settled: 5_000, open: 0, waiting: { count: 0, amount: 0 } });
  });

  it.each([
    [15_000, "server", 7_000, 3_000],
    [-19_000, "server", 7_000, 3_000],
    [25_000, "client", 0, 10_000],
  ])("takes the server's figures only when counted within 20 s (%i ms ago: %s)", (age, basis, settled, open) => {
    const ledger = new RealLedger();
    ledger.add(order({ state: "sent", amount: 10_000 }));
    ledger.onAck({ tableId: "evo_a", roundId: "r1", side: "B", amount: 10_000, status: "acked" });
    const split = realSplit(ledger.orders, ledger.realProfit, ledger.unconfirmedTotal, {
      server: { profit: 6_999.6, openStake: 3_000, updatedAt: 100_000 - age },
      now: 100_000,
    });
    expect(split).toMatchObject({ basis, settled, open });
  });
});

describe("a page send result", () => {
  it("reports the page's facts of the send in order, and warns of an order sent on more than one socket", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "o1", state: "intent" }));
    ledger.add(order({ orderId: "o2", tableId: "evo_b", state: "intent" }));
    const failed = ledger.onOrderEvent({
      orderId: "o1",
      status: "send_failed",
      code: "ws_send",
      sendError: "a=b",
      readyState: 3,
      lastCloseCode: 1006,
      closedSinceSend: true,
      sinceSendMs: 12.4,
      stage: "spot",
      noSocket: "not_open",
    });
    expect(failed.find((effect) => effect.type === "report")).toMatchObject({
      status: "send_failed",
      note: "ws_send stage:spot err:a:b noSocket:not_open readyState:3 closeCode:1006 closed_since_send sinceSendMs:12",
    });
    const sent = ledger.onOrderEvent({ orderId: "o2", status: "sent", socketCount: 2 });
    expect(sent.some((effect) => effect.type === "log" && effect.text.includes("업체 연결 2개로 나갔습니다"))).toBe(
      true,
    );
    expect(ledger.order("o2")?.socketCount).toBe(2);
  });
});

describe("an acknowledgement after the win", () => {
  it("gives the order the win acknowledged the amount the vendor took, not a second unmatched acceptance", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "o1", state: "sent", amount: 10_000 }));
    ledger.onWin({ tableId: "evo_a", roundId: "r1", amount: 19_500 }, 0);
    expect(ledger.realProfit).toBe(9_500);
    const effects = ledger.onAck({ tableId: "evo_a", roundId: "r1", amount: 9_000, status: "acked" });
    expect(ledger.unmatchedAckCount).toBe(0);
    expect(reports(effects)).toEqual([["acked", 9_000]]);
    expect(ledger.order("o1")).toMatchObject({ ackedAmount: 9_000, mismatch: true });
    expect(ledger.realProfit).toBe(10_500);
    // A refusal after the win moves nothing.
    expect(ledger.onAck({ tableId: "evo_a", roundId: "r1", status: "rejected", code: "x" })).toMatchObject([
      { type: "record", kind: "order_ack_conflicts_win" },
    ]);
    expect(ledger.order("o1")?.state).toBe("acked");
  });
});

describe("a copy order the server never created", () => {
  it("is refused and its unconfirmed stake goes back to the profit, once", () => {
    const ledger = new RealLedger();
    ledger.bookCopy(order({ orderId: "copy-9", state: "unknown", origin: "copy", amount: 10_000 }));
    expect(ledger).toMatchObject({ realProfit: -10_000, unconfirmedCount: 1 });
    expect(ledger.copyNotCreated("copy-9")).toMatchObject({ state: "rejected", rejectCode: "copy_not_created" });
    expect(ledger).toMatchObject({ realProfit: 0, unconfirmedCount: 0, unconfirmedTotal: 0 });
    expect(ledger.copyNotCreated("copy-9")).toBeUndefined();
    expect(ledger.realProfit).toBe(0);
  });

  it("leaves alone an order that is not a copy, or one the vendor answered", () => {
    const ledger = new RealLedger();
    ledger.add(order({ orderId: "bet-1", state: "unknown" }));
    ledger.add(order({ orderId: "copy-3", state: "acked", origin: "copy" }));
    expect(ledger.copyNotCreated("bet-1")).toBeUndefined();
    expect(ledger.copyNotCreated("copy-3")).toBeUndefined();
  });
});
