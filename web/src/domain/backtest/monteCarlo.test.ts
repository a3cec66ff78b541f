import { describe, expect, it } from "vitest";
import type { Outcome } from "../baccarat";
import { averageShoeLength, createMonteCarlo, percentile } from "./monteCarlo";
import type { BacktestInput } from "./replay";
import { handleWorkerMessage, type WorkerReply } from "./worker";

const input = (text: string, extra: Partial<BacktestInput> = {}): BacktestInput => ({
  config: { entries: [{ id: "a", pattern: ["B"], bet: "B" }], ladder: [1_000, 2_000, 4_000] },
  sequences: [{ tableId: "t", outcomes: [...text] as Outcome[], segments: [0] }],
  tables: 2,
  bankroll: 20_000,
  rounds: 200,
  ...extra,
});

describe("percentiles", () => {
  const ranks = (length: number) => Array.from({ length }, (_, i) => i + 1);
  it.each([
    [100, [5, 50, 95]],
    [7, [1, 4, 7]],
    [0, [0, 0, 0]],
  ])("of %i runs are the ranks %j", (length, expected) => {
    expect([0.05, 0.5, 0.95].map((q) => percentile(ranks(length), q))).toEqual(expected);
  });
});

describe("Monte-Carlo runner", () => {
  it("answers a request without outcomes at once with nothing run", () => {
    const runner = createMonteCarlo(input(""), { runs: 10 });
    runner.step(10);
    expect(runner.runs).toBe(0);
    expect(runner.result()).toEqual({
      runs: 0,
      ruinProbability: 0,
      netP05: 0,
      netP50: 0,
      netP95: 0,
      medianRoundsToRuin: null,
      medianMinutes: null,
    });
  });

  it.each(["bootstrap", "blockShuffle"] as const)("replays the same %s runs from the same seed", (mode) => {
    const summaryOf = (seed: number) => {
      const runner = createMonteCarlo(input("BPBBPTPBBBPPB"), { runs: 60, seed, mode, blockLen: 4 });
      runner.step(25);
      expect(runner.done).toBe(25);
      runner.step(1_000);
      expect(runner.done).toBe(60);
      return runner.result();
    };
    const first = summaryOf(7);
    expect(summaryOf(7)).toEqual(first);
    expect(first.runs).toBe(60);
    expect(first.netP05).toBeLessThanOrEqual(first.netP50);
    expect(first.netP50).toBeLessThanOrEqual(first.netP95);
  });

  it("counts ruin and its median time at 24 seconds a round", () => {
    // Only Player wins: every Banker bet loses, the ladder climbs and the small bankroll goes.
    const runner = createMonteCarlo(input("PPPPB", { bankroll: 3_000, tables: 1 }), { runs: 20 });
    runner.step(20);
    const summary = runner.result();
    expect(summary.ruinProbability).toBeGreaterThan(0);
    expect(summary.medianMinutes).toBeCloseTo(((summary.medianRoundsToRuin ?? 0) * 24) / 60);
  });

  it("takes the average shoe from the recorded segments", () => {
    const sequences = [
      { tableId: "a", outcomes: Array<Outcome>(70).fill("P"), segments: [0, 35] },
      { tableId: "b", outcomes: Array<Outcome>(10).fill("B"), segments: [] },
      { tableId: "c", outcomes: [], segments: [0] },
    ];
    expect(averageShoeLength(sequences)).toBe(27);
  });
});

describe("worker messages", () => {
  const replies = (message: unknown) => {
    const posted: WorkerReply[] = [];
    handleWorkerMessage(message, (reply) => posted.push(reply));
    return posted;
  };

  it("reports progress every 50 runs and then the summary", () => {
    const posted = replies({ type: "run", input: input("BPBPPB"), opts: { runs: 120 } });
    expect(posted.map((reply) => (reply.type === "progress" ? reply.done : reply.type))).toEqual([
      50,
      100,
      120,
      "done",
    ]);
  });

  it("ignores other messages and turns a failure into an error message", () => {
    expect(replies({ type: "other" })).toEqual([]);
    expect(replies(null)).toEqual([]);
    expect(replies({ type: "run", input: { ...input("B"), sequences: null }, opts: {} })).toEqual([
      { type: "error", message: expect.any(String) },
    ]);
    expect(replies({ type: "run", input: input(""), opts: {} })).toEqual([
      { type: "done", result: expect.objectContaining({ runs: 0 }) },
    ]);
  });
});
