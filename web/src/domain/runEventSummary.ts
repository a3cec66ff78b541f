import { type UsageTrail, usageTrail } from "./usageTrail";
import { vendorOf } from "./vendors";

type Fields = Readonly<Record<string, unknown>>;

/** Repeats of one event since it was last recorded. */
interface Tally {
  kind: string;
  detail: string;
  count: number;
  recordedAt: number;
}

const STATE_INTERVAL_MS = 600_000;
const SKIP_INTERVAL_MS = 300_000;

const SKIPPED_STATUSES: readonly unknown[] = [
  "send_failed",
  "no_round",
  "no_socket",
  "locked",
  "stale_round",
  "already_sent",
  "no_uid",
  "ack_timeout",
];
const OUTGOING_STATUSES: readonly unknown[] = ["sent", "acked", "relay_submitted"];

function isReportable(value: unknown): boolean {
  return typeof value === "string" ? /^[\w.:-]{1,48}$/.test(value) : Number.isFinite(value);
}

function describe(fields: Fields): string {
  return Object.entries(fields)
    .filter(([, value]) => isReportable(value))
    .map(([key, value]) => `${key}=${value}`)
    .join(" ");
}

/** Condenses the run journal's many lines into the few usage events that tell how a run went. */
export class RunEventSummary {
  readonly #trail: UsageTrail;
  readonly #tallies = new Map<string, Tally>();
  readonly #seenInRun = new Set<string>();

  constructor(trail: UsageTrail) {
    this.#trail = trail;
  }

  feed(name: string, fields: Fields = {}, tableId: string | null = null, atMs = Date.now()): void {
    const { mode, reason, code, why, status, state, amount } = fields;
    const provider = vendorOf(tableId);
    const record = (kind: string, detail: Fields) => this.#trail.record(kind, describe(detail), atMs);
    const skip = (key: unknown) => this.#count("order_skip", { code: key, provider }, SKIP_INTERVAL_MS, atMs);
    const oncePerRun = (kind: string, detail: Fields) => {
      if (!this.#seenInRun.has(kind)) record(kind, detail);
      this.#seenInRun.add(kind);
    };

    switch (name) {
      case "start":
        this.#tallies.clear();
        this.#seenInRun.clear();
        record("run_start", { mode });
        break;
      case "stop":
        for (const tally of this.#tallies.values()) this.#flush(tally, atMs);
        record("run_stop", { reason, mode });
        break;
      case "start_refused":
        record(mode === "real" ? "arm_refused" : "start_refused", { why, code, mode });
        break;
      case "arm_failed":
        record("arm_refused", { code, rearm: fields.rearm ? "yes" : null });
        break;
      case "disarm":
        record("arm_off", { reason });
        break;
      case "real_auto_stop":
        record("run_stop", { auto: "yes", reason });
        break;
      case "state":
        record("vendor_state", { state: fields.vendor, reason });
        break;
      case "notice":
        this.#count(name, { code }, STATE_INTERVAL_MS, atMs);
        break;
      case "connection":
        this.#count(name, { link: "game", state, code }, STATE_INTERVAL_MS, atMs);
        break;
      case "order":
        if (SKIPPED_STATUSES.includes(status)) skip(status === "send_failed" ? (code ?? status) : status);
        else if (OUTGOING_STATUSES.includes(status)) oncePerRun("order_first", { provider, status, amount });
        break;
      case "order_ack":
        if (status === "rejected" || status === "failed") skip(code ?? status);
        else if (status === "acked") oncePerRun("order_ack", { provider, amount });
        break;
      case "cap":
        skip(code ?? "cap");
        break;
      case "order_not_sent":
        skip(why ?? "not_sent");
        break;
      case "order_refused":
        skip(code ?? "refused");
        break;
    }
  }

  /** Records the first occurrence at once, and the later ones as a count once the interval has passed. */
  #count(kind: string, fields: Fields, intervalMs: number, atMs: number): void {
    const detail = describe(fields);
    const key = `${kind} ${detail}`;
    const tally = this.#tallies.get(key) ?? { kind, detail, count: 0, recordedAt: Number.NEGATIVE_INFINITY };
    this.#tallies.set(key, tally);
    tally.count += 1;
    if (atMs - tally.recordedAt >= intervalMs) this.#flush(tally, atMs);
  }

  #flush(tally: Tally, atMs: number): void {
    if (tally.count === 0) return;
    this.#trail.record(tally.kind, `${tally.detail} count=${tally.count}`, atMs);
    tally.count = 0;
    tally.recordedAt = atMs;
  }
}

/** Feeds the page's one trail. */
export const runEventSummary = new RunEventSummary(usageTrail);
