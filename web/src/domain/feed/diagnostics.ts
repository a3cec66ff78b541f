// The diagnostics journal: what the live intake observed, sanitised, bounded, and sent with `live.diagnostics` while
// a run is recorded on the server.

export interface DiagnosticEntry {
  at: string;
  kind: string;
  data: Record<string, unknown>;
  tableId?: string;
  session: string | null;
  tries: number;
}

export type DropReason = "overflow" | "presession" | "rejected" | "retry" | "old_session" | "refused";

const MAX_ENTRIES = 1_000;
const KEEP_PRESESSION = 300;
const MAX_BATCH = 200;
const MAX_DATA_BYTES = 1_888;
const MAX_TRIES = 6;
const RETRY_DELAYS_MS = [5_000, 10_000, 20_000, 40_000, 60_000];
const UNSUPPORTED_WAIT_MS = 600_000;
const GAP_EVERY_MS = 60_000;
const BALANCE_EVERY_MS = 60_000;
const MOVABLE_KINDS = [
  "start_refused",
  "arm_begin",
  "arm_wait",
  "arm_review",
  "arm_failed",
  "arm_stale",
  "disarm",
  "order_not_sent",
  "socket_closed",
];

const encoder = new TextEncoder();
/** Whether the value's JSON takes at most `max` bytes of UTF-8; a text of n code units takes at most 3n, so a short one
 * is not encoded. */
function fitsBytes(value: unknown, max: number): boolean {
  const text = JSON.stringify(value);
  return text.length * 3 <= max || encoder.encode(text).length <= max;
}

function sanitise(value: unknown, depth: number): unknown {
  if (typeof value === "string") return value.length > 256 ? `${value.slice(0, 255)}…` : value;
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (value === null || typeof value === "boolean") return value;
  if (depth >= 4 || typeof value !== "object") return null;
  if (Array.isArray(value)) return value.slice(0, 20).map((item) => sanitise(item, depth + 1));
  return Object.fromEntries(
    Object.entries(value as Record<string, unknown>)
      .slice(0, 20)
      .map(([key, item]) => [key, sanitise(item, depth + 1)]),
  );
}

/** Keys of a page event that may carry what identifies the operator or the page, never journalled. */
const PRIVATE_KEYS = new Set([
  "kind",
  "at",
  "tableId",
  "text",
  "url",
  "href",
  "uid",
  "user",
  "username",
  "userId",
  "token",
  "password",
  "cookie",
  "account",
  "email",
  "phone",
]);
const EVENT_KEY = /^[A-Za-z][A-Za-z0-9_]{0,31}$/;
const FRAME_NAME = /^[A-Za-z0-9_.:-]{1,64}$/;
const MAX_EVENT_FIELDS = 20;
const addressLike = (text: string) => text.includes("://") || text.includes("@");

function eventValue(value: unknown): unknown {
  if (typeof value === "boolean") return value;
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string") return addressLike(value) ? undefined : value.replace(/\p{Cc}/gu, " ").slice(0, 200);
  if (!Array.isArray(value)) return undefined;
  return value
    .slice(0, 20)
    .filter(
      (item) =>
        (typeof item === "number" && Number.isFinite(item)) ||
        (typeof item === "string" && FRAME_NAME.test(item) && !addressLike(item)),
    );
}

/**
 * A page event's fields joined to the record's own (`own` wins): at most 20 plain fields, no address, mail or
 * secret; fields that clash with the record's own, or that find no room, go under `ev`.
 */
export function eventRecord(
  fields: Record<string, unknown>,
  own: Record<string, unknown> = {},
): Record<string, unknown> {
  const record: Record<string, unknown> = { ...own };
  const spill: Record<string, unknown> = {};
  let kept = 0;
  for (const [key, raw] of Object.entries(fields)) {
    if (kept >= MAX_EVENT_FIELDS) break;
    if (PRIVATE_KEYS.has(key) || !EVENT_KEY.test(key)) continue;
    const value = eventValue(raw);
    if (value === undefined) continue;
    kept += 1;
    if (key in record || Object.keys(record).length >= MAX_EVENT_FIELDS) spill[key] = value;
    else record[key] = value;
  }
  if (Object.keys(spill).length > 0) record.ev = spill;
  return record;
}

/** The record of one diagnostic: nested at most four deep, and no larger than 1,888 bytes of JSON. */
export function sanitiseData(data: Record<string, unknown>): Record<string, unknown> {
  const clean = sanitise(data, 0) as Record<string, unknown>;
  if (fitsBytes(clean, MAX_DATA_BYTES)) return clean;
  const keys = Object.keys(clean);
  const cut: Record<string, unknown> = {
    truncated: true,
    truncatedKeys: keys.slice(0, 20).map((key) => key.slice(0, 32)),
  };
  for (const key of keys) {
    const value = clean[key];
    const scalar = typeof value === "string" ? value.slice(0, 64) : value;
    if (scalar !== null && typeof scalar === "object") continue;
    const next = { ...cut, [key]: scalar };
    if (!fitsBytes(next, MAX_DATA_BYTES)) break;
    cut[key] = scalar;
  }
  return cut;
}

export interface SendFailure {
  status: number;
  code: string;
  errors?: { path: string | number; message?: string }[];
}

export class DiagnosticsJournal {
  enabled = true;
  #entries: DiagnosticEntry[] = [];
  #session: string | null = null;
  #batchSize = MAX_BATCH;
  #waitUntil = 0;
  #failuresInRow = 0;
  #firstFailureAt: number | null = null;
  #failedSends = 0;
  #lastGapAt = 0;
  #dropped = new Map<DropReason, number>();
  #reasons = new Set<string>();
  #lastStatus = 0;
  #lastCode = "";
  #lastBalance: { amount: number; at: number } | null = null;
  #resultCount = 0;

  get entries(): readonly DiagnosticEntry[] {
    return this.#entries;
  }

  get batchSize(): number {
    return this.#batchSize;
  }

  #drop(reason: DropReason, count = 1): void {
    if (count > 0) this.#dropped.set(reason, (this.#dropped.get(reason) ?? 0) + count);
  }

  /** Whether a record passes the rate filter: repeated balances and quiet upload results are thinned. */
  #passes(kind: string, data: Record<string, unknown>, at: number): boolean {
    if (kind === "balance") {
      const amount = Number(data.amount);
      const last = this.#lastBalance;
      const passes = data.jump === true || !last || last.amount !== amount || at - last.at >= BALANCE_EVERY_MS;
      if (passes) this.#lastBalance = { amount, at };
      return passes;
    }
    if (kind === "events_result") {
      const busy = Number(data.placed) > 0 || Number(data.settled) > 0;
      const slow = Number(data.sendMs) >= 1_000 || Number(data.waitedMs) >= 3_000;
      this.#resultCount += 1;
      return busy || slow || this.#resultCount % 10 === 1;
    }
    return true;
  }

  record(kind: string, data: Record<string, unknown>, tableId?: string, at = Date.now()): void {
    if (!this.enabled || !this.#passes(kind, data, at)) return;
    this.#entries.push({
      at: new Date(at).toISOString(),
      kind,
      data: sanitiseData(data),
      ...(tableId && { tableId }),
      session: this.#session,
      tries: 0,
    });
    if (this.#entries.length > MAX_ENTRIES) {
      this.#drop("overflow", this.#entries.length - MAX_ENTRIES);
      // One entry past the bound: taking the first off costs nothing, where a splice moves the thousand behind it.
      while (this.#entries.length > MAX_ENTRIES) this.#entries.shift();
    }
  }

  /** A server run began: what came before it joins it, the last 300 at most; an arming's records move along. */
  startSession(session: string): void {
    const loose = this.#entries.filter((entry) => entry.session === null);
    this.#drop("presession", Math.max(0, loose.length - KEEP_PRESESSION));
    const kept = new Set(loose.slice(-KEEP_PRESESSION));
    this.#entries = this.#entries.flatMap((entry) => {
      if (entry.session === null) {
        return kept.has(entry) ? [{ ...entry, session, data: { ...entry.data, preSession: true } }] : [];
      }
      if (entry.session !== session && MOVABLE_KINDS.includes(entry.kind)) return [{ ...entry, session }];
      return [entry];
    });
    this.#session = session;
  }

  endSession(): void {
    this.#session = null;
  }

  setEnabled(enabled: boolean): void {
    this.enabled = enabled;
    if (!enabled) this.#entries = [];
  }

  /** The next batch to send: entries of the first session found. */
  batch(now: number): { session: string; entries: DiagnosticEntry[] } | null {
    if (!this.enabled || now < this.#waitUntil) return null;
    const first = this.#entries.find((entry) => entry.session !== null);
    if (!first?.session) return null;
    const session = first.session;
    return { session, entries: this.#entries.filter((entry) => entry.session === session).slice(0, this.#batchSize) };
  }

  #remove(entries: readonly DiagnosticEntry[]): void {
    const gone = new Set(entries);
    this.#entries = this.#entries.filter((entry) => !gone.has(entry));
  }

  sent(entries: readonly DiagnosticEntry[], rejected: { index: number; reason?: string }[] = []): void {
    this.#remove(entries);
    this.#drop("rejected", rejected.length);
    for (const item of rejected.slice(0, 3)) if (item.reason) this.#reasons.add(item.reason.slice(0, 80));
    this.#batchSize = Math.min(MAX_BATCH, this.#batchSize * 2);
    this.#failuresInRow = 0;
    this.#firstFailureAt = null;
    this.#waitUntil = 0;
  }

  failed(entries: readonly DiagnosticEntry[], failure: SendFailure, now: number): void {
    const { status, code } = failure;
    this.#failedSends += 1;
    this.#firstFailureAt ??= now;
    this.#lastStatus = status;
    this.#lastCode = code;
    const named = (failure.errors ?? [])
      .map((item) => ({ index: Number(/^(?:entries\[)?(\d+)/.exec(String(item.path))?.[1]), item }))
      .filter(({ index }) => Number.isInteger(index) && index < entries.length);
    if (status === 400 && named.length > 0) {
      this.#remove(named.map(({ index }) => entries[index] as DiagnosticEntry));
      this.#drop("rejected", named.length);
      for (const { item } of named.slice(0, 3)) this.#reasons.add(`${item.path}: ${item.message ?? ""}`.slice(0, 80));
      return;
    }
    if ((status === 400 || status === 413 || code === "bridge_request_too_large") && entries.length > 1) {
      this.#batchSize = Math.max(1, Math.floor(this.#batchSize / 2));
      return;
    }
    const unsupported =
      [404, 501, 401, 403].includes(status) ||
      ["host_update_required", "live_api_unavailable", "unsupported_command"].includes(code);
    if (unsupported) {
      if (entries[0]?.session !== this.#session) {
        this.#remove(entries);
        this.#drop("old_session", entries.length);
      } else {
        this.#waitUntil = now + UNSUPPORTED_WAIT_MS;
      }
      return;
    }
    const retryable = status === 0 || [408, 425, 429].includes(status) || status >= 500 || code.startsWith("bridge_");
    if (retryable) {
      const exhausted = entries.filter((entry) => {
        entry.tries += 1;
        return entry.tries >= MAX_TRIES;
      });
      this.#remove(exhausted);
      this.#drop("retry", exhausted.length);
      this.#failuresInRow += 1;
      this.#waitUntil = now + (RETRY_DELAYS_MS[Math.min(this.#failuresInRow, RETRY_DELAYS_MS.length) - 1] as number);
      return;
    }
    this.#remove(entries);
    this.#drop(status === 400 ? "rejected" : "refused", entries.length);
  }

  /** What was lost or delayed since the last gap record, at most once a minute; taking it resets the counts. */
  takeGap(now: number): Record<string, unknown> | null {
    const dropped = [...this.#dropped.values()].reduce((sum, count) => sum + count, 0);
    if (now - this.#lastGapAt < GAP_EVERY_MS || (dropped === 0 && this.#failedSends === 0)) return null;
    this.#lastGapAt = now;
    const largest = [...this.#dropped].sort((a, b) => b[1] - a[1])[0]?.[0] ?? "delayed";
    const gap = {
      queued: this.#entries.length,
      dropped,
      why: largest,
      ...Object.fromEntries(this.#dropped),
      failedSends: this.#failedSends,
      downMs: this.#firstFailureAt === null ? 0 : now - this.#firstFailureAt,
      status: this.#lastStatus,
      code: this.#lastCode,
      reasons: [...this.#reasons],
    };
    this.#dropped.clear();
    this.#reasons.clear();
    this.#failedSends = 0;
    return gap;
  }
}

/** Records a repeated condition once per window, counting the repeats into the next record of its key. */
export class ThrottledRecorder {
  readonly #last = new Map<string, { at: number; suppressed: number }>();
  readonly #windowMs: number;

  constructor(windowMs: number) {
    this.#windowMs = windowMs;
  }

  /** The fields to record now, with `suppressed` when repeats were held back, or null to hold this one back. */
  pass(key: string, data: Record<string, unknown>, now: number): Record<string, unknown> | null {
    const last = this.#last.get(key);
    if (last && now - last.at < this.#windowMs) {
      last.suppressed += 1;
      return null;
    }
    this.#last.set(key, { at: now, suppressed: 0 });
    if (this.#last.size > 500) {
      for (const [old, value] of this.#last) if (now - value.at > 600_000) this.#last.delete(old);
    }
    return last && last.suppressed > 0 ? { ...data, suppressed: last.suppressed } : data;
  }
}
