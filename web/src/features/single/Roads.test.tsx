// @vitest-environment happy-dom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Outcome } from "../../domain/baccarat";
import { derivedMarks } from "../../domain/roads";
import { BeadPlate, BigRoad, DerivedRoadImage, DerivedRow, NumberPlate } from "./Roads";

afterEach(cleanup);

const outcomes = (text: string) => [...text] as Outcome[];
const drawn = (element: Element, selector: string) => [...element.querySelectorAll(selector)];

describe("drawn roads", () => {
  it("writes ties on the big road: one stroke per cell, the count from two on, opening ties on the first cell", () => {
    const board = render(<BigRoad history={outcomes("TBTTP")} columns={8} cell={20} />).container;
    const [banker, player] = drawn(board, "g[data-r]");
    expect(banker?.getAttribute("data-ties")).toBe("3");
    expect(drawn(banker as Element, "line")).toHaveLength(1);
    expect(banker?.querySelector("text")?.textContent).toBe("3");
    expect(player?.querySelector("line")).toBeNull();
    cleanup();
    // The card road drops the tie that opens the shoe.
    const card = render(<BigRoad history={outcomes("TBTTP")} columns={8} cell={20} layout="card" />).container;
    expect(card.querySelector('g[data-r="B"]')?.getAttribute("data-ties")).toBe("2");
  });

  it("draws the rings at 0.35 of the cell, and in the dark variant 'P' muted on a faint fill", () => {
    const light = render(<BigRoad history={outcomes("BP")} columns={4} cell={20} />).container;
    const ring = light.querySelector('g[data-r="P"] circle');
    expect([ring?.getAttribute("r"), ring?.getAttribute("stroke"), ring?.getAttribute("fill")]).toEqual([
      "7",
      "#1F5FE0",
      "none",
    ]);
    cleanup();
    const dark = render(<BigRoad history={outcomes("BP")} columns={4} cell={20} variant="dark" />).container;
    expect(dark.querySelector("rect")?.getAttribute("fill")).toBe("#0B141C");
    const player = dark.querySelector('g[data-r="P"] circle');
    const banker = dark.querySelector('g[data-r="B"] circle');
    expect([player?.getAttribute("stroke"), player?.getAttribute("fill")]).toEqual([
      "#94A3B8",
      "rgba(148,163,184,0.16)",
    ]);
    expect([banker?.getAttribute("stroke"), banker?.getAttribute("fill")]).toEqual(["#DD2440", "rgba(221,36,64,0.22)"]);
  });

  it("keeps the newest column in sight when the road is wider than its board", () => {
    const history = outcomes("BP".repeat(20));
    const board = render(<BigRoad history={history} columns={10} cell={10} />).container;
    const cells = drawn(board, "g[data-r]");
    expect(cells).toHaveLength(10);
    // The last result, a player, is in the last column shown.
    expect(cells.at(-1)?.getAttribute("data-r")).toBe("P");
    expect(cells.at(-1)?.querySelector("circle")?.getAttribute("cx")).toBe("95");
    // The grid has a line at every column and row boundary.
    expect(board.querySelector("path")?.getAttribute("d")?.match(/M/g)).toHaveLength(11 + 7);
  });

  it("marks each derived road with its own glyph", () => {
    const history = outcomes("BBPPBPPBBPBB");
    const glyph = (road: 1 | 2 | 3) =>
      render(<DerivedRoadImage history={history} road={road} columns={10} cell={20} />).container.querySelector(
        "g[data-mark] > *",
      );
    const ring = glyph(1);
    expect([ring?.tagName.toLowerCase(), ring?.getAttribute("r"), ring?.getAttribute("fill")]).toEqual([
      "circle",
      "6.4",
      "none",
    ]);
    const disc = glyph(2);
    expect([disc?.getAttribute("r"), disc?.getAttribute("fill")]).not.toContain("none");
    expect(glyph(3)?.tagName.toLowerCase()).toBe("line");
    cleanup();
    // The home view's row holds the newest marks of a road, oldest first.
    const row = render(<DerivedRow history={history} road={1} count={3} cell={20} />).container;
    const marks = derivedMarks(history, 1);
    expect(drawn(row, "g[data-mark]").map((mark) => mark.getAttribute("data-mark"))).toEqual(marks.slice(-3));
  });

  it("writes the bead plate's results in words and the wheel's newest number ringed in gold", () => {
    const beads = render(<BeadPlate history={outcomes("BPT")} columns={4} cell={20} />).container;
    expect(drawn(beads, "text").map((text) => text.textContent)).toEqual(["뱅", "플", "타"]);
    cleanup();
    const plate = render(<NumberPlate numbers={[0, 1, 2, 3, 4, 5, 32]} columns={10} cell={20} />).container;
    const newest = plate.querySelector('g[data-newest="on"]');
    expect(newest?.getAttribute("data-n")).toBe("32");
    // Columns of six: the seventh number opens the second column.
    expect(newest?.querySelector("circle")?.getAttribute("cx")).toBe("30");
    expect(newest?.querySelector("circle")?.getAttribute("stroke")).toBe("#F1CF72");
    expect(plate.querySelector('g[data-n="0"] circle')?.getAttribute("fill")).toBe("#0E9C62");
  });
});
