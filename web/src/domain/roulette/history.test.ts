import { describe, expect, it } from "vitest";
import { mergeHistory } from "./history";

describe("joining a roulette history with the known numbers", () => {
  it.each([
    ["no known numbers take the new list", [], 0, [4, 5], "id", [4, 5], "replace", false],
    ["a newer list continues the known one", [1, 2, 3, 4], 0, [2, 3, 4, 8], "id", [1, 2, 3, 4, 8], "after", false],
    [
      "four or more new numbers need three of overlap",
      [1, 2, 3, 4],
      0,
      [3, 4, 8, 9],
      "id",
      [3, 4, 8, 9],
      "none",
      false,
    ],
    [
      "an older list ends where the known one starts",
      [7, 8, 9],
      3,
      [1, 2, 7, 8, 9],
      "id",
      [1, 2, 7, 8, 9],
      "before",
      false,
    ],
    ["a short list needs one number of overlap", [5, 6], 0, [6, 1], "id", [5, 6, 1], "after", false],
    [
      "an assumed order read backwards is turned round",
      [1, 2, 3, 4],
      0,
      [9, 4, 3, 2],
      "assumed",
      [1, 2, 3, 4, 9],
      "after",
      true,
    ],
    [
      "no overlap keeps the live numbers after the new list",
      [30, 31, 32],
      2,
      [1, 2, 3, 4],
      "id",
      [1, 2, 3, 4, 31, 32],
      "none",
      false,
    ],
  ] as const)("%s", (_, known, live, incoming, order, numbers, join, flipped) => {
    const merged = mergeHistory(known, live, incoming, order);
    expect([merged.numbers, merged.join, merged.flipped]).toEqual([numbers, join, flipped]);
  });

  it("searches the known list's last six numbers inside a longer list that neither starts nor ends with them", () => {
    const known = [20, 21, 22, 23, 24, 25, 26];
    const merged = mergeHistory(known, 0, [1, 21, 22, 23, 24, 25, 26, 5, 6, 0, 0], "id");
    expect(merged).toMatchObject({ join: "inside", overlap: 6, numbers: [...known, 5, 6, 0, 0] });
  });

  it("keeps the last 500 numbers", () => {
    const known = Array.from({ length: 500 }, (_, i) => i % 37);
    const merged = mergeHistory(known, 0, [...known.slice(-3), 7, 7], "id");
    expect(merged.numbers).toHaveLength(500);
    expect(merged.numbers.slice(-2)).toEqual([7, 7]);
  });
});
