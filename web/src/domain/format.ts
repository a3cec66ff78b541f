/** Milliseconds since the epoch, an ISO text or a date. Every time is shown in the Asia/Seoul zone. */
export type TimeValue = number | string | Date | null | undefined;

const UNKNOWN_TIME = "—";

/**
 * A formatter built on its first use: building one costs the page milliseconds of locale and time-zone data, and the
 * first screen shows no time, amount or sorted list.
 */
function onFirstUse<T>(build: () => T): () => T {
  let built: T | undefined;
  return () => {
    built ??= build();
    return built;
  };
}

function timeFormat(options: Intl.DateTimeFormatOptions): (value: TimeValue) => string {
  const format = onFirstUse(
    () => new Intl.DateTimeFormat("ko-KR", { timeZone: "Asia/Seoul", hourCycle: "h23", ...options }),
  );
  return (value) => {
    const date = new Date(value ?? Number.NaN);
    return Number.isNaN(date.getTime()) ? UNKNOWN_TIME : format().format(date);
  };
}

const DAY = { month: "2-digit", day: "2-digit" } as const;
const MINUTE = { hour: "2-digit", minute: "2-digit" } as const;
const SECOND = { ...MINUTE, second: "2-digit" } as const;

/** "12. 26. 17:05" */
export const formatDateTime = timeFormat({ ...DAY, ...MINUTE });
/** "12. 26. 17:05:09" */
export const formatDateTimeSeconds = timeFormat({ ...DAY, ...SECOND });
/** "2026. 12. 26." */
export const formatDate = timeFormat({ year: "numeric", ...DAY });
/** "17:05:09" */
export const formatTime = timeFormat(SECOND);
/** "17:05" */
export const formatHourMinute = timeFormat(MINUTE);

// One collator for every comparison: a locale comparison that names its locale and options builds a collator on
// each call, which a sort of sixty tables repeats hundreds of times.
const tableNames = onFirstUse(() => new Intl.Collator("ko", { numeric: true }));

/** Tables in the order of their names as the operator reads them: "테이블 2" before "테이블 10". */
export const byTableName = (a: { name: string }, b: { name: string }): number => tableNames().compare(a.name, b.name);

const grouping = onFirstUse(() => new Intl.NumberFormat("ko-KR"));

/** "12,345" */
export function formatAmount(amount: number): string {
  // Adding zero turns a negative zero, which would keep its sign, into a plain one.
  return grouping().format(Math.round(amount) + 0);
}

/** "+" above zero, the minus sign (not a hyphen) below, nothing at zero. */
export function signOf(amount: number): string {
  const rounded = Math.round(amount);
  if (rounded === 0) return "";
  return rounded > 0 ? "+" : "−";
}

/** "+12,345", "−500" or "0" */
export function formatSigned(amount: number): string {
  return signOf(amount) + formatAmount(Math.abs(Math.round(amount)));
}

/** "12,345원" */
export function formatWon(amount: number): string {
  return `${formatAmount(amount)}원`;
}

/** "+12,345원" */
export function formatSignedWon(amount: number): string {
  return `${formatSigned(amount)}원`;
}

/** "HH:MM:SS"; the hours go on counting past a day. */
export function formatDuration(durationMs: number): string {
  const seconds = Math.max(0, Math.floor(durationMs / 1_000));
  return [Math.floor(seconds / 3_600), Math.floor(seconds / 60) % 60, seconds % 60]
    .map((unit) => String(unit).padStart(2, "0"))
    .join(":");
}

/** Joins the texts that are present with the interface's separator, " · ". */
export function joinPresent(...texts: readonly (string | false | null | undefined)[]): string {
  return texts.filter(Boolean).join(" · ");
}
