import { SIDE_LABELS } from "../../domain/baccarat";
import { formatAmount } from "../../domain/format";
import {
  type Bet,
  badgeText,
  type Distribution,
  type Ledger,
  newLedger,
  type TableStop,
  VIRTUAL_COPY_TEXT,
} from "../../domain/live";
import { type LiveStrategy, SYSTEM_LABELS } from "../../domain/strategy";
import type { LogLine } from "./logs";

/** The run's money as the screens show it: the local engine's ledger, or the server's figures in its terms. */
export type LedgerView = Ledger;

export interface TableRunState {
  step: number;
  waitRounds: number;
  stop: TableStop | null;
  /** The local engine's picture- and start-room state of the table, for its badge. */
  room?: RoomFacts;
}

/** What a room badge needs of a table beyond its results. */
export interface RoomFacts {
  shoeOffset: number;
  shoeConfirmed: boolean;
  startFinished: boolean;
  pictureSkipShoe: boolean;
  pictureNextRound: number;
}

type Fields = Record<string, unknown>;
type Line = Omit<LogLine, "id">;

export const emptyLedger = newLedger;

/** The server's ledger figures in the interface's terms; a figure it leaves out keeps the last one known. */
export function ledgerFrom(value: unknown, fallback: LedgerView): LedgerView {
  const fields = (value ?? {}) as Fields;
  const number = (key: string, otherwise: number) =>
    typeof fields[key] === "number" && Number.isFinite(fields[key]) ? (fields[key] as number) : otherwise;
  const startBalance = number("start", fallback.startBalance);
  const balance = number("current", fallback.balance);
  const pending = number("pending", fallback.pending);
  return {
    startBalance,
    balance,
    pending,
    totalStaked: number("staked", fallback.totalStaked),
    profit: number("profit", balance + pending - startBalance),
    wins: number("wins", fallback.wins),
    losses: number("losses", fallback.losses),
    pushes: number("pushes", fallback.pushes),
  };
}

export function betFrom(item: Fields, strategy: LiveStrategy): Bet | null {
  const side = item.side;
  if (typeof item.id !== "string" || typeof item.tableId !== "string" || (side !== "P" && side !== "B")) return null;
  const origin = item.origin === "manual" || item.origin === "copy" ? item.origin : "auto";
  return {
    id: item.id,
    tableId: item.tableId,
    roundId: String(item.roundId ?? ""),
    side,
    amount: Number(item.amount) || 0,
    origin,
    placedAt: Date.parse(String(item.placedAt ?? "")) || Date.now(),
    step: Number(item.step) || 1,
    system: strategy.system,
    matched: typeof item.matched === "string" ? item.matched : "—",
    outcome: "pending",
    profit: 0,
    settledAt: null,
  };
}

/** A table's figures as the server gives them. */
export function tableStateFrom(figures: Fields, now: number): TableRunState {
  const stop = figures.stop as { reason?: unknown; amount?: unknown } | null | undefined;
  const reason = stop?.reason;
  return {
    step: Number(figures.step) || 1,
    waitRounds: Number(figures.waitRounds) || 0,
    stop:
      reason === "win" || reason === "lose" || reason === "excluded"
        ? { reason, amount: Number(stop?.amount) || 0, at: now }
        : null,
  };
}

const EXCLUSION_HOLD_MS = 5_000;
const LOG_TONES: readonly string[] = ["info", "warn", "alert", "bet", "settle", "system"];
const list = (value: unknown): Fields[] => (Array.isArray(value) ? (value as Fields[]) : []);

function placedLine(bet: Bet, name: string, strategy: LiveStrategy, now: number): Line {
  const head =
    bet.origin === "auto"
      ? `🔥 [${name}] ${bet.step}단계(${SYSTEM_LABELS[strategy.system]})`
      : bet.origin === "copy"
        ? `🔥 [${name}] 가상 AI 복사`
        : `🔥 [${name}] 수동 베팅`;
  const reason = bet.origin === "manual" ? "직접 선택" : bet.origin === "copy" ? VIRTUAL_COPY_TEXT : bet.matched || "—";
  return {
    at: now,
    tone: "bet",
    text: head,
    sub: `↳ ${SIDE_LABELS[bet.side]} | ${formatAmount(bet.amount)} | ${reason}`,
    tableId: bet.tableId,
  };
}

/** The line of one table's settled round, for a reply that brought no log of the server's own. */
function settledLine(bets: readonly Bet[], name: string, now: number): Line {
  const cancelled = bets.filter((bet) => bet.outcome === "cancelled");
  const delta = bets.reduce((sum, bet) => sum + bet.profit, 0);
  const stake = cancelled.reduce((sum, bet) => sum + bet.amount, 0);
  let verdict: string;
  if (cancelled.length === bets.length) verdict = `취소(원금 ${formatAmount(stake)}원 반환)`;
  else if (bets.every((bet) => bet.outcome === "push" || bet.outcome === "cancelled")) verdict = "무승부 (유지)";
  else verdict = delta > 0 ? `적중(+${formatAmount(delta)})` : `미적중(${formatAmount(delta)})`;
  if (cancelled.length > 0 && cancelled.length < bets.length) {
    verdict += ` / 취소 ${cancelled.length}건(원금 ${formatAmount(stake)}원 반환)`;
  }
  const copies = bets.filter((bet) => bet.origin === "copy" && bet.outcome !== "cancelled");
  if (copies.length > 0) {
    const copyDelta = copies.reduce((sum, bet) => sum + bet.profit, 0);
    verdict +=
      copyDelta > 0
        ? ` / 가상 AI 복사 적중(+${formatAmount(copyDelta)})`
        : copyDelta < 0
          ? ` / 가상 AI 복사 미적중(${formatAmount(copyDelta)})`
          : " / 가상 AI 복사 무승부(원금반환)";
  }
  return {
    at: now,
    tone: "settle",
    text: `🧾 [${name}] 정산`,
    sub: `↳ 정산 → ${verdict}`,
    tableId: bets[0]?.tableId ?? null,
  };
}

export interface ReplyEffect {
  tableId: string;
  /** "tie" when every bet of the round was cancelled or pushed, else by the sign of the round's profit. */
  tone: "win" | "lose" | "tie";
  delta: number;
}

export interface ReadReply {
  bets: Bet[];
  ledger: LedgerView;
  lines: Line[];
  tableStates: Record<string, TableRunState>;
  /** Per settled table and round, what it made: the win and loss effects. */
  effects: ReplyEffect[];
  state: string;
  stopReason: string | null;
  serverTime: number | null;
}

/** What a `live.events` reply changes: bets placed and settled, the ledger, the tables' steps and the log. */
export function readEventsReply(
  reply: Fields,
  known: { bets: readonly Bet[]; ledger: LedgerView; tableStates: Record<string, TableRunState> },
  strategy: LiveStrategy,
  nameOf: (tableId: string) => string,
  now = Date.now(),
): ReadReply {
  const logs = list(reply.logs);
  const lines: Line[] = logs.map((log) => ({
    at: Date.parse(String(log.at ?? "")) || now,
    tone: (LOG_TONES.includes(String(log.kind)) ? log.kind : "info") as LogLine["tone"],
    text: String(log.text ?? ""),
    sub: typeof log.sub === "string" ? log.sub : null,
    tableId: typeof log.tableId === "string" ? log.tableId : null,
  }));
  let bets = [...known.bets];
  for (const item of list(reply.placedBets)) {
    const bet = betFrom(item, strategy);
    if (!bet) continue;
    bets = bets.filter((other) => other.id !== bet.id);
    bets.push(bet);
    if (logs.length === 0) lines.push(placedLine(bet, nameOf(bet.tableId), strategy, now));
  }
  const rounds = new Map<string, Bet[]>();
  for (const item of list(reply.settledBets)) {
    const index = bets.findIndex((bet) => bet.id === item.id);
    if (index === -1) continue;
    const before = bets[index] as Bet;
    const outcome = item.outcome;
    const settled: Bet = {
      ...before,
      outcome:
        outcome === "won" || outcome === "lost" || outcome === "push" || outcome === "cancelled"
          ? outcome
          : before.outcome,
      profit: Number(item.profit) || 0,
      settledAt: Date.parse(String(item.settledAt ?? "")) || now,
    };
    bets[index] = settled;
    const key = `${settled.tableId}|${settled.roundId}`;
    rounds.set(key, [...(rounds.get(key) ?? []), settled]);
  }
  const effects: ReplyEffect[] = [];
  for (const round of rounds.values()) {
    const first = round[0] as Bet;
    const allCancelled = round.every((bet) => bet.outcome === "cancelled");
    const noneDecided = round.every((bet) => bet.outcome === "cancelled" || bet.outcome === "push");
    const delta = allCancelled ? 0 : round.reduce((sum, bet) => sum + bet.profit, 0);
    const tone = noneDecided || delta === 0 ? "tie" : delta > 0 ? "win" : "lose";
    effects.push({ tableId: first.tableId, tone, delta });
    if (logs.length === 0) lines.push(settledLine(round, nameOf(first.tableId), now));
  }
  const tableStates = { ...known.tableStates };
  for (const table of list(reply.tables)) {
    if (typeof table.tableId !== "string") continue;
    const next = tableStateFrom(table, now);
    // The operator's exclusion stands for a few seconds while the server has not shown it yet.
    const mark = known.tableStates[table.tableId]?.stop;
    if (!next.stop && mark?.reason === "excluded" && now - mark.at < EXCLUSION_HOLD_MS) next.stop = mark;
    tableStates[table.tableId] = next;
  }
  const serverTime = Date.parse(String(reply.serverTime ?? ""));
  return {
    bets,
    ledger: ledgerFrom(reply.ledger, known.ledger),
    lines,
    tableStates,
    effects,
    state: String(reply.state ?? ""),
    stopReason: typeof reply.stopReason === "string" ? reply.stopReason : null,
    serverTime: Number.isFinite(serverTime) ? serverTime : null,
  };
}

/** The distribution room as the screens show it, from the local engine or the server's snapshot. */
export interface DistributionView {
  active: boolean;
  type: string;
  round: number;
  totalAmount: number;
  share: number;
  targets: string[];
  completedCount: number;
  /** A two-step cycle waiting for the operator's confirmation. */
  cycle: { kind: "win" | "lose"; amount: number; tables: string[] } | null;
}

/**
 * "분배 <round>단계 (베팅 완료 | 대기중) | 총액: <total>원 | 분배: <share>원 | 진행: <done>/<targets>", without the
 * amounts while none is known.
 */
export function distributionLine(view: DistributionView): string {
  const targets = view.targets.length;
  const state = targets > 0 && view.completedCount >= targets ? "베팅 완료" : "대기중";
  const amounts =
    view.totalAmount > 0 ? ` | 총액: ${formatAmount(view.totalAmount)}원 | 분배: ${formatAmount(view.share)}원` : "";
  return `분배 ${view.round}단계 (${state})${amounts} | 진행: ${view.completedCount}/${targets}`;
}

export interface RoomBadge {
  text: string;
  colorIndex: number;
  groupId: number;
}

export const idleDistribution = (type = "group_sync"): DistributionView => ({
  active: false,
  type,
  round: 0,
  totalAmount: 0,
  share: 0,
  targets: [],
  completedCount: 0,
  cycle: null,
});

export function localDistribution(
  distribution: Distribution,
  type: string,
): {
  view: DistributionView;
  badges: Record<string, RoomBadge>;
} {
  const badges: Record<string, RoomBadge> = {};
  for (const [tableId, badge] of distribution.badges) {
    badges[tableId] = { text: badgeText(badge), colorIndex: badge.colorIndex, groupId: badge.groupId };
  }
  return {
    view: {
      active: distribution.active,
      type,
      round: distribution.round,
      totalAmount: distribution.total,
      share: distribution.share,
      targets: [...distribution.targets],
      completedCount: distribution.completed.size,
      cycle: distribution.cycle ? { ...distribution.cycle, tables: [...distribution.cycle.tables] } : null,
    },
    badges,
  };
}

const strings = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];

/** The server's distribution state; a cycle shows only while it waits. */
export function serverDistribution(value: unknown, fallbackType: string): DistributionView {
  const fields = (value ?? {}) as Fields;
  const count = (key: string) => (typeof fields[key] === "number" ? (fields[key] as number) : 0);
  const cycle = fields.cycle as Fields | null | undefined;
  const kind = cycle?.kind;
  return {
    active: fields.active === true,
    type: typeof fields.type === "string" ? fields.type : fallbackType,
    round: count("round"),
    totalAmount: count("totalAmount"),
    share: count("share"),
    targets: strings(fields.targetTables ?? fields.targets),
    completedCount:
      typeof fields.completedCount === "number" ? fields.completedCount : strings(fields.completed).length,
    cycle:
      cycle?.pending === true && (kind === "win" || kind === "lose")
        ? { kind, amount: Number(cycle.amount) || 0, tables: strings(cycle.tables) }
        : null,
  };
}

/** Per table, the group badge the server gives it. */
export function serverBadges(tables: unknown): Record<string, RoomBadge> {
  const badges: Record<string, RoomBadge> = {};
  for (const table of list(tables)) {
    if (typeof table.tableId !== "string" || typeof table.groupBadge !== "string") continue;
    const groupId = Number(/^\[(\d+)조/.exec(table.groupBadge)?.[1] ?? 0);
    badges[table.tableId] = { text: table.groupBadge, colorIndex: Number(table.groupColorIndex) || 0, groupId };
  }
  return badges;
}
