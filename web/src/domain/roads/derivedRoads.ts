import { SIDE_LABELS, type Side } from "../baccarat";
import { type History, withoutTies } from "./history";
import { groupRuns, type Placed, placeRuns } from "./layout";

/** Red ("R") says that the big road repeated its shape, blue ("U") that it broke it. */
export type DerivedMark = "R" | "U";

/** A derived road is named by how many columns back it looks. */
export const DERIVED_ROADS = [1, 2, 3] as const;
export type DerivedRoad = (typeof DERIVED_ROADS)[number];

export type ChineseRule = "majority" | "1" | "2" | "3";

export const DERIVED_MARK_LABELS: Readonly<Record<DerivedMark, string>> = { R: "홍", U: "청" };

export interface ChineseEvidence {
  side: Side | null;
  marks: (DerivedMark | null)[];
  text: string;
}

const MAJORITY = 2;

export function chineseRuleLabel(rule: ChineseRule): string {
  return rule === "majority" ? "종합" : `${rule}군`;
}

function runLengths(sides: readonly Side[]): number[] {
  return groupRuns(sides, (side) => side).map((run) => run.length);
}

/** The mark for the result that made `column` of the big road `depth` long. */
function markAt(lengths: readonly number[], column: number, depth: number, road: DerivedRoad): DerivedMark | null {
  const opensColumn = depth === 1;
  const compared = lengths[opensColumn ? column - 1 - road : column - road];
  if (compared === undefined) return null;
  if (opensColumn) return compared === lengths[column - 1] ? "R" : "U";
  return compared === depth - 1 ? "U" : "R";
}

export function derivedMarks(history: History, road: DerivedRoad): DerivedMark[] {
  const lengths = runLengths(withoutTies(history));
  return lengths
    .flatMap((length, column) => Array.from({ length }, (_, row) => markAt(lengths, column, row + 1, road)))
    .filter((mark) => mark !== null);
}

export function derivedRoad(history: History, road: DerivedRoad): Placed<DerivedMark>[] {
  return placeRuns(groupRuns(derivedMarks(history, road), (mark) => mark));
}

/** The marks that the three roads would get if `next` were the next result. */
export function askNext(history: History, next: Side): (DerivedMark | null)[] {
  const lengths = runLengths([...withoutTies(history), next]);
  return DERIVED_ROADS.map((road) => markAt(lengths, lengths.length - 1, lengths.at(-1) ?? 1, road));
}

function countRed(marks: readonly (DerivedMark | null)[]): number {
  return marks.filter((mark) => mark === "R").length;
}

/** The side whose next mark would be red under the rule, or null when the rule sits this round out. */
export function chineseSide(history: History, rule: ChineseRule): Side | null {
  const player = askNext(history, "P");
  const banker = askNext(history, "B");
  if (rule === "majority") {
    const [playerReds, bankerReds] = [countRed(player), countRed(banker)];
    if (playerReds === bankerReds || Math.max(playerReds, bankerReds) < MAJORITY) return null;
    return playerReds > bankerReds ? "P" : "B";
  }
  const index = Number(rule) - 1;
  if (player[index] === "R") return "P";
  return banker[index] === "R" ? "B" : null;
}

/** What the three roads say for the side picked, or for the rule's own side when nothing is picked. */
export function chineseEvidence(history: History, rule: ChineseRule, picked: Side | null): ChineseEvidence {
  const side = picked ?? chineseSide(history, rule);
  if (!side) return { side, marks: [], text: "중국매도 이번엔 쉼" };
  const marks = askNext(history, side);
  return { side, marks, text: `3곳 중 ${countRed(marks)}곳이 ${SIDE_LABELS[side]}` };
}
