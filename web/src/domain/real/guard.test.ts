import { describe, expect, it } from "vitest";
import { clampChip, exposureText, ladderOverCap, lossLimitWalk } from "./guard";
import { roundExposure } from "./limits";

const LADDER = [5_000, 10_000, 20_000, 40_000, 80_000];

describe("the loss limit against the ladder", () => {
  it("stops a losing ladder at the step whose cumulative loss passes the limit, and says what the whole needs", () => {
    const caps = { perBet: 80_000, maxTables: 3, lossLimit: 100_000 };
    const walk = lossLimitWalk(caps, roundExposure(caps, LADDER), LADDER);
    expect(walk).toMatchObject({ exposure: 240_000, stopStep: 3, cumulative: 105_000, steps: 5, tone: "note" });
    expect(walk?.tail).toBe("3단계에서 자동 중지될 수 있습니다.");
    expect(walk?.detail).toContain("첫 판은 15,000원이라 첫 회차에는 멈추지 않지만");
    expect(walk?.detail).toContain("끝까지 가려면 손실 상한이 465,000원 이상이어야 하고");
  });

  it("warns of a stop in the first round, and advises the tables the limit can carry", () => {
    const ladder = [80_000, 160_000];
    const caps = { perBet: 80_000, maxTables: 3, lossLimit: 100_000 };
    const walk = lossLimitWalk(caps, roundExposure(caps, ladder), ladder);
    expect(walk).toMatchObject({ stopStep: 1, tone: "alert", tail: "첫 회차에 자동 중지될 수 있습니다." });
    expect(walk?.detail).toMatch(/^⚠️ 손실 상한 100,000원이 한 판 최대 금액 240,000원\(동시 테이블 3 × 한 번에 최대/);
    expect(walk?.detail).toContain("동시 테이블을 1개 이하로 낮추세요.");
    const small = { ...caps, lossLimit: 50_000 };
    expect(lossLimitWalk(small, roundExposure(small, ladder), ladder)?.detail).toContain("금액표를 낮추세요.");
  });

  it.each([
    ["no limit", 0],
    ["a limit that covers a round", 240_000],
  ])("says nothing with %s", (_, lossLimit) => {
    const caps = { perBet: 80_000, maxTables: 3, lossLimit };
    expect(lossLimitWalk(caps, roundExposure(caps, LADDER), LADDER)).toBeNull();
  });
});

describe("the ladder against the per-bet cap", () => {
  it.each([
    [[5_000, 10_000], 80_000, null],
    [[100_000, 200_000], 80_000, "단계 1금액 100,000원이 한 번에 걸 수 있는 최대 80,000원을 넘습니다"],
    [[40_000, 90_000, 160_000], 80_000, "회수 단계 2개(최고 160,000원)가 한 번에 걸 수 있는 최대 80,000원을 넘습니다"],
  ])("%j under %d", (ladder, cap, text) => {
    const warning = ladderOverCap(ladder, cap);
    if (text === null) expect(warning).toBeNull();
    else expect(warning).toContain(text);
  });
});

describe("the words of one round", () => {
  it("adds the chip ceiling when it is higher, and how many rounds the balance lasts", () => {
    const caps = { perBet: 80_000, maxTables: 3 };
    const text = exposureText(caps, roundExposure(caps, [5_000, 10_000]), 100_000);
    expect(text).toBe(
      "한 판 최대 금액 = 동시 테이블 3 × 단계 최고 10,000원 = 30,000원 · 직접 누른 칩까지 치면 최대 240,000원(한 번에 80,000원까지) · 현재 잔액 100,000원 (약 3회차분)",
    );
    expect(exposureText(caps, roundExposure(caps, []), null)).toBe(
      "한 판 최대 금액 = 동시 테이블 3 × 한 번에 최대 80,000원 = 240,000원 · 현재 잔액 —",
    );
  });

  it("tells a clamp as the chip of its order", () => {
    expect(clampChip(95_550, 80_000)).toBe("95,550→80,000 상한");
    expect(clampChip(999, 0)).toBe("999→주문 안 함");
  });
});
