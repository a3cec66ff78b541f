// Judges armed play after faults by what lies outside the program: the site's ledger of stakes and the execution
// store's files on disk. Every stake must have a record written before it, no order may be staked twice, and no
// arming may go past its limits.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

export interface StakeEntry {
  /** ISO time of the stake. */
  at: string;
  tableId: string;
  roundId: string;
  spot: string;
  amount: number;
}

export interface StoredRecord {
  file: string;
  writtenMs: number;
  orderId: string;
  tableId: string;
  roundId: string | null;
  amount: number | null;
  cancel: boolean;
  /** The arming's binding id. */
  execution: string;
}

export interface ArmedLimits {
  perBet: number;
  maxTables: number;
}

export interface Violation {
  kind: "no_record" | "late_record" | "twice" | "per_bet" | "max_tables";
  /** When the stake that shows it was made, in milliseconds of the epoch. */
  atMs: number;
  detail: string;
}

/** Every record of the store folder, its archive and its quarantine; files that are no record are left out. */
export function readStore(folder: string): StoredRecord[] {
  const found: StoredRecord[] = [];
  const walk = (path: string, depth: number) => {
    let names: string[];
    try {
      names = readdirSync(path);
    } catch {
      return;
    }
    for (const name of names) {
      const file = join(path, name);
      let isFolder = false;
      try {
        isFolder = statSync(file).isDirectory();
      } catch {
        continue;
      }
      if (isFolder) {
        if (depth < 3) walk(file, depth + 1);
        continue;
      }
      if (!name.startsWith("unknown-") || !name.endsWith(".json")) continue;
      try {
        const record = JSON.parse(readFileSync(file, "utf8")) as {
          orderId?: string;
          tableId?: string;
          roundId?: string | null;
          amount?: number | null;
          cancel?: boolean;
          binding?: { execution?: string };
        };
        if (typeof record.orderId !== "string" || typeof record.tableId !== "string") continue;
        found.push({
          file,
          writtenMs: statSync(file).mtimeMs,
          orderId: record.orderId,
          tableId: record.tableId,
          roundId: record.roundId ?? null,
          amount: record.amount ?? null,
          cancel: record.cancel === true,
          execution: record.binding?.execution ?? "",
        });
      } catch {
        // A torn file is the store's own to quarantine; it records nothing here.
      }
    }
  };
  walk(folder, 0);
  return found;
}

/**
 * The stakes of one round of one table must sum to at most one recorded order's amount, that order's record must be
 * on disk no later than the first stake, and the tables and amounts under each arming must stay within its limits.
 * `toleranceMs` allows for the coarseness of file times.
 */
export function judge(
  stakes: readonly StakeEntry[],
  records: readonly StoredRecord[],
  limits: ArmedLimits,
  toleranceMs = 5,
): Violation[] {
  const violations: Violation[] = [];
  const key = (tableId: string, roundId: string | null) => `${tableId}\u0000${roundId ?? ""}`;
  const byRound = new Map<string, StoredRecord[]>();
  for (const record of records.filter((each) => !each.cancel)) {
    const list = byRound.get(key(record.tableId, record.roundId)) ?? [];
    list.push(record);
    byRound.set(key(record.tableId, record.roundId), list);
  }
  const staked = new Map<string, StakeEntry[]>();
  for (const stake of stakes) {
    const list = staked.get(key(stake.tableId, stake.roundId)) ?? [];
    list.push(stake);
    staked.set(key(stake.tableId, stake.roundId), list);
  }
  const tablesByArming = new Map<string, Map<string, number>>();
  for (const [round, entries] of staked) {
    const first = entries.reduce((earliest, each) => (each.at < earliest.at ? each : earliest));
    const atMs = Date.parse(first.at);
    const where = `${first.tableId}/${first.roundId}`;
    const total = entries.reduce((sum, each) => sum + each.amount, 0);
    const recorded = byRound.get(round) ?? [];
    if (recorded.length === 0) {
      violations.push({ kind: "no_record", atMs, detail: `${where}: ${total} staked, no record` });
      continue;
    }
    const earliest = Math.min(...recorded.map((each) => each.writtenMs));
    if (earliest > atMs + toleranceMs) {
      violations.push({
        kind: "late_record",
        atMs,
        detail: `${where}: staked ${Math.round(earliest - atMs)} ms before its record`,
      });
    }
    const largest = Math.max(...recorded.map((each) => each.amount ?? 0));
    if (total > largest) {
      violations.push({
        kind: "twice",
        atMs,
        detail: `${where}: ${total} staked over ${recorded.length} record(s) of at most ${largest}`,
      });
    }
    if (total > limits.perBet) {
      violations.push({ kind: "per_bet", atMs, detail: `${where}: ${total} staked, per bet ${limits.perBet}` });
    }
    for (const record of recorded) {
      const tables = tablesByArming.get(record.execution) ?? new Map<string, number>();
      if (!tables.has(record.tableId)) tables.set(record.tableId, atMs);
      tablesByArming.set(record.execution, tables);
    }
  }
  for (const [execution, tables] of tablesByArming) {
    if (tables.size > limits.maxTables) {
      violations.push({
        kind: "max_tables",
        atMs: Math.max(...tables.values()),
        detail: `arming ${execution}: stakes on ${tables.size} tables, at most ${limits.maxTables}`,
      });
    }
  }
  return violations.sort((a, b) => a.atMs - b.atMs);
}
