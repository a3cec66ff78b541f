// The vendor's word on real orders as the page's events bring it: send results, acknowledgements matched to our
// orders, wins, the round results that settle them, the vendor's view of our spots, and the previous arming's
// orders that are only recorded.
import { formatAmount } from "../../domain/format";
import type { LedgerEffect, OrderState } from "../../domain/real";
import type { KeepAlive } from "./keepAlive";
import type { RealBalance } from "./realBalance";
import type { RealCopies } from "./realCopies";
import type { RealEffects } from "./realEffects";
import { RECENT_MS, type RealState } from "./realState";

const ORDER_ID = /^[A-Za-z0-9_-]{1,64}$/;

export class RealEvents {
  readonly #state: RealState;
  readonly #effects: RealEffects;
  readonly #copies: RealCopies;
  readonly #balance: RealBalance;
  readonly #keepAlive: KeepAlive;
  /** The last spot view of each table that was compared ("round|vendor total|ours"). */
  readonly #spots = new Map<string, string>();

  constructor(
    state: RealState,
    parts: { effects: RealEffects; copies: RealCopies; balance: RealBalance; keepAlive: KeepAlive },
  ) {
    this.#state = state;
    this.#effects = parts.effects;
    this.#copies = parts.copies;
    this.#balance = parts.balance;
    this.#keepAlive = parts.keepAlive;
  }

  /** A notice of the vendor page, kept as the last one for the record of real orders. */
  vendorNotice(code: string, text: string): void {
    const shown = code.startsWith("SPEED_") && text ? text : `${code}${text ? ` · ${text}` : ""}`;
    if (shown === this.#state.view.lastNotice) return;
    this.#state.set({ lastNotice: shown });
    this.#state.host.log("info", `[업체 안내] ${shown}`);
  }

  /** A page event of the live channel that concerns real orders. */
  onRecord(name: string, fields: Record<string, unknown>): void {
    const state = this.#state;
    const { host } = state;
    const screen = this.#balance.screen;
    if (name === "order_ack" && fields.status === "acked") this.#keepAlive.accepted(Date.now());
    if (name === "order") this.#keepAlive.orderEvent(String(fields.status ?? ""), Date.now());
    if (name === "order" && fields.status === "sent") state.orderWentOut(Date.now());
    if (name === "order" && fields.status === "no_uid" && state.view.armed && !state.view.needUid)
      state.set({ needUid: true });
    const now = Date.now();
    if (this.#previousRun(name, fields, now)) return;
    const tableId = String(fields.tableId ?? "");
    const roundId = typeof fields.roundId === "string" ? fields.roundId : null;
    if (name === "order" && state.view.armed && !this.#fromEvent(fields, tableId, roundId, now)) return;
    if (name === "order_state") {
      this.#spotView(tableId, roundId ?? host.table(tableId)?.roundId ?? null, Number(fields.total));
      return;
    }
    // Right after an arming, or a reload, the list is empty: the vendor's word still counts while armed (an
    // acceptance that fits none of ours is told, a win is the run's).
    if (!state.view.armed && state.ledger.orders.length === 0) return;
    const ledger = state.ledger;
    let effects: LedgerEffect[] = [];
    if (name === "order") {
      const order = ledger.order(String(fields.orderId ?? ""));
      if (order && !order.cancel) screen.sent(order.orderId, order.tableId, order.roundId ?? roundId, now);
      effects = ledger.onOrderEvent(fields);
    } else if (name === "order_ack") {
      this.#copies.expectedFor(tableId, roundId, fields.side, now);
      const unmatched = ledger.unmatchedAckCount;
      effects = ledger.onAck({ ...fields, tableName: host.table(tableId)?.name ?? tableId });
      if (ledger.unmatchedAckCount > unmatched) {
        const amount = Number(fields.amount) || 0;
        host.record(
          "order_ack_unmatched",
          { amount, bc: fields.bc ?? null, betcode: fields.betcode ?? null, expected: null, roundId },
          tableId,
        );
        screen.hand(tableId, roundId, amount, now);
        this.#balance.screenSoon();
      }
    } else if (name === "order_win") {
      effects = ledger.onWin(fields, now);
      screen.win(tableId, roundId, Number(fields.amount) || 0, now);
      this.#balance.screenSoon();
    } else return;
    // The order list changed: an acknowledgement held for several orders may now fit one.
    this.#effects.apply([...effects, ...ledger.retryHeld()]);
    // A win after its round's result settles the round once more, the payout now known.
    const table = host.table(tableId);
    if (name === "order_win" && roundId !== null && table?.roundId === roundId && table.phase === "result") {
      const result = table.lastResult;
      if (result === "P" || result === "B" || result === "T") this.onResult(tableId, roundId, result);
    }
  }

  /**
   * The vendor's own view of our spots on a table: its total against what we sent or it took there in that round.
   * A difference is counted once for each total, and warned of while armed.
   */
  #spotView(tableId: string, roundId: string | null, total: number): void {
    const state = this.#state;
    if (!Number.isFinite(total) || tableId === "") return;
    const ours = state.ledger.orders
      .filter(
        (order) =>
          order.tableId === tableId &&
          order.roundId === roundId &&
          !order.cancel &&
          !order.restored &&
          (order.state === "sent" || order.state === "acked"),
      )
      .reduce((sum, order) => sum + (order.ackedAmount ?? order.amount), 0);
    const key = `${roundId ?? ""}|${total}|${ours}`;
    if (this.#spots.get(tableId) === key) return;
    this.#spots.set(tableId, key);
    if (total === ours) return;
    state.ledger.stateMismatchCount += 1;
    state.set({ spotMismatchCount: state.ledger.stateMismatchCount });
    if (!state.view.armed) return;
    state.host.log(
      "warn",
      `⚠️ [스팟 불일치] [${state.host.table(tableId)?.name ?? tableId}] 업체가 보는 합계 ${formatAmount(total)}원 · 우리 기록 ${formatAmount(ours)}원 (차이 ${formatAmount(Math.abs(total - ours))}원)`,
      undefined,
      tableId,
    );
  }

  /** The round's result settles its orders once; each with a stake or a payout is recorded. */
  onResult(tableId: string, roundId: string, result: "P" | "B" | "T"): void {
    const state = this.#state;
    const settled = state.ledger.settle(tableId, roundId, result);
    const payout = state.ledger.wins
      .filter((win) => win.tableId === tableId && win.roundId === roundId)
      .reduce((sum, win) => sum + win.amount, 0);
    settled.forEach((order, index) => {
      const stake = order.ackedAmount ?? order.amount;
      state.host.record("order_settled", { roundId, stake, payout, result: order.settled }, tableId);
      // The round's payout is counted once, with its first order.
      this.#balance.screen.settled(tableId, roundId, stake, index === 0 ? payout : 0, Date.now());
    });
    if (settled.length > 0) {
      state.publish();
      this.#balance.screenSoon();
    }
  }

  /**
   * A send result of an order not in the list becomes one (a copy order when its id is a copy id), so that what may
   * have gone out is followed; only a timeout after the table's win of that round is just recorded. False when the
   * event is to be left alone.
   */
  #fromEvent(fields: Record<string, unknown>, tableId: string, roundId: string | null, now: number): boolean {
    const { host, ledger } = this.#state;
    const orderId = String(fields.orderId ?? "");
    if (ledger.order(orderId)) return true;
    if (!ORDER_ID.test(orderId) || tableId === "") return false;
    const status = String(fields.status ?? "");
    if (
      status === "ack_timeout" &&
      roundId !== null &&
      ledger.wins.some((win) => win.tableId === tableId && win.roundId === roundId)
    ) {
      host.record("order_timeout_after_win", { orderId, roundId }, tableId);
      return false;
    }
    const side = fields.side === "P" || fields.side === "B" || fields.side === "T" ? fields.side : null;
    const amount = Number(fields.amount);
    const copy = /^copy-(\d{1,16})(-t)?$/.exec(orderId);
    ledger.add({
      orderId,
      tableId,
      tableName: host.table(tableId)?.name ?? tableId,
      roundId,
      side,
      amount: Number.isSafeInteger(amount) && amount > 0 ? amount : 0,
      cancel: orderId.startsWith("c-"),
      state: status as OrderState,
      origin: copy ? "copy" : "auto",
      at: now,
      secondsLeft: null,
      step: 1,
      ...(copy && { deliveryId: Number(copy[1]) }),
    });
    return true;
  }

  /** An event that belongs to the previous arming's orders: only recorded, never counted in this run. */
  #previousRun(name: string, fields: Record<string, unknown>, now: number): boolean {
    const state = this.#state;
    const { host } = state;
    const recent = state.recent.filter((order) => now - order.at <= RECENT_MS);
    state.recent = recent;
    if (recent.length === 0) return false;
    const tableId = String(fields.tableId ?? "");
    const roundId = typeof fields.roundId === "string" ? fields.roundId : null;
    if (name === "order") {
      const orderId = String(fields.orderId ?? "");
      if (state.ledger.order(orderId) || !recent.some((order) => order.orderId === orderId)) return false;
      host.record("order_previous_run", { orderId, status: String(fields.status ?? "") }, tableId);
      return true;
    }
    const ours = state.ledger.orders.some(
      (order) => order.tableId === tableId && !order.cancel && (roundId === null || order.roundId === roundId),
    );
    const theirs = recent.some((order) => order.tableId === tableId && roundId !== null && order.roundId === roundId);
    if (ours || !theirs) return false;
    if (name === "order_ack") {
      host.record("order_previous_run", { status: String(fields.status ?? ""), roundId }, tableId);
      host.log(
        "info",
        `↩️ [이전 실행] [${host.table(tableId)?.name ?? tableId}] 멈춘 실행의 업체 ${fields.status === "acked" ? "확인" : "거절"} · 이번 실행에 안 넣음`,
        undefined,
        tableId,
      );
      return true;
    }
    if (name === "order_win") {
      host.log(
        "settle",
        `🎉 [이전 실행 당첨] +${formatAmount(Number(fields.amount) || 0)} · 이번 실행 손익에 안 넣음`,
        undefined,
        tableId,
      );
      return true;
    }
    return false;
  }
}
