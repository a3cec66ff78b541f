import { KEYS, readJson, writeJson } from "./storage";

// The interface's reports of its own failures. They go to the server the normal way; three kinds are also kept in
// storage and handed to the host's report queue, which uploads them without the connection host.

export interface Report {
  at: string;
  kind: string;
  message: string;
  detail?: string;
  context?: Record<string, unknown>;
}

export type PersistentKind = "boot_failed" | "bridge_closed" | "ui_crash";

export interface PersistentReport {
  kind: PersistentKind;
  message: string;
  firstAt: string;
  lastAt: string;
  count: number;
  tries: number;
  context: Record<string, unknown>;
  id: string;
  bridgeOnly?: boolean;
  hostRejected?: boolean;
}

/** Where reports go; set by the store once it has a client. */
export interface ReportSinks {
  send?: (entries: unknown[]) => Promise<unknown>;
  native?: (entries: unknown[]) => Promise<number>;
}

const MESSAGE_LENGTH = 500;
const DETAIL_LENGTH = 4_000;
const REPEAT_MS = 60_000;
const WINDOW_MS = 600_000;
const MAX_IN_WINDOW = 20;
const MAX_PAIRS = 200;
const QUEUE_LENGTH = 20;
const SEND_DELAY_MS = 3_000;
const RETRY_DELAYS_MS = [3_000, 15_000, 60_000];
const MAX_TRIES = 3;
const MAX_PERSISTENT = 10;
const KEEP_PERSISTENT_MS = 7 * 86_400_000;
const CONTEXT_KEYS = 16;
const CONTEXT_BYTES = 1_600;
const NATIVE_CONTEXT_KEYS = 12;
const NATIVE_FIRST_KEYS = [
  "photoCode",
  "kind",
  "exitHex",
  "missingFile",
  "retries",
  "reason",
  "parentReason",
  "stage",
  "code",
  "status",
  "phase",
  "pendingCount",
  "pending",
  "hostVersion",
  "online",
  "uptimeSec",
];
const CRASH_WINDOW_MS = 600_000;
const MAX_CRASH_RELOADS = 3;

/** Cuts a text to one character less than its limit and an ellipsis. */
export const cut = (text: string, limit: number): string =>
  text.length > limit ? `${text.slice(0, limit - 1)}…` : text;

export function messageOf(error: unknown): string {
  if (error instanceof Error) return cut(`${error.name}: ${error.message}`, MESSAGE_LENGTH);
  if (typeof error === "string") return cut(error, MESSAGE_LENGTH);
  try {
    return cut(JSON.stringify(error) ?? String(error), MESSAGE_LENGTH);
  } catch {
    return cut(String(error), MESSAGE_LENGTH);
  }
}

const contextKey = /^[A-Za-z][A-Za-z0-9_]{0,31}$/;

/** At most 16 plain fields, texts cut to 120, fitting 1,600 bytes of JSON. */
export function cleanContext(context: Record<string, unknown> | undefined): Record<string, unknown> {
  const kept: [string, unknown][] = [];
  for (const [key, value] of Object.entries(context ?? {})) {
    if (kept.length >= CONTEXT_KEYS || !contextKey.test(key)) continue;
    if (value === null || typeof value === "boolean") kept.push([key, value]);
    else if (typeof value === "number" && Number.isFinite(value)) kept.push([key, value]);
    else if (typeof value === "string") kept.push([key, cut(value, 120)]);
  }
  while (kept.length > 0 && new TextEncoder().encode(JSON.stringify(Object.fromEntries(kept))).length > CONTEXT_BYTES) {
    kept.pop();
  }
  return Object.fromEntries(kept);
}

function newReportId(): string {
  const random = globalThis.crypto?.randomUUID?.();
  const raw = random ?? `e${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`;
  return raw.replace(/[^A-Za-z0-9_-]/g, "").padEnd(12, "0");
}

/** The form the host's queue takes: its own keys first, 12 at most, without what it knows itself. */
export function nativeForm(report: PersistentReport): Record<string, unknown> {
  const context = { ...report.context };
  for (const key of ["native", "queued", "appVersion"]) delete context[key];
  const keys = [...NATIVE_FIRST_KEYS.filter((key) => key in context), ...Object.keys(context)].filter(
    (key, index, all) => all.indexOf(key) === index,
  );
  return {
    kind: report.kind,
    message: cut(report.message, MESSAGE_LENGTH),
    count: Math.min(100_000, Math.max(1, report.count)),
    firstAt: report.firstAt,
    lastAt: report.lastAt,
    context: Object.fromEntries(keys.slice(0, NATIVE_CONTEXT_KEYS).map((key) => [key, context[key]])),
    ...(/^[A-Za-z0-9_-]{8,64}$/.test(report.id) && { id: report.id }),
  };
}

export function readPersistent(now = Date.now()): PersistentReport[] {
  const value = readJson(KEYS.pendingErrorReports);
  if (!Array.isArray(value)) return [];
  return value
    .filter((item): item is PersistentReport => typeof item?.kind === "string" && typeof item?.message === "string")
    .filter((item) => now - Date.parse(item.lastAt) <= KEEP_PERSISTENT_MS)
    .slice(-MAX_PERSISTENT);
}

const writePersistent = (reports: PersistentReport[]) =>
  writeJson(
    KEYS.pendingErrorReports,
    [...reports].sort((a, b) => a.lastAt.localeCompare(b.lastAt)).slice(-MAX_PERSISTENT),
  );

/**
 * The browser's note that a resize observer's callback changed the layout again within one frame: the observers get
 * the change on the next frame, so nothing failed. It comes as an error event without an error object.
 */
function isBrowserNotice(event: ErrorEvent): boolean {
  return (
    !event.error && /^ResizeObserver loop (completed with undelivered notifications|limit exceeded)/.test(event.message)
  );
}

export class ErrorReporter {
  sinks: ReportSinks = {};
  #queue: Report[] = [];
  readonly #admitted = new Map<string, number>();
  #recent: number[] = [];
  #timer: ReturnType<typeof setTimeout> | null = null;
  #retryAt = 0;
  #tries = new WeakMap<Report, number>();
  #nativeMissing = false;
  #chain: Promise<void> = Promise.resolve();
  #listening = false;
  readonly #now: () => number;

  constructor(now: () => number = Date.now) {
    this.#now = now;
  }

  get queued(): readonly Report[] {
    return this.#queue;
  }

  get nativeAvailable(): boolean {
    return Boolean(this.sinks.native) && !this.#nativeMissing;
  }

  report(kind: string, error: unknown, context?: Record<string, unknown>): void {
    try {
      const now = this.#now();
      const message = messageOf(error);
      if (!this.#admit(`${kind}\n${message}`, now)) return;
      const stack = error instanceof Error ? error.stack : undefined;
      const href = typeof location === "undefined" ? undefined : location.pathname;
      const report: Report = {
        at: new Date(now).toISOString(),
        kind,
        message,
        ...(stack && stack !== message && { detail: cut(stack, DETAIL_LENGTH) }),
        context: { ...context, ...(href && { href }) },
      };
      this.#queue.push(report);
      if (this.#queue.length > QUEUE_LENGTH) this.#queue.splice(0, this.#queue.length - QUEUE_LENGTH);
      this.#schedule(Math.max(SEND_DELAY_MS, this.#retryAt - now));
    } catch {
      // Reporting never throws into its caller.
    }
  }

  #admit(pair: string, now: number): boolean {
    const last = this.#admitted.get(pair);
    if (last !== undefined && now - last < REPEAT_MS) return false;
    this.#recent = this.#recent.filter((at) => now - at < WINDOW_MS);
    if (this.#recent.length >= MAX_IN_WINDOW) return false;
    this.#recent.push(now);
    this.#admitted.delete(pair);
    this.#admitted.set(pair, now);
    if (this.#admitted.size > MAX_PAIRS) this.#admitted.delete(this.#admitted.keys().next().value as string);
    return true;
  }

  #schedule(delayMs: number): void {
    if (this.#timer !== null) return;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      void this.flush();
    }, delayMs);
  }

  /** Sends the queue now, waiting at most the timeout. */
  async flush(timeoutMs = 1_500): Promise<void> {
    const sending = this.#send();
    await Promise.race([sending, new Promise((resolve) => setTimeout(resolve, timeoutMs))]);
  }

  async #send(): Promise<void> {
    const send = this.sinks.send;
    if (!send || this.#queue.length === 0) return;
    const batch = this.#queue.splice(0, QUEUE_LENGTH);
    try {
      await send(batch);
      this.#retryAt = 0;
    } catch (failure) {
      await this.#failed(batch, failure as { status?: number; code?: string; errors?: { path: unknown }[] });
    }
  }

  async #failed(batch: Report[], failure: { status?: number; code?: string; errors?: { path: unknown }[] }) {
    const status = failure?.status;
    if (status === 400) {
      const named = new Set(
        (failure.errors ?? [])
          .map((item) => /^entries\[(\d+)\]/.exec(String(item.path))?.[1])
          .filter((index): index is string => index !== undefined)
          .map(Number)
          .filter((index) => index < batch.length),
      );
      const stripped = batch.map((report, index) =>
        named.size === 0 || named.has(index)
          ? {
              at: report.at,
              kind: report.kind,
              message: report.message,
              ...(report.detail && { detail: report.detail }),
            }
          : report,
      );
      if (named.size > 0 || batch.some((report) => report.context)) await this.sinks.send?.(stripped).catch(() => {});
      return;
    }
    const retryable =
      status === 408 ||
      status === 425 ||
      status === 429 ||
      (status ?? 0) >= 500 ||
      ((!status || status === 0) && failure?.code !== "bridge_timeout" && !this.nativeAvailable);
    if (retryable) {
      const again = batch.filter((report) => {
        const tries = (this.#tries.get(report) ?? 0) + 1;
        this.#tries.set(report, tries);
        return tries < MAX_TRIES;
      });
      this.#queue = [...again, ...this.#queue].slice(0, QUEUE_LENGTH);
      const highest = Math.max(0, ...again.map((report) => this.#tries.get(report) ?? 0));
      const delay = RETRY_DELAYS_MS[Math.min(RETRY_DELAYS_MS.length - 1, Math.max(0, highest - 1))] as number;
      this.#retryAt = this.#now() + delay;
      if (this.#queue.length > 0) this.#schedule(delay);
      return;
    }
    if ((status ?? 0) >= 400 || failure?.code === "bridge_timeout") return;
    const native = this.sinks.native;
    if (!native) return;
    for (let at = 0; at < batch.length; at += 10) {
      const group = batch.slice(at, at + 10).map((report) =>
        nativeForm({
          kind: report.kind as PersistentKind,
          message: report.message,
          firstAt: report.at,
          lastAt: report.at,
          count: 1,
          tries: 0,
          context: cleanContext(report.context),
          id: newReportId(),
        }),
      );
      const taken = await native(group).catch(() => 0);
      if (taken === 0) break;
    }
  }

  // Persistent reports ---------------------------------------------------------------------------------------------

  persist(kind: PersistentKind, message: string, context: Record<string, unknown> = {}, bridgeOnly = false): void {
    try {
      const now = new Date(this.#now()).toISOString();
      const reports = readPersistent(this.#now());
      const same = reports.find((report) => report.kind === kind && report.message === message);
      if (same) {
        same.count += 1;
        same.lastAt = now;
        same.context = cleanContext(context);
        if (bridgeOnly) same.bridgeOnly = true;
      } else {
        reports.push({
          kind,
          message: cut(message, MESSAGE_LENGTH),
          firstAt: now,
          lastAt: now,
          count: 1,
          tries: 0,
          context: cleanContext(context),
          id: newReportId(),
          ...(bridgeOnly && { bridgeOnly: true }),
        });
      }
      writePersistent(reports);
      queueMicrotask(() => void this.deliverToHost());
    } catch {
      // As for every report.
    }
  }

  /** Hands the persistent reports, one at a time, to the host's queue. */
  deliverToHost(): Promise<void> {
    this.#chain = this.#chain.then(() => this.#deliverToHost()).catch(() => {});
    return this.#chain;
  }

  async #deliverToHost(): Promise<void> {
    const native = this.sinks.native;
    if (!native || this.#nativeMissing) return;
    const candidates = readPersistent(this.#now()).filter((report) => !report.hostRejected && !report.bridgeOnly);
    for (const report of candidates.slice(-MAX_PERSISTENT)) {
      let taken: number;
      try {
        taken = await native([nativeForm(report)]);
      } catch (failure) {
        const text = failure instanceof Error ? failure.message : String(failure);
        if (text !== "desktop_timeout" && text !== "queue_unavailable") this.#nativeMissing = true;
        return;
      }
      this.#settle(report, taken > 0 ? "delivered" : "rejected");
    }
  }

  /** Sends what the host cannot take, or everything without a host queue, to the server. */
  async deliverToServer(): Promise<void> {
    const send = this.sinks.send;
    if (!send) return;
    const reports = readPersistent(this.#now())
      .filter((report) => !this.nativeAvailable || report.hostRejected || report.bridgeOnly)
      .slice(-QUEUE_LENGTH);
    if (reports.length === 0) return;
    const entries = reports.map((report) => ({
      at: report.lastAt,
      kind: report.kind,
      message: report.message,
      context: { ...report.context, count: report.count, firstAt: report.firstAt, queued: true },
    }));
    try {
      await send(entries);
      for (const report of reports) this.#settle(report, "delivered");
    } catch (failure) {
      const { status = 0, errors = [] } = (failure ?? {}) as { status?: number; errors?: { path: unknown }[] };
      if (status === 401 || status === 403 || status === 429 || status >= 500) return;
      // A refusal that names its entries counts against those alone.
      const named = new Set(
        errors
          .map((item) => Number(/^entries\[(\d+)\]/.exec(String(item.path))?.[1]))
          .filter((index) => Number.isInteger(index) && index < reports.length),
      );
      const tried = status === 400 && named.size > 0 ? reports.filter((_, index) => named.has(index)) : reports;
      const stored = readPersistent(this.#now());
      for (const report of tried) {
        const kept = stored.find((item) => item.id === report.id);
        if (kept) kept.tries += 1;
      }
      writePersistent(stored.filter((item) => item.tries < MAX_TRIES));
    }
  }

  /** Removes a delivered report but for the occurrences added since it was read; marks a refused one. */
  #settle(sent: PersistentReport, outcome: "delivered" | "rejected"): void {
    const stored = readPersistent(this.#now());
    const index = stored.findIndex((item) => item.id === sent.id);
    if (index === -1) return;
    const current = stored[index] as PersistentReport;
    if (outcome === "rejected") {
      current.hostRejected = true;
    } else if (current.count > sent.count) {
      stored[index] = {
        ...current,
        count: current.count - sent.count,
        firstAt: current.lastAt,
        tries: 0,
        id: newReportId(),
      };
    } else {
      stored.splice(index, 1);
    }
    writePersistent(stored);
  }

  /** Reports the page's script errors and unhandled rejections; a second call on the same page adds nothing. */
  listen(target: Window): void {
    if (this.#listening) return;
    this.#listening = true;
    target.addEventListener("error", (event) => {
      if (isBrowserNotice(event)) return;
      this.report("unhandled_error", event.error ?? event.message, {
        file: event.filename,
        line: event.lineno,
        col: event.colno,
      });
    });
    target.addEventListener("unhandledrejection", (event) => this.report("unhandled_rejection", event.reason));
  }

  screenCrash(panel: string, error: unknown, componentStack: string): void {
    const name = error instanceof Error ? error.name : "Error";
    const text = error instanceof Error ? error.message : String(error);
    const reactCode = /#(\d{1,4})/.exec(text)?.[1] ?? null;
    const message = `${cut(panel, 32)}: ${cut(name, 40)}${reactCode ? ` #${reactCode}` : ""}`;
    this.persist("ui_crash", message, {
      panel,
      errorName: name,
      reactCode: reactCode === null ? null : Number(reactCode),
      componentStack: componentStack.slice(0, 500),
    });
  }
}

/** At most three automatic reloads in ten minutes; unreadable storage allows none. */
export function crashReloadAllowed(now: number, read: () => unknown, write: (times: number[]) => void): boolean {
  let value: unknown;
  try {
    value = read();
  } catch {
    return false;
  }
  const times = (Array.isArray(value) ? value : []).filter(
    (at): at is number => typeof at === "number" && now - at < CRASH_WINDOW_MS,
  );
  if (times.length >= MAX_CRASH_RELOADS) return false;
  write([...times, now]);
  return true;
}

/** "<stage>: <code>" with the status when one is known. */
export function startupFailureText(stage: string, error: unknown): string {
  const fields = (error ?? {}) as { code?: unknown; name?: unknown; status?: unknown };
  const code = String(fields.code || fields.name || "error").slice(0, 64);
  const status = typeof fields.status === "number" && fields.status > 0 ? ` (HTTP ${fields.status})` : "";
  return `${stage}: ${code}${status}`;
}

export const errorReporter = new ErrorReporter();
