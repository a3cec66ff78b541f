// The European wheel: its numbers, colours and order, and how a number maps onto the two sides of a road.
import type { Outcome, Side } from "../baccarat";

export const RED_NUMBERS: ReadonlySet<number> = new Set([
  1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36,
]);

export const WHEEL_ORDER = [
  0, 32, 15, 19, 4, 21, 2, 25, 17, 34, 6, 27, 13, 36, 11, 30, 8, 23, 10, 5, 24, 16, 33, 1, 20, 14, 31, 9, 22, 18, 29, 7,
  28, 12, 35, 3, 26,
] as const;

export type NumberColour = "green" | "red" | "black";

export const colourOf = (n: number): NumberColour => (n === 0 ? "green" : RED_NUMBERS.has(n) ? "red" : "black");
export const COLOUR_WORDS: Readonly<Record<NumberColour, string>> = { green: "초록", red: "빨강", black: "검정" };

export const isWheelNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= 36;

export const AXES = ["color", "parity", "range"] as const;
export type Axis = (typeof AXES)[number];

export const AXIS_LABELS: Readonly<Record<Axis, string>> = {
  color: "빨강·검정",
  parity: "홀·짝",
  range: "1~18·19~36",
};

/** The name of each side on an axis: "B" is red, odd or low; "P" black, even or high. */
export const AXIS_SIDES: Readonly<Record<Axis, Readonly<Record<Side, string>>>> = {
  color: { B: "빨강", P: "검정" },
  parity: { B: "홀", P: "짝" },
  range: { B: "1~18", P: "19~36" },
};

export const AXIS_QUESTIONS: Readonly<Record<Axis, Readonly<Record<Side, string>>>> = {
  color: { B: "빨강이면", P: "검정이면" },
  parity: { B: "홀이면", P: "짝이면" },
  range: { B: "1~18이면", P: "19~36이면" },
};

/** A number as a road result on `axis`: zero is a tie on every axis. */
export function mapNumber(n: number, axis: Axis): Outcome {
  if (n === 0) return "T";
  switch (axis) {
    case "color":
      return RED_NUMBERS.has(n) ? "B" : "P";
    case "parity":
      return n % 2 === 1 ? "B" : "P";
    case "range":
      return n <= 18 ? "B" : "P";
  }
}

export const mapNumbers = (numbers: readonly number[], axis: Axis): Outcome[] => numbers.map((n) => mapNumber(n, axis));

/** A roulette table: its game type, its id's prefix or its name says so. */
export function isRouletteTable(table: { id: string; name?: string; gameType?: string }): boolean {
  if (table.gameType === "roulette") return true;
  if (/^(rou_|sr-rou|pv-rou)/.test(table.id)) return true;
  const name = (table.name ?? "").toLowerCase();
  return name.includes("룰렛") || name.includes("roulette");
}

/** The run of the last side on `axis`, zeros left out: "빨강 3번 연속"; null before any non-zero number. */
export function colourStreak(numbers: readonly number[], axis: Axis): string | null {
  const sides = mapNumbers(numbers, axis).filter((o): o is Side => o !== "T");
  const last = sides.at(-1);
  if (!last) return null;
  let run = 0;
  for (let index = sides.length - 1; index >= 0 && sides[index] === last; index -= 1) run += 1;
  return `${AXIS_SIDES[axis][last]} ${run}번 연속`;
}
