// The history tab's rules apart from its screen: the stored views, the report action that switches a losing
// pattern sequence off, the merge of a refreshed bet page, and the reading of the server's run list.
import type { Outcome } from "../../domain/baccarat";
import { formatAmount, signOf } from "../../domain/format";
import { type LiveStrategy, type StrategyPattern, seedPatterns } from "../../domain/strategy";

export const HISTORY_KEYS = {
  view: "tolvek-user.history.kind",
  reportKind: "tolvek-user.report.kind",
  betKind: "tolvek-user.bet-history.kind",
} as const;

export const VIEWS = ["live", "bets", "real", "legacy"] as const;
export type HistoryView = (typeof VIEWS)[number];
export const VIEW_LABELS: Record<HistoryView, string> = {
  live: "실행별 결과",
  bets: "베팅 내역",
  real: "성적",
  legacy: "지난 실행",
};

export const RANGES = ["today", "yesterday", "week"] as const;
export type BetRange = (typeof RANGES)[number];
export const RANGE_NAMES: Record<BetRange, string> = { today: "오늘", yesterday: "어제", week: "최근 7일" };
export const RANGE_LABELS: Record<BetRange, string> = { today: "오늘", yesterday: "어제", week: "7일" };
export const BET_PAGE_SIZE = 50;

// The report action --------------------------------------------------------------------------------------------

export interface ReportLine {
  key: string;
  label: string;
  bets: number;
  won: number;
  profit: number;
  lost?: number;
}

const KEY = /^([BPT]{1,12})>([BPT])$/;

export interface LinePattern {
  condition: Outcome[];
  bet: Outcome;
}

const sameSequence = (a: readonly Outcome[], b: readonly Outcome[]) =>
  a.length === b.length && a.every((item, i) => item === b[i]);

/** The sequence a report line can switch off: a losing line of 5 bets or more that an active normal pattern holds. */
export function reportLinePattern(line: ReportLine, patterns: readonly StrategyPattern[]): LinePattern | null {
  const match = KEY.exec(line.key);
  if (!match || !(line.profit < 0) || !(line.bets >= 5)) return null;
  const condition = [...(match[1] as string)] as Outcome[];
  const bet = match[2] as Outcome;
  const sequence = [...condition, bet];
  const held = patterns.some(
    (pattern) =>
      pattern.type === "normal" && pattern.active && pattern.sequences.some((item) => sameSequence(item, sequence)),
  );
  return held ? { condition, bet } : null;
}

/** The first line with the lowest profit among those that can be switched off. */
export function worstReportLine(
  lines: readonly ReportLine[],
  patterns: readonly StrategyPattern[],
): { line: ReportLine; pattern: LinePattern } | null {
  let worst: { line: ReportLine; pattern: LinePattern } | null = null;
  for (const line of lines) {
    const pattern = reportLinePattern(line, patterns);
    if (pattern && (worst === null || line.profit < worst.line.profit)) worst = { line, pattern };
  }
  return worst;
}

/**
 * The patterns in use: the list, or while it is empty the condition table received from the server, as the one
 * pattern that seeding would make of it.
 */
export const patternsInUse = (strategy: LiveStrategy, nowMs: number): StrategyPattern[] =>
  strategy.patterns.length > 0 ? strategy.patterns : seedPatterns(strategy, nowMs);

/**
 * The pattern list without the sequence: taken out of every normal pattern, and a pattern left without sequences
 * dropped. An empty list is first seeded from the received entries. Null when no pattern holds the sequence.
 */
export function withoutSequence(strategy: LiveStrategy, found: LinePattern, nowMs: number): StrategyPattern[] | null {
  const sequence = [...found.condition, found.bet];
  const patterns = patternsInUse(strategy, nowMs);
  const holders = patterns.filter(
    (pattern) => pattern.type === "normal" && pattern.sequences.some((item) => sameSequence(item, sequence)),
  );
  if (holders.length === 0) return null;
  return patterns
    .map((pattern) =>
      pattern.type === "normal"
        ? { ...pattern, sequences: pattern.sequences.filter((item) => !sameSequence(item, sequence)) }
        : pattern,
    )
    .filter((pattern) => pattern.type !== "normal" || pattern.sequences.length > 0);
}

/** The locked patterns that switching the sequence off would change: their codes are asked for first. */
export function lockedHolders(patterns: readonly StrategyPattern[], found: LinePattern): StrategyPattern[] {
  const sequence = [...found.condition, found.bet];
  return patterns.filter(
    (pattern) =>
      pattern.type === "normal" &&
      typeof pattern.password === "string" &&
      pattern.password !== "" &&
      pattern.sequences.some((item) => sameSequence(item, sequence)),
  );
}

// The bet history ----------------------------------------------------------------------------------------------

export interface BetRow {
  id: string;
  at: string;
  [field: string]: unknown;
}

/**
 * Page 1 read again: with 50 or fewer rows held, or an empty fresh page, it replaces them; otherwise it comes first,
 * followed by the held rows that it lacks and that are not newer than its last row.
 */
export function mergeFresh(held: readonly BetRow[], fresh: readonly BetRow[]): BetRow[] {
  if (held.length <= BET_PAGE_SIZE || fresh.length === 0) return [...fresh];
  const ids = new Set(fresh.map((row) => row.id));
  const oldest = Date.parse((fresh.at(-1) as BetRow).at);
  const older = held.filter((row) => !ids.has(row.id) && !(Date.parse(row.at) > oldest));
  return [...fresh, ...older];
}

/** The next page's rows appended, without the ones already held. */
export function appendPage(held: readonly BetRow[], page: readonly BetRow[]): BetRow[] {
  const ids = new Set(held.map((row) => row.id));
  return [...held, ...page.filter((row) => !ids.has(row.id))];
}

export const nextPageNumber = (held: number): number => Math.floor(held / BET_PAGE_SIZE) + 1;

export const OUTCOME_LABELS: Record<string, string> = {
  won: "맞힘",
  lost: "틀림",
  push: "무승부",
  pending: "결과 대기",
  void: "결과 없음",
};
export const SIDE_LABELS: Record<string, string> = { P: "플레이어", B: "뱅커", T: "타이" };
export const REFUSED_LABELS: Record<string, string> = {
  vendor_login: "업체 로그인 풀림",
  vendor_funds: "업체 잔액 부족",
  vendor: "업체 거절",
  limit: "내 상한",
};
export const refusedLabel = (code: string): string => REFUSED_LABELS[code] ?? "보내지 못함";

export function originText(source: unknown, label: unknown): string {
  const named = typeof label === "string" && label !== "" ? label : null;
  if (source === "ai") return `🤖 ${named ?? "AI 따라가기"}`;
  if (source === "manual") return "직접";
  if (source === "keepalive") return "세션 유지";
  return named ?? "서식";
}

export const signedAmount = (amount: number): string => `${signOf(amount)}${formatAmount(Math.abs(amount))}`;

/**
 * The tip on a bet row whose loss the vendor's balance took late, or that took earlier losses with it: this site
 * takes lost stakes off its screen only with the next win. Nothing for a row without such a note.
 */
export function screenTip(screen: unknown, timeText: (at: string) => string): string | null {
  if (!screen || typeof screen !== "object") return null;
  const { state, postedAt, pendingCount, pendingAmount, change } = screen as Record<string, unknown>;
  const rule = "이 사이트는 진 판 금액을 화면에서 바로 빼지 않고 다음 맞힌 판 때 같이 뺍니다 — 돈은 맞게 계산됩니다.";
  if (state === "deferred") {
    const head =
      typeof postedAt === "string" && postedAt !== ""
        ? `업체 화면에는 ${timeText(postedAt)} 맞힌 판 때 같이 빠졌습니다.`
        : "업체 화면에는 아직 안 빠졌습니다 — 다음 맞힌 판 때 같이 빠집니다.";
    return `${head} ${rule}`;
  }
  const count = Number(pendingCount) || 0;
  if (state === "caught_up" && count > 0) {
    const changed =
      typeof change === "number" && Number.isFinite(change)
        ? ` 그래서 업체 화면은 ${signOf(change)}${formatAmount(Math.abs(change))}원 바뀌었습니다.`
        : "";
    return `앞의 진 판 ${count}건(${formatAmount(Number(pendingAmount) || 0)}원)이 이 판 때 같이 빠졌습니다.${changed} ${rule}`;
  }
  return null;
}

/** The steps that have a rate to show: whole steps from 1 with a win or a loss among them, by step. */
export const rateSteps = <T extends { step: number; won: number; lost: number }>(steps: readonly T[]): T[] =>
  steps
    .filter((step) => Number.isInteger(step.step) && step.step >= 1 && step.won + step.lost > 0)
    .sort((a, b) => a.step - b.step);

export function stepRateText(step: { step: number; won: number; lost: number }): string {
  const settled = step.won + step.lost;
  return `${step.step}단계 ${Math.round((step.won * 100) / settled)}% (${step.won}/${settled})`;
}

// The run list -------------------------------------------------------------------------------------------------

export interface RunItem {
  id: string;
  state: string;
  startedAt: string | null;
  endedAt: string | null;
  stopReason: string | null;
  strategyVersion: number | null;
  startBalance: number;
  balance: number;
  profit: number;
  wins: number;
  losses: number;
  pushes: number;
  staked: number;
  real: { profit: number; staked: number; updatedAt: string | null } | null;
  copy: {
    bets: number;
    wins: number;
    losses: number;
    pushes: number;
    profit: number;
    realOrders: number;
    realProfit: number;
  } | null;
  source: string;
}

const numberOf = (...values: unknown[]): number => {
  for (const value of values) if (typeof value === "number" && Number.isFinite(value)) return value;
  return 0;
};
const textOf = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

/** One run of the list, read from the names the server uses for its ledger figures. */
export function runItemOf(value: unknown): RunItem | null {
  const item = (value ?? {}) as Record<string, unknown>;
  if (typeof item.id !== "string") return null;
  const ledger = (item.ledger ?? {}) as Record<string, unknown>;
  const real = item.real as Record<string, unknown> | null | undefined;
  const copy = item.copy as Record<string, unknown> | null | undefined;
  const copyReal = (copy?.real ?? {}) as Record<string, unknown>;
  return {
    id: item.id,
    state: textOf(item.state) ?? "unknown",
    startedAt: textOf(item.startedAt),
    endedAt: textOf(item.endedAt),
    stopReason: textOf(item.stopReason),
    strategyVersion: typeof item.strategyVersion === "number" ? item.strategyVersion : null,
    startBalance: numberOf(ledger.startBalance, ledger.start),
    balance: numberOf(ledger.balance, ledger.current),
    profit: numberOf(ledger.profit),
    wins: numberOf(ledger.wins),
    losses: numberOf(ledger.losses),
    pushes: numberOf(ledger.pushes),
    staked: numberOf(ledger.totalStaked, ledger.staked),
    real:
      real && typeof real === "object"
        ? { profit: numberOf(real.profit), staked: numberOf(real.staked), updatedAt: textOf(real.updatedAt) }
        : null,
    copy:
      copy && typeof copy === "object"
        ? {
            bets: numberOf(copy.bets),
            wins: numberOf(copy.wins),
            losses: numberOf(copy.losses),
            pushes: numberOf(copy.pushes),
            profit: numberOf(copy.profit),
            realOrders: numberOf(copyReal.orders),
            realProfit: numberOf(copyReal.profit),
          }
        : null,
    source: textOf(item.source) ?? "bridge",
  };
}

/**
 * The AI copy share of a run: for a real run its real orders and what they made, for a virtual one its bets and
 * their profit. Null when it has none.
 */
export function copyShare(run: RunItem): { count: number; profit: number } | null {
  const copy = run.copy;
  if (!copy) return null;
  const share = run.real
    ? { count: copy.realOrders, profit: copy.realProfit }
    : { count: copy.bets, profit: copy.profit };
  return share.count > 0 ? share : null;
}

/** The tone of a run's large figure: its real profit once the server counted it, otherwise its own; a real run not
 *  yet counted is flat, as is a run that neither won nor lost. */
export function runFigureTone(run: RunItem): "up" | "down" | "flat" {
  if (run.real && !run.real.updatedAt) return "flat";
  const profit = run.real ? run.real.profit : run.profit;
  return profit > 0 ? "up" : profit < 0 ? "down" : "flat";
}

/** The run's own counts, less the AI copy share, never below 0. */
export function ownCounts(run: RunItem): { wins: number; losses: number; pushes: number } {
  const copy = run.copy;
  return {
    wins: Math.max(0, run.wins - (copy?.wins ?? 0)),
    losses: Math.max(0, run.losses - (copy?.losses ?? 0)),
    pushes: Math.max(0, run.pushes - (copy?.pushes ?? 0)),
  };
}

export const RUN_STATE_LABELS: Record<string, string> = {
  running: "진행 중",
  stopping: "중지 중",
  stopped: "종료",
  failed: "실패",
};

/** Whether a failure means the server does not offer the run list at all. */
export function listUnsupported(failure: unknown): boolean {
  const fields = (failure ?? {}) as { status?: unknown; code?: unknown };
  return (
    fields.status === 501 ||
    fields.status === 404 ||
    fields.code === "live_api_unavailable" ||
    fields.code === "host_update_required"
  );
}

export const viewUnsupported = (failure: unknown): boolean => {
  const code = (failure as { code?: unknown } | null)?.code;
  return code === "live_api_unavailable" || code === "host_update_required";
};
