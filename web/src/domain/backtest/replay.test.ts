import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { Dealer } from "../../../../practice/dealer/dealer";
import type { Outcome } from "../baccarat";
import { type BacktestInput, reduceEquity, runBacktest, scaledStake } from "./replay";

const seq = (text: string, segments: number[] = []) => ({
  tableId: "t",
  outcomes: [...text] as Outcome[],
  segments,
});

/** A strategy that bets `bet` after each of the given one-letter shapes. */
const after = (shapes: string, bet: "P" | "B", extra: object = {}) => ({
  entries: [...shapes].map((shape, i) => ({ id: `e${i}`, pattern: [shape], bet })),
  ...extra,
});

const run = (config: object, outcomes: string, more: Partial<BacktestInput> = {}) =>
  runBacktest({ config, sequences: [seq(outcomes)], tables: 1, bankroll: 1_000_000, rounds: outcomes.length, ...more });

describe("settlement", () => {
  it.each([
    ["a Banker win on 5,000 pays 4,750", "B", 5_000, "PB", 4_750],
    ["a Banker win on 150 pays 142", "B", 150, "PB", 142],
    ["a Player win pays the stake", "P", 5_000, "PP", 5_000],
    ["a loss costs the stake", "P", 5_000, "PB", -5_000],
    ["a tie returns the stake", "B", 5_000, "PT", 0],
  ] as const)("%s", (_, bet, stake, outcomes, net) => {
    const result = run(after("P", bet, { ladder: [stake] }), outcomes);
    expect(result.net).toBe(net);
    expect(result.bets).toBe(1);
  });

  it("lets a tie count down the wait without moving the step", () => {
    // Loss at step 1 waits two rounds; a tie and a result pass them, then step 2 bets.
    const result = run(after("PB", "P", { waitAfterLoss: 2 }), "PBTPP");
    expect(result.stepHistogram).toEqual([1, 1]);
  });
});

describe("shortage", () => {
  it("scales two tables' stakes of one round together", () => {
    const config = after("PB", "P", { ladder: [10_000, 20_000] });
    const result = runBacktest({ config, sequences: [seq("PBP"), seq("PTP")], tables: 2, bankroll: 25_000, rounds: 3 });
    // Round 1: 10,000 each, table 0 loses, table 1 pushes (15,000 left). Round 2: 20,000 + 10,000 → 10,000 + 5,000.
    expect(result).toMatchObject({ staked: 35_000, net: 5_000 });
  });

  it("scales every stake in proportion, multiplying first", () => {
    expect(scaledStake(10_000, 15_000, 30_000)).toBe(5_000);
    expect(scaledStake(20_000, 15_000, 30_000)).toBe(10_000);
    expect(scaledStake(5_000, 150, 5_000)).toBe(100);
    expect(scaledStake(5_000, 90, 5_000)).toBe(0);
    // 0.29 × 0.3 ... a share that division first would round below the hundred it is worth.
    expect(scaledStake(29_000, 30_000, 87_000)).toBe(10_000);
  });

  it("keeps the stakes' shares whole hundreds never above their balance", () => {
    fc.assert(
      fc.property(
        fc.array(fc.integer({ min: 1, max: 10_000 }), { minLength: 1, maxLength: 8 }),
        fc.integer({ min: 1, max: 10_000_000 }),
        (hundreds, balance) => {
          const stakes = hundreds.map((h) => h * 100);
          const sum = stakes.reduce((a, b) => a + b, 0);
          fc.pre(sum > balance);
          const scaled = stakes.map((stake) => scaledStake(stake, balance, sum));
          expect(scaled.every((s) => s % 100 === 0 && s >= 0)).toBe(true);
          expect(scaled.reduce((a, b) => a + b, 0)).toBeLessThanOrEqual(balance);
        },
      ),
    );
  });

  it("plays a shortage all in, or ends ruined without all-in", () => {
    expect(run(after("P", "P", { ladder: [5_000] }), "PP", { bankroll: 150 }).net).toBe(100);
    const ruined = run(after("P", "P", { ladder: [5_000] }), "PPP", { bankroll: 90 });
    expect(ruined).toMatchObject({ ruined: true, roundsToRuin: 1, rounds: 1, stopped: null });
    const off = run(after("P", "P", { ladder: [5_000], allInOnShortage: false }), "PPP", { bankroll: 150 });
    expect(off).toMatchObject({ ruined: true, roundsToRuin: 1 });
  });

  it("does not scale when the balance covers the stakes", () => {
    expect(run(after("P", "P", { ladder: [5_000] }), "PP", { bankroll: 5_000 }).staked).toBe(5_000);
  });

  it("ends ruined when the balance reaches exactly 0", () => {
    const result = run(after("P", "P", { ladder: [5_000] }), "PBPP", { bankroll: 5_000 });
    expect(result).toMatchObject({ ruined: true, roundsToRuin: 2, rounds: 2 });
  });
});

describe("stop rules", () => {
  it("stops before the round after the net reaches the target exactly", () => {
    const result = run(after("P", "P", { ladder: [5_000], stopWin: 5_000 }), "PPPP");
    expect(result).toMatchObject({ stopped: "win", rounds: 2, net: 5_000 });
  });

  it("stops on the loss", () => {
    const result = run(after("P", "P", { ladder: [5_000], stopLoss: 10_000, system: "paroli" }), "PBPBPB");
    expect(result).toMatchObject({ stopped: "loss", net: -10_000 });
  });

  it("plays only the rounds of the range", () => {
    const result = run(after("PB", "P", { ladder: [1_000], betRange: { from: 3, to: 4 } }), "PPPPPP");
    expect(result.bets).toBe(2);
  });
});

describe("progression", () => {
  /** The highest step bet after each further round. */
  const climb = (system: string, outcomes: string) => {
    const steps: number[] = [];
    for (let n = 1; n <= outcomes.length; n += 1) {
      steps.push(run(after("PB", "P", { system }), `P${outcomes.slice(0, n)}`).maxStep);
    }
    return steps;
  };

  it.each([
    ["martingale", "BBBBBB", [1, 2, 3, 4, 5, 5]],
    ["martingale", "BBP", [1, 2, 3]],
    ["paroli", "PPPPPP", [1, 2, 3, 4, 5, 5]],
    ["hkcruise", "PPP", [1, 2, 2]],
    ["dalembert", "BBBBBBB", [1, 2, 3, 4, 5, 5, 5]],
  ])("%s over %s reaches the steps %j", (system, outcomes, steps) => {
    expect(climb(system, outcomes)).toEqual(steps);
  });

  it.each([
    ["martingale", "BBBBBB", [2, 1, 1, 1, 1]],
    ["paroli", "PPPPPB", [2, 1, 1, 1, 1]],
    ["dalembert", "BBPP", [1, 2, 1]],
  ])("%s over %s bets each step as often as %j", (system, outcomes, histogram) => {
    expect(run(after("PB", "P", { system }), `P${outcomes}`).stepHistogram).toEqual(histogram);
  });

  it("plays a d'Alembert preset as its generated 30-step ladder", () => {
    const config = {
      entries: [{ id: "a", pattern: ["P"], bet: "B" }],
      stepPresets: [{ id: "d", type: "dalembert", name: "d", amounts: [1_000, 500], active: true }],
    };
    const result = run(config, `P${"P".repeat(40)}`);
    expect(result.maxStep).toBe(30);
    expect(result.staked).toBe(
      Array.from({ length: 30 }, (_, i) => 1_000 + 500 * i).reduce((a, b) => a + b) + 15_500 * 10,
    );
  });

  it("stakes nothing when presets exist but none is active", () => {
    const config = {
      entries: [{ id: "a", pattern: ["P"], bet: "P" }],
      stepPresets: [{ id: "m", type: "martingale", name: "m", amounts: [1_000], active: false }],
    };
    const result = run(config, "PPBP");
    expect(result).toMatchObject({ bets: 2, staked: 0, net: 0 });
  });
});

describe("matching", () => {
  const bets = (entries: object[], outcomes: string) => run({ entries, ladder: [1_000] }, outcomes);

  it.each([
    ["B P P", "BPPB", 1],
    ["a bare P P", "PPB", 1],
    ["P P P", "PPPB", 1],
  ])("an exact P P after %s bets once", (_, outcomes, count) => {
    const exact = [{ id: "x", pattern: ["P", "P"], bet: "B", exact: true }];
    expect(bets(exact, outcomes).bets).toBe(count);
  });

  it("does not bet an exact P P inside P P P", () => {
    const exact = [{ id: "x", pattern: ["P", "P"], bet: "B", exact: true }];
    // PP matches at round 3 (bet, lost to P); PPP is no exact shape; the last B settles nothing.
    expect(bets(exact, "PPPB")).toMatchObject({ bets: 1, net: -1_000 });
  });

  it("prefers the longer shape, then the first entry", () => {
    const entries = [
      { id: "short", pattern: ["P"], bet: "P" },
      { id: "long", pattern: ["B", "P"], bet: "B" },
      { id: "late", pattern: ["B", "P"], bet: "P" },
    ];
    expect(bets(entries, "BPB").net).toBe(950);
  });

  it("matches on the history without ties", () => {
    const entries = [{ id: "a", pattern: ["P", "P"], bet: "B" }];
    expect(bets(entries, "PTPB").net).toBe(950);
    expect(bets([{ id: "t", pattern: ["P", "T"], bet: "B" }], "PTPTB").bets).toBe(0);
  });
});

describe("single table", () => {
  const single = (extra: object = {}) => ({ ...after("PB", "P"), roomMode: "single", ...extra });
  const play = (a: string, b: string) =>
    runBacktest({ config: single(), sequences: [seq(a), seq(b)], tables: 2, bankroll: 1e6, rounds: a.length });

  it("lets only the lowest table with a decision bet", () => {
    expect(play("PPP", "PPP").bets).toBe(2);
  });

  it("keeps the turn after a push and carries the step", () => {
    // t0 pushes at step 1 and keeps the turn; it loses (carried step 2), wins at 2 and bets step 1 again.
    const result = play("PTBPP", "PPPPP");
    expect(result.stepHistogram).toEqual([3, 1]);
    expect(result.bets).toBe(4);
  });
});

describe("run figures", () => {
  it("reduces a long balance curve to 400 points ending on the final balance", () => {
    const curve = Array.from({ length: 1_000 }, (_, i) => i);
    const reduced = reduceEquity(curve);
    expect(reduced).toHaveLength(400);
    expect(reduced.at(-1)).toBe(999);
    expect(reduceEquity(curve.slice(0, 300))).toHaveLength(300);
  });

  it("returns the empty result without outcomes or rounds", () => {
    const empty = runBacktest({ config: {}, sequences: [seq("")], tables: 3, bankroll: 1e6, rounds: 50 });
    expect(empty).toMatchObject({ rounds: 0, bets: 0, equity: [], ruined: false, stopped: null });
    expect(run(after("P", "P"), "PP", { rounds: 0 }).rounds).toBe(0);
  });

  it("measures drawdown and the longest losing streak", () => {
    const result = run(after("PB", "P", { ladder: [1_000], system: "paroli" }), "PBBBPPB");
    expect(result).toMatchObject({ longestLosingStreak: 3, maxDrawdown: 3_000 });
    expect(result.hitRate).toBeCloseTo(2 / 6);
  });

  it("restarts a table's step at a new shoe", () => {
    const config = after("PB", "P", { ladder: [1_000, 2_000] });
    const segmented = { tableId: "t", outcomes: [..."PBPB"] as Outcome[], segments: [2] };
    const result = runBacktest({ config, sequences: [segmented], tables: 1, bankroll: 1e6, rounds: 4 });
    // Round 2 (B) loses at step 1; the shoe turns at round 3, so its history is empty and step 1 bets round 4.
    expect(result.stepHistogram).toEqual([2]);
  });
});

describe("a flat stake over fairly dealt rounds", () => {
  const ROUNDS = 1_000_000;
  const dealer = new Dealer(20_261_228);
  const outcomes: Outcome[] = [];
  const segments: number[] = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    const round = dealer.deal();
    if (round.round === 1) segments.push(i);
    outcomes.push(round.winner);
  }
  const flat = (side: "P" | "B") =>
    runBacktest({
      config: {
        entries: [
          { id: "p", pattern: ["P"], bet: side },
          { id: "b", pattern: ["B"], bet: side },
        ],
        ladder: [1_000],
      },
      sequences: [{ tableId: "dealt", outcomes, segments }],
      tables: 1,
      bankroll: 1e12,
      rounds: ROUNDS,
    });

  // Three standard errors of the mean over a million bets of spread about 0.93 and 0.95 stakes.
  it.each([
    ["B", 0.01058],
    ["P", 0.01235],
  ] as const)("betting %s gives up the known edge", (side, edge) => {
    const result = flat(side);
    expect(Math.abs(-result.net / result.staked - edge)).toBeLessThan(0.003);
  });
});
