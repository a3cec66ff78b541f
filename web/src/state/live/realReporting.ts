// Each order's status, reported to the native side under the binding it was sent under and to the server's record
// of the run; reports the server refused for good; and the server's record of the orders merged back.
import type { LiveBinding } from "../../client/liveClient";
import { money, type RealOrder, type ServerRow } from "../../domain/real";
import type { RealState } from "./realState";

const HELD_RESEND_MS = 3_000;
/** After a report that no arming's binding can carry, and after one the server did not know, the ledger is read. */
const UNATTRIBUTED_CHECK_MS = 3_000;
const NOT_FOUND_CHECK_MS = 10_000;
/** A failed native report of one code and status is recorded at most this often. */
const REPORT_FAILED_RECORD_MS = 60_000;

export class RealReporting {
  readonly #state: RealState;
  /** The server's id of each order this run recorded. */
  readonly #serverIds = new Map<string, string>();
  /** When a failed native report of each code and status ("code|status") was last recorded. */
  readonly #reportFailedAt = new Map<string, number>();

  constructor(state: RealState) {
    this.#state = state;
    const { host, reports } = state;
    reports.onRefused = (orderId, code) => this.#refused(orderId, code);
    // Held reports go again once the server is reachable, a few at a time.
    setInterval(() => {
      if (reports.held.length > 0 && (host.connected?.() ?? false) && reports.resendSome() > 0) {
        host.record("order_report_resend", { held: reports.held.length });
        state.publish();
      }
    }, HELD_RESEND_MS);
  }

  /** A new arming: no server id and no queued report of the old one is kept. */
  reset(): void {
    this.#serverIds.clear();
    this.#state.reports.reset();
  }

  report(
    order: RealOrder,
    status: string,
    toServer = true,
    extra: { ackedAmount?: number; note?: string; balanceAfter?: number } = {},
  ): void {
    const { host, bindings, reports } = this.#state;
    const binding = bindings.get(order.orderId) ?? null;
    if (binding) void this.#reportNative(order, status, binding);
    else {
      // An order this page did not send under an arming (made from a page event): the server's record tells.
      host.record("order_report_unattributed", { orderId: order.orderId, status }, order.tableId);
      host.reviewIn?.(UNATTRIBUTED_CHECK_MS);
    }
    // A copy order's server id may come after its first statuses (from the host's answer or the server's record):
    // its reports wait for it.
    if (toServer && (this.#serverIds.has(order.orderId) || order.origin === "copy"))
      reports.push(order.orderId, { status, ...extra });
  }

  /** The native side's copy of the status; a refusal is recorded at most once a minute per code and status. */
  async #reportNative(order: RealOrder, status: string, binding: LiveBinding): Promise<void> {
    const { host } = this.#state;
    const code = await host.live?.reportOrder(order.orderId, status, binding);
    if (!code) return;
    const key = `${code}|${status}`;
    const now = Date.now();
    const last = this.#reportFailedAt.get(key);
    if (last !== undefined && now - last < REPORT_FAILED_RECORD_MS) return;
    if (this.#reportFailedAt.size >= 256) this.#reportFailedAt.clear();
    this.#reportFailedAt.set(key, now);
    host.record("order_report_failed", { code, orderId: order.orderId, status }, order.tableId);
  }

  /** The server refused a report for good: a conflict of evidence, or an order it never created. */
  #refused(orderId: string, code: "order_evidence_conflict" | "not_found"): void {
    const { host, ledger } = this.#state;
    const order = ledger.order(orderId);
    if (code === "not_found") {
      host.record("order_report_not_found", { orderId }, order?.tableId);
      host.reviewIn?.(NOT_FOUND_CHECK_MS);
      if (order && ledger.copyNotCreated(order.orderId)) {
        host.log(
          "info",
          "↩️ [AI 복사] 서버에 주문이 만들어지지 않아 업체로 나가지 않은 복사입니다 — 확인 안 됨에서 뺐습니다.",
        );
        this.#state.publish();
      }
      return;
    }
    if (order && !order.evidenceConflict) {
      order.evidenceConflict = true;
      ledger.evidenceConflictCount += 1;
    }
    host.record("order_evidence_conflict", { orderId }, order?.tableId);
    host.log(
      "alert",
      `🛑 [접수 금액 충돌] 주문 ${orderId} 의 업체 접수 금액이 서버 기록과 다릅니다(이번에 보낸 값 ${order ? money(order.amount) : "알 수 없음"}). 서버 기록을 지우고 덮어쓰지 않습니다 — 업체 화면에서 실제 접수 금액을 직접 확인하세요.`,
    );
    this.#state.publish();
  }

  /** The server's record of this run's orders, merged into the ledger by its rules. */
  mergeServerRows(sessionId: string, rows: ServerRow[]): { restored: number; conflicts: number } {
    const state = this.#state;
    if (sessionId !== state.view.sessionId) return { restored: 0, conflicts: 0 };
    let restored = 0;
    let conflicts = 0;
    for (const row of rows) {
      const merged = state.ledger.mergeServerRow(row, Date.now());
      // The server's record names its id of the order: later statuses are reported under it.
      if (merged.order && !this.#serverIds.has(merged.order.orderId))
        this.serverKnows(merged.order.orderId, row.id, sessionId);
      if (merged.kind === "restored") restored += 1;
      if (merged.kind === "conflict" && merged.order) {
        conflicts += 1;
        state.host.record("order_evidence_conflict", { orderId: merged.order.orderId }, merged.order.tableId);
        state.host.log(
          "alert",
          `🛑 [접수 금액 충돌] 주문 ${merged.order.orderId} 의 업체 접수 금액이 서버 기록과 다릅니다(이번에 보낸 값 ${money(merged.order.amount)}). 서버 기록을 지우고 덮어쓰지 않습니다 — 업체 화면에서 실제 접수 금액을 직접 확인하세요.`,
        );
      }
      if (
        merged.kind === "merged" &&
        merged.order &&
        state.reports.held.some((h) => h.orderId === merged.order?.orderId)
      )
        state.reports.resend(merged.order.orderId);
    }
    state.publish();
    return { restored, conflicts };
  }

  /** The server's id of an order, and the run its reports go to (a binding's run, else the current one). */
  serverKnows(orderId: string, serverId: string, sessionId: string | null): void {
    const run = sessionId ?? this.#state.view.sessionId;
    this.#serverIds.set(orderId, serverId);
    if (run) this.#state.reports.target(orderId, { serverId, sessionId: run });
  }

  resendReport(orderId: string): void {
    this.#state.reports.resend(orderId);
    this.#state.publish();
  }
}
