import {
  cleanContext,
  cut,
  MAX_TRIES,
  messageOf,
  nativeForm,
  newReportId,
  type PersistentKind,
  QUEUE_LENGTH,
  type Report,
  type ReportSinks,
} from "./reportForms";

const DETAIL_LENGTH = 4_000;
const REPEAT_MS = 60_000;
const WINDOW_MS = 600_000;
const MAX_IN_WINDOW = 20;
const MAX_PAIRS = 200;
const SEND_DELAY_MS = 3_000;
const RETRY_DELAYS_MS = [3_000, 15_000, 60_000];

/**
 * The everyday reports: admitted at most once a minute for the same text and twenty in ten minutes, sent to the
 * server in batches, tried again on a passing failure, and handed to the host's queue when the server cannot be
 * reached.
 */
export class ReportQueue {
  readonly #sinks: () => ReportSinks;
  readonly #now: () => number;
  /** Whether the host's queue is there to take reports. */
  readonly #nativeAvailable: () => boolean;
  #queue: Report[] = [];
  readonly #admitted = new Map<string, number>();
  #recent: number[] = [];
  #timer: ReturnType<typeof setTimeout> | null = null;
  #retryAt = 0;
  #tries = new WeakMap<Report, number>();

  constructor(sinks: () => ReportSinks, now: () => number, nativeAvailable: () => boolean) {
    this.#sinks = sinks;
    this.#now = now;
    this.#nativeAvailable = nativeAvailable;
  }

  get queued(): readonly Report[] {
    return this.#queue;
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
    const send = this.#sinks().send;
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
      if (named.size > 0 || batch.some((report) => report.context))
        await this.#sinks()
          .send?.(stripped)
          .catch(() => {});
      return;
    }
    const retryable =
      status === 408 ||
      status === 425 ||
      status === 429 ||
      (status ?? 0) >= 500 ||
      ((!status || status === 0) && failure?.code !== "bridge_timeout" && !this.#nativeAvailable());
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
    const native = this.#sinks().native;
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
}
