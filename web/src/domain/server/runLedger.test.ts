import { describe, expect, it } from "vitest";
import { Dealer } from "../../../../practice/dealer/dealer";
import { LocalEngine } from "../live";
import { derive, normalise } from "../strategy";
import { LIVE_RUN_METHODS, serveLiveMethod } from "./methods";
import { RunLedger, type StartBody, type UploadItem } from "./runLedger";

const T0 = Date.UTC(2026, 11, 28, 3, 0, 0);
const STRATEGY = {
  entries: [
    { id: "p", pattern: ["P"], bet: "B" },
    { id: "b", pattern: ["B"], bet: "P" },
  ],
  resetTargetProfit: 0,
};

function newLedger(config: object = STRATEGY) {
  let ids = 0;
  const ledger = new RunLedger({ newId: () => (++ids).toString(16).padStart(32, "0") });
  expect(ledger.strategySet({ config, version: 0 }).ok).toBe(true);
  return ledger;
}

const startBody = (key = "a".repeat(32), extra: Partial<StartBody> = {}): StartBody => ({
  startBalance: 1_000_000,
  idempotencyKey: key,
  source: "bridge",
  ...extra,
});

function start(ledger: RunLedger, body = startBody()) {
  const started = ledger.start(body, T0);
  if (!started.ok) throw new Error(started.code);
  return started.value.id;
}

/** The feed of fairly dealt rounds on a few tables, numbered from `firstSeq`. */
function dealtFeed(rounds: number, tables = 3, seed = 5, firstSeq = 1): UploadItem[] {
  const dealers = Array.from({ length: tables }, (_, i) => new Dealer(seed + i));
  const events: UploadItem[] = [];
  let seq = firstSeq;
  let at = T0;
  for (let round = 0; round < rounds; round += 1) {
    for (const [table, dealer] of dealers.entries()) {
      const dealt = dealer.deal();
      const tableId = `evo_t${table}`;
      const roundId = `${dealt.shoe}-${dealt.round}`;
      at += 1_000;
      if (dealt.round === 1) events.push({ seq: seq++, kind: "shuffle", at: new Date(at).toISOString(), tableId });
      events.push({ seq: seq++, kind: "betsopen", at: new Date(at).toISOString(), tableId, roundId, seconds: 15 });
      events.push({
        seq: seq++,
        kind: "result",
        at: new Date(at + 20_000).toISOString(),
        tableId,
        roundId,
        result: dealt.winner,
        scorePlayer: dealt.player.total,
        scoreBanker: dealt.banker.total,
      });
    }
  }
  return events;
}

function upload(ledger: RunLedger, id: string, events: UploadItem[], batch = 200) {
  const replies = [];
  for (let at = 0; at < events.length; at += batch) {
    const reply = ledger.events(id, events.slice(at, at + batch), T0);
    if (!reply.ok) throw new Error(reply.code);
    replies.push(reply.value);
  }
  return replies;
}

/** The same events played straight into an engine, as a local run would play them. */
function playLocally(events: UploadItem[], config: object = STRATEGY) {
  const engine = new LocalEngine(derive(normalise(config)), 1_000_000, { mayDecide: () => true });
  const history = new Map<string, ("P" | "B" | "T")[]>();
  for (const event of events) {
    const tableId = event.tableId ?? "";
    const at = Date.parse(event.at ?? "");
    if (event.kind === "shuffle") {
      history.set(tableId, []);
      engine.shuffle(tableId);
    } else if (event.kind === "betsopen") {
      engine.betsOpen({
        tableId,
        name: tableId,
        roundId: event.roundId ?? "",
        history: history.get(tableId) ?? [],
        at,
      });
    } else if (event.kind === "result") {
      const outcome = event.result as "P" | "B" | "T";
      engine.result({
        tableId,
        name: tableId,
        roundId: event.roundId ?? "",
        outcome,
        player: event.scorePlayer ?? 0,
        banker: event.scoreBanker ?? 0,
        at,
      });
      history.set(tableId, [...(history.get(tableId) ?? []), outcome]);
    }
  }
  return engine.ledger;
}

describe("a run on the server", () => {
  it("decides and settles as the local engine does over dealt rounds", () => {
    const ledger = newLedger();
    const id = start(ledger);
    const events = dealtFeed(300);
    const replies = upload(ledger, id, events);
    const figures = replies.at(-1)?.ledger;
    const local = playLocally(events);
    expect(figures).toMatchObject({ current: local.balance, staked: local.totalStaked, profit: local.profit });
    expect(local.totalStaked).toBeGreaterThan(0);
    const settled = replies.flatMap((reply) => reply.settledBets);
    expect(settled.reduce((sum, bet) => sum + bet.profit, 0)).toBe(local.profit);
  });

  it("drops events whose sequence number it has seen", () => {
    const ledger = newLedger();
    const id = start(ledger);
    const events = dealtFeed(20);
    upload(ledger, id, events);
    const before = ledger.get(id, T0);
    const again = upload(ledger, id, events);
    expect(again.every((reply) => reply.applied === 0 && reply.placedBets.length === 0)).toBe(true);
    expect(again.reduce((sum, reply) => sum + reply.ignored, 0)).toBe(events.length);
    expect(ledger.get(id, T0)).toEqual(before);
  });

  it("pages through a run's bets after a cursor, to the last one", () => {
    const ledger = newLedger();
    const id = start(ledger);
    upload(ledger, id, dealtFeed(10));
    const pageOf = (after?: string) => {
      const reply = serveLiveMethod(ledger, "live.bets", { id, pageSize: 4, ...(after && { after }) }, T0);
      if (!reply?.ok) throw new Error("refused");
      return reply.value as { items: { id: string; outcome: string }[]; hasMore: boolean; nextAfter: string | null };
    };
    const seen: string[] = [];
    let page = pageOf();
    while (page.hasMore) {
      seen.push(...page.items.map((bet) => bet.id));
      page = pageOf(page.nextAfter ?? undefined);
    }
    seen.push(...page.items.map((bet) => bet.id));
    expect(page.nextAfter).toBeNull();
    expect(seen).toEqual(ledger.betRecords()[0]?.bets.map((bet) => bet.id));
    expect(seen.length).toBeGreaterThan(4);
    expect(serveLiveMethod(ledger, "live.bets", { id: "f".repeat(32), pageSize: 4 }, T0)).toMatchObject({
      ok: false,
      code: "not_found",
    });
  });

  it("keeps its runs across a restart and goes on from where they were", () => {
    const ledger = newLedger();
    const id = start(ledger);
    // Cards and closings change no run: the journal keeps only their sequence numbers, which the restore needs
    // all the same, down to a batch that ends in them.
    const events = dealtFeed(120).flatMap((event) =>
      event.kind === "betsopen"
        ? [event, { ...event, kind: "card", seq: 0 }, { ...event, kind: "closed", seq: 0 }]
        : [event],
    );
    for (const [index, event] of events.entries()) event.seq = index + 1;
    const cut = events.findIndex((event, index) => index > 500 && event.kind === "closed") + 1;
    upload(ledger, id, events.slice(0, cut));
    const stored = JSON.stringify(ledger.toStored());
    expect(stored).not.toContain('"card"');
    const restored = RunLedger.restore(JSON.parse(stored), { newId: () => "f".repeat(32) });
    expect(restored.snapshot(id, T0)).toEqual(ledger.snapshot(id, T0));
    upload(restored, id, events);
    upload(ledger, id, events);
    expect(restored.get(id, T0)).toEqual(ledger.get(id, T0));
    expect(RunLedger.restore("garbage", { newId: () => "" }).current(T0)).toBeNull();
  });

  it("answers a repeated start with the same run and refuses a second one", () => {
    const ledger = newLedger();
    const id = start(ledger);
    expect(ledger.start(startBody(), T0)).toMatchObject({ ok: true, value: { id } });
    expect(ledger.start(startBody(undefined, { startBalance: 5 }), T0)).toMatchObject({ code: "idempotency_conflict" });
    expect(ledger.start(startBody("b".repeat(32)), T0)).toMatchObject({ ok: false, code: "session_active" });
  });

  it("refuses a save against a stale strategy version", () => {
    const ledger = newLedger();
    expect(ledger.strategySet({ config: {}, version: 0 })).toMatchObject({
      ok: false,
      code: "stale_version",
      status: 409,
    });
    expect(ledger.strategyGet().version).toBe(1);
  });
});

describe("what only a server enforces", () => {
  it.each([
    ["stop_win", { stopWin: 20_000 }],
    ["stop_loss", { stopLoss: 20_000 }],
  ])("stops the run at %s and restarts it after its restart time", (reason, rule) => {
    const ledger = newLedger({ ...STRATEGY, ...rule, restartAfterMinutes: 5 });
    const id = start(ledger);
    const replies = upload(ledger, id, dealtFeed(400));
    const stopped = replies.find((reply) => reply.state === "stopped");
    expect(stopped?.stopReason).toBe(reason);
    const run = ledger.get(id, T0);
    if (!run.ok) throw new Error(run.code);
    const restartAt = Date.parse(run.value.restartAt ?? "");
    expect(restartAt - Date.parse(run.value.endedAt ?? "")).toBe(300_000);
    ledger.tick(restartAt - 1);
    expect(ledger.get(id, T0)).toMatchObject({ value: { state: "stopped" } });
    ledger.tick(restartAt);
    expect(ledger.get(id, T0)).toMatchObject({ value: { state: "running", restartAt: null } });
  });

  it("takes manual bets only in an open round before its last 3 seconds, on one side", () => {
    const ledger = newLedger({ ...STRATEGY, entries: [] });
    const id = start(ledger);
    const at = new Date(T0).toISOString();
    ledger.events(id, [{ seq: 1, kind: "betsopen", at, tableId: "evo_a", roundId: "r1", seconds: 10 }], T0);
    const bet = (side: string, now: number, roundId = "r1") =>
      ledger.bet(id, { tableId: "evo_a", roundId, side, amount: 5_000, clientBetId: "x" }, now);
    expect(bet("P", T0 + 7_000)).toMatchObject({ ok: true, value: { amount: 5_000, origin: "manual" } });
    expect(bet("B", T0 + 1_000)).toMatchObject({ code: "opposite_side" });
    expect(bet("P", T0 + 7_001)).toMatchObject({ code: "bets_locked" });
    expect(bet("P", T0, "r2")).toMatchObject({ code: "round_not_found" });
  });
});

describe("today's real result", () => {
  const CAPS = { perBet: 100_000, perSession: 0, perDay: 0, maxTables: 3, lossLimit: 0, balanceFloor: 0 };
  const caps = (dailyLossLimit: number) => ({ ...CAPS, dailyLossLimit });
  const HOUR = 3_600_000;
  const iso = (at: number) => new Date(at).toISOString();

  /** A run with no patterns, so that only the real orders given here carry money. */
  function realRun(dailyLossLimit = 500_000, key = "a".repeat(32), at = T0) {
    const ledger = newLedger({ ...STRATEGY, entries: [] });
    const started = ledger.start(startBody(key, { realCaps: caps(dailyLossLimit) }), at);
    if (!started.ok) throw new Error(started.code);
    return { ledger, id: started.value.id };
  }
  let seq = 0;
  /** One real order on a round of its own, reported in `status`, and the round's result when given. */
  function play(
    ledger: RunLedger,
    id: string,
    order: { side: "P" | "B" | "T"; amount: number; status: string; acked?: number; result?: "P" | "B" | "T" },
    at = T0,
  ) {
    seq += 1;
    const roundId = `r${seq}`;
    ledger.events(id, [{ seq, kind: "betsopen", at: iso(at), tableId: "evo_a", roundId, seconds: 15 }], at);
    const clientOrderId = `o${seq}`;
    ledger.realOrder(
      id,
      { clientOrderId, tableId: "evo_a", roundId, side: order.side, amount: order.amount, cancel: false },
      at,
    );
    ledger.realStatus(id, clientOrderId, order.status, order.acked ?? null, at);
    if (order.result) {
      seq += 1;
      const result = { seq, kind: "result", at: iso(at + 20_000), tableId: "evo_a", roundId, result: order.result };
      ledger.events(id, [result], at + 20_000);
    }
  }
  const today = (ledger: RunLedger, id: string, at = T0 + 60_000) => {
    const snapshot = ledger.snapshot(id, at);
    if (!snapshot.ok) throw new Error(snapshot.code);
    return snapshot.value.session.realToday;
  };

  it.each([
    ["a Banker win, less the commission", { side: "B", amount: 10_000, status: "acked", result: "B" }, 9_500, 0],
    [
      "a Player win on the accepted amount",
      { side: "P", amount: 10_000, status: "acked", acked: 9_000, result: "P" },
      9_000,
      0,
    ],
    ["a tie on a Player bet", { side: "P", amount: 10_000, status: "acked", result: "T" }, 0, 0],
    ["a Tie bet that won", { side: "T", amount: 1_000, status: "acked", result: "T" }, 8_000, 0],
    ["an unconfirmed order that lost", { side: "B", amount: 10_000, status: "ack_timeout", result: "P" }, -10_000, 0],
    ["an order the vendor refused", { side: "P", amount: 10_000, status: "failed", result: "B" }, 0, 0],
    ["an order out with no result yet", { side: "P", amount: 10_000, status: "sent" }, 0, 10_000],
    ["an order that never went out", { side: "P", amount: 10_000, status: "intent" }, 0, 0],
  ] as const)("counts %s", (_, order, result, openStake) => {
    const { ledger, id } = realRun();
    play(ledger, id, order);
    expect(today(ledger, id)).toMatchObject({ result, openStake, dailyLossLimit: 500_000, reached: false });
  });

  it("tells each real settlement once, per table and round, also when the acceptance comes after the result", () => {
    const { ledger, id } = realRun();
    const events = (items: UploadItem[], at: number) => {
      const reply = ledger.events(id, items, at);
      if (!reply.ok) throw new Error(reply.code);
      return reply.value.realSettled;
    };
    const at = T0 + HOUR;
    events([{ seq: 900, kind: "betsopen", at: iso(at), tableId: "evo_a", roundId: "w", seconds: 15 }], at);
    for (const [clientOrderId, side] of [
      ["w1", "B"],
      ["w2", "P"],
    ] as const) {
      ledger.realOrder(id, { clientOrderId, tableId: "evo_a", roundId: "w", side, amount: 10_000, cancel: false }, at);
      ledger.realStatus(id, clientOrderId, "acked", null, at);
    }
    ledger.realOrder(
      id,
      { clientOrderId: "w3", tableId: "evo_a", roundId: "w", side: "B", amount: 5_000, cancel: false },
      at,
    );
    const result = { seq: 901, kind: "result", at: iso(at + 20_000), tableId: "evo_a", roundId: "w", result: "B" };
    // The Banker win less commission and the lost Player stake, as one settlement of the round.
    expect(events([result], at + 20_000)).toEqual([{ tableId: "evo_a", roundId: "w", profit: -500 }]);
    expect(events([], at + 21_000)).toEqual([]);
    // An order the vendor is found to have taken after the result settles on its own, once.
    ledger.realStatus(id, "w3", "acked", null, at + 22_000);
    expect(events([], at + 23_000)).toEqual([{ tableId: "evo_a", roundId: "w", profit: 4_750 }]);
    expect(events([], at + 24_000)).toEqual([]);
    // A restored server does not tell its old settlements again.
    const restored = RunLedger.restore(JSON.parse(JSON.stringify(ledger.toStored())), { newId: () => "f".repeat(32) });
    const again = restored.events(id, [], at + 25_000);
    expect(again.ok && again.value.realSettled).toEqual([]);
  });

  it("sums the day's real orders over the runs, not the virtual record nor yesterday in Asia/Seoul", () => {
    const { ledger, id } = realRun(500_000, "a".repeat(32), T0 - 13 * HOUR);
    // 23:00 in Seoul the day before: yesterday's loss.
    play(ledger, id, { side: "P", amount: 50_000, status: "acked", result: "B" }, T0 - 13 * HOUR);
    // 09:00 in Seoul (00:00 UTC) is today.
    play(ledger, id, { side: "B", amount: 20_000, status: "acked", result: "P" }, T0 - 3 * HOUR);
    ledger.stop(id, "user_requested", T0 - 3 * HOUR);
    // A virtual run that bets on patterns takes nothing off the real result.
    expect(ledger.strategySet({ config: STRATEGY, version: 1 }).ok).toBe(true);
    const virtual = ledger.start(startBody("b".repeat(32)), T0 - 2 * HOUR);
    if (!virtual.ok) throw new Error(virtual.code);
    const replies = upload(ledger, virtual.value.id, dealtFeed(60, 3, 5, 1_000));
    expect(replies.at(-1)?.ledger.profit).not.toBe(0);
    ledger.stop(virtual.value.id, "user_requested", T0 - HOUR);
    const second = ledger.start(startBody("c".repeat(32), { realCaps: caps(500_000) }), T0);
    if (!second.ok) throw new Error(second.code);
    play(ledger, second.value.id, { side: "P", amount: 10_000, status: "acked", result: "P" });
    // Counted on the day in Seoul, as of the last result that went into it.
    expect(today(ledger, second.value.id)).toEqual({
      result: -10_000,
      openStake: 0,
      dailyLossLimit: 500_000,
      reached: false,
      day: "2026-12-28",
      updatedAt: iso(T0 + 20_000),
    });
    // The ledger rebuilt from its journal tells the same.
    const restored = RunLedger.restore(ledger.toStored(), { newId: () => "f".repeat(32) });
    expect(today(restored, second.value.id)).toEqual(today(ledger, second.value.id));
  });

  it("stops a real run at the daily loss limit of its real orders and refuses a real start until midnight", () => {
    const { ledger, id } = realRun(15_000);
    play(ledger, id, { side: "P", amount: 10_000, status: "acked", result: "B" });
    expect(ledger.get(id, T0)).toMatchObject({ value: { state: "running" } });
    play(ledger, id, { side: "P", amount: 10_000, status: "unknown", result: "B" });
    expect(ledger.get(id, T0)).toMatchObject({ value: { state: "stopped", stopReason: "daily_loss_limit" } });
    expect(today(ledger, id)).toMatchObject({ result: -20_000, reached: true });
    expect(ledger.start(startBody("c".repeat(32), { realCaps: caps(15_000) }), T0)).toMatchObject({
      code: "daily_loss_limit",
    });
    // Midnight in Seoul is 15:00 UTC.
    const tomorrow = Date.UTC(2026, 11, 28, 15, 0, 0);
    expect(ledger.start(startBody("c".repeat(32), { realCaps: caps(15_000) }), tomorrow).ok).toBe(true);
  });
});

it("serves every live-run method it names, and leaves the others to the caller", () => {
  const ledger = newLedger();
  const unserved = LIVE_RUN_METHODS.filter((method) => serveLiveMethod(ledger, method, {}, T0) === null);
  expect(unserved).toEqual([]);
  expect(serveLiveMethod(ledger, "live.realOrder", {}, T0)).toBeNull();
});
