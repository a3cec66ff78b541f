import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  adoptServerConfig,
  DEFAULT_STRATEGY,
  derive,
  hasRules,
  ladderDrift,
  ladderReady,
  nextStep,
  normalise,
  patternsOff,
  ruleLabels,
  scaleLadderTo,
  seedFromRule,
  serverConfig,
  setPatterns,
  setPresets,
  starterPreset,
} from ".";

const withPresets = (...presets: object[]) =>
  derive(normalise({ stepPresets: presets.map((preset) => ({ active: true, ...preset })) }));
const received = { entries: [{ id: "a", pattern: ["P", "P"], bet: "B" }] };

describe("normalise", () => {
  it.each([
    [{ roomMode: "solo" }, { roomMode: "multi" }],
    [{ startJumpStep: -3 }, { startJumpStep: 4 }],
    [{ startJumpStep: "9" }, { startJumpStep: 4 }],
    [{ startJumpStep: 45 }, { startJumpStep: 30 }],
    [{ startJumpStep: 7.9 }, { startJumpStep: 7 }],
    [{ roomMode: "single", carryStep: true }, { carryStep: false }],
    [
      { system: "paroli", stopOnWin: true, dalembertMaxStep: 9 },
      { stopOnWin: false, dalembertMaxStep: 0 },
    ],
    [{ distributionType: "two_step", distributionTriggerStep: 7 }, { distributionTriggerStep: 2 }],
    [
      { distributionType: "two_step", distributionBetMode: "single", distributionTriggerStep: 7 },
      { distributionType: "group_sync", distributionTriggerStep: 7 },
    ],
    [{ betRange: { to: 40 } }, { betRange: { from: 1, to: 40 } }],
    [
      { ladder: "x", patterns: 3, stopWin: 700 },
      { ladder: [], patterns: [], stopWin: 700 },
    ],
  ])("repairs %j", (input, expected) => {
    expect(normalise(input)).toMatchObject(expected);
  });

  it("keeps 108 picture cells and blanks what is not a side", () => {
    const { pictureCells } = normalise({ pictureCells: ["P", "T", ...Array(198).fill("B")] });
    expect(pictureCells).toEqual(["P", "", ...Array(106).fill("B")]);
  });

  it("makes a usable strategy of any stored value", () => {
    const fields = fc.dictionary(fc.constantFrom(...Object.keys(DEFAULT_STRATEGY)), fc.jsonValue());
    fc.assert(
      fc.property(fc.oneof(fields, fc.jsonValue()), (stored) => {
        const strategy = derive(normalise(stored));
        expect(Object.keys(strategy)).toEqual(Object.keys(DEFAULT_STRATEGY));
        expect(() => ruleLabels(strategy)).not.toThrow();
      }),
    );
  });
});

describe("the operator's lists", () => {
  it("derives entries from active patterns, and none from an emptied list", () => {
    const patterns = [
      { id: "7", active: true, exact: true, sequences: [["B"], ["P", "P", "B"], ["P", "T"], ["P", "B", "?"]] },
      { id: "8", active: false, sequences: [["B", "B"]] },
    ];
    const strategy = derive(normalise({ patterns }));
    expect(strategy.entries).toEqual([{ id: "7-1", pattern: ["P", "P"], bet: "B", exact: true }]);
    expect(hasRules(setPatterns(strategy, []))).toBe(false);
  });

  it("keeps a received table as switched-off patterns", () => {
    const strategy = patternsOff(normalise({ ...received, chineseRoad: "2" }), 5);
    expect(hasRules(strategy)).toBe(false);
    expect(strategy.patterns).toMatchObject([
      { id: "seeded-5", sequences: [["P", "P", "B"]] },
      { id: "seeded-cn-5", chineseType: "2" },
    ]);
  });

  it("generates a d'Alembert ladder and prefers it to paroli", () => {
    const strategy = withPresets({ type: "paroli", amounts: [1] }, { type: "dalembert", amounts: [10_000, 5_000] });
    expect([strategy.system, strategy.ladder.length, strategy.ladder.at(-1)]).toEqual(["dalembert", 30, 155_000]);
  });

  it("has no ladder once the last preset is off or deleted", () => {
    expect(ladderReady(withPresets({ amounts: [1_000], active: false }))).toBe(false);
    expect(ladderReady(normalise(setPresets(withPresets({ amounts: [1_000] }), [])))).toBe(false);
  });

  it("scales the preset in force to a vendor's minimum", () => {
    const scaled = scaleLadderTo(withPresets({ ...starterPreset("k1", 0) }), 10_000);
    expect(scaled?.ladder).toEqual([10_000, 20_000, 40_000, 80_000, 160_000]);
    expect(scaled?.stepPresets[0]?.name).toBe("1만 시작 (마틴 5단계)");
    expect(scaleLadderTo(normalise({ ladder: [0, 3_000, 7_000] }), 10_000)?.ladder).toEqual([0, 10_000, 20_000]);
    expect(scaleLadderTo(normalise({ ladder: [10_000] }), 10_000)).toBeNull();
  });
});

describe("the server's copy", () => {
  it("never carries the lists or a lock", () => {
    const config = serverConfig(normalise({ patterns: [{ password: "1234" }], extra: "1234" }));
    expect(Object.keys(config)).toHaveLength(32);
    expect(JSON.stringify(config)).not.toContain("1234");
    expect(config.pictureCells).toEqual([]);
  });

  it.each([
    [received, {}, "adopted"],
    [{ ...received, roomMode: "single" }, {}, "other_room"],
    [received, { chineseRoad: "1" }, "kept"],
    [received, { naturalOnly: true }, "kept"],
    [{ entries: [] }, {}, "kept"],
    [null, {}, "kept"],
  ])("%j over %j is %s", (config, local, kind) => {
    expect(adoptServerConfig(config, normalise(local)).kind).toBe(kind);
  });
});

it.each([
  ["martingale", [1, 1, 1, 1, 1], [2, 3, 4, 5, 1]],
  ["paroli", [2, 3, 4, 5, 1], [1, 1, 1, 1, 1]],
  ["hkcruise", [2, 1, 1, 1, 1], [2, 3, 4, 5, 1]],
  ["dalembert", [1, 1, 2, 3, 4], [2, 3, 4, 5, 5]],
] as const)("%s moves each of five steps", (system, afterWin, afterLoss) => {
  const steps = [1, 2, 3, 4, 5];
  expect(steps.map((step) => nextStep(system, step, "won", 5))).toEqual(afterWin);
  expect(steps.map((step) => nextStep(system, step, "lost", 5))).toEqual(afterLoss);
});

describe("ladder reconcile", () => {
  const dalembert = { id: "d", type: "dalembert", name: "d", amounts: [10_000, 5_000], active: true };

  it("finds nothing when the engine plays the preset's derived ladder", () => {
    expect(ladderDrift(withPresets(dalembert))).toBeNull();
    expect(ladderDrift(normalise({}))).toBeNull();
  });

  it("names the preset to restore when system or amounts drifted", () => {
    const drifted = { ...withPresets(dalembert), ladder: [1_000, 2_000], system: "martingale" as const };
    const drift = ladderDrift(drifted);
    expect(drift).toMatchObject({ system: "dalembert", ladder: withPresets(dalembert).ladder });
    expect(drift?.text).toBe(
      "⚠️ [단계 설정] 활성 금액표와 엔진 금액이 어긋나 활성 금액표(10,000 · 5,000)로 되돌렸습니다.",
    );
  });
});

describe("a server pattern rule", () => {
  const rule = {
    entries: [
      { id: "r", pattern: ["B", "B"], bet: "P" },
      { pattern: [], bet: "P" },
    ],
    ladder: [{ amount: 2_000 }],
  };

  it("seeds a strategy without rules", () => {
    expect(seedFromRule(normalise({}), rule)).toMatchObject({
      entries: [{ id: "r", pattern: ["B", "B"] }],
      ladder: [2_000],
    });
  });

  it("leaves a strategy with its own rules alone", () => {
    const own = normalise(received);
    expect(seedFromRule(own, rule)).toBe(own);
  });
});
