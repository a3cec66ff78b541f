// The status reports of real orders to the server: one in flight per order, repeats dropped, retryable failures
// tried again on a ladder, the rest held for the operator to resend.
import { type ApiError, isDeviceCode } from "../../client/errors";

export interface StatusReport {
  status: string;
  note?: string;
  ackedAmount?: number;
  balanceAfter?: number;
}

export interface ReportTarget {
  /** The server's id of the order, and the run it was sent under. */
  serverId: string;
  sessionId: string;
}

export interface HeldReport {
  orderId: string;
  report: StatusReport;
  attempts: number;
  why: string;
}

const RETRY_MS = [2_000, 5_000, 15_000, 45_000, 120_000, 300_000];
const KEPT_KEYS = 8;
const MAX_WAITING = 4;
const MAX_HELD = 300;
const FINAL = new Set(["acked", "failed", "cancelled", "local_rejected"]);

/** The statuses an older server does not take: sent as "failed" with the status as the note. */
const NEWER_STATUSES = new Set(["stale_round", "already_sent", "ack_timeout", "unknown", "local_rejected"]);

/** A report as an older server takes it. */
export function legacyReport(report: StatusReport): StatusReport {
  if (!NEWER_STATUSES.has(report.status)) return report;
  return { ...report, status: "failed", note: report.note ? `${report.status} · ${report.note}` : report.status };
}

/** A 400 that names the field `status`: the server does not know the newer statuses yet. */
const namesStatus = (error: ApiError): boolean =>
  error.status === 400 && (error.errors ?? []).some((item) => /(^|\.)status$/.test(String(item.path ?? "")));

const keyOf = (report: StatusReport) =>
  [report.status, report.ackedAmount ?? "", report.balanceAfter ?? "", report.note ?? ""].join("|");

/** Why a refused report is not tried again, or null when it is retryable. */
export function notRetryable(error: ApiError): string | null {
  if (error.code === "order_status_conflict" || error.status === 409)
    return "서버에서 이 주문이 이미 다음 단계나 종결 상태(접수 · 거절 · 응답 없음 등)로 처리되어 이전 상태를 덮어쓰지 않았습니다. 같은 보고를 다시 보내지 않습니다.";
  if (error.status === 401 || error.status === 403 || isDeviceCode(error.code))
    return `서버가 이 보고를 거부했습니다 (${error.code}) — 같은 내용을 다시 보내도 같은 이유로 거부됩니다.`;
  if (error.status === 400)
    return `보고 내용이 서버 계약과 어긋납니다 (${error.code}) — 같은 내용을 다시 보내도 같은 이유로 거부됩니다.`;
  return null;
}

export class ReportQueue {
  readonly #send: (target: ReportTarget, report: StatusReport) => Promise<unknown>;
  readonly #warn: (text: string) => void;
  readonly #record: (kind: string, data: Record<string, unknown>) => void;
  readonly #delivered = new Map<string, string[]>();
  readonly #waiting = new Map<string, StatusReport[]>();
  readonly #busy = new Set<string>();
  readonly #targets = new Map<string, ReportTarget>();
  #generation = 0;
  /** This run's server takes only the older statuses. */
  #legacy = false;
  readonly #resentThisRound = new Set<string>();
  /** Told of a report the server refused for evidence or could not find; the order's owner decides. */
  onRefused: (orderId: string, code: "order_evidence_conflict" | "not_found") => void = () => {};
  held: HeldReport[] = [];

  constructor(
    send: (target: ReportTarget, report: StatusReport) => Promise<unknown>,
    warn: (text: string) => void,
    record: (kind: string, data: Record<string, unknown>) => void = () => {},
  ) {
    this.#send = send;
    this.#warn = warn;
    this.#record = record;
  }

  /** A new arming starts with no queue and no memory of delivered keys. */
  reset(): void {
    this.#generation += 1;
    this.#delivered.clear();
    this.#waiting.clear();
    this.#busy.clear();
    this.#targets.clear();
    this.#legacy = false;
    this.#resentThisRound.clear();
    this.held = [];
  }

  /**
   * After the connection is back, and at most every 3 s: up to 10 held reports not yet resent in this round go
   * again from attempt 0.
   */
  resendSome(limit = 10): number {
    let pending = this.held.filter((entry) => !this.#resentThisRound.has(entry.orderId));
    if (pending.length === 0) {
      this.#resentThisRound.clear();
      pending = this.held;
    }
    const chosen = pending.slice(0, limit);
    for (const entry of chosen) {
      this.#resentThisRound.add(entry.orderId);
      this.resend(entry.orderId);
    }
    return chosen.length;
  }

  /** Where an order's reports go; reports that waited for it go now. */
  target(orderId: string, target: ReportTarget): void {
    this.#targets.set(orderId, target);
    if ((this.#waiting.get(orderId)?.length ?? 0) > 0) void this.#drain(orderId);
  }

  push(orderId: string, report: StatusReport): void {
    if (report.ackedAmount !== undefined && (report.ackedAmount < 0 || report.ackedAmount > 1_000_000)) {
      const note = `ack_amount_out_of_range:${report.ackedAmount}`;
      report = { ...report, ackedAmount: undefined, note: report.note ? `${report.note} · ${note}` : note };
    }
    const delivered = this.#delivered.get(orderId) ?? [];
    const key = keyOf(report);
    if (delivered.includes(key)) return;
    const afterFinal = delivered.some((known) => FINAL.has(known.split("|")[0] ?? ""));
    if (afterFinal && (report.status === "sent" || report.status === "ack_timeout")) return;
    const waiting = this.#waiting.get(orderId) ?? [];
    if (waiting.some((queued) => keyOf(queued) === key)) return;
    waiting.push(report);
    if (waiting.length > MAX_WAITING) {
      waiting.shift();
      this.#warn(`주문 ${orderId} 의 서버 보고가 밀려 가장 오래된 한 건을 버렸습니다.`);
    }
    this.#waiting.set(orderId, waiting);
    void this.#drain(orderId);
  }

  /** The operator's resend of a held report, from attempt 0. */
  resend(orderId: string): void {
    const held = this.held.find((entry) => entry.orderId === orderId);
    if (!held) return;
    this.held = this.held.filter((entry) => entry !== held);
    this.push(orderId, held.report);
  }

  async #drain(orderId: string): Promise<void> {
    if (this.#busy.has(orderId)) return;
    const generation = this.#generation;
    this.#busy.add(orderId);
    try {
      for (;;) {
        // Without a target yet the report keeps its place until the order's server id is known.
        const target = this.#targets.get(orderId);
        const report = target ? this.#waiting.get(orderId)?.shift() : undefined;
        if (!report || !target) return;
        await this.#deliver(orderId, target, report, generation);
        if (generation !== this.#generation) return;
      }
    } finally {
      if (generation === this.#generation) this.#busy.delete(orderId);
    }
  }

  async #deliver(orderId: string, target: ReportTarget, report: StatusReport, generation: number): Promise<void> {
    for (let attempt = 0; ; attempt += 1) {
      const sent = this.#legacy ? legacyReport(report) : report;
      try {
        await this.#send(target, sent);
        const keys = [...(this.#delivered.get(orderId) ?? []), keyOf(report)].slice(-KEPT_KEYS);
        this.#delivered.set(orderId, keys);
        return;
      } catch (failure) {
        const error = failure as ApiError;
        if (generation !== this.#generation) return;
        if (!this.#legacy && namesStatus(error) && legacyReport(report) !== report) {
          this.#legacy = true;
          this.#warn(
            `서버가 아직 \`${report.status}\` 상태를 받지 않습니다 — 이번 실행은 예전 방식(\`failed\` + 사유)으로 기록합니다.`,
          );
          attempt -= 1;
          continue;
        }
        if (error.code === "order_evidence_conflict" || error.status === 404) {
          this.onRefused(orderId, error.code === "order_evidence_conflict" ? "order_evidence_conflict" : "not_found");
          return;
        }
        if (error.code === "order_status_conflict") {
          // The server already holds a later state of the order: nothing to repeat, nothing to hold.
          this.#record("order_report_status_conflict", { orderId, status: report.status });
          return;
        }
        const why = notRetryable(error);
        if (why) this.#record("order_report_rejected", { orderId, status: report.status, code: error.code });
        if (why || attempt >= RETRY_MS.length) {
          this.#hold({ orderId, report, attempts: attempt + 1, why: why ?? error.code });
          this.#warn(
            why
              ? `실주문 상태 \`${report.status}\` 보고를 서버가 거부했습니다 — ${why}`
              : `실주문 결과를 서버에 남기지 못했습니다 — 기록 패널에서 다시 보고할 수 있습니다. (${error.code})`,
          );
          return;
        }
        await new Promise((resolve) => setTimeout(resolve, RETRY_MS[attempt]));
        if (generation !== this.#generation) return;
      }
    }
  }

  #hold(entry: HeldReport): void {
    const held = [...this.held.filter((known) => known.orderId !== entry.orderId), entry];
    if (held.length > MAX_HELD) this.#record("order_report_failures_dropped", { dropped: held.length - MAX_HELD });
    this.held = held.slice(-MAX_HELD);
  }
}
