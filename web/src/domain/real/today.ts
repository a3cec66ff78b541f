// Today's real result as the server counts it: every real order of the account since midnight in Asia/Seoul, over
// all its runs. The server holds the daily loss limit on it; the arming dialog and the banner show it.
import { formatAmount, formatSignedWon } from "../format";

export interface RealToday {
  result: number;
  openStake: number;
  /** The limit the server holds for the day, none when the reply gave no whole number of 0 or more. */
  dailyLossLimit: number | null;
  reached: boolean;
  /** The accounting day the server counted, "yyyy-mm-dd", or none. */
  day: string | null;
  /** When the server counted it, in milliseconds, or none. */
  updatedAt: number | null;
  /** When this page read it. */
  readAt: number;
}

/** The limit a reply stands for when it names none. */
const DEFAULT_DAILY_LOSS_LIMIT = 500_000;
const DAY = /^\d{4}-\d{2}-\d{2}/;
const SEOUL_OFFSET_MS = 9 * 3_600_000;
const seoulDay = (at: number) => new Date(at + SEOUL_OFFSET_MS).toISOString().slice(0, 10);

/** The server's `realToday` field as a record, or null when it carries no result. */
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
    openStake: openStake > 0 ? Math.round(openStake) : 0,
    dailyLossLimit: fields.dailyLossLimit !== null && limit >= 0 ? Math.round(limit) : null,
    reached: fields.reached === true,
    day: typeof fields.day === "string" ? fields.day : null,
    updatedAt: Number.isFinite(updatedAt) ? updatedAt : null,
    readAt,
  };
}

const sameFigures = (a: RealToday, b: RealToday) =>
  a.result === b.result &&
  a.openStake === b.openStake &&
  a.dailyLossLimit === b.dailyLossLimit &&
  a.reached === b.reached &&
  a.day === b.day &&
  a.updatedAt === b.updatedAt;

/** Of the record held and one just read, the one to keep: the newer by the server's time; an identical one keeps the old. */
export function newerRealToday(held: RealToday | null, read: RealToday | null): RealToday | null {
  if (read === null) return held;
  if (held === null) return read;
  if (sameFigures(held, read)) return held;
  if (held.updatedAt !== null && read.updatedAt !== null && read.updatedAt < held.updatedAt) return held;
  return read;
}

/** Whether the record is of today in Asia/Seoul: by the day the server named, else by the day it was read. */
export function realTodayIsToday(record: RealToday, now: number): boolean {
  const day = record.day !== null && DAY.test(record.day) ? record.day.slice(0, 10) : seoulDay(record.readAt);
  return day === seoulDay(now);
}

/** "오늘 +12,000원 · 하루 한도 −500,000원", or "… · 하루 한도 없음" with a limit of 0. */
export function realTodayText(record: RealToday): string {
  const limit = record.dailyLossLimit ?? DEFAULT_DAILY_LOSS_LIMIT;
  return `오늘 ${formatSignedWon(record.result)} · ${limit > 0 ? `하루 한도 −${formatAmount(limit)}원` : "하루 한도 없음"}`;
}
