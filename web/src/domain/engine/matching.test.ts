import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Outcome } from "../baccarat";
import { buildBitIndex, buildPatternIndex, decisionTable, matchBits, matchPattern, naturalWinner } from "./matching";

const side = fc.constantFrom<Outcome>("P", "B");
const entry = fc.record({
  id: fc.string({ minLength: 1, maxLength: 3 }),
  pattern: fc.array(fc.constantFrom<Outcome>("P", "B", "T"), { minLength: 1, maxLength: 6 }),
  bet: fc.constantFrom<"P" | "B">("P", "B"),
  exact: fc.constantFrom<true | undefined>(true, undefined),
});

describe("pattern matching", () => {
  it("finds the same entry over bits, and in the table of decisions, as over text", () => {
    fc.assert(
      fc.property(fc.array(entry, { maxLength: 8 }), fc.array(side, { maxLength: 12 }), (raw, history) => {
        const entries = raw.map(({ exact, ...rest }) => (exact ? { ...rest, exact } : rest));
        const index = buildPatternIndex(entries);
        const bitIndex = buildBitIndex(entries);
        const kept = history.slice(-index.keep);
        const bits = kept.reduce((code, outcome) => (code << 1) | (outcome === "B" ? 1 : 0), 0);
        const byText = matchPattern(index, kept.join(""))?.entry ?? null;
        expect(bitIndex && matchBits(bitIndex, bits, kept.length)).toBe(byText);
        const table = bitIndex && decisionTable(bitIndex, index.keep);
        expect(table?.[(1 << kept.length) | bits] ?? null).toBe(byText);
      }),
    );
  });

  it.each([
    [9, 7, "P"],
    [7, 9, "B"],
    [8, 8, null],
    [5, 3, null],
  ])("a player %i against a banker %i is a natural for %s", (player, banker, winner) => {
    expect(naturalWinner(player, banker)).toBe(winner);
  });
});
