// Keep-alive bets: a gaming site logs an idle player out, so while real play is armed and the vendor has accepted
// nothing for a while, one small real bet keeps the site session alive. Pure rules: when one is due, on which
// table, and under which id.
import type { TableState } from "../feed";
import { isRouletteTable } from "../roulette/wheel";

export interface KeepAliveSettings {
  idleMinutes: number;
  amount: number;
}

/** The run's keep-alive settings: on, at least one idle minute and 1,000 won; anything else is off. */
export function keepAliveSettings(value: unknown): KeepAliveSettings | null {
  if (typeof value !== "object" || value === null) return null;
  const { enabled, idleMinutes, amount } = value as Record<string, unknown>;
  if (enabled !== true || !Number.isInteger(idleMinutes) || !Number.isInteger(amount)) return null;
  if ((idleMinutes as number) < 1 || (amount as number) < 1_000) return null;
  return { idleMinutes: idleMinutes as number, amount: amount as number };
}

export const KEEPALIVE_RETRY_MS = 60_000;
export const KEEPALIVE_SESSION_EXPIRY_PAUSE_MS = 300_000;
export const KEEPALIVE_PAUSE_REFUSALS = 3;
const IN_FLIGHT_MS = 120_000;
const MIN_SECONDS = 8;
const MAX_SECONDS = 14;

/**
 * A keep-alive is due once the next attempt's time came and the idle minutes have passed since the later of the last
 * acceptance and the base: the arming time, or during a rest the earlier of the arming and the last acceptance.
 */
export function keepAliveDue(input: {
  now: number;
  idleMinutes: number;
  armedAt: number;
  lastAcceptedAt: number | null;
  nextAttemptAt: number;
  resting: boolean;
}): boolean {
  const { now, armedAt, lastAcceptedAt } = input;
  if (now < input.nextAttemptAt) return false;
  const base = input.resting && lastAcceptedAt !== null ? Math.min(armedAt, lastAcceptedAt) : armedAt;
  const since = Math.max(base, lastAcceptedAt ?? Number.NEGATIVE_INFINITY);
  return now - since >= input.idleMinutes * 60_000;
}

/** A keep-alive still on its way (recorded, sent or handed on, younger than two minutes) holds the next one. */
export const keepAliveInFlight = (orders: { origin: string; state: string; at: number }[], now: number): boolean =>
  orders.some(
    (order) =>
      order.origin === "keepalive" &&
      ["intent", "sent", "relay_submitted"].includes(order.state) &&
      now - order.at < IN_FLIGHT_MS,
  );

const isEvolution = (table: TableState) => table.provider === "evolution" || table.id.startsWith("evo_");
const isSpeed = (table: TableState) => table.provider === "speed" || table.id.startsWith("spd_");

/**
 * The table of a keep-alive: an open round in betting with 8 to 14 seconds left, of neither vendor whose page this
 * program presses itself, not avoided, no roulette, not left out of real play, no order of ours in that round and
 * no round kept for a copy; the one with the most seconds left.
 */
export function pickKeepAliveTable(
  tables: readonly TableState[],
  now: number,
  exclude: {
    avoid: ReadonlySet<string>;
    excludedByName: (table: TableState) => boolean;
    ordered: (tableId: string, roundId: string) => boolean;
    reserved: (tableId: string, roundId: string) => boolean;
  },
): { table: TableState; secondsLeft: number } | null {
  let best: { table: TableState; secondsLeft: number } | null = null;
  for (const table of tables) {
    if (table.phase !== "betting" && table.phase !== "closing_soon") continue;
    if (table.roundId === null || table.betsCloseAt === null) continue;
    const secondsLeft = (table.betsCloseAt - now) / 1_000;
    if (secondsLeft < MIN_SECONDS || secondsLeft > MAX_SECONDS) continue;
    if (isEvolution(table) || isSpeed(table) || isRouletteTable(table) || exclude.avoid.has(table.id)) continue;
    if (exclude.excludedByName(table)) continue;
    if (exclude.ordered(table.id, table.roundId) || exclude.reserved(table.id, table.roundId)) continue;
    if (!best || secondsLeft > best.secondsLeft) best = { table, secondsLeft };
  }
  return best;
}

/** "keep-", the time in base 36, "-" and six random base-36 digits. */
export function keepAliveBetId(now: number, random: () => number = Math.random): string {
  const digits = Array.from({ length: 6 }, () => Math.floor(random() * 36).toString(36)).join("");
  return `keep-${now.toString(36)}-${digits}`;
}

/** The text of a keep-alive that the server would not record. */
export function keepAliveRefusalText(code: string): string | null {
  const texts: Record<string, string> = {
    keepalive_not_idle: "최근에 접수된 주문이 있어 지금은 걸지 않았습니다.",
    keepalive_too_soon: "방금 걸어서 이번에는 쉬었습니다.",
    keepalive_off: "세션 유지가 꺼져 있습니다.",
    copy_round_reserved: "그 판은 AI 따라가기 자리라 다음 판에 겁니다.",
  };
  return texts[code] ?? (code.startsWith("keepalive_") ? "세션 유지를 이번에는 걸지 않았습니다." : null);
}

/** The alert of the rest after the profit cap. */
export function restText(profit: number, minutes: number, endsAt: number): string {
  const until = new Intl.DateTimeFormat("ko-KR", {
    timeZone: "Asia/Seoul",
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
  }).format(endsAt);
  const reached = profit > 0 ? `(+${profit.toLocaleString("ko-KR")}원)` : "";
  return `⏸ [쉬는 중] 수익 상한${reached}에 닿아 ${minutes}분 쉽니다 — 그동안 서식 · AI 복사는 걸지 않고 업체 접속만 이어 둡니다(세션 유지). ${until} 에 1단계부터 다시 겁니다.`;
}
