import { describe, expect, it } from "vitest";
import {
  getOlderRun,
  listOlderRuns,
  type OlderRun,
  OlderRunMissing,
  olderRunByKey,
  olderRunEvents,
  olderRunRule,
} from "./olderRuns";

const run = (id: string, startedAt: string, over: Partial<OlderRun> = {}): OlderRun => ({
  id: id.repeat(32),
  state: "stopped",
  ruleId: "rule",
  ruleName: "규칙",
  ruleVersion: 1,
  ruleCurrentVersion: 1,
  accountVersion: 1,
  accountCurrentVersion: 1,
  startedAt,
  endedAt: null,
  updatedAt: startedAt,
  book: { start: 100, current: 90, staked: 10, settledRounds: 1, unsettledRounds: 0 },
  stopReason: null,
  observedRounds: 3,
  configAvailable: true,
  config: { version: 1, budget: 100, stopLoss: null, stopWin: null, maxTables: 1, maxRounds: null, targets: [] },
  events: [3, 1, 2].map((sequence) => ({ id: `e${sequence}`, sequence, at: startedAt, kind: "state", tableId: null })),
  rule: null,
  ...over,
});

describe("the practice server's older runs", () => {
  const runs = [run("a", "2026-01-01T00:00:00Z"), run("b", "2026-01-02T00:00:00Z", { configAvailable: false })];

  it("lists newest first and pages the timeline in sequence order after a cursor", () => {
    expect(listOlderRuns(runs, 1, 20).items.map((item) => item.id[0])).toEqual(["b", "a"]);
    const first = olderRunEvents(runs, "a".repeat(32), undefined, 2);
    expect([first.items.map((item) => item.id), first.hasMore]).toEqual([["e1", "e2"], true]);
    const next = olderRunEvents(runs, "a".repeat(32), "e2", 2);
    expect([next.items.map((item) => item.id), next.hasMore]).toEqual([["e3"], false]);
    expect(getOlderRun(runs, "b".repeat(32)).config).toBeNull();
  });

  it("answers a missing run or start-time rule as missing, and a damaged rule without its rows", () => {
    expect(() => getOlderRun(runs, "c".repeat(32))).toThrow(OlderRunMissing);
    expect(() => olderRunRule(runs, "a".repeat(32))).toThrow(OlderRunMissing);
    const damaged = [run("d", "2026-01-03T00:00:00Z", { rule: "damaged" })];
    expect(olderRunRule(damaged, "d".repeat(32))).toMatchObject({ sessionId: "d".repeat(32), entries: null });
  });

  it("finds a run by the key its start carried, and keeps the key out of what it answers", () => {
    const keyed = [run("a", "2026-01-01T00:00:00Z", { startKey: "start-key-0001" }), run("b", "2026-01-02T00:00:00Z")];
    const found = olderRunByKey(keyed, "start-key-0001").session;
    expect(found?.id).toBe("a".repeat(32));
    expect(found).not.toHaveProperty("startKey");
    expect(olderRunByKey(keyed, "start-key-0002").session).toBeNull();
    expect(olderRunByKey(keyed, undefined).session).toBeNull();
    expect(listOlderRuns(keyed, 1, 20).items[1]).not.toHaveProperty("startKey");
  });
});
