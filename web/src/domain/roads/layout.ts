/** The height of every road but the stacked ones. */
export const ROAD_ROWS = 6;

export interface Placed<Item> {
  x: number;
  y: number;
  item: Item;
}

/** Columns of equal height; null marks an empty position. */
export type ColumnLayout<Item> = (Item | null)[][];

/** Splits a sequence wherever its key changes. */
export function groupRuns<Item>(items: readonly Item[], keyOf: (item: Item) => unknown): Item[][] {
  const runs: Item[][] = [];
  for (const item of items) {
    const run = runs.at(-1);
    const previous = run?.at(-1);
    if (run && previous !== undefined && keyOf(previous) === keyOf(item)) run.push(item);
    else runs.push([item]);
  }
  return runs;
}

/** Writes each run down its own column. A run that meets the floor or an older tail turns right and stays in that row. */
export function placeRuns<Item>(runs: readonly (readonly Item[])[], rows = ROAD_ROWS): Placed<Item>[] {
  const placed: Placed<Item>[] = [];
  const taken = new Set<number>();
  const isTaken = (x: number, y: number) => taken.has(x * rows + y);
  let start = 0;
  for (const run of runs) {
    while (isTaken(start, 0)) start += 1;
    let x = start;
    let y = -1;
    for (const item of run) {
      const inTail = x > start;
      if (!inTail && y + 1 < rows && !isTaken(x, y + 1)) y += 1;
      else while (isTaken(x, y)) x += 1;
      taken.add(x * rows + y);
      placed.push({ x, y, item });
    }
    start += 1;
  }
  return placed;
}

/** Fills columns from top to bottom, in order. */
export function placeInOrder<Item>(items: readonly Item[], rows = ROAD_ROWS): Placed<Item>[] {
  return items.map((item, index) => ({ x: Math.floor(index / rows), y: index % rows, item }));
}

export function columnCount(placed: readonly Placed<unknown>[]): number {
  return placed.reduce((count, { x }) => Math.max(count, x + 1), 0);
}

export function toColumns<Item>(placed: readonly Placed<Item>[], rows: number, minColumns = 0): ColumnLayout<Item> {
  const length = Math.max(minColumns, columnCount(placed));
  const columns: ColumnLayout<Item> = Array.from({ length }, () => Array<Item | null>(rows).fill(null));
  for (const { x, y, item } of placed) columns[x]?.splice(y, 1, item);
  return columns;
}

/** Shifts a road that is wider than its board so that the newest column is the last one shown. */
export function newestColumns<Item>(placed: readonly Placed<Item>[], maxColumns: number): Placed<Item>[] {
  const first = Math.max(0, columnCount(placed) - maxColumns);
  return placed.filter(({ x }) => x >= first).map((cell) => ({ ...cell, x: cell.x - first }));
}
