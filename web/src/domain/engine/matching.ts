import type { Outcome, Side } from "../baccarat";
import type { PatternEntry } from "../strategy";

/** The condition table keyed by its shapes, so that a round costs one lookup per candidate length. */
export interface PatternIndex {
  map: ReadonlyMap<string, readonly PatternEntry[]>;
  maxLen: number;
  /** How many past results, ties left out, a table has to keep for the index to see every shape. */
  keep: number;
}

export function buildPatternIndex(entries: readonly PatternEntry[]): PatternIndex {
  const map = new Map<string, PatternEntry[]>();
  let maxLen = 0;
  let anyExact = false;
  for (const entry of entries) {
    const key = entry.pattern.join("");
    const list = map.get(key);
    if (list) list.push(entry);
    else map.set(key, [entry]);
    maxLen = Math.max(maxLen, entry.pattern.length);
    anyExact ||= entry.exact === true;
  }
  return { map, maxLen, keep: maxLen + (anyExact && maxLen > 0 ? 1 : 0) };
}

export interface PatternMatch {
  entry: PatternEntry;
  /** The shape's letters, a hyphen and the side it bets: "PPB-B". */
  matched: string;
}

/**
 * The longest shape that the newest results show, the first entry of it that passes the exact test. `sides` holds
 * the results without ties, oldest first, as text ("PBBP"); a shape with a tie can therefore never match.
 */
export function matchPattern(index: PatternIndex, sides: string): PatternMatch | null {
  for (let length = Math.min(index.maxLen, sides.length); length >= 1; length -= 1) {
    const start = sides.length - length;
    const candidates = index.map.get(sides.slice(start));
    if (!candidates) continue;
    const before = start > 0 ? sides[start - 1] : undefined;
    for (const entry of candidates) {
      if (entry.exact && before !== undefined && before === entry.pattern[0]) continue;
      return { entry, matched: `${entry.pattern.join("")}-${entry.bet}` };
    }
  }
  return null;
}

export const sidesText = (history: readonly Outcome[]): string => history.filter((o) => o !== "T").join("");

export type Settlement = "won" | "lost" | "push";

export function settlementOf(side: Side, outcome: Outcome): Settlement {
  if (outcome === "T") return "push";
  return outcome === side ? "won" : "lost";
}

/** What a settled stake gains: the stake on Player, 95 % of it, rounded down, on Banker. */
export function profitOf(side: Side, amount: number, settlement: Settlement): number {
  if (settlement === "push") return 0;
  if (settlement === "lost") return -amount;
  return side === "P" ? amount : Math.floor((amount * 95) / 100);
}

/** Either hand made 8 or 9 with different totals: the side that won it. */
export function naturalWinner(player: number, banker: number): Side | null {
  if (player === banker || Math.max(player, banker) < 8) return null;
  return player > banker ? "P" : "B";
}
