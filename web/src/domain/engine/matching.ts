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

/** The most results a bit history can hold: newest in bit 0, Banker as 1. */
export const MAX_BIT_HISTORY = 30;

/**
 * The same index keyed by the shapes' bits, for the backtest's inner loop: a table's history is a number, and a
 * lookup costs no text. Shapes with a tie are left out, as they can never match.
 */
export interface BitIndex {
  /** Per shape length, the entries by code: a plain array up to 16 results, a map beyond. */
  byLength: (PatternEntry[][] | Map<number, PatternEntry[]> | undefined)[];
  maxLen: number;
}

const ARRAY_LENGTH_LIMIT = 16;
const bitOf = (outcome: Outcome) => (outcome === "B" ? 1 : 0);

export function buildBitIndex(entries: readonly PatternEntry[]): BitIndex | null {
  const byLength: BitIndex["byLength"] = [];
  let maxLen = 0;
  for (const entry of entries) {
    const length = entry.pattern.length;
    if (length > MAX_BIT_HISTORY) return null;
    maxLen = Math.max(maxLen, length);
    if (entry.pattern.includes("T")) continue;
    let code = 0;
    for (let i = 0; i < length; i += 1) code |= bitOf(entry.pattern[length - 1 - i] as Outcome) << i;
    byLength[length] ??= length <= ARRAY_LENGTH_LIMIT ? Array.from({ length: 1 << length }, () => []) : new Map();
    const bucket = byLength[length];
    if (Array.isArray(bucket)) {
      bucket[code]?.push(entry);
    } else if (bucket) {
      const list = bucket.get(code);
      if (list) list.push(entry);
      else bucket.set(code, [entry]);
    }
  }
  return { byLength, maxLen };
}

/** `matchPattern` over a history of `length` results held as bits, newest in bit 0. */
export function matchBits(index: BitIndex, bits: number, length: number): PatternEntry | null {
  for (let n = Math.min(index.maxLen, length); n >= 1; n -= 1) {
    const bucket = index.byLength[n];
    if (!bucket) continue;
    const code = bits & ((1 << n) - 1);
    const candidates = Array.isArray(bucket) ? bucket[code] : bucket.get(code);
    if (!candidates || candidates.length === 0) continue;
    const before = length > n ? ((bits >>> n) & 1 ? "B" : "P") : undefined;
    for (const entry of candidates) {
      if (entry.exact && before !== undefined && before === entry.pattern[0]) continue;
      return entry;
    }
  }
  return null;
}

const TABLE_HISTORY_LIMIT = 16;

/**
 * Every answer of `matchBits` for histories of up to `keep` results, worked out once: the entry for a history of
 * length n and bits b sits at (1 << n) | b. Null when the histories are too long to list.
 */
export function decisionTable(index: BitIndex, keep: number): (PatternEntry | null)[] | null {
  if (keep > TABLE_HISTORY_LIMIT) return null;
  const table = new Array<PatternEntry | null>(1 << (keep + 1)).fill(null);
  for (let length = 0; length <= keep; length += 1) {
    for (let bits = 0; bits < 1 << length; bits += 1) table[(1 << length) | bits] = matchBits(index, bits, length);
  }
  return table;
}
