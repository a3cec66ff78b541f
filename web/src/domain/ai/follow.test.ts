import { describe, expect, it } from "vitest";
import { capNote, groupMaxBetLine, normaliseSettings, stepLimitText, tieInsurance } from "./follow";

const ai = (multiplier: number, stepLimit = 0) => ({ stepMode: "ai" as const, multiplier, stepLimit });

describe("the amounts of a follow", () => {
  it.each([
    [
      "the AI alone up to its step limit",
      [10_000, 20_000, 40_000, 80_000],
      [],
      ai(3),
      2,
      [],
      "한 판 30,000원 ~ 최대 60,000원",
    ],
    ["over the real ceiling", [200_000], [], ai(100), 0, [], "한 판 20,000,000원 · 실베팅은 10,000,000원까지"],
    [
      "with a partner whose stake is larger and first stake smaller",
      [10_000, 20_000],
      [[5_000, 50_000]],
      ai(1),
      0,
      [],
      "한 판 5,000원 ~ 최대 50,000원(두 AI 중 큰 쪽)",
    ],
    [
      "three AIs, the recent top",
      [1_000, 2_000],
      [[1_000], [3_000]],
      ai(2),
      0,
      [2_000],
      "한 판 2,000원 ~ 최대 6,000원(AI 3개 중 큰 쪽) · 최근엔 4,000원까지",
    ],
    ["no ladder, only recent stakes", [], [], ai(2), 0, [5_000, 1_000], "최근 기준 한 번에 2,000~10,000원"],
    ["my own ladder's mode", [10_000], [], { ...ai(1), stepMode: "mine" as const }, 0, [], null],
  ])("%s", (_, ladder, partners, settings, limit, recent, line) => {
    expect(groupMaxBetLine(ladder, partners, settings, limit, recent)).toBe(line);
  });

  it("writes the step limit's example in ten-thousands", () => {
    expect(stepLimitText(2, [10_000, 20_000, 40_000, 80_000], 3)).toBe(
      "고른 단계까지만 AI 와 같이 올리고, AI 가 그보다 높게 걸면 나는 처음 금액(1단계)으로 겁니다. 예) 2단계까지 · ×3: AI 1만 → 2만 → 4만 이면 나는 3만 → 6만 → 3만",
    );
  });

  it.each([
    [80_000, "160,000 단계는 실베팅 1회 상한 80,000원까지만 걸립니다"],
    [10_000, "20,000~160,000 단계는 실베팅 1회 상한 10,000원까지만 걸립니다"],
  ])("notes the ladder steps above a real cap of %i", (cap, note) => {
    expect(capNote([5_000, 10_000, 20_000, 40_000, 80_000, 160_000], cap)).toBe(note);
  });

  it("insures each step with the tie that wins back the steps before it", () => {
    expect(tieInsurance([5_000, 10_000, 20_000]).map((r) => [r.main, r.tie, r.tieHit, r.mainWin])).toEqual([
      [5_000, 1_000, 8_000, 4_000],
      [10_000, 1_000, 2_000, 3_000],
      [20_000, 3_000, 7_000, 0],
    ]);
  });
});

describe("a follow's loss limit as read back", () => {
  it.each([
    [300_000, 300_000],
    [1_000_000_000, 1_000_000_000],
    [5_000_000_000, 1_000_000_000],
    [-1, 0],
    [1.5, 0],
    ["300000", 0],
  ])("reads %j as %j, a limit above the largest held there rather than none", (lossLimit, read) => {
    expect(normaliseSettings({ lossLimit }).lossLimit).toBe(read);
  });
});
