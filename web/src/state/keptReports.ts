import {
  cleanContext,
  cut,
  MAX_TRIES,
  MESSAGE_LENGTH,
  nativeForm,
  newReportId,
  type PersistentKind,
  type PersistentReport,
  QUEUE_LENGTH,
  type ReportSinks,
} from "./reportForms";
import { KEYS, readJson, writeJson } from "./storage";

const MAX_PERSISTENT = 10;
const KEEP_PERSISTENT_MS = 7 * 86_400_000;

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
 * The reports of three kinds that are kept in storage until delivered: merged with their repeats, handed one at a
 * time to the host's queue, and sent to the server when the host cannot take them.
 */
export class KeptReports {
  readonly #sinks: () => ReportSinks;
  readonly #now: () => number;
  #nativeMissing = false;
  #chain: Promise<void> = Promise.resolve();

  constructor(sinks: () => ReportSinks, now: () => number) {
    this.#sinks = sinks;
    this.#now = now;
  }

  /** Whether the host's queue is there to take reports. */
  get nativeAvailable(): boolean {
    return Boolean(this.#sinks().native) && !this.#nativeMissing;
  }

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
    const native = this.#sinks().native;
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
    const send = this.#sinks().send;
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
}
