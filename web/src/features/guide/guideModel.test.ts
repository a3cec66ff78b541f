import { describe, expect, it } from "vitest";
import {
  type GuideFacts,
  guideLadders,
  guideShown,
  ladderExposure,
  ladderName,
  patternButtonText,
  presetExposureLine,
  topStepsLine,
} from "./guideModel";

const facts = (over: Partial<GuideFacts> = {}): GuideFacts => ({
  done: false,
  step: 2,
  realArmed: false,
  realMode: false,
  running: false,
  nativeVirtual: true,
  summaryShown: false,
  ...over,
});

describe("the first-run guide", () => {
  it.each([
    [{}, true],
    [{ done: true }, false],
    [{ realArmed: true }, false],
    [{ summaryShown: true }, false],
    [{ running: true, step: 3 as const }, false],
    [{ running: true, step: 4 as const }, true],
    [{ running: true, step: 4 as const, nativeVirtual: false }, false],
  ])("shows with %j: %s", (over, shown) => {
    expect(guideShown(facts(over))).toBe(shown);
  });

  it("offers the default ladder first when it is neither fixed one, named by its first amount", () => {
    expect(guideLadders().map((ladder) => ladder.name)).toEqual([
      "5천 시작 (마틴 5단계)",
      "1천 시작 (마틴 5단계)",
      "1만 시작 (마틴 5단계)",
    ]);
    expect(guideLadders()[0]?.amounts).toEqual([5_000, 10_000, 20_000, 40_000, 80_000]);
    expect(ladderName([1_500, 3_000])).toBe("1,500 시작 (마틴 2단계)");
    expect(patternButtonText(["B", "B", "B", "B"])).toBe("BBB ▶ B");
  });

  it("measures a ladder topping at 16,000 on 8 tables against a million: 12.8 %, over, 6 tables", () => {
    const amounts = [1_000, 2_000, 4_000, 8_000, 16_000];
    expect(ladderExposure(amounts, 8, 1_000_000)).toMatchObject({ exposure: 128_000, recommended: 6, over: true });
    expect(presetExposureLine("1천 시작", amounts, 8, 1_000_000)).toBe(
      "「1천 시작」 — ⚠️ 최고 단계 16,000원 × 표시 8개 = 한 판 최대 금액 128,000원 (자금의 12.8% · 권장 10% 넘음, 권장 6개)",
    );
    expect(presetExposureLine("1천 시작", amounts, 2, 1_000_000)).toBe(
      "「1천 시작」 — ✅ 최고 단계 16,000원 × 표시 2개 = 한 판 최대 금액 32,000원 (자금의 3.2%)",
    );
    expect(presetExposureLine("x", amounts, 0, 1_000_000)).toBe(
      "「x」 — 최고 단계 16,000원 · 표시 중인 테이블이 없어 한 판 최대 금액은 아직 잴 수 없습니다",
    );
    expect(presetExposureLine("x", [], 3, 1_000_000)).toBe("「x」 — 금액 없음");
    expect(topStepsLine([{ name: "a", amounts: [1_000, 2_000] }])).toBe("최고 단계 — 「a」 2,000원");
  });
});
