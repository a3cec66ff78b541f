// The dense layout lets cards grow into the height that the grid leaves free, so that a short grid fills the window.

export type Fill = "on" | "mid" | null;

export const FILL_EXTRA: Readonly<Record<"on" | "mid", number>> = { on: 135, mid: 24 };
const RESERVE_UNMEASURED = 58;
const NEW_MODE_MARGIN = 12;
const SPARE_MAX = 36;
const SPARE_STEP = 4;
export const BIG_SPARE = 18;

export interface FillInput {
  cards: number;
  columns: number;
  rowGap: number;
  /** Height of the checklist or summary above the grid, null before one was measured. */
  reserve: number | null;
  /** The scroll area's inner height less its paddings. */
  innerHeight: number;
  gridPaddings: number;
  tallestCard: number;
  current: { fill: Fill; spare: number };
}

export interface FillResult {
  fill: Fill;
  spare: number;
}

export function denseFill(input: FillInput): FillResult {
  const columns = Math.max(1, input.columns);
  const rows = Math.ceil(input.cards / columns);
  if (rows === 0) return { fill: null, spare: 0 };
  const reserve = input.reserve ?? RESERVE_UNMEASURED;
  const available = input.innerHeight - reserve;
  const { fill: current, spare: currentSpare } = input.current;
  const base = input.tallestCard - (current ? FILL_EXTRA[current] : 0) - currentSpare;
  const used = (mode: "on" | "mid") =>
    rows * (base + FILL_EXTRA[mode]) + (rows - 1) * input.rowGap + input.gridPaddings;
  const fits = (mode: "on" | "mid") => used(mode) <= available - (mode === current ? 0 : NEW_MODE_MARGIN);
  const fill: Fill = fits("on") ? "on" : fits("mid") ? "mid" : null;
  if (!fill) return { fill: null, spare: 0 };
  const raw = Math.floor((available + reserve - Math.max(reserve, RESERVE_UNMEASURED) - 6 - used(fill)) / rows);
  let spare = Math.min(SPARE_MAX, Math.max(0, raw));
  if (fill === current && spare > currentSpare && spare - currentSpare < SPARE_STEP) spare = currentSpare;
  return { fill, spare };
}

/** A third of the spare goes to the status line, the rest to the bet cells. */
export function splitSpare(spare: number): { status: number; cells: number } {
  const status = Math.floor(spare / 3);
  return { status, cells: spare - status };
}
