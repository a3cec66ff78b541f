// Each roulette table's numbers, kept on this device 3 s after they change and given back when the table comes
// again within 15 minutes, so that a reload does not start its history afresh.
import { readJson, writeJson } from "../storage";

export const ROULETTE_NUMBERS_KEY = "tolvek-user.roulette.numbers.v1";
const SAVE_DELAY_MS = 3_000;
const RESTORE_WITHIN_MS = 15 * 60_000;
const MAX_NUMBERS = 500;
const MAX_TABLES = 8;
const FUTURE_SKEW_MS = 60_000;

interface Kept {
  numbers: number[];
  at: number;
}

/** The stored record: {v: 1, tables: {id: {at, numbers}}}; anything else reads as empty. */
function readAll(): Record<string, Kept> {
  const raw = readJson(ROULETTE_NUMBERS_KEY) as { v?: unknown; tables?: unknown } | null;
  if (raw?.v !== 1 || !raw.tables || typeof raw.tables !== "object") return {};
  const kept: Record<string, Kept> = {};
  for (const [id, value] of Object.entries(raw.tables as Record<string, unknown>)) {
    const entry = value as Partial<Kept> | null;
    const numbers = Array.isArray(entry?.numbers)
      ? entry.numbers.filter((n): n is number => Number.isInteger(n) && n >= 0 && n <= 36)
      : [];
    if (typeof entry?.at === "number" && numbers.length > 0)
      kept[id] = { numbers: numbers.slice(-MAX_NUMBERS), at: entry.at };
  }
  return kept;
}

export class RouletteNumberStore {
  readonly #changed = new Map<string, number[]>();
  #timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly now: () => number = Date.now) {}

  /** The numbers kept for `tableId`, when they were kept within the last 15 minutes (and not in the future). */
  restore(tableId: string): number[] {
    const kept = readAll()[tableId];
    if (!kept) return [];
    const age = this.now() - kept.at;
    return age <= RESTORE_WITHIN_MS && age >= -FUTURE_SKEW_MS ? kept.numbers : [];
  }

  /** Keeps `numbers` for `tableId` 3 s from now, with any other change of those 3 s. */
  note(tableId: string, numbers: readonly number[]): void {
    this.#changed.set(tableId, numbers.slice(-MAX_NUMBERS));
    this.#timer ??= setTimeout(() => this.flush(), SAVE_DELAY_MS);
  }

  flush(): void {
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = null;
    if (this.#changed.size === 0) return;
    const all = readAll();
    const at = this.now();
    for (const [id, numbers] of this.#changed) all[id] = { numbers, at };
    this.#changed.clear();
    const newest = Object.entries(all)
      .sort((a, b) => b[1].at - a[1].at)
      .slice(0, MAX_TABLES);
    writeJson(ROULETTE_NUMBERS_KEY, { v: 1, tables: Object.fromEntries(newest) });
  }
}
