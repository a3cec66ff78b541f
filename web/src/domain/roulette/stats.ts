// Counts, absences and rankings of the numbers a wheel gave.

export interface NumberRank {
  n: number;
  count: number;
  /** Spins since it came last; the window's length when it never came. */
  gap: number;
  never: boolean;
}

/** Each number's count and gap over `numbers` (oldest first). */
export function rankNumbers(numbers: readonly number[]): NumberRank[] {
  const ranks: NumberRank[] = Array.from({ length: 37 }, (_, n) => ({ n, count: 0, gap: numbers.length, never: true }));
  numbers.forEach((n, index) => {
    const rank = ranks[n];
    if (!rank) return;
    rank.count += 1;
    rank.gap = numbers.length - 1 - index;
    rank.never = false;
  });
  return ranks;
}

/** Most seen first, then the smaller gap, then the lower number. */
export const hottest = (ranks: readonly NumberRank[]): NumberRank[] =>
  [...ranks].sort((a, b) => b.count - a.count || a.gap - b.gap || a.n - b.n);

/** Longest absent first, then the smaller count, then the lower number. */
export const coldest = (ranks: readonly NumberRank[]): NumberRank[] =>
  [...ranks].sort((a, b) => b.gap - a.gap || a.count - b.count || a.n - b.n);

export interface RouletteStats {
  games: number;
  red: number;
  black: number;
  zero: number;
  odd: number;
  even: number;
  low: number;
  high: number;
  dozens: [number, number, number];
  /** The 4 most frequent, ties by lower number. */
  hot: { n: number; count: number }[];
  /** The 4 longest absent, ties by lower number. */
  cold: { n: number; gap: number; never: boolean }[];
}

/** The statistics of the last 100 numbers. */
export function rouletteStats(all: readonly number[]): RouletteStats {
  const numbers = all.slice(-100);
  const stats: RouletteStats = {
    games: numbers.length,
    red: 0,
    black: 0,
    zero: 0,
    odd: 0,
    even: 0,
    low: 0,
    high: 0,
    dozens: [0, 0, 0],
    hot: [],
    cold: [],
  };
  const RED = new Set([1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]);
  for (const n of numbers) {
    if (n === 0) {
      stats.zero += 1;
      continue;
    }
    if (RED.has(n)) stats.red += 1;
    else stats.black += 1;
    if (n % 2 === 1) stats.odd += 1;
    else stats.even += 1;
    if (n <= 18) stats.low += 1;
    else stats.high += 1;
    const dozen = Math.floor((n - 1) / 12) as 0 | 1 | 2;
    stats.dozens[dozen] += 1;
  }
  const ranks = rankNumbers(numbers);
  stats.hot = [...ranks]
    .sort((a, b) => b.count - a.count || a.n - b.n)
    .slice(0, 4)
    .map(({ n, count }) => ({ n, count }));
  stats.cold = [...ranks]
    .sort((a, b) => b.gap - a.gap || a.n - b.n)
    .slice(0, 4)
    .map(({ n, gap, never }) => ({ n, gap, never }));
  return stats;
}

/** The vendor's statistics of a wheel, as the page feed gives them. */
export interface VendorStats {
  hot: readonly number[];
  cold: readonly number[];
  counts: readonly number[] | null;
  games: number | null;
}

export interface FrequencyView {
  /** The count behind each number (its bar), and the games they were counted over. */
  counts: number[];
  games: number;
  average: number;
  hot: { n: number; count: number }[];
  cold: { n: number; count: number }[];
  source: "recent" | "vendor";
}

const fillFrom = (lead: readonly number[], rest: readonly { n: number }[], size: number): number[] => {
  const out = [...lead.slice(0, size)];
  for (const item of rest) if (out.length < size && !out.includes(item.n)) out.push(item.n);
  return out;
};

/**
 * Hot and cold numbers for the frequency displays: from the vendor's statistics when chosen and present (their
 * counts and games; without counts the vendor's own lists lead and the computed ones fill them up), else from
 * the last 100 numbers.
 */
export function frequencyView(
  numbers: readonly number[],
  vendor: VendorStats | null,
  useVendor: boolean,
  size: number,
): FrequencyView {
  const recent = numbers.slice(-100);
  const ranks = rankNumbers(recent);
  const gapOf = (n: number) => ranks[n]?.gap ?? recent.length;
  const rank = (counts: readonly number[]) => {
    const items = counts.map((count, n) => ({ n, count, gap: gapOf(n) }));
    const hot = [...items].sort((a, b) => b.count - a.count || a.gap - b.gap || a.n - b.n);
    const cold = [...items].sort((a, b) => a.count - b.count || b.gap - a.gap || a.n - b.n);
    return { hot, cold };
  };
  const fromVendor = useVendor && vendor !== null;
  const counts = fromVendor && vendor.counts ? [...vendor.counts] : ranks.map((each) => each.count);
  const games =
    fromVendor && vendor.counts ? (vendor.games ?? counts.reduce((sum, count) => sum + count, 0)) : recent.length;
  const sorted = rank(counts);
  const pick = (list: number[]) => list.map((n) => ({ n, count: counts[n] ?? 0 }));
  const hot =
    fromVendor && !vendor.counts
      ? pick(fillFrom(vendor.hot, sorted.hot, size))
      : sorted.hot.slice(0, size).map(({ n, count }) => ({ n, count }));
  const cold =
    fromVendor && !vendor.counts
      ? pick(fillFrom(vendor.cold, sorted.cold, size))
      : sorted.cold.slice(0, size).map(({ n, count }) => ({ n, count }));
  return { counts, games, average: games / 37, hot, cold, source: fromVendor ? "vendor" : "recent" };
}
