// What the practice server tells of the bets of its runs: the bet history by day range, the seven-day report by
// day, pattern, table and origin, and the recorded rounds of each table for the backtest. Everything is read from
// the run ledger and the feed that the runs took; nothing here is stored.
import type { Bet } from "../../web/src/domain/live";
import { type RunLedger, seoulDay } from "../../web/src/domain/server";
import type { FeedTable } from "./state";

const DAY_MS = 86_400_000;
const PATTERN = /^([BPT]{1,12})-([BPT])/;

interface Row {
  runId: string;
  real: boolean;
  bet: Bet;
  tableName: string;
}

function rowsOf(ledger: RunLedger, kind: "real" | "virtual"): Row[] {
  return ledger
    .betRecords()
    .filter((run) => run.real === (kind === "real"))
    .flatMap((run) =>
      run.bets
        .filter((bet) => bet.outcome !== "cancelled")
        .map((bet) => ({ runId: run.runId, real: run.real, bet, tableName: run.name(bet.tableId) })),
    )
    .sort((a, b) => b.bet.placedAt - a.bet.placedAt);
}

const sourceOf = (bet: Bet) => (bet.origin === "copy" ? "ai" : bet.origin === "manual" ? "manual" : "pattern");

/** The Seoul days that a range covers, from `now`. */
function daysOf(range: string, now: number): Set<string> {
  if (range === "yesterday") return new Set([seoulDay(now - DAY_MS)]);
  if (range === "week") return new Set(Array.from({ length: 7 }, (_, i) => seoulDay(now - i * DAY_MS)));
  return new Set([seoulDay(now)]);
}

export interface BetHistoryAsk {
  range?: unknown;
  kind?: unknown;
  page?: unknown;
  pageSize?: unknown;
}

export function betHistory(ledger: RunLedger, ask: BetHistoryAsk, now: number) {
  const kind = ask.kind === "virtual" ? "virtual" : "real";
  const days = daysOf(String(ask.range ?? "today"), now);
  const pageSize = Math.min(100, Math.max(1, Math.floor(Number(ask.pageSize) || 50)));
  const page = Math.max(1, Math.floor(Number(ask.page) || 1));
  const rows = rowsOf(ledger, kind).filter((row) => days.has(seoulDay(row.bet.placedAt)));
  const totals = { bets: rows.length, won: 0, lost: 0, push: 0, pending: 0, profit: 0 };
  for (const { bet } of rows) {
    if (bet.outcome === "won") totals.won += 1;
    else if (bet.outcome === "lost") totals.lost += 1;
    else if (bet.outcome === "push") totals.push += 1;
    else totals.pending += 1;
    if (bet.outcome !== "pending") totals.profit += bet.profit;
  }
  // The steps count the last run only, and only the automatic bets that settled won or lost.
  const lastRun = rows[0]?.runId;
  const steps = new Map<number, { step: number; won: number; lost: number }>();
  let since: number | null = null;
  for (const { runId, bet } of rows) {
    if (runId !== lastRun || bet.origin !== "auto" || (bet.outcome !== "won" && bet.outcome !== "lost")) continue;
    const entry = steps.get(bet.step) ?? { step: bet.step, won: 0, lost: 0 };
    entry[bet.outcome] += 1;
    steps.set(bet.step, entry);
    since = since === null ? bet.placedAt : Math.min(since, bet.placedAt);
  }
  const items = rows.slice((page - 1) * pageSize, page * pageSize).map(({ bet, tableName }) => ({
    id: bet.id,
    at: new Date(bet.placedAt).toISOString(),
    tableId: bet.tableId,
    tableName,
    source: sourceOf(bet),
    label: bet.matched,
    side: bet.side,
    amount: bet.amount,
    wanted: bet.amount,
    outcome: bet.outcome,
    profit: bet.outcome === "pending" ? null : bet.profit,
  }));
  return {
    items,
    total: rows.length,
    totals,
    steps: [...steps.values()].sort((a, b) => a.step - b.step),
    stepsSince: since === null ? null : new Date(since).toISOString(),
    refused: 0,
    refusedReasons: [],
  };
}

interface Line {
  key: string;
  label: string;
  bets: number;
  won: number;
  lost: number;
  profit: number;
}

function add(lines: Map<string, Line>, key: string, label: string, bet: Bet): void {
  const line = lines.get(key) ?? { key, label, bets: 0, won: 0, lost: 0, profit: 0 };
  line.bets += 1;
  if (bet.outcome === "won") line.won += 1;
  if (bet.outcome === "lost") line.lost += 1;
  line.profit += bet.profit;
  lines.set(key, line);
}

const ORIGIN_LABELS: Record<string, string> = { pattern: "서식", ai: "AI 따라가기", manual: "직접" };

/** The settled bets of the last `days` Seoul days, by day, by pattern, by table and by origin. */
export function realReport(ledger: RunLedger, ask: { days?: unknown; kind?: unknown }, now: number) {
  const kind = ask.kind === "real" ? "real" : "virtual";
  const count = Math.min(31, Math.max(1, Math.floor(Number(ask.days) || 7)));
  const days = Array.from({ length: count }, (_, i) => seoulDay(now - i * DAY_MS));
  const wanted = new Set(days);
  const settled = rowsOf(ledger, kind).filter(
    ({ bet }) => bet.outcome !== "pending" && bet.settledAt !== null && wanted.has(seoulDay(bet.settledAt)),
  );
  const total = { key: "total", label: "합계", bets: 0, won: 0, lost: 0, profit: 0 };
  const byDay = new Map(days.map((day) => [day, { day, bets: 0, won: 0, profit: 0 }]));
  const byPattern = new Map<string, Line>();
  const byTable = new Map<string, Line>();
  const byOrigin = new Map<string, Line>();
  for (const { bet, tableName } of settled) {
    total.bets += 1;
    if (bet.outcome === "won") total.won += 1;
    if (bet.outcome === "lost") total.lost += 1;
    total.profit += bet.profit;
    const day = byDay.get(seoulDay(bet.settledAt as number));
    if (day) {
      day.bets += 1;
      if (bet.outcome === "won") day.won += 1;
      day.profit += bet.profit;
    }
    const shape = PATTERN.exec(bet.matched);
    if (shape && bet.origin === "auto") {
      add(byPattern, `${shape[1]}>${shape[2]}`, `${shape[1]} ▶ ${shape[2]}`, bet);
    }
    add(byTable, bet.tableId, tableName, bet);
    const origin = sourceOf(bet);
    add(byOrigin, origin, ORIGIN_LABELS[origin] ?? origin, bet);
  }
  const sorted = (lines: Map<string, Line>) => [...lines.values()].sort((a, b) => a.profit - b.profit);
  return {
    total,
    byDay: [...byDay.values()],
    byPattern: sorted(byPattern),
    byTable: sorted(byTable),
    byOrigin: sorted(byOrigin),
  };
}

/** The tables whose results the runs took, with the rounds kept of each; a shoe is not told apart, so one each. */
export function historyTables(feeds: readonly FeedTable[]) {
  const tables = feeds
    .filter((table) => table.history.length > 0)
    .map((table) => ({ tableId: table.id, name: table.name, rounds: table.history.length, segments: 1 }));
  return { tables, totalRounds: tables.reduce((sum, table) => sum + table.rounds, 0) };
}

export function historyRounds(feeds: readonly FeedTable[], tableId: string, limit: number) {
  const table = feeds.find((entry) => entry.id === tableId);
  const outcomes = (table?.history ?? []).slice(-Math.max(1, Math.min(2_000, Math.floor(limit) || 2_000)));
  return { tableId, outcomes, segments: outcomes.length > 0 ? [{ start: 0 }] : [] };
}
