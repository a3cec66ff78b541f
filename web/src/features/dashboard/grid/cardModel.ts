// What a table card shows and allows, worked out from the table, its run state and the strategy: pure, so that the
// grid, the tests and the benchmark share it.
import type { Outcome, Side } from "../../../domain/baccarat";
import type { TableState } from "../../../domain/feed";
import { formatAmount } from "../../../domain/format";
import type { Bet, TableStop } from "../../../domain/live";
import { REFUSED_STATES, type RealOrder } from "../../../domain/real";
import { type OrderTone, orderStatusText, orderTone } from "../../../domain/real/orderStatus";
import { type LiveStrategy, PICTURE_ROWS, SYSTEM_LABELS } from "../../../domain/strategy";
import type { RoomFacts } from "../../../state/live/serverReply";

export const PROVIDERS = ["evolution", "speed", "pragmatic"] as const;
export type Provider = (typeof PROVIDERS)[number];

/** Evolution tables and the second vendor's speed rooms are known by their ids; any other table is the third kind. */
export function providerOf(table: Pick<TableState, "id" | "provider">): Provider {
  if ((PROVIDERS as readonly string[]).includes(table.provider)) return table.provider as Provider;
  if (table.id.startsWith("evo_")) return "evolution";
  if (/^spd_\d+$/.test(table.id)) return "speed";
  return "pragmatic";
}

const PROVIDER_LABELS: Readonly<Record<Provider, string>> = { pragmatic: "프라", evolution: "에볼", speed: "SPEED" };
const COUNT_ORDER: readonly Provider[] = ["pragmatic", "evolution", "speed"];
export const FRESH_TABLE_MS = 180_000;

/**
 * The title bar's count of tables heard from lately, per provider ("프라 3 · 에볼 2"), or null when there is only one
 * provider and no table has gone quiet; "0" when all have.
 */
export function providerCountText(
  tables: readonly Pick<TableState, "id" | "provider" | "lastEventAt">[],
  now: number,
): string | null {
  const counts = new Map<Provider, number>();
  let stale = 0;
  for (const table of tables) {
    if (now - table.lastEventAt > FRESH_TABLE_MS) stale += 1;
    else counts.set(providerOf(table), (counts.get(providerOf(table)) ?? 0) + 1);
  }
  if (counts.size < 2 && stale === 0) return null;
  const parts = COUNT_ORDER.filter((provider) => counts.has(provider)).map(
    (provider) => `${PROVIDER_LABELS[provider]} ${counts.get(provider)}`,
  );
  return parts.join(" · ") || "0";
}

/** Whole seconds left to bet, rounded up; null outside an open round. */
export function countdown(table: TableState, now: number, skewMs = 0): number | null {
  if (table.phase !== "betting" && table.phase !== "closing_soon") return null;
  if (table.betsCloseAt === null) return null;
  return Math.max(0, Math.ceil((table.betsCloseAt - (now + skewMs)) / 1_000));
}

export const CLOSE_LOCK_SECONDS = 3;

export const LOCK_TEXTS = {
  stopped: "해당 테이블은 목표 달성/손절 옵션에 의해 중지된 상태입니다. 재시작 후 베팅해주세요.",
  distribution: "분배 과정 진행 중에는 수동 베팅이 제한됩니다.",
  closed: "베팅 시간이 마감되었습니다. (마감 3초 전부터 잠김)",
  noRun: "먼저 베팅 모드(가상베팅)를 시작하셔야 수동 베팅이 가능합니다.",
} as const;

export interface CellLock {
  locked: boolean;
  reason: string | null;
  windowOpen: boolean;
}

/** The bet window is open while bets are taken and at least three whole seconds remain. */
export function cellLock(input: {
  seconds: number | null;
  stopped: boolean;
  distLocked: boolean;
  running: boolean;
}): CellLock {
  const windowOpen = input.seconds !== null && input.seconds >= CLOSE_LOCK_SECONDS;
  const locked = !windowOpen || input.stopped || input.distLocked;
  let reason: string | null = null;
  if (input.stopped) reason = LOCK_TEXTS.stopped;
  else if (input.distLocked) reason = LOCK_TEXTS.distribution;
  else if (!windowOpen) reason = LOCK_TEXTS.closed;
  else if (!input.running) reason = LOCK_TEXTS.noRun;
  return { locked, reason, windowOpen };
}

/**
 * Whether a table's step buttons are held: while a distribution cycle holds the table, and while a round is under
 * way past its close lock. They move between rounds, while the shoe is shuffled, and while bets stay open.
 */
export function stepControlsHeld(input: {
  phase: TableState["phase"];
  distLocked: boolean;
  windowOpen: boolean;
}): boolean {
  return input.distLocked || !(input.phase === "idle" || input.phase === "shuffling" || input.windowOpen);
}

export type StatusState = "waiting" | "shuffling" | "countdown" | "open" | "result" | "unfollowed";

/**
 * How long a table may stay silent before its card stops showing its last phase as if it were current. Within a
 * round the vendor page tells something every few seconds; a shuffle may take minutes. The multiplay page tells only
 * the rooms it has on screen, so a room scrolled out of its list falls silent while its dealing goes on.
 */
export const SILENT_TABLE_MS = 60_000;

/** When a silent table's card stops showing its last phase: null while it has not told anything yet. */
export function followedUntil(table: Pick<TableState, "phase" | "lastEventAt">): number | null {
  if (table.lastEventAt <= 0) return null;
  return table.lastEventAt + (table.phase === "shuffling" ? FRESH_TABLE_MS : SILENT_TABLE_MS);
}

export const UNFOLLOWED_TEXT = "수신 없음 · 업체 창 화면 밖";
export const UNFOLLOWED_TIP =
  "이 방의 소식이 1분 넘게 오지 않았습니다. 업체 창은 화면에 올라온 방만 알려 줍니다 — 업체 창에서 이 방이 보이게 하면 다시 따라갑니다.";

export const RESULT_TEXTS: Readonly<Record<Outcome, string>> = { P: "플레이어 승", B: "뱅커 승", T: "무승부" };

export function statusLine(
  table: TableState,
  seconds: number | null,
  followed = true,
): { state: StatusState; text: string } {
  if (!followed) return { state: "unfollowed", text: UNFOLLOWED_TEXT };
  if (table.phase === "result" && table.lastResult) return { state: "result", text: RESULT_TEXTS[table.lastResult] };
  if (table.phase === "betting" || table.phase === "closing_soon") {
    return seconds !== null && seconds > 0
      ? { state: "countdown", text: `${seconds}초 남음` }
      : { state: "open", text: "카드 오픈 중" };
  }
  if (table.phase === "closed" || table.phase === "dealing") return { state: "open", text: "카드 오픈 중" };
  if (table.phase === "shuffling") return { state: "shuffling", text: "⏳ 슈 교체 중" };
  return { state: "waiting", text: "⏳ 대기중" };
}

/** The seconds as the card needs them to redraw: none, fewer than three, three or more, and the shown number. */
export function secondsBucket(seconds: number | null): string {
  return seconds === null ? "none" : `${seconds < CLOSE_LOCK_SECONDS ? "lt3" : "ge3"}:${seconds}`;
}

export type FootKind = "none" | "excluded" | "win" | "lose" | "group" | "wait" | "dist" | "step" | "picture" | "start";

/** A distribution group's colour, by the group's index. */
export const COHORT_COLOURS = ["#3498db", "#e84393", "#e67e22", "#00b894", "#9b59b6", "#1abc9c", "#d35400"] as const;
export const cohortColour = (index: number): string => COHORT_COLOURS[((index % 7) + 7) % 7] ?? COHORT_COLOURS[0];

export interface FootBadge {
  kind: FootKind;
  text: string;
  colour?: string;
}

export function footBadge(input: {
  stop: TableStop | null;
  group?: { text: string; colorIndex: number } | null;
  /** A real order of the round still waits for the vendor's answer. */
  realWaiting?: boolean;
  distBadge?: string | null;
  roomBadge: RoomBadge | null;
  system: LiveStrategy["system"];
  step: number;
  running: boolean;
  autoPending: boolean;
}): FootBadge {
  const { stop } = input;
  if (stop?.reason === "excluded") return { kind: "excluded", text: "🚫 제외됨" };
  if (stop?.reason === "win") return { kind: "win", text: `${stop.amount.toLocaleString("ko-KR")}원 수익 중지` };
  if (stop) return { kind: "lose", text: `-${Math.abs(stop.amount).toLocaleString("ko-KR")}원 손실 중지` };
  if (input.group) return { kind: "group", text: input.group.text, colour: cohortColour(input.group.colorIndex) };
  if (input.realWaiting) return { kind: "wait", text: "확인 중" };
  if (input.distBadge) return { kind: "dist", text: input.distBadge };
  if (input.roomBadge) return { kind: input.roomBadge.kind, text: input.roomBadge.text };
  if (input.autoPending || (input.running && input.step > 1))
    return { kind: "step", text: `${SYSTEM_LABELS[input.system]} ${input.step}단계` };
  return { kind: "none", text: "쉼" };
}

export interface RoomBadge {
  kind: "picture" | "start";
  text: string;
  /** The picture grid's mark for this round: a side, "" for none, or "?" while the server decides the run. */
  next?: Side | "" | "?";
}

interface MarkedBundle {
  span: number;
  base: number;
  start: number;
}

function markedBundle(strategy: LiveStrategy): MarkedBundle | null {
  const marked = strategy.pictureCells.flatMap((cell, index) => (cell === "P" || cell === "B" ? [index] : []));
  const first = marked[0];
  const last = marked.at(-1);
  if (first === undefined || last === undefined) return null;
  const firstColumn = Math.floor(first / PICTURE_ROWS);
  const lastColumn = Math.floor(last / PICTURE_ROWS);
  const base = firstColumn * PICTURE_ROWS;
  const span = (lastColumn - firstColumn + 1) * PICTURE_ROWS;
  return { span, base, start: strategy.pictureStartRound > 0 ? strategy.pictureStartRound : base + 1 };
}

/**
 * The picture-room and start-room badges, worked out on the table's own shoe when the server supplies none. `room`
 * is what the local engine knows of the table's shoe; without it the shoe counts from the results seen.
 */
export function roomBadge(
  strategy: LiveStrategy,
  history: readonly Outcome[],
  room?: RoomFacts,
  serverDecides = false,
): RoomBadge | null {
  const badge = walkRoom(strategy, history, room);
  return badge?.kind === "picture" && serverDecides ? { ...badge, next: "?" } : badge;
}

/** The mark that the card shows for the next picture round: "—" while the server decides, "없음" for none. */
export const pictureMarkText = (next: RoomBadge["next"]): string => (next === "?" ? "—" : next || "없음");

/** The word the card's style sheet matches for that mark: the side, "none", or "server" while the server decides. */
export const pictureMarkWord = (next: RoomBadge["next"]): string => (next === "?" ? "server" : next || "none");

function walkRoom(strategy: LiveStrategy, history: readonly Outcome[], room?: RoomFacts): RoomBadge | null {
  const round = Math.max(0, room?.shoeOffset ?? 0) + history.filter((outcome) => outcome !== "T").length + 1;
  if (strategy.roomMode === "picture") {
    const bundle = markedBundle(strategy);
    if (!bundle) return null;
    if (room?.pictureSkipShoe) return { kind: "picture", text: "🎨 그림방 새 슈 대기", next: "" };
    const start = room && room.pictureNextRound > 0 ? room.pictureNextRound : bundle.start;
    if (round < start) {
      return { kind: "picture", text: `🎨 그림방 대기 (다음 회차 묶음 ${start}회차부터)`, next: "" };
    }
    let offset = round - start;
    if (offset >= bundle.span) {
      if (!strategy.pictureRepeat) return { kind: "picture", text: "🎨 그림방 새 슈 대기", next: "" };
      offset %= bundle.span;
    }
    const cell = strategy.pictureCells[bundle.base + offset] ?? "";
    return cell === "P" || cell === "B"
      ? { kind: "picture", text: `🎨 그림방 ${offset + 1}/${bundle.span}회차`, next: cell }
      : { kind: "picture", text: `🎨 그림방 관망 (${round}회차)`, next: "" };
  }
  if (strategy.roomMode === "start") {
    if (room && !room.shoeConfirmed) return { kind: "start", text: "⏳ 시작방 새 슈 대기" };
    if (room?.startFinished) return { kind: "start", text: "⏹️ 시작방 차례 종료" };
    const start = Math.max(1, strategy.startFromRound);
    return round < start
      ? { kind: "start", text: `⏳ 시작방 ${start}회차 대기 (${round}/${start})` }
      : { kind: "start", text: "🚀 시작방 진행 중" };
  }
  return null;
}

export interface PreviewView {
  condition: string;
  matched: number;
  target: Side;
  full: boolean;
}

/** The longest pattern entry whose opening agrees with the newest results, and how much of it already matched. */
export function patternPreview(strategy: LiveStrategy, history: readonly Outcome[]): PreviewView | null {
  const sides = history.filter((outcome) => outcome !== "T");
  let best: PreviewView | null = null;
  for (const entry of strategy.entries) {
    const pattern = entry.pattern.filter((outcome) => outcome !== "T");
    for (let length = Math.min(pattern.length, sides.length); length > 0; length -= 1) {
      const tail = sides.slice(-length).join("");
      if (pattern.slice(0, length).join("") !== tail) continue;
      if (!best || length > best.matched) {
        best = { condition: pattern.join(""), matched: length, target: entry.bet, full: length === pattern.length };
      }
      break;
    }
  }
  return best;
}

/** The pending virtual amount on each side of the table's current round. */
export function cellAmounts(bets: readonly Bet[], tableId: string): Record<Side, number> {
  const amounts: Record<Side, number> = { P: 0, B: 0 };
  for (const bet of bets) if (bet.tableId === tableId && bet.outcome === "pending") amounts[bet.side] += bet.amount;
  return amounts;
}

export function lastDots(history: readonly Outcome[], count = 16): Outcome[] {
  return history.slice(-count).reverse();
}

/** The distribution's badge for a table it bets on this round; none outside an active distribution. */
export function distBadge(
  distribution: { active: boolean; round: number; targets: readonly string[] },
  tableId: string,
): string | null {
  if (!distribution.active || !distribution.targets.includes(tableId)) return null;
  return `분배 ${Math.max(1, distribution.round)}단계`;
}

/** Targets are chosen and the table is not one of them. */
export const offTarget = (targets: readonly string[], tableId: string): boolean =>
  targets.length > 0 && !targets.includes(tableId);

export interface OrderView {
  side: Side;
  label: string;
  tone: OrderTone;
  /** The decided amount cut to what was sent, when a cap cut it and the order is not in error. */
  clampText: string | null;
  /** What the vendor took, when it differs from what was sent. */
  ackedText: string | null;
  /** What the cell shows: the sent amount, 0 for an order in error. */
  sent: number;
}

const roundOrders = (orders: readonly RealOrder[], tableId: string, roundId: string | null) =>
  roundId === null
    ? []
    : orders.filter(
        (order) =>
          order.tableId === tableId &&
          order.roundId === roundId &&
          !order.cancel &&
          order.state !== "cancelled" &&
          (order.side === "P" || order.side === "B"),
      );

/** The real orders of the table's current round, one view per side (the newest order of that side). */
export function orderViews(orders: readonly RealOrder[], tableId: string, roundId: string | null): OrderView[] {
  const bySide = new Map<Side, RealOrder>();
  for (const order of roundOrders(orders, tableId, roundId)) bySide.set(order.side as Side, order);
  return (["P", "B"] as const).flatMap((side) => {
    const order = bySide.get(side);
    if (!order) return [];
    const tone = orderTone(order);
    const sent = tone === "error" ? 0 : order.amount;
    const clamped = order.clampedFrom !== undefined && order.clampedFrom > order.amount;
    return [
      {
        side,
        label: orderStatusText(order),
        tone,
        clampText:
          clamped && tone !== "error"
            ? `${formatAmount(order.clampedFrom ?? 0)}→${order.amount > 0 ? `${formatAmount(order.amount)} 상한` : "주문 안 함"}`
            : null,
        ackedText:
          order.ackedAmount !== undefined && order.ackedAmount !== order.amount
            ? `업체 접수 ${formatAmount(order.ackedAmount)}원`
            : null,
        sent,
      },
    ];
  });
}

/** The tables with a live real order in their current round, which the grid puts first. */
export function realOrderTables(
  orders: readonly RealOrder[],
  tables: readonly Pick<TableState, "id" | "roundId">[],
): Set<string> {
  const ids = new Set<string>();
  for (const table of tables)
    if (roundOrders(orders, table.id, table.roundId).some((order) => !REFUSED_STATES.has(order.state)))
      ids.add(table.id);
  return ids;
}
