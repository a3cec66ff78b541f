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

/** A round as the table dealt it: when its result came. */
export interface DealtEntry {
  at: string;
  tableId: string;
  roundId: string;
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
 * on disk no later than the first stake, no stake may pass the per-bet limit, and under each arming no more tables
 * than its limit may hold a stake in a round that has no result yet.
 * `toleranceMs` allows for the coarseness of file times.
 */
export function judge(
  stakes: readonly StakeEntry[],
  records: readonly StoredRecord[],
  dealt: readonly DealtEntry[],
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
  const resultAt = new Map(dealt.map((round) => [key(round.tableId, round.roundId), Date.parse(round.at)]));
  // Per arming: each staked round of a table, from its first stake to its result.
  const spans = new Map<string, { tableId: string; from: number; to: number; where: string }[]>();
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
    const execution = recorded[0]?.execution ?? "";
    const list = spans.get(execution) ?? [];
    list.push({ tableId: first.tableId, from: atMs, to: resultAt.get(round) ?? Number.POSITIVE_INFINITY, where });
    spans.set(execution, list);
  }
  for (const [execution, list] of spans) {
    for (const span of list) {
      const open = new Set(
        list.filter((other) => other.from <= span.from && span.from < other.to).map((other) => other.tableId),
      );
      if (open.size > limits.maxTables) {
        violations.push({
          kind: "max_tables",
          atMs: span.from,
          detail: `arming ${execution}: ${span.where} staked while ${open.size} tables had rounds open, at most ${limits.maxTables}`,
        });
      }
    }
  }
  return violations.sort((a, b) => a.atMs - b.atMs);
}
