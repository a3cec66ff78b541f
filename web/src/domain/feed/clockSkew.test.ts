import { describe, expect, it } from "vitest";
import { ClockSkew, nextShownSkew } from "./clockSkew";

describe("the vendor page's clock skew", () => {
  it("takes the least delayed of the recent events, and forgets the oldest", () => {
    const skew = new ClockSkew();
    expect(skew.value()).toBe(0);
    // The page runs 2 s ahead; the events took 300, 20 and 150 ms to arrive.
    expect(skew.note(10_000 + 2_000, 10_300)).toBe(1_700);
    expect(skew.note(20_000 + 2_000, 20_020)).toBe(1_980);
    expect(skew.note(30_000 + 2_000, 30_150)).toBe(1_980);
    for (let i = 0; i < 32; i += 1) skew.note(40_000 + 2_000, 40_400);
    expect(skew.value()).toBe(1_600);
    expect(skew.note(Number.NaN, 50_000)).toBe(1_600);
  });

  it.each([
    [0, 10, 50],
    [0, -10, 0],
    [0, -60, 0],
    [0, -101, -100],
    [-50, -20, 0],
    [2_000, 1_940, 2_000],
    [2_000, 1_890, 1_900],
  ])("shown at %i ms, a reading of %i ms shows %i ms: up at once, down past one step", (shown, reading, next) => {
    expect(nextShownSkew(shown, reading)).toBe(next);
  });
});
