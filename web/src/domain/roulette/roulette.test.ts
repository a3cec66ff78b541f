import { describe, expect, it } from "vitest";
import { CATALOGUE, findBet } from "./catalogue";
import { RouletteEngine } from "./engine";
import { DEFAULT_POLICY, decide, type PolicyInput, type PolicySettings, scoreOutside } from "./policies";
import { advance, amountAt, newProgression } from "./progression";
import { settleRoulette } from "./settle";
import { frequencyView } from "./stats";
import { colourStreak, mapNumber } from "./wheel";

const stakeOf = (token: string, stake: number) => {
  const bet = findBet(token);
  if (!bet) throw new Error(token);
  const outside = bet.kind === "outside";
  return {
    stake,
    unit: outside ? 0 : stake,
    payout: bet.payout,
    numbers: outside ? [] : bet.numbers,
    side: ["RED", "ODD", "LOW"].includes(token) ? ("B" as const) : ("P" as const),
    axis:
      token === "RED" || token === "BLACK"
        ? ("color" as const)
        : token === "ODD" || token === "EVEN"
          ? ("parity" as const)
          : ("range" as const),
  };
};

describe("roulette payouts", () => {
  it.each([
    // token, number, profit on 1,000
    ["17", 17, 35_000],
    ["0", 0, 35_000],
    ["17", 18, -1_000],
    ["SP0-2", 0, 17_000],
    ["S1-4", 4, 17_000],
    ["C1", 5, 8_000],
    ["ST4", 6, 11_000],
    ["L1", 6, 5_000],
    ["2C", 35, 2_000],
    ["3D", 25, 2_000],
    ["3D", 0, -1_000],
    ["RED", 32, 1_000],
    ["RED", 0, -1_000],
    ["BLACK", 0, -1_000],
    ["EVEN", 0, -1_000],
    ["ODD", 0, -1_000],
    ["LOW", 0, -1_000],
    ["HIGH", 0, -1_000],
    ["HIGH", 19, 1_000],
    ["LOW", 19, -1_000],
  ])("%s on %i makes %i", (token, number, profit) => {
    expect(settleRoulette(stakeOf(token, 1_000), number).profit).toBe(profit);
  });

  it("pays each covered number its unit when several straight numbers are bet", () => {
    const bet = {
      stake: 4_000,
      unit: 1_000,
      payout: 35,
      numbers: [0, 7, 17, 23],
      side: "B" as const,
      axis: "color" as const,
    };
    expect(settleRoulette(bet, 7)).toEqual({ verdict: "won", profit: 32_000 });
    expect(settleRoulette(bet, 8)).toEqual({ verdict: "lost", profit: -4_000 });
    expect(settleRoulette(bet, null)).toEqual({ verdict: "push", profit: 0 });
  });

  it("lays out the catalogue in the codes' order, Korean tokens included", () => {
    expect(CATALOGUE.slice(37, 52).map((bet) => bet.token)).toEqual([
      "SP0-1",
      "SP0-2",
      "SP0-3",
      "1C",
      "2C",
      "3C",
      "1D",
      "2D",
      "3D",
      "RED",
      "BLACK",
      "EVEN",
      "ODD",
      "LOW",
      "HIGH",
    ]);
    expect(CATALOGUE.filter((bet) => bet.kind === "split")).toHaveLength(57);
    expect(CATALOGUE.filter((bet) => bet.kind === "corner")).toHaveLength(22);
    expect(findBet("빨강")?.token).toBe("RED");
    expect(findBet("19~36")?.token).toBe("HIGH");
    expect(findBet("짝수")?.numbers).toHaveLength(18);
  });
});

describe("axis mapping", () => {
  it("makes zero a tie on every axis and reads the streak without it", () => {
    expect(["color", "parity", "range"].map((axis) => mapNumber(0, axis as "color"))).toEqual(["T", "T", "T"]);
    expect([mapNumber(1, "color"), mapNumber(2, "color"), mapNumber(2, "parity"), mapNumber(19, "range")]).toEqual([
      "B",
      "P",
      "P",
      "P",
    ]);
    expect(colourStreak([1], "color")).toBe("빨강 1번 연속");
    expect(colourStreak([2, 1, 0, 3], "color")).toBe("빨강 2번 연속");
    expect(colourStreak([0], "color")).toBeNull();
  });
});

describe("progressions", () => {
  const ladder = [5_000, 10_000, 20_000];
  const run = (kind: Parameters<typeof newProgression>[0], results: boolean[]) => {
    let progression = newProgression(kind);
    const amounts: number[] = [];
    for (const won of results) {
      amounts.push(amountAt(kind, ladder, progression.currentStep, progression.isOnWinLine));
      progression = advance(progression, ladder, won);
    }
    return { amounts, progression };
  };

  it("moves each kind as its rule says", () => {
    expect(run("martingale", [false, false, true, false]).amounts).toEqual([5_000, 10_000, 20_000, 5_000]);
    expect(run("1324", [true, true, true, true, false]).amounts).toEqual([5_000, 15_000, 10_000, 20_000, 5_000]);
    expect(run("hkcruise", [false, true, true, false]).amounts).toEqual([5_000, 10_000, 20_000, 5_000]);
    expect(run("flat", [false, false]).amounts).toEqual([5_000, 5_000]);
  });

  it("marks a progression that ran past its last step and starts it again", () => {
    const { progression } = run("martingale", [false, false, false]);
    expect(progression).toMatchObject({ currentStep: 1, isMaxStepExceeded: true });
  });
});

const input = (numbers: number[], patch: Partial<PolicyInput> = {}): PolicyInput => ({
  numbers,
  progression: newProgression("martingale"),
  ladder: [4_000, 8_000],
  entries: [],
  reverse: false,
  keptZone: null,
  straightSteps: {},
  spins: numbers.length,
  ...patch,
});
const settings = (patch: Partial<PolicySettings>): PolicySettings => ({ ...DEFAULT_POLICY, ...patch });

describe("policies", () => {
  it("bets the outside side that a pattern picks on the mapped numbers, zeros left out", () => {
    const entries = [{ id: "a", pattern: ["B" as const], bet: "P" as const }];
    const decision = decide(settings({ policy: "outside" }), input([2, 0, 1], { entries }));
    expect(decision).toMatchObject({ bet: true, side: "P", token: "BLACK", total: 4_000, label: "검정" });
  });

  it("keeps the custom zone at a higher step and rests while another zone comes", () => {
    const at2 = { ...newProgression("martingale"), currentStep: 2 };
    const waiting = decide(settings({ policy: "custom" }), input([3, 15], { progression: at2, keptZone: "A" }));
    expect(waiting.bet).toBe(false);
    expect(waiting.status).toBe("대기 중 · 결과 15번 → 구분 '가' 불일치 (2단계 유지)");
    const zero = decide(settings({ policy: "custom" }), input([3, 0]));
    expect(zero.status).toBe("0 출현 · 이번 판은 쉼 · 구분 '가' 대기");
    const bet = decide(settings({ policy: "custom" }), input([30, 15]));
    expect(bet).toMatchObject({ bet: true, badge: "영역 B", unit: 400, spots: 9, total: 3_600 });
  });

  it("ranks hot and cold numbers with their ties broken by gap and number", () => {
    const numbers = [5, 5, 9, 9, 1];
    expect(decide(settings({ policy: "frequency", freqCount: 2 }), input(numbers)).numbers).toEqual([9, 5]);
    expect(
      decide(settings({ policy: "frequency", freqCount: 2, freqDirection: "cold" }), input(numbers)).numbers,
    ).toEqual([0, 2]);
  });

  it("rotates the zones with the spins: a dozen at 2, the zero six each at 35", () => {
    expect(decide(settings({ policy: "zone" }), input([], { spins: 1 }))).toMatchObject({
      token: "2D",
      payout: 2,
      total: 4_000,
    });
    const zeroSix = decide(settings({ policy: "zone" }), input([], { spins: 3 }));
    expect(zeroSix).toMatchObject({ payout: 35, spots: 6, unit: 600, numbers: [35, 3, 26, 0, 32, 15] });
  });

  it("gives each straight number its own step under martingale", () => {
    const decision = decide(settings({ policy: "straight" }), input([], { straightSteps: { 7: 2 } }));
    expect(decision.perNumber).toEqual([1_000, 2_000, 1_000, 1_000]);
    expect(decision.detail).toContain("0번(1단), 7번(2단), 17번(1단), 23번(1단)");
  });

  it("waits for ten numbers and bets a strong outside pick with its confidence", () => {
    expect(decide(settings({ policy: "ai" }), input([1, 2, 3])).status).toBe("기록 부족 (3/10판 · 최소 10판 필요)");
    // Black (and even) came five times running after eight reds.
    const numbers = [1, 21, 3, 23, 5, 25, 7, 27, 2, 20, 4, 22, 6];
    const best = scoreOutside(numbers)[0];
    expect(best?.token).toBe("RED");
    expect(best).toMatchObject({ confidence: 0.99, reasons: ["5연속 반전", "서식 일치", "구간 편향"] });
    expect(decide(settings({ policy: "ai" }), input(numbers))).toMatchObject({ bet: true, token: "RED", side: "B" });
  });
});

describe("roulette engine", () => {
  it("settles a run's bets on the wheel's number and refunds a round without one", () => {
    const engine = new RouletteEngine(
      settings({ policy: "zone", zoneAlwaysMove: false }),
      { ladder: [1_000, 2_000], entries: [], reverse: false },
      100_000,
      {
        mayDecide: () => true,
      },
    );
    engine.betsOpen({ tableId: "rou_1", name: "룰렛", roundId: "r1", at: 1 });
    engine.result({ tableId: "rou_1", name: "룰렛", roundId: "r1", number: 0, at: 2 });
    // The first dozen lost on zero; the step rose and the zone moved with it.
    engine.betsOpen({ tableId: "rou_1", name: "룰렛", roundId: "r2", at: 2 });
    engine.result({ tableId: "rou_1", name: "룰렛", roundId: "r2", number: 13, at: 3 });
    engine.result({ tableId: "rou_1", name: "룰렛", roundId: "r2", number: 14, at: 3 });
    engine.betsOpen({ tableId: "rou_1", name: "룰렛", roundId: "r3", at: 4 });
    engine.result({ tableId: "rou_1", name: "룰렛", roundId: "r3", number: null, at: 5 });
    expect(engine.bets.map((bet) => [bet.roulette.token, bet.amount, bet.outcome, bet.profit])).toEqual([
      ["1D", 1_000, "lost", -1_000],
      ["2D", 2_000, "won", 4_000],
      ["1D", 1_000, "push", 0],
    ]);
    expect(engine.ledger).toMatchObject({ balance: 103_000, profit: 3_000, pending: 0, wins: 1, losses: 1, pushes: 1 });
    expect(engine.tables.get("rou_1")?.numbers).toEqual([0, 13]);
  });
});

describe("roulette snapshot", () => {
  it("gives back the stakes of bets still pending at the next load and carries the steps into a new run", async () => {
    const { applySnapshot, readSnapshot, settleAtLoad, takeSnapshot } = await import("./snapshot");
    const strategy = { ladder: [1_000, 2_000, 4_000], entries: [], reverse: false };
    const engine = new RouletteEngine(settings({ policy: "zone", zoneAlwaysMove: false }), strategy, 50_000, {
      mayDecide: () => true,
    });
    engine.betsOpen({ tableId: "rou_1", name: "룰렛", roundId: "r1", at: 1 });
    engine.result({ tableId: "rou_1", name: "룰렛", roundId: "r1", number: 30, at: 2 });
    engine.betsOpen({ tableId: "rou_1", name: "룰렛", roundId: "r2", at: 3 });
    const stored = readSnapshot(JSON.parse(JSON.stringify(takeSnapshot(engine, 4))));
    expect(stored).not.toBeNull();
    expect(readSnapshot({ ...stored, ledger: { balance: "x" } })).toBeNull();
    const { snapshot, returned } = settleAtLoad(stored as NonNullable<typeof stored>);
    expect(returned).toBe(2_000);
    expect(snapshot.ledger).toMatchObject({ balance: 49_000, pending: 0 });
    const next = new RouletteEngine(settings({ policy: "zone", zoneAlwaysMove: false }), strategy, 1, {
      mayDecide: () => true,
    });
    applySnapshot(next, snapshot);
    expect(next.ledger.balance).toBe(49_000);
    expect(next.tables.get("rou_1")?.progression.currentStep).toBe(2);
  });
});

describe("hot and cold numbers of the frequency displays", () => {
  const numbers = [1, 1, 1, 2, 2, 3];
  it("come from the last numbers unless the vendor's statistics are chosen and present", () => {
    const recent = frequencyView(numbers, null, true, 2);
    expect([recent.source, recent.games, recent.hot]).toEqual([
      "recent",
      6,
      [
        { n: 1, count: 3 },
        { n: 2, count: 2 },
      ],
    ]);
    const counts = Array.from({ length: 37 }, (_, n) => (n === 30 ? 40 : 10));
    const vendor = frequencyView(numbers, { hot: [], cold: [], counts, games: 400 }, true, 1);
    expect([vendor.source, vendor.games, vendor.hot, vendor.average]).toEqual([
      "vendor",
      400,
      [{ n: 30, count: 40 }],
      400 / 37,
    ]);
    expect(frequencyView(numbers, { hot: [], cold: [], counts, games: 400 }, false, 1).source).toBe("recent");
  });

  it("let the vendor's own lists lead when it gives no counts, filled up from the computed ranking", () => {
    const view = frequencyView(numbers, { hot: [17], cold: [0, 3], counts: null, games: null }, true, 3);
    expect(view.hot.map((item) => item.n)).toEqual([17, 1, 2]);
    expect(view.cold.map((item) => item.n)).toEqual([0, 3, 4]);
  });
});
