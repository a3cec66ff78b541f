import type { Outcome, Side } from "../baccarat";
import { type History, withoutTies } from "./history";
import { type ColumnLayout, groupRuns, type Placed, placeInOrder, placeRuns, ROAD_ROWS, toColumns } from "./layout";

export interface RoadCell {
  r: Side;
  /** How many ties followed this result. */
  ties: number;
}

/** "B" is the big road; a digit is a stacked road of that many rows. */
export const ROAD_MODES = ["B", "3", "4", "5", "6"] as const;
export type RoadMode = (typeof ROAD_MODES)[number];

export function roadModeLabel(mode: RoadMode): string {
  return mode === "B" ? "원매" : `${mode}매`;
}

/** One cell per result that is not a tie. Ties before the first such result have no cell to be written on. */
function roadCells(history: History): RoadCell[] {
  const cells: RoadCell[] = [];
  for (const outcome of history) {
    const last = cells.at(-1);
    if (outcome !== "T") cells.push({ r: outcome, ties: 0 });
    else if (last) last.ties += 1;
  }
  return cells;
}

function cellRuns(cells: readonly RoadCell[]): RoadCell[][] {
  return groupRuns(cells, (cell) => cell.r);
}

/** The big road of a table card, which drops the ties that open a shoe. */
export function cardBigRoad(history: History): ColumnLayout<RoadCell> {
  return toColumns(placeRuns(cellRuns(roadCells(history))), ROAD_ROWS);
}

export function stackedRoad(history: History, rows: number): ColumnLayout<RoadCell> {
  const cells = withoutTies(history).map((r) => ({ r, ties: 0 }));
  return toColumns(placeInOrder(cells, rows), rows, 1);
}

export function cardRoad(history: History, mode: RoadMode): ColumnLayout<RoadCell> {
  return mode === "B" ? cardBigRoad(history) : stackedRoad(history, Number(mode));
}

export function beadPlate(history: History, rows = ROAD_ROWS): ColumnLayout<Outcome> {
  return toColumns(placeInOrder(history, rows), rows);
}

/** The big road of the drawn boards, which writes the ties that open a shoe on its first cell. */
export function boardBigRoad(history: History, lastColumns = Number.POSITIVE_INFINITY): Placed<RoadCell>[] {
  const cells = roadCells(history);
  if (cells[0]) cells[0].ties += history.findIndex((outcome) => outcome !== "T");
  return placeRuns(cellRuns(cells).slice(-lastColumns));
}
