// Joining a roulette history that the vendor page reads (the wheel's past numbers) with the numbers already known
// for the table: the two lists are laid against each other where they overlap, so that no number is counted twice
// and the numbers seen live are not lost.
import { MAX_NUMBERS } from "./engine";

export type HistoryJoin = "replace" | "unchanged" | "after" | "before" | "inside" | "none";

export interface HistoryMerge {
  numbers: number[];
  /** How many of the numbers at the end were seen live. */
  live: number;
  join: HistoryJoin;
  overlap: number;
  flipped: boolean;
}

/** The largest k (at least `least`) with the last k of `a` equal to the first k of `b`; 0 when none. */
function endMeetsStart(a: readonly number[], b: readonly number[], least: number): number {
  for (let k = Math.min(a.length, b.length); k >= least; k -= 1) {
    let same = true;
    for (let i = 0; i < k && same; i += 1) same = a[a.length - k + i] === b[i];
    if (same) return k;
  }
  return 0;
}

/** Where `part` lies inside `whole` as a run, or -1. */
function indexOfRun(whole: readonly number[], part: readonly number[]): number {
  for (let start = 0; start + part.length <= whole.length; start += 1) {
    if (part.every((n, i) => whole[start + i] === n)) return start;
  }
  return -1;
}

interface Laid {
  numbers: number[];
  join: "after" | "before";
  overlap: number;
}

/** The better of the two ways round: the new list after the known one, or before it. */
function lay(known: readonly number[], incoming: readonly number[], least: number): Laid | null {
  const after = endMeetsStart(known, incoming, least);
  const before = endMeetsStart(incoming, known, least);
  if (after === 0 && before === 0) return null;
  if (after >= before) return { numbers: [...known, ...incoming.slice(after)], join: "after", overlap: after };
  return { numbers: [...incoming, ...known.slice(before)], join: "before", overlap: before };
}

export function mergeHistory(
  known: readonly number[],
  live: number,
  incoming: readonly number[],
  order: "id" | "assumed",
): HistoryMerge {
  const keep = (numbers: number[], liveCount: number) => {
    const kept = numbers.slice(-MAX_NUMBERS);
    return { numbers: kept, live: Math.min(liveCount, kept.length) };
  };
  if (known.length === 0) return { ...keep([...incoming], 0), join: "replace", overlap: 0, flipped: false };
  if (incoming.length === 0) return { ...keep([...known], live), join: "unchanged", overlap: 0, flipped: false };
  const least = incoming.length < 4 ? 1 : 3;
  const straight = lay(known, incoming, least);
  const reversed = order === "assumed" ? lay(known, [...incoming].reverse(), least) : null;
  const flip = reversed !== null && reversed.overlap >= 3 && reversed.overlap > (straight?.overlap ?? 0);
  const laid = flip ? reversed : straight;
  if (laid) return { ...keep(laid.numbers, live), join: laid.join, overlap: laid.overlap, flipped: flip };
  if (known.length >= 4) {
    const tail = known.slice(-6);
    const lists = order === "assumed" ? [incoming, [...incoming].reverse()] : [incoming];
    for (const [index, list] of lists.entries()) {
      const at = indexOfRun(list, tail);
      if (at >= 0) {
        const numbers = [...known, ...list.slice(at + tail.length)];
        return { ...keep(numbers, live), join: "inside", overlap: tail.length, flipped: index === 1 };
      }
    }
  }
  const seenLive = live > 0 ? known.slice(-live) : [];
  return { ...keep([...incoming, ...seenLive], live), join: "none", overlap: 0, flipped: false };
}
