import { KeptReports } from "./keptReports";
import type { PersistentKind, Report, ReportSinks } from "./reportForms";
import { cut } from "./reportForms";
import { ReportQueue } from "./reportQueue";

// The interface's reports of its own failures. They go to the server the normal way; three kinds are also kept in
// storage and handed to the host's report queue, which uploads them without the connection host.

export { readPersistent } from "./keptReports";
export type { PersistentKind, PersistentReport, Report, ReportSinks } from "./reportForms";
export { cleanContext, cut, messageOf, nativeForm, startupFailureText } from "./reportForms";

const CRASH_WINDOW_MS = 600_000;
const MAX_CRASH_RELOADS = 3;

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
  readonly #queue: ReportQueue;
  readonly #kept: KeptReports;
  #listening = false;

  constructor(now: () => number = Date.now) {
    this.#kept = new KeptReports(() => this.sinks, now);
    this.#queue = new ReportQueue(
      () => this.sinks,
      now,
      () => this.#kept.nativeAvailable,
    );
  }

  get queued(): readonly Report[] {
    return this.#queue.queued;
  }

  get nativeAvailable(): boolean {
    return this.#kept.nativeAvailable;
  }

  report(kind: string, error: unknown, context?: Record<string, unknown>): void {
    this.#queue.report(kind, error, context);
  }

  /** Sends the queue now, waiting at most the timeout. */
  flush(timeoutMs = 1_500): Promise<void> {
    return this.#queue.flush(timeoutMs);
  }

  // Persistent reports ---------------------------------------------------------------------------------------------

  persist(kind: PersistentKind, message: string, context: Record<string, unknown> = {}, bridgeOnly = false): void {
    this.#kept.persist(kind, message, context, bridgeOnly);
  }

  /** Hands the persistent reports, one at a time, to the host's queue. */
  deliverToHost(): Promise<void> {
    return this.#kept.deliverToHost();
  }

  /** Sends what the host cannot take, or everything without a host queue, to the server. */
  deliverToServer(): Promise<void> {
    return this.#kept.deliverToServer();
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

export const errorReporter = new ErrorReporter();
