// The interface's own ledger of the real orders it sent: each order's state through the page's send results, the
// vendor's acknowledgements and wins, the real profit and the counts the screens and the limits read. Pure: every
// call gives back what the caller must report or log.
import type { Side } from "../baccarat";
import { formatAmount, formatSigned } from "../format";
import {
  codeMessage,
  codeOf,
  isDispatchUnknown,
  isOrderState,
  ORIGIN_LABELS,
  type OrderOrigin,
  type OrderState,
  PAGE_FAILURE_STATES,
  sendSummary,
} from "./codes";
import { seoulDay } from "./realToday";

export interface RealOrder {
  orderId: string;
  tableId: string;
  tableName: string;
  roundId: string | null;
  side: Side | "T" | null;
  amount: number;
  cancel: boolean;
  state: OrderState;
  origin: OrderOrigin;
  at: number;
  secondsLeft: number | null;
  /** The table's round phase when the order was made. */
  phase?: string;
  step: number;
  clampedFrom?: number;
  ackedAmount?: number;
  mismatch?: boolean;
  note?: string;
  rejectCode?: string;
  rejectText?: string;
  unconfirmedCounted?: boolean;
  ackedByWin?: boolean;
  settled?: "won" | "lost" | "push";
  /** The copy delivery of a copy order, and the AI it follows. */
  deliveryId?: number;
  aiName?: string;
  /** Brought back from the server's record: not sent from this page, and kept out of its sums. */
  restored?: boolean;
  /** The vendor's accepted amount differs between this record and the server's. */
  evidenceConflict?: boolean;
  /** The page's game sockets the order went out on, and the page's epoch then. */
  socketCount?: number;
  epoch?: number;
}

/** A row of the server's record of this run's real orders. */
export interface ServerRow {
  id: string;
  clientOrderId: string;
  tableId: string;
  roundId: string | null;
  side: string | null;
  amount: number;
  cancel: boolean;
  origin: string;
  status: string;
  ackedAmount: number | null;
  /** The server's note on the order (what the vendor or the host said of it), when it has one. */
  note?: string | null;
}

export interface RealWin {
  tableId: string;
  roundId: string | null;
  amount: number;
  at: number;
}

export type LedgerEffect =
  | { type: "report"; orderId: string; status: string; ackedAmount?: number; note?: string }
  | { type: "log"; tone: "info" | "warn" | "alert" | "bet" | "settle"; text: string; sub?: string; tableId?: string }
  /** The native arming is told the real profit; with `ack`, of an acknowledgement too. */
  | { type: "arm_report"; ack?: "accepted" | "rejected"; code?: string }
  | { type: "record"; kind: string; data: Record<string, unknown>; tableId?: string };

/** An acknowledgement that fits several orders, kept unapplied until the order list tells which one it was. */
export interface HeldAck {
  tableId: string;
  roundId: string | null;
  side: RealOrder["side"];
  amount: number | null;
  status: "acked" | "rejected";
  code?: string;
  text?: string;
  candidates: string[];
  at: number;
  /** No order can take it any more. */
  unresolvable?: boolean;
}

/** The order an acknowledgement fits, the orders it could be, or none. */
type AckMatch = { order: RealOrder; pairs?: HeldAck } | { ambiguous: RealOrder[] } | null;

const MAX_ORDERS = 200;
const MAX_WINS = 200;
const MAX_HELD_ACKS = 50;
const TIE_SUFFIX = "-t";
const FINAL: ReadonlySet<OrderState> = new Set(["acked", "failed", "cancelled", "rejected"]);
const OPEN: ReadonlySet<OrderState> = new Set(["intent", "sent", "relay_submitted", "ack_timeout", "unknown"]);
export const isOpenState = (state: OrderState): boolean => OPEN.has(state);
export const isFinalState = (state: OrderState): boolean => FINAL.has(state);

/**
 * The state an order takes when an event brings `incoming`: a final state stays and a final new one wins; a late
 * "sent" does not undo "ack_timeout", nor a late "intent" or "relay_submitted" undo "sent"; a receipt's "unknown"
 * does not undo what the page already said.
 */
export function mergeState(current: OrderState | null, incoming: OrderState, fromReceipt = false): OrderState {
  if (current === null) return incoming;
  if (FINAL.has(current)) return current;
  if (FINAL.has(incoming)) return incoming;
  if (fromReceipt && incoming === "unknown" && (current === "sent" || current === "ack_timeout")) return current;
  if (current === "ack_timeout" && incoming === "sent") return current;
  if (current === "sent" && (incoming === "relay_submitted" || incoming === "intent")) return current;
  return incoming;
}

const sideLabel = (side: RealOrder["side"]) => (side === "P" ? "플레이어" : side === "B" ? "뱅커" : "타이");
const originLabel = (origin: OrderOrigin) => ORIGIN_LABELS[origin];

export class RealLedger {
  orders: RealOrder[] = [];
  wins: RealWin[] = [];
  realProfit = 0;
  sessionTotal = 0;
  /** What went out on the accounting day `#day`; an order of a later day starts it again. */
  dayTotal = 0;
  #day: string | null = null;
  sessionOrderCount = 0;
  ackedCount = 0;
  ackedTotal = 0;
  unconfirmedCount = 0;
  unconfirmedTotal = 0;
  vendorRejectCount = 0;
  vendorRejectTotal = 0;
  skipCount = 0;
  clampedCount = 0;
  mismatchCount = 0;
  unmatchedAckCount = 0;
  ambiguousAckCount = 0;
  rejectStreak = 0;
  evidenceConflictCount = 0;
  /** The vendor's view of our spots differed from our record. */
  stateMismatchCount = 0;
  staleRoundCount = 0;
  alreadySentCount = 0;
  heldAcks: HeldAck[] = [];
  /** The vendor's last refusal of one of our orders, for the text of a stop at the refusal streak. */
  lastReject: { code: string; text?: string } | null = null;

  /**
   * A row of the server's record: an order this page does not know comes back as a restored line; one whose accepted
   * amount differs from ours is a conflict that neither side overwrites; otherwise the server's facts fill in ours.
   */
  mergeServerRow(row: ServerRow, at: number): { kind: "restored" | "conflict" | "merged" | "none"; order?: RealOrder } {
    const state: OrderState = isOrderState(row.status) ? row.status : "unknown";
    const known = this.order(row.clientOrderId);
    if (!known) {
      if (!isOpenState(state) && !FINAL.has(state)) return { kind: "none" };
      const side = row.side === "P" || row.side === "B" || row.side === "T" ? row.side : null;
      const order: RealOrder = {
        orderId: row.clientOrderId,
        tableId: row.tableId,
        tableName: row.tableId,
        roundId: row.roundId,
        side,
        amount: row.amount,
        cancel: row.cancel,
        state,
        origin: row.clientOrderId.startsWith("copy-") ? "copy" : "auto",
        at,
        secondsLeft: null,
        step: 0,
        restored: true,
        ...(row.ackedAmount !== null && { ackedAmount: row.ackedAmount }),
        ...(row.note && { note: row.note }),
      };
      this.add(order);
      return { kind: "restored", order };
    }
    if (row.ackedAmount !== null && known.ackedAmount !== undefined && row.ackedAmount !== known.ackedAmount) {
      if (!known.evidenceConflict) this.evidenceConflictCount += 1;
      known.evidenceConflict = true;
      return { kind: "conflict", order: known };
    }
    known.state = mergeState(known.state, state);
    if (known.roundId === null) known.roundId = row.roundId;
    if (known.side === null && (row.side === "P" || row.side === "B" || row.side === "T")) known.side = row.side;
    if (row.ackedAmount !== null && known.ackedAmount === undefined && known.state === "acked")
      known.ackedAmount = row.ackedAmount;
    if (row.note) known.note = row.note;
    return { kind: "merged", order: known };
  }

  order(orderId: string): RealOrder | undefined {
    return this.orders.find((order) => order.orderId === orderId);
  }

  /** Adds an order; past 200, the oldest that is neither open nor the newest leaves first. */
  add(order: RealOrder): void {
    this.orders.push(order);
    while (this.orders.length > MAX_ORDERS) {
      const index = this.orders.findIndex(
        (entry, at) => at < this.orders.length - 1 && (FINAL.has(entry.state) || PAGE_FAILURE_STATES.has(entry.state)),
      );
      this.orders.splice(Math.max(0, index), 1);
    }
  }

  /**
   * What the host answered for a copy order: the order joins the list or merges the answer as a receipt; a first
   * uncertain state counts it as unconfirmed, and one handed to the vendor window counts against the run's total.
   */
  bookCopy(order: RealOrder, at = Date.now()): RealOrder {
    const known = this.order(order.orderId);
    const target = known ?? order;
    if (known) {
      known.state = mergeState(known.state, order.state, true);
      known.deliveryId ??= order.deliveryId;
      known.aiName ??= order.aiName;
    } else {
      this.add(order);
      if (order.state === "relay_submitted") this.dispatched(order, at);
    }
    if (target.state === "unknown" || target.state === "ack_timeout") this.#countUnconfirmed(target);
    return target;
  }

  /** The order went out: it counts against the run's total and the total of the day it went out on. */
  dispatched(order: RealOrder, at = Date.now()): void {
    this.sessionTotal += order.amount;
    const day = seoulDay(at);
    if (day !== this.#day) {
      this.#day = day;
      this.dayTotal = 0;
    }
    this.dayTotal += order.amount;
    this.sessionOrderCount += 1;
  }

  /** What went out on the accounting day of `at`: nothing yet when the last order went out on an earlier day. */
  dayTotalAt(at: number): number {
    return this.#day === seoulDay(at) ? this.dayTotal : 0;
  }

  #countUnconfirmed(order: RealOrder): void {
    if (order.unconfirmedCounted || order.cancel) return;
    order.unconfirmedCounted = true;
    this.unconfirmedCount += 1;
    this.unconfirmedTotal += order.amount;
    this.realProfit -= order.amount;
  }

  #uncountUnconfirmed(order: RealOrder): void {
    if (!order.unconfirmedCounted) return;
    order.unconfirmedCounted = false;
    this.unconfirmedCount = Math.max(0, this.unconfirmedCount - 1);
    this.unconfirmedTotal = Math.max(0, this.unconfirmedTotal - order.amount);
    this.realProfit += order.amount;
  }

  /**
   * A copy order the server never created did not go out: one still waiting for a vendor answer is refused with
   * "copy_not_created", and its stake leaves the unconfirmed counts (back into the profit when refunding).
   */
  copyNotCreated(orderId: string, refund = true): RealOrder | undefined {
    const order = this.order(orderId);
    if (!order || order.cancel || !/^copy-\d+/.test(orderId)) return undefined;
    if (order.state !== "ack_timeout" && order.state !== "unknown") return undefined;
    order.state = "rejected";
    order.rejectCode = "copy_not_created";
    order.note = "copy_not_created";
    order.rejectText = codeMessage("copy_not_created");
    if (order.unconfirmedCounted) {
      const profit = this.realProfit;
      this.#uncountUnconfirmed(order);
      if (!refund) this.realProfit = profit;
    }
    return order;
  }

  /**
   * `live_send` or the server refused the order. One that may have gone out ("live_dispatch_unknown" and the like)
   * is not a rejection: it becomes "unknown", counts as unconfirmed and still takes the vendor's acknowledgement.
   */
  refuse(orderId: string, refusal: string, text: string = codeMessage(refusal)): RealOrder | undefined {
    const order = this.order(orderId);
    if (!order) return undefined;
    const code = codeOf(refusal);
    order.rejectCode = code;
    if (isDispatchUnknown(refusal)) {
      order.state = mergeState(order.state, "unknown");
      order.rejectText = "결과 확인 필요 — 전송됐을 수 있습니다. 환급하지 않고 다시 보내지도 않습니다.";
      if (order.state === "unknown") this.#countUnconfirmed(order);
      return order;
    }
    order.state = mergeState(order.state, "rejected");
    order.rejectText = text;
    return order;
  }

  /** A page send result (`order` event) for an order of this run. */
  onOrderEvent(fields: Record<string, unknown>): LedgerEffect[] {
    const orderId = String(fields.orderId ?? "");
    const status = String(fields.status ?? "") as OrderState;
    const order = this.order(orderId);
    if (!order) return [];
    const before = order.state;
    order.state = mergeState(before, status);
    if (order.roundId === null && typeof fields.roundId === "string") order.roundId = fields.roundId;
    if (status === "send_failed" && typeof fields.code === "string") order.note = fields.code;
    if (typeof fields.socketCount === "number") order.socketCount = fields.socketCount;
    if (typeof fields.epoch === "number") order.epoch = fields.epoch;
    if (status === "stale_round") this.staleRoundCount += 1;
    if (status === "already_sent") this.alreadySentCount += 1;
    const effects: LedgerEffect[] = [];
    // Only an order still waiting on the vendor counts as unconfirmed: a late timeout after its acknowledgement
    // would charge the same stake twice. The stake counts as lost at once, and the native arming hears of it.
    const unconfirmed = this.unconfirmedCount;
    if (status === "ack_timeout" && order.state === "ack_timeout") this.#countUnconfirmed(order);
    if (this.unconfirmedCount > unconfirmed) effects.push({ type: "arm_report" });
    const table = order.tableName;
    if (status === "sent") {
      effects.push({
        type: "log",
        tone: "bet",
        text: `🔴 [실주문 전송됨] [${table}] ${order.cancel ? "취소 " : ""}주문 ${orderId}`,
        tableId: order.tableId,
      });
      if (typeof fields.socketCount === "number" && fields.socketCount !== 1)
        effects.push({
          type: "log",
          tone: "warn",
          text: `⚠️ [업체 연결 수 이상] [${table}] 이 주문이 업체 연결 ${fields.socketCount}개로 나갔습니다(정상은 1개).`,
          tableId: order.tableId,
        });
    } else if (status === "ack_timeout") {
      effects.push({
        type: "log",
        tone: "warn",
        text: `⌛ [업체 응답 없음] [${table}] 주문 ${orderId} — 업체 연결로는 나갔지만 업체 확인이 오지 않았습니다. 업체 화면에서 직접 확인하세요.`,
        tableId: order.tableId,
      });
    } else {
      const code = typeof fields.code === "string" ? fields.code : status;
      effects.push({
        type: "log",
        tone: "alert",
        text: `🛑 [실주문 실패] [${table}] ${code.startsWith("spd_") ? codeMessage(code) : codeMessage(status)}`,
        tableId: order.tableId,
      });
    }
    // A "sent" or "ack_timeout" that the merged state overrode is not reported.
    if (!((status === "sent" || status === "ack_timeout") && order.state !== status)) {
      const note = sendSummary(fields);
      effects.push({ type: "report", orderId, status, ...(note && { note }) });
    }
    return effects;
  }

  /**
   * Candidates of an acknowledgement, by tier: live, then pending, then late (counted as unconfirmed). Several in the
   * first tier with any are ambiguous, unless they are an order and its tie companion that a held acknowledgement
   * already pairs.
   */
  #match(ack: Omit<HeldAck, "candidates" | "at">): AckMatch {
    let candidates = this.orders.filter(
      (order) =>
        order.tableId === ack.tableId &&
        !order.cancel &&
        !order.restored &&
        (ack.roundId === null || order.roundId === ack.roundId),
    );
    if (ack.side === "P" || ack.side === "B" || ack.side === "T") {
      const sided = candidates.filter((order) => order.side === ack.side);
      if (sided.length > 0) candidates = sided;
    } else if (ack.amount !== null) {
      const sized = candidates.filter((order) => order.amount === ack.amount);
      if (sized.length > 0 && sized.length < candidates.length) candidates = sized;
    }
    const tiers: ((order: RealOrder) => boolean)[] = [
      (order) => order.state === "sent" || order.state === "relay_submitted",
      (order) => order.state === "intent",
      (order) => (order.state === "ack_timeout" || order.state === "unknown") && order.unconfirmedCounted === true,
    ];
    for (const tier of tiers) {
      const found = candidates.filter(tier);
      if (found.length === 1 && found[0]) return { order: found[0] };
      if (found.length > 1) return this.#tiePair(ack, found) ?? { ambiguous: found };
    }
    return null;
  }

  /**
   * Two acknowledgements without a side, of one amount, for an order and its tie companion of that amount: the held
   * one goes to the companion and the new one to the order, but only when exactly one such is held.
   */
  #tiePair(ack: Omit<HeldAck, "candidates" | "at">, found: RealOrder[]): { order: RealOrder; pairs: HeldAck } | null {
    if (found.length !== 2 || ack.status !== "acked" || ack.side !== null || ack.amount === null) return null;
    if (ack.roundId === null) return null;
    const main = found.find((order) => found.some((other) => other.orderId === `${order.orderId}${TIE_SUFFIX}`));
    const companion = main && found.find((order) => order.orderId === `${main.orderId}${TIE_SUFFIX}`);
    if (!main || !companion || companion.side !== "T" || main.side === "T") return null;
    if (main.amount !== ack.amount || companion.amount !== ack.amount) return null;
    const ids = [main.orderId, companion.orderId].sort().join("|");
    const held = this.heldAcks.filter(
      (entry) =>
        !entry.unresolvable &&
        entry.tableId === ack.tableId &&
        entry.roundId === ack.roundId &&
        [...entry.candidates].sort().join("|") === ids,
    );
    const fits = held.every((entry) => entry.status === "acked" && entry.side === null && entry.amount === ack.amount);
    const pairs = held[0];
    return fits && held.length === 1 && pairs ? { order: main, pairs } : null;
  }

  static #ackOf(fields: Record<string, unknown>): Omit<HeldAck, "candidates" | "at"> {
    const side = fields.side === "P" || fields.side === "B" || fields.side === "T" ? fields.side : null;
    return {
      tableId: String(fields.tableId ?? ""),
      roundId: typeof fields.roundId === "string" ? fields.roundId : null,
      side,
      amount: typeof fields.amount === "number" && fields.amount >= 0 ? fields.amount : null,
      status: fields.status === "acked" ? "acked" : "rejected",
      ...(typeof fields.code === "string" && fields.code && { code: fields.code }),
      ...(typeof fields.text === "string" && { text: fields.text }),
    };
  }

  /** The vendor's acknowledgement (`order_ack`): accepted or refused, for which order. */
  onAck(fields: Record<string, unknown>, at = Date.now()): LedgerEffect[] {
    const ack = RealLedger.#ackOf(fields);
    const match = this.#match(ack);
    const afterWin = this.#afterWin(ack, match);
    if (afterWin) return afterWin;
    const effects: LedgerEffect[] = [];
    if (match === null || "ambiguous" in match) {
      if (ack.status === "acked") this.rejectStreak = 0;
      if (match && "ambiguous" in match) {
        this.ambiguousAckCount += 1;
        this.heldAcks = [
          ...this.heldAcks,
          { ...ack, candidates: match.ambiguous.map((order) => order.orderId), at },
        ].slice(-MAX_HELD_ACKS);
        effects.push({
          type: "record",
          kind: "order_ack_ambiguous",
          data: {
            roundId: ack.roundId,
            amount: ack.amount,
            status: ack.status,
            candidates: match.ambiguous.map((order) => order.orderId),
          },
          tableId: ack.tableId,
        });
        effects.push({
          type: "log",
          tone: "warn",
          text: `⚠️ [늦은 업체 확인 보류] [${match.ambiguous[0]?.tableName ?? ack.tableId}] 접수 ${formatAmount(ack.amount ?? 0)}원이 어느 주문의 것인지 가릴 수 없어(확인 안 된 주문이 둘 이상) 어느 주문에도 붙이지 않았습니다. 업체 화면에서 이 회차를 직접 확인하세요.`,
        });
      } else if (ack.status === "acked") {
        this.unmatchedAckCount += 1;
        this.mismatchCount += 1;
        effects.push({
          type: "log",
          tone: "warn",
          text: `⚠️ [미매칭 접수] [${typeof fields.tableName === "string" && fields.tableName ? fields.tableName : ack.tableId}] 우리 주문과 짝이 없는 업체 접수 ${formatAmount(ack.amount ?? 0)}원 — 실베팅 손익에는 넣지 않고 기록만 남깁니다.`,
        });
      }
      effects.push(
        ack.status === "acked"
          ? { type: "arm_report", ack: "accepted" }
          : { type: "arm_report", ack: "rejected", code: ack.code ?? "" },
      );
      return effects;
    }
    if (match.pairs) {
      // The held acknowledgement was the companion's; it leaves the held list applied.
      const companion = this.order(`${match.order.orderId}${TIE_SUFFIX}`);
      this.heldAcks = this.heldAcks.filter((entry) => entry !== match.pairs);
      effects.push({
        type: "record",
        kind: "order_ack_pair",
        data: { roundId: ack.roundId, amount: ack.amount, orderId: match.order.orderId, companion: companion?.orderId },
        tableId: ack.tableId,
      });
      if (companion) effects.push(...this.#applyAck(companion, match.pairs));
    }
    effects.push(...this.#applyAck(match.order, ack));
    effects.push(
      ack.status === "acked"
        ? { type: "arm_report", ack: "accepted" }
        : { type: "arm_report", ack: "rejected", code: ack.code ?? "" },
    );
    return effects;
  }

  /**
   * An acknowledgement for the one order of the table (of its round, when it names one) that a win already
   * acknowledged, when it names a round or fits no other order: an accepted amount becomes that order's, a refusal
   * is only recorded. Null when it is not such an acknowledgement.
   */
  #afterWin(ack: Omit<HeldAck, "candidates" | "at">, match: AckMatch): LedgerEffect[] | null {
    const won = this.orders.filter(
      (order) =>
        order.tableId === ack.tableId &&
        order.ackedByWin === true &&
        !order.cancel &&
        (ack.roundId === null || order.roundId === ack.roundId),
    );
    const order = won.length === 1 ? won[0] : undefined;
    if (!order || (ack.roundId === null && match !== null)) return null;
    if (ack.status === "rejected")
      return [
        {
          type: "record",
          kind: "order_ack_conflicts_win",
          data: { orderId: order.orderId, roundId: ack.roundId, code: ack.code ?? null },
          tableId: order.tableId,
        },
      ];
    if (ack.amount === null) return [];
    const effects: LedgerEffect[] = [];
    const before = order.ackedAmount ?? order.amount;
    order.ackedAmount = ack.amount;
    if (ack.amount !== order.amount) {
      order.mismatch = true;
      this.mismatchCount += 1;
      // The win counted the sent amount as taken: the profit and the accepted total follow what the vendor took.
      this.realProfit += before - ack.amount;
      this.ackedTotal += ack.amount - before;
      effects.push({
        type: "log",
        tone: "warn",
        text: `⚠️ [접수 금액 다름] [${order.tableName}] 업체 접수 ${formatAmount(ack.amount)}원(보낸 값 ${formatAmount(order.amount)}원) — 실베팅 손익은 업체 접수 금액으로 계산합니다.`,
        tableId: order.tableId,
      });
      effects.push({ type: "arm_report", ack: "accepted" });
    }
    effects.push({ type: "report", orderId: order.orderId, status: "acked", ackedAmount: ack.amount });
    return effects;
  }

  /**
   * Tries the held acknowledgements again after the order list changed: one that now fits one order is applied
   * (the arming heard of it when it came), one that fits none can never be placed.
   */
  retryHeld(): LedgerEffect[] {
    const effects: LedgerEffect[] = [];
    for (const held of [...this.heldAcks]) {
      if (held.unresolvable || !this.heldAcks.includes(held)) continue;
      const match = this.#match(held);
      if (match === null) {
        held.unresolvable = true;
      } else if ("order" in match && !match.pairs) {
        this.heldAcks = this.heldAcks.filter((entry) => entry !== held);
        effects.push(...this.#applyAck(match.order, held));
      } else if ("ambiguous" in match) {
        held.candidates = match.ambiguous.map((order) => order.orderId);
      }
    }
    return effects;
  }

  #applyAck(order: RealOrder, ack: Omit<HeldAck, "candidates" | "at">): LedgerEffect[] {
    const effects: LedgerEffect[] = [];
    const table = order.tableName;
    if (ack.status === "acked") {
      const acked = ack.amount ?? order.amount;
      const wasCounted = order.unconfirmedCounted === true;
      this.#uncountUnconfirmed(order);
      order.state = "acked";
      order.ackedAmount = acked;
      if (acked !== order.amount) {
        order.mismatch = true;
        this.mismatchCount += 1;
        effects.push({
          type: "log",
          tone: "warn",
          text: `⚠️ [접수 금액 다름] [${table}] 업체 접수 ${formatAmount(acked)}원(보낸 값 ${formatAmount(order.amount)}원) — 실베팅 손익은 업체 접수 금액으로 계산합니다.`,
          tableId: order.tableId,
        });
      }
      this.realProfit -= acked;
      this.rejectStreak = 0;
      this.ackedCount += 1;
      this.ackedTotal += acked;
      if (wasCounted) {
        effects.push({
          type: "log",
          tone: "info",
          text: `♻️ [확인 안 됨 정합] [${table}] 늦게 도착한 업체 확인으로 \`확인 안 됨\` 1건 ${formatAmount(order.amount)}원을 \`업체 접수\` ${formatAmount(acked)}원으로 옮겼습니다.`,
          tableId: order.tableId,
        });
      }
      effects.push({
        type: "log",
        tone: "bet",
        text: `🔴 [업체 확인] [${table}] 실주문이 업체에 접수되었습니다. (${formatAmount(acked)})`,
        tableId: order.tableId,
      });
      effects.push({ type: "report", orderId: order.orderId, status: "acked", ackedAmount: acked });
      return effects;
    }
    const code = ack.code ?? "";
    const wasCounted = order.unconfirmedCounted === true;
    this.#uncountUnconfirmed(order);
    order.state = "failed";
    order.rejectCode = code || undefined;
    order.rejectText = ack.text;
    if (code) this.lastReject = { code, ...(ack.text && { text: ack.text }) };
    this.rejectStreak += 1;
    this.vendorRejectCount += 1;
    this.vendorRejectTotal += order.amount;
    effects.push({
      type: "log",
      tone: "alert",
      text: `🛑 [업체 거절] [${table}] ${code ? codeMessage(code) : "업체가 주문을 거절했습니다."}`,
      tableId: order.tableId,
    });
    if (wasCounted) {
      effects.push({
        type: "log",
        tone: "info",
        text: `♻️ [확인 안 됨 정합] [${table}] 늦게 도착한 업체 거절로 \`확인 안 됨\` 1건 ${formatAmount(order.amount)}원을 되돌렸습니다 — 이 돈은 나가지 않았습니다.`,
        tableId: order.tableId,
      });
    }
    effects.push({ type: "report", orderId: order.orderId, status: "failed", ...(code && { note: code }) });
    return effects;
  }

  /**
   * The vendor paid (`order_win`: what came back, stake included). The one open order of its round that no
   * acknowledgement reached is acknowledged by the win.
   */
  onWin(fields: Record<string, unknown>, at: number): LedgerEffect[] {
    const tableId = String(fields.tableId ?? "");
    const roundId = typeof fields.roundId === "string" ? fields.roundId : null;
    const amount = Number(fields.amount) || 0;
    const effects: LedgerEffect[] = [];
    const round = this.orders.filter(
      (order) =>
        order.tableId === tableId &&
        roundId !== null &&
        order.roundId === roundId &&
        !order.cancel &&
        !order.restored &&
        ["sent", "relay_submitted", "intent", "ack_timeout", "unknown", "acked"].includes(order.state),
    );
    const promoted = round.length === 1 && round[0]?.state !== "acked" ? round[0] : undefined;
    if (promoted) {
      this.#uncountUnconfirmed(promoted);
      promoted.state = "acked";
      promoted.ackedByWin = true;
      promoted.ackedAmount = promoted.amount;
      this.realProfit -= promoted.amount;
      this.ackedCount += 1;
      this.ackedTotal += promoted.amount;
      this.rejectStreak = 0;
      effects.push({
        type: "report",
        orderId: promoted.orderId,
        status: "acked",
        ackedAmount: promoted.amount,
        note: "win_implies_ack",
      });
    }
    if (!promoted && (roundId === null || round.length > 1))
      effects.push({
        type: "record",
        kind: roundId === null ? "order_win_unpaired" : "order_win_ambiguous",
        data: { roundId, amount, orders: round.length },
        tableId,
      });
    this.realProfit += amount;
    this.wins = [...this.wins, { tableId, roundId, amount, at }].slice(-MAX_WINS);
    effects.push({
      type: "log",
      tone: "settle",
      text: `🎉 [실베팅 당첨] +${formatAmount(amount)}`,
      sub: `↳ 이번 실행 손익 ${formatSigned(this.realProfit)}`,
      tableId,
    });
    effects.push({ type: "arm_report", ack: "accepted" });
    return effects;
  }

  /** A round's result settles its acknowledged or unconfirmed orders once, for the order list. */
  settle(tableId: string, roundId: string, result: "P" | "B" | "T"): RealOrder[] {
    const settled: RealOrder[] = [];
    for (const order of this.orders) {
      if (order.tableId !== tableId || order.roundId !== roundId || order.cancel || order.side === null) continue;
      if (order.restored) continue;
      if (order.settled || !["acked", "ack_timeout", "unknown"].includes(order.state)) continue;
      order.settled = order.side === result ? "won" : result === "T" ? "push" : "lost";
      settled.push(order);
    }
    return settled;
  }

  /** Orders in flight: sent but neither acknowledged nor refused yet. */
  get inFlight(): number {
    return this.orders.filter((order) => order.state === "sent" || order.state === "relay_submitted").length;
  }

  get refusedCount(): number {
    return this.orders.filter(
      (order) =>
        !order.cancel &&
        (order.state === "rejected" || order.state === "failed" || PAGE_FAILURE_STATES.has(order.state)),
    ).length;
  }
}

/** The server's own figures of the run's real money, with the time it counted them. */
export interface ServerRealFigures {
  profit: number;
  openStake: number;
  updatedAt: number;
}

/** A server snapshot counts only while it is this fresh (either side of now). */
export const SERVER_FIGURES_FRESH_MS = 20_000;

/** The server's real figures of a snapshot, or null without a profit, an open stake and a readable time. */
export function readServerFigures(value: unknown): ServerRealFigures | null {
  const fields = (value ?? {}) as Record<string, unknown>;
  const profit = Number(fields.profit);
  const openStake = Number(fields.openStake);
  const updatedAt = typeof fields.updatedAt === "string" ? Date.parse(fields.updatedAt) : Number(fields.updatedAt);
  if (fields.profit == null || !Number.isFinite(profit) || !Number.isFinite(updatedAt)) return null;
  return { profit, openStake: Number.isFinite(openStake) ? openStake : 0, updatedAt };
}

export interface SplitContext {
  /** The round each table is in now; an acknowledged order of an earlier round is no longer open. */
  currentRound?: (tableId: string) => string | null;
  /** The wins recorded so far: an order whose round already paid is not open either. */
  wins?: readonly RealWin[];
  server?: ServerRealFigures | null;
  now?: number;
}

/**
 * The run's real money split: what is settled, what is still open (taken by the vendor and waiting for its round, or
 * on its way), and what went out without a confirmation. A fresh server snapshot gives the settled profit and the
 * open stake instead.
 */
export function realSplit(
  orders: readonly RealOrder[],
  realProfit: number,
  unconfirmedTotal: number,
  context: SplitContext = {},
): {
  settled: number;
  open: number;
  unconfirmed: number;
  /** What the vendor took, what went out without a confirmation, and what is on its way. */
  stake: number;
  waiting: { count: number; amount: number };
  inFlight: { count: number; amount: number };
  unconfirmedCount: number;
  basis: "server" | "client";
} {
  const waiting = { count: 0, amount: 0 };
  const inFlight = { count: 0, amount: 0 };
  const won = (order: RealOrder) =>
    (context.wins ?? []).some((win) => win.tableId === order.tableId && win.roundId === order.roundId);
  let acked = 0;
  let unconfirmedCount = 0;
  for (const order of orders) {
    if (order.cancel || order.restored) continue;
    if (order.state === "sent" || order.state === "relay_submitted") {
      inFlight.count += 1;
      inFlight.amount += order.amount;
    } else if (order.state === "acked") {
      acked += order.ackedAmount ?? order.amount;
      const current = context.currentRound ? order.roundId === context.currentRound(order.tableId) : true;
      if (current && !order.settled && !order.ackedByWin && !won(order)) {
        waiting.count += 1;
        waiting.amount += order.ackedAmount ?? order.amount;
      }
    } else if ((order.state === "ack_timeout" || order.state === "unknown") && order.unconfirmedCounted) {
      unconfirmedCount += 1;
    }
  }
  const now = context.now ?? Date.now();
  const server = context.server;
  const fresh = server != null && Math.abs(now - server.updatedAt) <= SERVER_FIGURES_FRESH_MS;
  const settled = fresh ? Math.round(server.profit) : realProfit + waiting.amount + unconfirmedTotal;
  const open = fresh
    ? {
        count: Math.max(0, Math.round(server.openStake)) > 0 ? waiting.count : 0,
        amount: Math.max(0, Math.round(server.openStake)),
      }
    : waiting;
  return {
    settled,
    open: open.amount + inFlight.amount,
    unconfirmed: unconfirmedTotal,
    stake: acked + unconfirmedTotal + inFlight.amount,
    waiting: open,
    inFlight,
    unconfirmedCount,
    basis: fresh ? "server" : "client",
  };
}

/** The log line of a real order that went out. */
export function sentLine(order: RealOrder): { text: string; sub: string } {
  return {
    text: `🔴 [실주문] [${order.tableName}] ${sideLabel(order.side)} ${formatAmount(order.amount)} 전송`,
    sub: `↳ 주문 ${order.orderId} · ${originLabel(order.origin)}${order.clampedFrom ? ` · 판단 ${formatAmount(order.clampedFrom)} → 한 번에 최대로 축소` : ""}`,
  };
}
