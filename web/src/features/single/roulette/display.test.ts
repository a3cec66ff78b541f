import { describe, expect, it } from "vitest";
import { coinsOnNumbers, coinTier, markedBox } from "./display";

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
