import { describe, expect, it, vi } from "vitest";
import type { Outcome } from "../domain/baccarat";
import type { BacktestInput } from "../domain/backtest";
import { startMonteCarlo } from "./backtest";

const input: BacktestInput = {
  config: { entries: [{ id: "a", pattern: ["B"], bet: "B" }] },
  sequences: [{ tableId: "t", outcomes: [..."BPBBPTPBBP"] as Outcome[], segments: [0] }],
  tables: 2,
  bankroll: 1_000_000,
  rounds: 100,
};

describe("Monte-Carlo in the page", () => {
  it("plays in slices of 100 runs with progress after each", async () => {
    const progress = vi.fn();
    const summary = await startMonteCarlo(input, { runs: 250, seed: 3 }, progress).result;
    expect(progress.mock.calls).toEqual([
      [100, 250],
      [200, 250],
      [250, 250],
    ]);
    expect(summary.runs).toBe(250);
  });

  it("delivers what it played so far when cancelled", async () => {
    const run = startMonteCarlo(input, { runs: 1_000, onProgress: () => run.cancel() });
    expect((await run.result).runs).toBe(100);
  });
});
