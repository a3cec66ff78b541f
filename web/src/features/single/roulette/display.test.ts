import { describe, expect, it } from "vitest";
import { coinsOnNumbers, coinTier, flowRoadCell, heightBand, markedBox } from "./display";

describe("roulette felt", () => {
  it("marks a box whose numbers the targets equal, and puts no coins on a whole dozen", () => {
    const dozen = Array.from({ length: 12 }, (_, index) => index + 1);
    expect(markedBox(dozen)).toBe("1D");
    expect(coinsOnNumbers(dozen)).toBe(false);
    expect(markedBox([0, 7, 17, 23])).toBeNull();
    expect(coinsOnNumbers([0, 7, 17, 23])).toBe(true);
    expect([100_000, 40_000, 20_000, 10_000, 9_900].map(coinTier)).toEqual(["gold", "purple", "green", "blue", "red"]);
  });
});

describe("roulette sizes by the window's height", () => {
  it.each([
    [700, 11],
    [780, 11],
    [781, 18],
    [860, 18],
    [861, 24],
    [999, 24],
    [1_000, 28],
  ])("a window %i px high draws the flow road in cells of %i px", (height, cell) => {
    expect(flowRoadCell(heightBand(height), false)).toBe(cell);
    expect(flowRoadCell(heightBand(height), true)).toBe(24);
  });
});
