// Sending a real order: recorded with the server first, then handed to the vendor window under the arming's binding,
// unless the arming changed meanwhile; every refusal on the way by one routine; and the cancel of a sent order.
import type { ApiError } from "../../client/errors";
import type { LiveBinding, LiveClient } from "../../client/liveClient";
import {
  CAP_CODES,
  capRefusalText,
  codeMessage,
  codeOf,
  isDispatchUnknown,
  isHalt,
  isSessionExpiry,
  keepAliveRefusalText,
  type OrderOrigin,
  type RealOrder,
  refusalReport,
  replayConflictText,
  sentLine,
} from "../../domain/real";
import type { KeepAlive } from "./keepAlive";
import { orderIdOf, type RealPricing } from "./realPricing";
import type { RealReporting } from "./realReporting";
import type { RealState } from "./realState";
import type { PlacedBet, RealGuard } from "./realTypes";

const MAX_WINDOW_MS = 120_000;
/** A refusal of one code on one table is recorded at most this often; the log still has every one. */
const REFUSAL_RECORD_MS = 60_000;

/** The time to the table's bet close, held within 0 to 120 s, when the page gave it. */
const windowOf = (closesAt: number | null): number | undefined =>
  closesAt === null ? undefined : Math.max(0, Math.min(MAX_WINDOW_MS, closesAt - Date.now()));

export class RealSending {
  readonly #state: RealState;
  readonly #pricing: RealPricing;
  readonly #reporting: RealReporting;
  readonly #guard: RealGuard;
  readonly #keepAlive: KeepAlive;
  /** When a refusal of each code on each table ("code|table") was last recorded. */
  readonly #refusalRecordedAt = new Map<string, number>();

  constructor(
    state: RealState,
    parts: { pricing: RealPricing; reporting: RealReporting; guard: RealGuard; keepAlive: KeepAlive },
  ) {
    this.#state = state;
    this.#pricing = parts.pricing;
    this.#reporting = parts.reporting;
    this.#guard = parts.guard;
    this.#keepAlive = parts.keepAlive;
  }

  /** A bet of the real run becomes a real order: limited, recorded with the server, then sent. */
  async placeBet(bet: PlacedBet): Promise<void> {
    const state = this.#state;
    const { host } = state;
    const live = host.live;
    const caps = state.view.caps;
    if (!state.view.armed || !live?.canOrder || !caps) return;
    // The run's bets are the server's: a run this page decides by itself sends no real order.
    if (host.sessionId() === null) {
      host.record("order_not_sent", { why: "local_engine" }, bet.tableId);
      return;
    }
    if (this.#keepAlive.resting && (bet.origin === "auto" || bet.origin === "copy")) {
      host.record("order_not_sent", { why: "rest" }, bet.tableId);
      return;
    }
    if (bet.origin === "auto" && host.quiet?.("order")) return;
    const table = host.table(bet.tableId);
    const now0 = Date.now();
    if (!this.#pricing.admits(bet, table, now0)) return;
    const orderId = orderIdOf(bet.betId);
    if (state.ledger.order(orderId)) return;
    const priced = this.#pricing.price(bet, orderId, caps, table, now0);
    if (!priced) return;
    const { order, refusal } = priced;
    const binding = state.binding;
    state.ledger.add(order);
    if (binding) state.bind(orderId, binding);
    if (refusal) {
      this.#refuseOrder(order, refusal, true);
      return;
    }
    if (!binding) {
      this.#refuseOrder(order, "live_binding_required", true);
      return;
    }
    const closesAt = table?.roundId === bet.roundId ? table.betsCloseAt : null;
    await this.#pricing.onTheWay(orderId, order.amount, () => this.#recordAndSend(live, order, bet, binding, closesAt));
  }

  /** The order is recorded with the server, then sent to the vendor window, unless the arming changed meanwhile. */
  async #recordAndSend(
    live: LiveClient,
    order: RealOrder,
    bet: PlacedBet,
    binding: LiveBinding,
    closesAt: number | null,
  ): Promise<void> {
    const state = this.#state;
    const { host } = state;
    const { orderId, amount } = order;
    const generation = state.generation;
    const client = host.client();
    const sessionId = host.sessionId();
    if (!client || !sessionId) {
      this.#refuseOrder(order, client ? "no_session" : "no_record_api", true, codeMessage("live_record_unavailable"));
      return;
    }
    state.publish();
    try {
      const recorded = (await client.call("live.realOrder", {
        id: sessionId,
        body: {
          clientOrderId: orderId,
          tableId: bet.tableId,
          roundId: bet.roundId,
          side: bet.side,
          amount,
          origin: bet.origin,
        },
      })) as { id?: unknown };
      if (typeof recorded?.id === "string") this.#reporting.serverKnows(orderId, recorded.id, sessionId);
    } catch (failure) {
      this.#recordFailed(order, failure as ApiError);
      return;
    }
    if (this.#changed(order, generation, sessionId)) return;
    const windowMs = windowOf(closesAt);
    try {
      await live.send(
        {
          orderId,
          tableId: bet.tableId,
          side: bet.side,
          amount,
          roundId: bet.roundId,
          ...(windowMs !== undefined && { windowMs }),
        },
        binding,
      );
    } catch (failure) {
      const refusal = (failure as Error).message;
      if (codeOf(refusal) === "live_bet_window_closed") {
        const now = host.table(bet.tableId) ?? null;
        host.record(
          "window_closed",
          {
            windowMs: windowMs ?? null,
            clock: closesAt === null ? "none" : "page",
            phase: now?.phase ?? null,
            round: now?.roundId === bet.roundId ? "same" : "other",
            sinceOpenMs: now?.betsOpenAt != null ? Date.now() - now.betsOpenAt : null,
          },
          bet.tableId,
        );
      }
      this.#refuseOrder(order, refusal, false);
      return;
    }
    state.ledger.dispatched(order, Date.now());
    state.orderWentOut(Date.now());
    const line = sentLine(order);
    host.log("bet", line.text, line.sub, bet.tableId);
    state.publish();
  }

  /**
   * Whether the arming, or the run, changed while the order was being recorded: then it is refused here, reported
   * as not sent, and never goes out.
   */
  #changed(order: RealOrder, generation: number, sessionId: string | null): boolean {
    const state = this.#state;
    if (generation === state.generation && state.view.armed && state.host.sessionId() === sessionId) return false;
    state.ledger.refuse(order.orderId, "live_execution_changed");
    this.#reporting.report(order, "local_rejected");
    state.host.log(
      "warn",
      `⏭ [${order.tableName}] 실행이 바뀌어 이 주문은 보내지 않았습니다.`,
      undefined,
      order.tableId,
    );
    state.publish();
    return true;
  }

  /** The server could not record the order: it never goes out. */
  #recordFailed(order: RealOrder, error: ApiError): void {
    const state = this.#state;
    const { host, ledger } = state;
    const code = error.code ?? "unknown";
    const keepAliveText = order.origin === "keepalive" ? keepAliveRefusalText(code) : null;
    if (keepAliveText) {
      ledger.refuse(order.orderId, code, keepAliveText);
      host.log("info", `⏭ [세션 유지] ${keepAliveText}`, undefined, order.tableId);
      state.publish();
      return;
    }
    const unavailable =
      error.status === 404 ||
      error.status === 501 ||
      ["host_update_required", "live_api_unavailable", "unsupported_command"].includes(code);
    if (unavailable) {
      ledger.refuse(order.orderId, "live_record_unavailable");
      ledger.skipCount += 1;
      this.#reporting.report(order, "local_rejected", false);
      host.log("alert", `🛑 [실주문 안 보냄] [${order.tableName}] ${codeMessage("live_record_unavailable")}`);
      host.record("order_not_sent", { why: "no_record", status: error.status, code }, order.tableId);
      state.publish();
      return;
    }
    if (code === "real_order_replay_conflict") {
      const text = replayConflictText(error.errors?.map((item) => item.path) ?? []);
      ledger.refuse(order.orderId, code, text);
      this.#reporting.report(order, "local_rejected", false);
      this.#recordRefusal(order, code);
      host.log("alert", `🛑 [주문 번호 충돌] [${order.tableName}] ${text}`, undefined, order.tableId);
      state.publish();
      return;
    }
    if (code === "stale_round") {
      ledger.refuse(order.orderId, "stale_round");
      ledger.skipCount += 1;
      host.log("warn", `⏭ [${order.tableName}] ${codeMessage("stale_round")}`);
      host.record("order_not_sent", { why: "stale_round" }, order.tableId);
      state.publish();
      return;
    }
    const field = error.errors?.map((item) => String(item.path)).find(Boolean) ?? null;
    this.#refuseOrder(order, code, true, undefined, field);
  }

  /** A refusal of one code on one table is recorded at most once a minute. */
  #recordRefusal(order: RealOrder, code: string): void {
    const key = `${code}|${order.tableId}`;
    const now = Date.now();
    const last = this.#refusalRecordedAt.get(key);
    if (last !== undefined && now - last < REFUSAL_RECORD_MS) return;
    if (this.#refusalRecordedAt.size >= 512) this.#refusalRecordedAt.clear();
    this.#refusalRecordedAt.set(key, now);
    this.#state.host.record("order_refused", { code, orderId: order.orderId, origin: order.origin }, order.tableId);
  }

  /** One routine for every refusal: the order's state, its log line, what is reported for it, and what follows. */
  #refuseOrder(order: RealOrder, refusal: string, provenLocal: boolean, text?: string, field?: string | null): void {
    const state = this.#state;
    const { host, ledger } = state;
    const code = codeOf(refusal);
    state.refusals.count += 1;
    state.refusals.codes.set(code, (state.refusals.codes.get(code) ?? 0) + 1);
    if (isSessionExpiry(code, text ?? "")) {
      ledger.rejectStreak += 1;
      state.set({ loginExpired: true });
    }
    // A skip at a limit names the limit and its amount; a server cap, the field it names.
    if (CAP_CODES.has(code) && text === undefined) text = capRefusalText(code, state.view.caps, field);
    ledger.refuse(order.orderId, refusal, text);
    if (CAP_CODES.has(code)) {
      ledger.skipCount += 1;
      host.record("cap", { code, orderId: order.orderId, step: order.step }, order.tableId);
      host.log("warn", `⏭ [실주문 건너뜀] [${order.tableName}] ${text ?? codeMessage(code)}`, undefined, order.tableId);
    } else if (isDispatchUnknown(refusal)) {
      host.log(
        "warn",
        `⌛ [결과 확인 필요] [${order.tableName}] 주문 ${order.orderId} — 전송됐을 수 있습니다. 환급하지 않고 다시 보내지도 않습니다. 업체 화면에서 이 회차를 확인하세요.`,
        undefined,
        order.tableId,
      );
    } else {
      host.log("alert", `🛑 [실주문 거절] [${order.tableName}] ${text ?? codeMessage(code)}`, undefined, order.tableId);
      this.#recordRefusal(order, code);
    }
    this.#reporting.report(order, refusalReport(refusal, provenLocal));
    state.publish();
    if (code === "live_arm_expired") void this.#guard.armExpired();
    else if (isHalt(code)) void this.#guard.autoStop({ kind: "halt", code, at: Date.now() });
    else if (code === "live_feed_protection_held") host.orderHeld?.();
    else if (code === "live_execution_reconciliation_required") void this.#guard.disarm("journal_full");
    else if (code === "live_not_armed") void this.#guard.disarm("vendor_closed");
    else if (isSessionExpiry(code)) host.record("vendor_login_expired", { code }, order.tableId);
    if (isSessionExpiry(code, text ?? "") || code === "1007") host.vendorRefusal?.(code, text ?? "");
  }

  /** Whether the bet's order went out to the vendor and may be taken back there. */
  orderSent(betId: string): boolean {
    const order = this.#state.ledger.order(orderIdOf(betId));
    return order?.state === "sent" && !order.cancel;
  }

  /**
   * The operator cancelled a bet whose real order went out: a cancel order is recorded with the server (a failure is
   * only logged) and sent under the same arming, unless the arming or the run changed meanwhile.
   */
  async cancelBet(betId: string, tableId: string, roundId: string, origin: OrderOrigin): Promise<void> {
    const state = this.#state;
    const { host } = state;
    const live = host.live;
    const target = state.ledger.order(orderIdOf(betId));
    const binding = state.binding;
    if (!state.view.armed || !live?.canOrder || !binding || target?.state !== "sent") return;
    const orderId = orderIdOf(betId, "c-");
    if (state.ledger.order(orderId)) return;
    const table = host.table(tableId);
    const order: RealOrder = {
      orderId,
      tableId,
      tableName: table?.name ?? tableId,
      roundId,
      side: null,
      amount: 0,
      cancel: true,
      state: "intent",
      origin,
      at: Date.now(),
      secondsLeft: null,
      step: target.step,
    };
    state.ledger.add(order);
    state.bind(orderId, binding);
    const generation = state.generation;
    const sessionId = host.sessionId();
    const client = host.client();
    try {
      if (client && sessionId)
        await client.call("live.realOrder", {
          id: sessionId,
          body: { clientOrderId: orderId, tableId, roundId, cancel: true, origin },
        });
    } catch (failure) {
      host.log("warn", `실주문 취소를 서버에 기록하지 못했습니다. (${(failure as ApiError).code ?? "unknown"})`);
    }
    if (this.#changed(order, generation, sessionId)) return;
    const closesAt = table?.roundId === roundId ? table.betsCloseAt : null;
    const windowMs = windowOf(closesAt);
    try {
      await live.send(
        { orderId, tableId, cancel: true, roundId, ...(windowMs !== undefined && { windowMs }) },
        binding,
      );
    } catch (failure) {
      this.#refuseOrder(order, (failure as Error).message, false);
      return;
    }
    host.log("bet", `↩️ [실주문 취소] [${order.tableName}] 이 회차의 실주문 취소를 전송했습니다.`, undefined, tableId);
    state.publish();
  }
}
