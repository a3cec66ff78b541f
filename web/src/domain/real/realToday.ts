// Today's real result as the server counts it (every real run of the day, from midnight Asia/Seoul), which the
// daily loss limit watches.
import { formatAmount, formatSignedWon } from "../format";
import { DEFAULT_CAPS, money } from "./limits";

export interface RealToday {
  result: number;
  openStake: number;
  /** The day's loss limit the server holds, or null when the reply named none. */
  dailyLossLimit: number | null;
  reached: boolean;
  day: string | null;
  updatedAt: number | null;
  readAt: number;
}

const SEOUL_OFFSET_MS = 9 * 3_600_000;
/** The accounting day of a time: its date in Asia/Seoul, "yyyy-mm-dd". */
export const seoulDay = (at: number): string => new Date(at + SEOUL_OFFSET_MS).toISOString().slice(0, 10);

/** The server's `realToday`, read at `readAt`; null without a finite result. */
export function readRealToday(value: unknown, readAt: number): RealToday | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  const result = Number(fields.result);
  if (fields.result === null || fields.result === undefined || !Number.isFinite(result)) return null;
  const openStake = Number(fields.openStake);
  const limit = Number(fields.dailyLossLimit);
  const updatedAt = typeof fields.updatedAt === "string" ? Date.parse(fields.updatedAt) : Number.NaN;
  return {
    result: Math.round(result),
    openStake: Number.isFinite(openStake) && openStake > 0 ? Math.round(openStake) : 0,
    dailyLossLimit: Number.isFinite(limit) && limit >= 0 ? Math.round(limit) : null,
    reached: fields.reached === true,
    day: typeof fields.day === "string" ? fields.day : null,
    updatedAt: Number.isFinite(updatedAt) ? updatedAt : null,
    readAt,
  };
}

/** Of two records the newer by `updatedAt` wins; an identical one keeps the old record. */
export function newerToday(current: RealToday | null, next: RealToday | null): RealToday | null {
  if (!next) return current;
  if (!current) return next;
  const same =
    current.result === next.result &&
    current.openStake === next.openStake &&
    current.dailyLossLimit === next.dailyLossLimit &&
    current.reached === next.reached &&
    current.day === next.day &&
    current.updatedAt === next.updatedAt;
  if (same) return current;
  return (next.updatedAt ?? Number.NEGATIVE_INFINITY) >= (current.updatedAt ?? Number.NEGATIVE_INFINITY)
    ? next
    : current;
}

/** The day a record is about: its own day when it names one, else the day it was read (Asia/Seoul). */
export function recordDay(today: RealToday): string {
  return today.day && /^\d{4}-\d{2}-\d{2}/.test(today.day) ? today.day.slice(0, 10) : seoulDay(today.readAt);
}

/** Whether the record is about today: its day, else the day it was read, is today's date in Asia/Seoul. */
export function isForToday(today: RealToday, now: number): boolean {
  return recordDay(today) === seoulDay(now);
}

/** The day's loss limit of a reply: the one it names, else the default. */
export const todayLimit = (today: RealToday): number => today.dailyLossLimit ?? DEFAULT_CAPS.dailyLossLimit;

/** "오늘 <signed result> / <−limit or 없음>", for the real banner. */
export function todayChip(today: RealToday): string {
  const limit = todayLimit(today);
  return `오늘 ${formatSignedWon(today.result)} / ${limit > 0 ? `−${money(limit)}` : "없음"}`;
}

/** "오늘 +12,000원 · 하루 한도 −500,000원", or "… · 하루 한도 없음" with a limit of 0, for the arming dialog. */
export function realTodayText(today: RealToday): string {
  const limit = todayLimit(today);
  return `오늘 ${formatSignedWon(today.result)} · ${limit > 0 ? `하루 한도 −${formatAmount(limit)}원` : "하루 한도 없음"}`;
}
