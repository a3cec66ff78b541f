import { type Outcome, SIDE_LABELS, type Side } from "../baccarat";

/** A table's results, oldest first. */
export type History = readonly Outcome[];

export interface ResultCounts {
  p: number;
  b: number;
  t: number;
}

const MIN_STREAK = 3;

export function withoutTies(history: History): Side[] {
  return history.filter((outcome) => outcome !== "T");
}

export function countResults(history: History): ResultCounts {
  const count = (wanted: Outcome) => history.filter((outcome) => outcome === wanted).length;
  return { p: count("P"), b: count("B"), t: count("T") };
}

/** "뱅커 4연속" once the newest three results, ties aside, agree. */
export function streakText(history: History): string | null {
  const sides = withoutTies(history);
  const newest = sides.at(-1);
  const length = sides.length - 1 - sides.findLastIndex((side) => side !== newest);
  return newest && length >= MIN_STREAK ? `${SIDE_LABELS[newest]} ${length}연속` : null;
}
