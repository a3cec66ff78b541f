// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeLiveTransport } from "../../client/fakeLiveTransport";
import { LiveClient } from "../../client/liveClient";
import type { NativeClient } from "../../client/nativeClient";
import { newTableState, type TableState } from "../../domain/feed";
import { classifyCopyResult, DEFAULT_CAPS } from "../../domain/real";
import { type PlacedBet, type RealHost, RealPlay } from "./realPlay";

const RUN = "a".repeat(32);
const NEWER = "b".repeat(32);

/** A promise whose end the test decides. */
function gate<T>() {
  let open: (value: T) => void = () => {};
  const promise = new Promise<T>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}

function harness(extra: Partial<RealHost> = {}) {
  const arms: Record<string, unknown>[] = [];
  const sent: Record<string, unknown>[] = [];
  const records: { kind: string; tableId?: string; data: Record<string, unknown> }[] = [];
  let sendReply: () => Promise<unknown> = async () => null;
  let armReply: () => Promise<unknown> = async () => ({ bindingId: "bind-1" });
  let reportReply: () => Promise<unknown> = async () => null;
  const { transport } = fakeLiveTransport({
    arm: (options) => {
      arms.push(options);
      return options.enabled === false ? Promise.resolve(null) : armReply();
    },
    send: async (order) => {
      sent.push(order);
      return sendReply();
    },
    reportOrder: () => reportReply(),
  });
  let recordReply: () => Promise<unknown> = async () => ({ id: "srv-1" });
  const calls: [string, Record<string, unknown>][] = [];
  const client = {
    call: (method: string, payload: Record<string, unknown>) => {
      calls.push([method, payload]);
      return method === "live.realOrder" ? recordReply() : Promise.resolve({});
    },
  };
  const state = {
    sessionId: null as string | null,
    vendor: "open" as "closed" | "opening" | "open",
    down: false,
    held: false,
  };
  const stops: [string, string][] = [];
  const tables = new Map<string, TableState>();
  const logs: string[] = [];
  const host: RealHost = {
    live: new LiveClient(transport),
    client: () => client as unknown as NativeClient,
    sessionId: () => state.sessionId,
    realRunning: () => state.sessionId !== null,
    vendorState: () => state.vendor,
    vendorDown: () => state.down,
    feedHeld: () => state.held,
    table: (id) => tables.get(id),
    log: (_tone, text) => logs.push(text),
    record: (kind, data, tableId) => records.push({ kind, data, ...(tableId !== undefined && { tableId }) }),
    alert: () => {},
    startRealRun: async () => {
      state.sessionId = RUN;
      return { sessionId: RUN };
    },
    stopRun: async (sessionId, reason) => {
      stops.push([sessionId, reason]);
    },
    ...extra,
  };
  return {
    real: new RealPlay(host),
    state,
    tables,
    logs,
    arms,
    sent,
    stops,
    records,
    calls,
    setSendReply: (reply: () => Promise<unknown>) => {
      sendReply = reply;
    },
    setArmReply: (reply: () => Promise<unknown>) => {
      armReply = reply;
    },
    setRecordReply: (reply: () => Promise<unknown>) => {
      recordReply = reply;
    },
    setReportReply: (reply: () => Promise<unknown>) => {
      reportReply = reply;
    },
  };
}

const bet = (betId = "bet-1"): PlacedBet => ({
  betId,
  tableId: "evo_a",
  roundId: "r1",
  side: "P",
  amount: 10_000,
  origin: "auto",
  step: 1,
});

beforeEach(() => localStorage.clear());

describe("an arming while new orders are held on this PC", () => {
  it("is refused with the hold's text, before any run starts or the native side is asked", async () => {
    const h = harness({ feedHeld: () => true });
    const result = await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    expect(result).toMatchObject({
      ok: false,
      reason: expect.stringContaining("새 주문 막기로 이 프로그램의 실행이 잠겨 있습니다."),
    });
    expect(h.arms).toEqual([]);
    expect(h.state.sessionId).toBeNull();
    expect(h.real.view.armed).toBe(false);
  });
});

describe("an arming refused after its new run started", () => {
  it.each([
    ["the vendor window left", (h: ReturnType<typeof harness>) => (h.state.vendor = "closed")],
    ["the new-order block took hold", (h: ReturnType<typeof harness>) => (h.state.held = true)],
  ])("stops that run when %s meanwhile", async (_, change) => {
    const h = harness();
    const reply = gate<unknown>();
    h.setArmReply(() => reply.promise);
    const arming = h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await vi.waitFor(() => expect(h.arms).toHaveLength(1));
    change(h);
    reply.open({ bindingId: "bind-1" });
    expect(await arming).toMatchObject({ ok: false });
    expect(h.stops).toEqual([[RUN, "user_requested"]]);
    expect(h.real.view.armed).toBe(false);
    // The native arming it got was switched off again.
    expect(h.arms.at(-1)).toEqual({ enabled: false });
  });

  it("stops it when the native side refused, but not once a newer run took its place", async () => {
    const h = harness();
    h.setArmReply(async () => {
      throw new Error("live_execution_orders_settling");
    });
    expect(await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } })).toMatchObject({ ok: false });
    expect(h.stops).toEqual([[RUN, "user_requested"]]);

    const reply = gate<unknown>();
    h.setArmReply(() => reply.promise);
    const arming = h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await vi.waitFor(() => expect(h.arms).toHaveLength(2));
    h.state.sessionId = NEWER;
    reply.open({ bindingId: "bind-2" });
    expect(await arming).toMatchObject({ ok: false });
    expect(h.stops).toHaveLength(1);
  });

  it("records how long ago the last run stopped at its start, its refusal and its failure", async () => {
    const h = harness({ sinceStopMs: () => 4_000 });
    h.setArmReply(async () => {
      throw new Error("live_execution_orders_settling");
    });
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    const kinds = ["arm_begin", "arm_failed", "start_refused"];
    expect(h.records.filter((entry) => kinds.includes(entry.kind))).toMatchObject([
      { kind: "arm_begin", data: { rearm: false, sinceStopMs: 4_000, uid: "typed" } },
      { kind: "arm_failed", data: { code: "live_execution_orders_settling", sinceStopMs: 4_000 } },
      { kind: "start_refused", data: { why: "live_execution_orders_settling", sinceStopMs: 4_000 } },
    ]);
  });
});

describe("a stop while an order is being recorded", () => {
  it("sends nothing after it and reports the order as not sent", async () => {
    const h = harness();
    expect(await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } })).toEqual({ ok: true });
    const recorded = gate<unknown>();
    h.setRecordReply(() => recorded.promise);
    const placing = h.real.placeBet(bet());
    await h.real.disarm("user");
    recorded.open({ id: "srv-1" });
    await placing;
    expect(h.sent).toEqual([]);
    expect(h.real.view.orders[0]).toMatchObject({ state: "rejected", rejectCode: "live_execution_changed" });
  });

  it("an order recorded before the stop goes out under its arming", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet());
    expect(h.sent).toHaveLength(1);
    expect(h.real.view.orders[0]?.state).toBe("intent");
    expect(h.real.view.sessionTotal).toBe(10_000);
  });
});

describe("refused orders", () => {
  it("records a refusal at most once a minute per code and table, and logs every one", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      vi.setSystemTime(Date.parse("2026-12-29T01:00:00Z"));
      const h = harness();
      await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
      h.setSendReply(async () => {
        throw new Error("evo_chip_not_found");
      });
      const refused = () => h.records.filter((entry) => entry.kind === "order_refused");
      await h.real.placeBet(bet("bet-1"));
      await h.real.placeBet({ ...bet("bet-2"), roundId: "r2" });
      await h.real.placeBet({ ...bet("bet-3"), tableId: "evo_b" });
      expect(refused().map((entry) => entry.tableId)).toEqual(["evo_a", "evo_b"]);
      expect(refused()[0]?.data).toMatchObject({ code: "evo_chip_not_found" });
      vi.setSystemTime(Date.parse("2026-12-29T01:01:00Z"));
      await h.real.placeBet({ ...bet("bet-4"), roundId: "r3" });
      expect(refused().map((entry) => entry.tableId)).toEqual(["evo_a", "evo_b", "evo_a"]);
      expect(h.logs.filter((line) => line.startsWith("🛑 [실주문 거절]"))).toHaveLength(4);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("what went out", () => {
  it("grows the run's total, the day's total and the count only for sent orders, the day's from Seoul midnight", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      // 23:58 in Seoul, then a minute past its midnight.
      vi.setSystemTime(Date.parse("2026-12-29T14:58:00Z"));
      const h = harness();
      await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
      const totals = () => {
        const { sessionTotal, dayTotal, sessionOrderCount } = h.real.view;
        return [sessionTotal, dayTotal, sessionOrderCount];
      };
      await h.real.placeBet(bet("bet-1"));
      expect(totals()).toEqual([10_000, 10_000, 1]);
      h.setSendReply(async () => {
        throw new Error("evo_chip_not_found");
      });
      await h.real.placeBet({ ...bet("bet-2"), roundId: "r2" });
      expect(totals()).toEqual([10_000, 10_000, 1]);
      h.setSendReply(async () => null);
      vi.setSystemTime(Date.parse("2026-12-29T15:01:00Z"));
      await h.real.placeBet({ ...bet("bet-3"), amount: 5_000, roundId: "r3" });
      expect(totals()).toEqual([15_000, 5_000, 2]);
      // A new arming starts the record again.
      await h.real.disarm("user");
      await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
      expect(totals()).toEqual([0, 0, 0]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("balance readings while armed", () => {
  it("stops at the floor only on the third zero reading 6 s apart", async () => {
    const h = harness();
    h.real.onBalance(300_000, 0);
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS, balanceFloor: 5_000 } });
    h.real.onBalance(0, 10_000);
    h.real.onBalance(0, 16_000);
    expect(h.real.view.balance).toBe(300_000);
    expect(h.real.view.armed).toBe(true);
    // Only the profit went to the native arming while the reading was not trusted.
    expect(h.arms.at(-1)).toMatchObject({ report: { balance: null } });
    h.real.onBalance(0, 22_000);
    await vi.waitFor(() => expect(h.stops).toEqual([[RUN, "balance_floor"]]));
    expect(h.real.view.autoStopped).toContain("잔액 하한");
  });

  it("holds a sudden zero back while a real run waits to arm again, and arms with the balance it trusts", async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    try {
      const h = harness();
      h.state.sessionId = RUN;
      h.state.vendor = "closed";
      h.real.resumeRun(RUN, { ...DEFAULT_CAPS, balanceFloor: 5_000 }, 0);
      h.real.onBalance(300_000, 1_000_000);
      h.real.onBalance(0, 1_001_000);
      expect(h.real.view.balance).toBe(300_000);
      h.state.vendor = "open";
      h.real.vendorChanged();
      await vi.advanceTimersByTimeAsync(1_500);
      expect(h.real.view.armed).toBe(true);
      expect(h.arms.at(-1)).toMatchObject({ enabled: true, balance: 300_000 });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a real run taken over after a restart", () => {
  it("arms the same run again with its limits and profit, without starting a new one", async () => {
    vi.useFakeTimers();
    try {
      const h = harness();
      h.state.sessionId = RUN;
      h.state.vendor = "closed";
      h.real.resumeRun(RUN, { ...DEFAULT_CAPS, lossLimit: 50_000 }, -20_000);
      expect(h.real.view).toMatchObject({ armed: false, resuming: true });
      await vi.advanceTimersByTimeAsync(1_500);
      expect(h.arms).toEqual([]);
      h.state.vendor = "open";
      h.real.vendorChanged();
      await vi.advanceTimersByTimeAsync(1_500);
      expect(h.real.view.armed).toBe(true);
      expect(h.arms.at(-1)).toMatchObject({ sessionId: RUN, lossLimit: 50_000, realProfit: -20_000 });
      expect(h.stops).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("an order id the server already holds for another order", () => {
  it("is not sent again under a new id, and names the fields that differed", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.setRecordReply(async () => {
      throw { status: 409, code: "real_order_replay_conflict", errors: [{ path: "body.amount" }, { path: "roundId" }] };
    });
    await h.real.placeBet(bet());
    expect(h.sent).toEqual([]);
    expect(h.real.view.orders[0]?.state).toBe("rejected");
    expect(h.logs).toContain(
      "🛑 [주문 번호 충돌] [evo_a] 같은 주문 번호로 금액 · 회차이(가) 다른 주문을 보냈습니다. 새 번호로 다시 보내지 않습니다 — 업체 화면에서 이 회차를 직접 확인하세요.",
    );
  });
});

describe("a refusal for a vendor login that expired", () => {
  it("raises the reject streak, so that the banner says to log in again", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.setSendReply(async () => {
      throw new Error("evo_session_expired");
    });
    await h.real.placeBet(bet());
    expect(h.real.view).toMatchObject({ loginExpired: true, rejectStreak: 1 });
  });
});

describe("a win that comes after its round's result", () => {
  it("settles the order it acknowledged, which the result found still on its way", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.tables.set("evo_a", { ...newTableState("evo_a"), roundId: "r1", phase: "result", lastResult: "P" });
    await h.real.placeBet(bet());
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "sent" });
    h.real.onResult("evo_a", "r1", "P");
    expect(h.records.filter((entry) => entry.kind === "order_settled")).toEqual([]);
    h.real.onRecord("order_win", { tableId: "evo_a", roundId: "r1", amount: 20_000 });
    expect(h.records.filter((entry) => entry.kind === "order_settled")).toMatchObject([
      { tableId: "evo_a", data: { roundId: "r1", stake: 10_000, payout: 20_000, result: "won" } },
    ]);
  });
});

describe("the vendor's view of our spots", () => {
  it("is compared with what we sent there in that round, and a difference warned of once", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet());
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "sent" });
    h.real.onRecord("order_state", { tableId: "evo_a", roundId: "r1", total: 10_000 });
    const warned = () => h.logs.filter((line) => line.startsWith("⚠️ [스팟 불일치]"));
    expect(warned()).toEqual([]);
    h.real.onRecord("order_state", { tableId: "evo_a", roundId: "r1", total: 30_000 });
    h.real.onRecord("order_state", { tableId: "evo_a", roundId: "r1", total: 30_000 });
    expect(warned()).toEqual([
      "⚠️ [스팟 불일치] [evo_a] 업체가 보는 합계 30,000원 · 우리 기록 10,000원 (차이 20,000원)",
    ]);
    expect(h.real.view.spotMismatchCount).toBe(1);
  });
});

describe("a re-arm after the vendor window went away", () => {
  it("waits for the window and its game link without counting failures, then tries 1.5 s later", async () => {
    vi.useFakeTimers();
    try {
      const h = harness();
      expect(await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } })).toEqual({ ok: true });
      // The page crashed: the window closed and its game link went down; the program opens it again.
      h.state.vendor = "closed";
      h.state.down = true;
      await h.real.disarm("vendor_closed", { quiet: true });
      expect(h.real.view).toMatchObject({ armed: false, resuming: true });
      await vi.advanceTimersByTimeAsync(1_500);
      h.state.vendor = "open";
      h.real.vendorChanged();
      await vi.advanceTimersByTimeAsync(30_000);
      const tried = h.arms.filter((options) => options.enabled === true && !options.report);
      expect(tried).toHaveLength(1);
      expect(h.records.filter((entry) => entry.kind === "restart_rearm_failed")).toEqual([]);
      // The game is back: the first attempt goes 1.5 s later, not on a ladder of failures.
      h.state.down = false;
      h.real.vendorChanged();
      await vi.advanceTimersByTimeAsync(1_499);
      expect(h.real.view.armed).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(h.real.view).toMatchObject({ armed: true, resuming: false });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("orders and the tables around them", () => {
  const openTable = (id: string, roundId: string) => ({ ...newTableState(id), roundId });

  it("skips an order when the other tables with an order in their round fill the table count", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS, maxTables: 1 } });
    h.tables.set("evo_a", openTable("evo_a", "r1"));
    h.tables.set("evo_b", openTable("evo_b", "r9"));
    await h.real.placeBet(bet("bet-1"));
    await h.real.placeBet({ ...bet("bet-2"), tableId: "evo_b", roundId: "r9" });
    expect(h.sent).toHaveLength(1);
    expect(h.real.view.skipCount).toBe(1);
    expect(h.logs).toContain("⏭ 동시 테이블 1개가 차서 이번 판은 쉽니다");
    // A manual bet is not held by the table count.
    await h.real.placeBet({ ...bet("bet-3"), tableId: "evo_b", roundId: "r9", origin: "manual" });
    expect(h.sent).toHaveLength(2);
  });

  it("shares the run's total among the bets of one server reply, before the table count", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS, perBet: 10_000, perSession: 15_000, maxTables: 2 } });
    for (const [id, round] of [
      ["evo_a", "r1"],
      ["evo_b", "r2"],
      ["evo_c", "r3"],
    ] as const)
      h.tables.set(id, openTable(id, round));
    const reply = gate<unknown>();
    h.setRecordReply(() => reply.promise);
    // Three bets of one reply, none of them recorded yet: the second gets what is left of the total, the third none.
    const placing = [
      h.real.placeBet(bet("bet-1")),
      h.real.placeBet({ ...bet("bet-2"), tableId: "evo_b", roundId: "r2" }),
      h.real.placeBet({ ...bet("bet-3"), tableId: "evo_c", roundId: "r3" }),
    ];
    reply.open({ id: "srv-1" });
    await Promise.all(placing);
    expect(h.sent.map((order) => order.amount)).toEqual([10_000, 5_000]);
    // Nothing was left of the run's total: a cap refusal, though the two other tables also filled the table count.
    expect(h.real.view.orders.find((order) => order.orderId === "bet-3")).toMatchObject({
      state: "rejected",
      rejectCode: "live_cap_per_session",
    });
    expect(h.logs).not.toContain("⏭ 동시 테이블 2개가 차서 이번 판은 쉽니다");
  });

  it.each([
    ["rou_1", "Table 1"],
    ["sr-rou2", "Lightning"],
    ["pv-rou3", "Auto"],
    ["evo_x", "Speed Roulette"],
    ["evo_y", "MEGA BACCARAT B"],
    ["evo_z", "mega baccarat c"],
    ["MBC1", "MBC1"],
  ])("sends nothing to %s (%s)", async (id, name) => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.tables.set(id, { ...newTableState(id, name), roundId: "r1" });
    await h.real.placeBet({ ...bet("bet-1"), tableId: id });
    expect(h.sent).toEqual([]);
    expect(h.real.view.orders).toEqual([]);
  });

  it("keeps a late win of the previous arming's order out of the new arming's profit", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    await h.real.disarm("user");
    h.state.sessionId = null;
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.real.onRecord("order_win", { tableId: "evo_a", roundId: "r1", amount: 20_000 });
    expect(h.real.view.realProfit).toBe(0);
    expect(h.logs.some((line) => line.startsWith("🎉 [이전 실행 당첨] +20,000"))).toBe(true);
  });
});

describe("an armed order the page could not place without the login id", () => {
  it("asks for the id until the dialog is answered or the next arming takes one", async () => {
    const h = harness();
    h.real.onRecord("order", { orderId: "bet-0", status: "no_uid", tableId: "evo_a", roundId: "r0" });
    expect(h.real.view.needUid).toBe(false);
    await h.real.arm({ uid: null, caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    h.real.onRecord("order", { orderId: "bet-1", status: "no_uid", tableId: "evo_a", roundId: "r1" });
    expect(h.real.view.needUid).toBe(true);
    h.real.clearNeedUid();
    expect(h.real.view.needUid).toBe(false);
    h.real.onRecord("order", { orderId: "bet-1", status: "no_uid", tableId: "evo_a", roundId: "r1" });
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS }, resume: true });
    expect(h.real.view.needUid).toBe(false);
  });
});

describe("cancelling a real order", () => {
  it("sends a cancel only for an order the page reported sent", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    await h.real.cancelBet("bet-1", "evo_a", "r1", "manual");
    expect(h.sent).toHaveLength(1);
    h.real.onRecord("order", { orderId: "bet-1", status: "sent", tableId: "evo_a", roundId: "r1" });
    await h.real.cancelBet("bet-1", "evo_a", "r1", "manual");
    expect(h.sent.at(-1)).toEqual({ orderId: "c-bet-1", tableId: "evo_a", cancel: true, roundId: "r1" });
    expect(h.real.view.sessionTotal).toBe(10_000);
  });
});

describe("a send result of an order this page does not know", () => {
  it("follows it as an order of its own, a copy by its id, and counts a timeout as unconfirmed once", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.real.onRecord("order", {
      orderId: "copy-12",
      status: "ack_timeout",
      tableId: "evo_a",
      roundId: "r4",
      side: "B",
      amount: 20_000,
    });
    const order = h.real.view.orders.find((entry) => entry.orderId === "copy-12");
    expect(order).toMatchObject({ origin: "copy", deliveryId: 12, state: "ack_timeout", side: "B", amount: 20_000 });
    expect(h.real.view.unconfirmedTotal).toBe(20_000);
    expect(h.real.view.realProfit).toBe(-20_000);
  });

  it("only records a timeout after the table's win of that round", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    h.real.onRecord("order_win", { tableId: "evo_a", roundId: "r1", amount: 20_000 });
    h.real.onRecord("order", { orderId: "other-1", status: "ack_timeout", tableId: "evo_a", roundId: "r1" });
    expect(h.real.view.orders.some((entry) => entry.orderId === "other-1")).toBe(false);
  });
});

describe("an order the page sent without a login id", () => {
  it("asks for the id, and an arming with one stops asking", async () => {
    const h = harness();
    await h.real.arm({ uid: null, caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    h.real.onRecord("order", { orderId: "bet-1", status: "no_uid", tableId: "evo_a", roundId: "r1" });
    expect(h.real.view.needUid).toBe(true);
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    expect(h.real.view.needUid).toBe(false);
  });
});

describe("the vendor's word while armed with no order in the list yet", () => {
  it("tells an acceptance that fits none of ours, and takes an unpaired win into the profit", async () => {
    const h = harness();
    h.tables.set("evo_a", { ...newTableState("evo_a"), name: "스피드 바카라 A" });
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.real.onRecord("order_ack", { tableId: "evo_a", roundId: "r9", status: "acked", amount: 5_000, bc: "b1" });
    expect(h.logs).toContain(
      "⚠️ [미매칭 접수] [스피드 바카라 A] 우리 주문과 짝이 없는 업체 접수 5,000원 — 실베팅 손익에는 넣지 않고 기록만 남깁니다.",
    );
    expect(h.records.find((entry) => entry.kind === "order_ack_unmatched")).toMatchObject({
      tableId: "evo_a",
      data: { amount: 5_000, bc: "b1", roundId: "r9" },
    });
    expect(h.real.view.unmatchedAckCount).toBe(1);
    h.real.onRecord("order_win", { tableId: "evo_a", amount: 9_000 });
    expect(h.real.view.realProfit).toBe(9_000);
    expect(h.records.some((entry) => entry.kind === "order_win_unpaired")).toBe(true);
  });

  it("leaves the vendor's word alone while not armed and nothing was sent", () => {
    const h = harness();
    h.real.onRecord("order_win", { tableId: "evo_a", roundId: "r1", amount: 9_000 });
    h.real.onRecord("order_ack", { tableId: "evo_a", roundId: "r1", status: "acked", amount: 5_000 });
    expect(h.real.view).toMatchObject({ realProfit: 0, unmatchedAckCount: 0 });
  });
});

describe("acknowledgements that fit several orders", () => {
  it("are recorded when held, and the pairing with a tie companion is recorded too", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    const copy = { id: 7, tableId: "evo_a", roundId: "r1", side: "B" as const, amount: 10_000, tieAmount: 10_000 };
    h.real.bookCopy(copy as never, { state: "relay_submitted", report: null } as never, {
      orderId: "copy-7-t",
      amount: 10_000,
      serverId: "srv-7t",
    });
    const ack = { tableId: "evo_a", roundId: "r1", status: "acked", amount: 10_000 };
    h.real.onRecord("order_ack", ack);
    expect(h.records.find((entry) => entry.kind === "order_ack_ambiguous")).toMatchObject({
      data: { candidates: ["copy-7", "copy-7-t"] },
    });
    h.real.onRecord("order_ack", ack);
    expect(h.records.find((entry) => entry.kind === "order_ack_pair")).toMatchObject({
      data: { orderId: "copy-7", companion: "copy-7-t" },
    });
    expect(h.real.view.orders.map((order) => order.state)).toEqual(["acked", "acked"]);
  });
});

describe("a status the native side refused", () => {
  it("is recorded once a minute per code and status", async () => {
    const h = harness();
    h.setReportReply(async () => {
      throw new Error("live_binding_mismatch");
    });
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    await h.real.placeBet(bet("bet-2"));
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "sent" });
    h.real.onRecord("order", { orderId: "bet-2", tableId: "evo_a", roundId: "r1", status: "sent" });
    await vi.waitFor(() =>
      expect(h.records.filter((entry) => entry.kind === "order_report_failed")).toMatchObject([
        { data: { code: "live_binding_mismatch", orderId: "bet-1", status: "sent" } },
      ]),
    );
  });
});

describe("an order the vendor never confirmed", () => {
  it("counts as lost at once, tells the native arming the new profit, and stops at the loss limit", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS, lossLimit: 20_000 } });
    await h.real.placeBet(bet("bet-1"));
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "sent" });
    const reports = () => h.arms.filter((entry) => entry.report !== undefined);
    expect(reports()).toEqual([]);
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "ack_timeout" });
    await vi.waitFor(() => expect(reports()).toHaveLength(1));
    expect(reports()[0]).toMatchObject({ bindingId: "bind-1", report: { realProfit: -10_000, ack: null } });
    // A second timeout of the same order is not a second loss, and nothing new is told.
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "ack_timeout" });
    await Promise.resolve();
    expect(reports()).toHaveLength(1);
    await h.real.placeBet({ ...bet("bet-2"), roundId: "r2" });
    h.real.onRecord("order", { orderId: "bet-2", tableId: "evo_a", roundId: "r2", status: "ack_timeout" });
    await vi.waitFor(() => expect(h.real.view.autoStopped).not.toBeNull());
    expect(reports().at(-1)).toMatchObject({ report: { realProfit: -20_000 } });
  });
});

describe("an acceptance reported to the server", () => {
  it("carries the accepted amount and the balance last read", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.real.onBalance(500_000);
    await h.real.placeBet(bet("bet-1"));
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "sent" });
    h.real.onRecord("order_ack", { tableId: "evo_a", roundId: "r1", side: "P", amount: 10_000, status: "acked" });
    await vi.waitFor(() =>
      expect(
        h.calls
          .filter(([method]) => method === "live.realOrderStatus")
          .map(([, payload]) => payload.body)
          .filter((body) => (body as { status: string }).status === "acked"),
      ).toEqual([{ status: "acked", ackedAmount: 10_000, balanceAfter: 500_000 }]),
    );
  });
});

describe("the vendor's word on a copy before the host's answer", () => {
  const delivery = {
    id: 7,
    state: "reserved",
    tableId: "evo_a",
    roundId: "r1",
    side: "B" as const,
    amount: 20_000,
    tieAmount: 0,
    aiId: "ai-1",
    aiName: "알파",
    expiresAt: null,
  };
  const acked = { tableId: "evo_a", roundId: "r1", side: "B", amount: 20_000, status: "acked" };

  it("finds the copy being sent, counted once, and the host's answer then changes nothing", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.real.expectCopy(delivery);
    h.real.onRecord("order_ack", acked);
    expect(h.real.view).toMatchObject({
      unmatchedAckCount: 0,
      ackedCount: 1,
      sessionTotal: 20_000,
      realProfit: -20_000,
    });
    expect(h.real.view.orders).toMatchObject([{ orderId: "copy-7", state: "acked", origin: "copy", aiName: "알파" }]);
    h.real.bookCopy(delivery, classifyCopyResult("relay_submitted"), null);
    expect(h.real.view).toMatchObject({ sessionTotal: 20_000, unconfirmedCount: 0 });
    expect(h.real.view.orders).toMatchObject([{ orderId: "copy-7", state: "acked" }]);
  });

  it("is none of ours once 30 s passed, or when an order of the list takes it", async () => {
    vi.useFakeTimers({ now: 1_000_000, toFake: ["Date"] });
    try {
      const h = harness();
      await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
      h.real.expectCopy(delivery);
      vi.setSystemTime(1_031_000);
      h.real.onRecord("order_ack", acked);
      expect(h.real.view).toMatchObject({ unmatchedAckCount: 1, sessionTotal: 0 });
      expect(h.records.find((entry) => entry.kind === "copy_local_skip")?.data).toMatchObject({
        why: "expect_expired",
        deliveryId: 7,
        ageMs: 31_000,
      });

      await h.real.placeBet({ ...bet("bet-2"), side: "B", amount: 20_000, roundId: "r2" });
      h.real.onRecord("order", { orderId: "bet-2", tableId: "evo_a", roundId: "r2", status: "sent" });
      h.real.expectCopy({ ...delivery, id: 8, roundId: "r2" });
      h.real.onRecord("order_ack", { ...acked, roundId: "r2" });
      expect(h.real.view.orders.map((order) => [order.orderId, order.state])).toEqual([["bet-2", "acked"]]);

      // A second copy forgotten within the minute is held back from the diagnostics, as every copy skip is.
      h.real.expectCopy({ ...delivery, id: 9, roundId: "r3" });
      vi.setSystemTime(1_062_000);
      h.real.onRecord("order_ack", { ...acked, roundId: "r3" });
      expect(h.records.filter((entry) => entry.kind === "copy_local_skip")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the host's halts", () => {
  it("name the vendor's last refusal when the streak stops real play", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    await h.real.placeBet(bet("bet-1"));
    h.real.onRecord("order", { orderId: "bet-1", tableId: "evo_a", roundId: "r1", status: "sent" });
    h.real.onRecord("order_ack", {
      tableId: "evo_a",
      roundId: "r1",
      status: "rejected",
      code: "20601",
      text: "잔액 부족",
    });
    h.setSendReply(async () => {
      throw new Error("live_vendor_rejects");
    });
    await h.real.placeBet({ ...bet("bet-2"), roundId: "r2" });
    await vi.waitFor(() =>
      expect(h.real.view.autoStopped).toContain(
        "업체가 낸 마지막 거절: 20601 · 잔액 부족. 업체 잔액이 모자랍니다 — 충전한 뒤 다시 켜세요.",
      ),
    );
  });

  it("name a quiet vendor window at midnight for the accounting day, and still wait to arm again", async () => {
    vi.useFakeTimers({ now: Date.parse("2026-03-01T14:59:00Z"), toFake: ["Date"] });
    try {
      const h = harness();
      await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
      h.setSendReply(async () => {
        throw new Error("live_arm_expired");
      });
      await h.real.placeBet(bet("bet-1"));
      await vi.waitFor(() => expect(h.real.view.resuming).toBe(true));
      expect(h.logs.some((line) => line.startsWith("⏹ [실베팅 중지] 자정 정산으로 실주문 전송을"))).toBe(true);
      expect(h.records.find((entry) => entry.kind === "real_arm_expired")?.data).toEqual({ midnight: true });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a copy's later statuses reported to the server", () => {
  const delivery = {
    id: 9,
    state: "reserved",
    tableId: "evo_a",
    roundId: "r1",
    side: "B" as const,
    amount: 20_000,
    tieAmount: 0,
    aiId: "ai-1",
    aiName: "알파",
    expiresAt: null,
  };
  const acked = { tableId: "evo_a", roundId: "r1", side: "B", amount: 20_000, status: "acked" };
  const SERVER_ID = "c".repeat(32);
  const statusCalls = (h: ReturnType<typeof harness>) =>
    h.calls
      .filter(([method]) => method === "live.realOrderStatus")
      .map(([, payload]) => [payload.id, payload.orderId, (payload.body as { status: string }).status]);

  it("go under the server's id from the host's answer, each once, also when the vendor spoke first", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    // The vendor's acceptance comes while the copy is still being sent: its report waits for the server's id.
    h.real.expectCopy(delivery);
    h.real.onRecord("order_ack", acked);
    await Promise.resolve();
    expect(statusCalls(h)).toEqual([]);
    h.real.bookCopy(delivery, classifyCopyResult("relay_submitted"), null, SERVER_ID);
    await vi.waitFor(() => expect(statusCalls(h)).toEqual([[RUN, SERVER_ID, "acked"]]));
    // A copy that only a win acknowledges reports the acceptance the win implies.
    const other = "d".repeat(32);
    h.real.bookCopy({ ...delivery, id: 10, roundId: "r2" }, classifyCopyResult("relay_submitted"), null, other);
    h.real.onRecord("order_win", { tableId: "evo_a", roundId: "r2", amount: 39_000 });
    await vi.waitFor(() =>
      expect(statusCalls(h)).toEqual([
        [RUN, SERVER_ID, "acked"],
        [RUN, other, "acked"],
      ]),
    );
    expect(h.calls.find(([, payload]) => payload.orderId === other)?.[1].body).toMatchObject({
      note: "win_implies_ack",
    });
  });

  it("wait for the server's record when the host's answer names no id, and then go once", async () => {
    const h = harness();
    await h.real.arm({ uid: "tester", caps: { ...DEFAULT_CAPS } });
    h.real.bookCopy(delivery, classifyCopyResult("already_processed"), null, null);
    h.real.onRecord("order_ack", acked);
    await Promise.resolve();
    expect(statusCalls(h)).toEqual([]);
    const row = {
      id: SERVER_ID,
      clientOrderId: "copy-9",
      tableId: "evo_a",
      roundId: "r1",
      side: "B",
      amount: 20_000,
      cancel: false,
      status: "sent",
      ackedAmount: null,
    };
    h.real.mergeServerRows(RUN, [row] as never);
    await vi.waitFor(() => expect(statusCalls(h)).toEqual([[RUN, SERVER_ID, "acked"]]));
    h.real.mergeServerRows(RUN, [row] as never);
    await Promise.resolve();
    expect(statusCalls(h)).toEqual([[RUN, SERVER_ID, "acked"]]);
  });
});
