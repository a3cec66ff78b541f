import { describe, expect, it } from "vitest";
import { type LiveEvent, UploadQueue } from "../../domain/feed";
import { RunLedger, serveLiveMethod } from "../../domain/server";
import { NOT_STOPPED, SettlementLane } from "./settlementLane";

const T0 = Date.UTC(2026, 11, 28, 3, 0, 0);
const at = new Date(T0).toISOString();

const PENDING = [{ tableId: "evo_a", roundId: "r1", outcome: "pending" as const }];

const result = (roundId: string, outcome: "P" | "B" | "T"): LiveEvent => ({
  kind: "result",
  at,
  tableId: "evo_a",
  roundId,
  result: outcome,
  score: { player: 3, banker: 7 },
  natural: false,
});

/** A stopped run on a ledger whose manual bet of round r1 still waits for its result. */
function stoppedRunWithPendingBet() {
  const ledger = new RunLedger({ newId: () => "a".repeat(32) });
  const started = ledger.start({ startBalance: 1_000_000, idempotencyKey: "b".repeat(32) }, T0);
  const id = started.ok ? started.value.id : "";
  ledger.events(id, [{ seq: 1, kind: "betsopen", at, tableId: "evo_a", roundId: "r1", seconds: 15 }], T0);
  const bet = ledger.bet(id, { tableId: "evo_a", roundId: "r1", side: "B", amount: 10_000, clientBetId: "c1" }, T0);
  if (!bet.ok) throw new Error(bet.code);
  ledger.stop(id, undefined, T0);
  const call = (method: string, payload: Record<string, unknown>) => {
    const answer = serveLiveMethod(ledger, method, payload, T0);
    if (!answer?.ok) throw answer;
    return Promise.resolve(answer.value);
  };
  const client = {
    liveEvents: (runId: string, events: unknown[]) => call("live.events", { id: runId, body: { events } }),
    liveSnapshot: (runId: string) => call("live.snapshot", { id: runId }),
  };
  return { ledger, id, client };
}

describe("the settlement lane of a stopped server run", () => {
  it("sends the old run the result of each round it still has bets on, once, until the server shows it settled", async () => {
    const { ledger, id, client } = stoppedRunWithPendingBet();
    const lane = new SettlementLane(id, PENDING, 1, client);
    expect(await lane.tick(T0)).toBeNull();

    lane.offer(result("r2", "P"), T0);
    lane.offer(result("r1", "B"), T0);
    lane.offer(result("r1", "B"), T0);
    expect(await lane.tick(T0)).toEqual({ settled: true });
    const run = ledger.get(id, T0);
    expect(run.ok && run.value).toMatchObject({ state: "stopped", lastEventSeq: 2, ledger: { profit: 9_500 } });
  });

  it("carries the results of pending rounds that were queued for the old run and not yet sent", async () => {
    const { ledger, id, client } = stoppedRunWithPendingBet();
    const old = new UploadQueue();
    old.reset(1);
    old.push(result("r1", "P"), T0);
    const lane = new SettlementLane(id, PENDING, old.lastSeq, client, old.waiting());
    expect(await lane.tick(T0)).toEqual({ settled: true });
    const run = ledger.get(id, T0);
    expect(run.ok && run.value.ledger.profit).toBe(-10_000);
  });

  it.each([
    ["runs again", { state: "running", restartAt: null }],
    ["is to restart", { state: "stopped", restartAt: "2026-12-28T03:05:00.000Z" }],
  ])("ends with an error when the old run %s", async (_, session) => {
    const client = {
      liveEvents: async () => ({}),
      liveSnapshot: async () => ({ session: { ...session, ledger: { pending: 10_000 } }, pendingBets: [{}] }),
    };
    const lane = new SettlementLane("x".repeat(32), PENDING, 5, client);
    expect(await lane.tick(T0)).toEqual({ settled: false, code: NOT_STOPPED });
  });
});
