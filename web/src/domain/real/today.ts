// Today's real result as the server tells it: what the account made today, the stakes still open, and the daily
// loss limit with whether it was reached.

export interface RealToday {
  result: number;
  openStake: number;
  dailyLossLimit: number | null;
  reached: boolean;
  day: string | null;
  updatedAt: number | null;
  /** When this page read it. */
  readAt: number;
}

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** The server's `realToday`, or null when it carries no result. */
export function readRealToday(value: unknown, now: number): RealToday | null {
  if (typeof value !== "object" || value === null) return null;
  const fields = value as Record<string, unknown>;
  if (!finite(fields.result)) return null;
  const updatedAt = typeof fields.updatedAt === "string" ? Date.parse(fields.updatedAt) : Number.NaN;
  return {
    result: Math.round(fields.result),
    openStake: finite(fields.openStake) && fields.openStake > 0 ? Math.round(fields.openStake) : 0,
    dailyLossLimit:
      finite(fields.dailyLossLimit) && fields.dailyLossLimit >= 0 ? Math.round(fields.dailyLossLimit) : null,
    reached: fields.reached === true,
    day: typeof fields.day === "string" ? fields.day : null,
    updatedAt: Number.isFinite(updatedAt) ? updatedAt : null,
    readAt: now,
  };
}

const same = (a: RealToday, b: RealToday) =>
  a.result === b.result &&
  a.openStake === b.openStake &&
  a.dailyLossLimit === b.dailyLossLimit &&
  a.reached === b.reached &&
  a.day === b.day &&
  a.updatedAt === b.updatedAt;

/** Of the known record and a new one, the newer by its update time; an identical one keeps the known record. */
export function newerRealToday(known: RealToday | null, next: RealToday | null): RealToday | null {
  if (!next) return known;
  if (!known || same(known, next)) return known ?? next;
  if (known.updatedAt !== null && next.updatedAt !== null && next.updatedAt < known.updatedAt) return known;
  return next;
}
