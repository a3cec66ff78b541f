import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Outcome } from "../baccarat";
import * as roads from ".";

const results = (text: string) => [...text] as Outcome[];
const shoes = fc.array(fc.constantFrom<Outcome>("P", "P", "B", "B", "T"), { maxLength: 90, size: "max" });
const picture = (layout: roads.ColumnLayout<roads.RoadCell>) =>
  layout.map((column) => column.map((cell) => cell?.r ?? ".").join(""));

describe("the big road", () => {
  it.each([
    ["", []],
    ["BPP", ["B.....", "PP...."]],
    ["PPPPPPPP", ["PPPPPP", ".....P", ".....P"]],
    ["PPPPPPPBBBBBBB", ["PPPPPP", "BBBBBP", "....B.", "....B."]],
  ])("lays out %j", (history, columns) => {
    expect(picture(roads.cardBigRoad(results(history)))).toEqual(columns);
  });

  it("drops opening ties on a card but writes them on the board's first cell", () => {
    const history = results("TTBTP");
    expect(roads.cardBigRoad(history)[0]?.[0]).toEqual({ r: "B", ties: 1 });
    expect(roads.boardBigRoad(history)[0]?.item).toEqual({ r: "B", ties: 3 });
  });

  it("never writes two results on one position, however the tails run", () => {
    fc.assert(
      fc.property(fc.array(fc.integer({ min: 1, max: 20 }), { maxLength: 14, size: "max" }), (lengths) => {
        const history = results(lengths.map((length, run) => (run % 2 ? "P" : "B").repeat(length)).join(""));
        expect(roads.cardBigRoad(history).flat().filter(Boolean)).toHaveLength(history.length);
      }),
    );
  });

  it("keeps the newest column on a narrow board", () => {
    const shown = roads.newestColumns(roads.boardBigRoad(results("PBPBB")), 2);
    expect(shown.map(({ x, y, item }) => `${x}${y}${item.r}`)).toEqual(["00P", "10B", "11B"]);
  });
});

it("leaves ties out of a stacked road and keeps them on the bead plate", () => {
  expect(picture(roads.cardRoad(results("PTBBP"), "3"))).toEqual(["PBB", "P.."]);
  expect(picture(roads.cardRoad([], "4"))).toEqual(["...."]);
  expect(roads.beadPlate(results("PTB"), 2)).toEqual([
    ["P", "T"],
    ["B", null],
  ]);
});

describe("the derived roads", () => {
  it.each([
    ["BBP", 1, ""],
    ["BBPP", 1, "R"],
    ["BBTPPPPB", 1, "RURU"],
    ["BPBPB", 2, "RR"],
    ["BBPBPP", 3, "R"],
  ] as const)("marks %s on road %i as %j", (history, road, marks) => {
    expect(roads.derivedMarks(results(history), road).join("")).toBe(marks);
  });

  it("answers the next-result question with the mark that the result then leaves", () => {
    fc.assert(
      fc.property(shoes, fc.constantFrom("P" as const, "B" as const), (history, next) => {
        const left = roads.DERIVED_ROADS.map(
          (road) => roads.derivedMarks([...history, next], road)[roads.derivedMarks(history, road).length] ?? null,
        );
        expect(roads.askNext(history, next)).toEqual(left);
      }),
    );
  });

  it.each([
    ["BPBPB", "majority", "P"],
    ["BBPB", "majority", null],
    ["BBPB", "1", "P"],
    ["BBPB", "2", "B"],
    ["BBPB", "3", null],
  ] as const)("picks after %s by rule %s: %s", (history, rule, side) => {
    expect(roads.chineseSide(results(history), rule)).toBe(side);
  });
});

it.each([
  ["BPTPP", "플레이어 3연속"],
  ["BBBB", "뱅커 4연속"],
  ["BBBPP", null],
  ["TTT", null],
])("reads the streak of %s", (history, text) => {
  expect(roads.streakText(results(history))).toBe(text);
});
