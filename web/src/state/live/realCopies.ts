// Copy orders in the ledger: a copy about to be sent is expected, so that the vendor's word arriving before the
// host's answer finds it, and the host's answer is booked under the current arming.
import { ThrottledRecorder } from "../../domain/feed";
import type { CopyResult, RealOrder, TieCompanion } from "../../domain/real";
import type { Delivery } from "./copyExecution";
import type { RealEffects } from "./realEffects";
import type { RealReporting } from "./realReporting";
import type { RealState } from "./realState";

/** How long a copy about to be sent waits for the vendor's word before the host's answer books it. */
const EXPECT_COPY_MS = 30_000;
/** The states in which an order still waits on the vendor's word. */
const OPEN_STATES: ReadonlySet<string> = new Set(["intent", "sent", "relay_submitted", "ack_timeout", "unknown"]);

export class RealCopies {
  readonly #state: RealState;
  readonly #reporting: RealReporting;
  readonly #effects: RealEffects;
  /** Copy orders being sent, by order id (a tie companion too), until the host's answer books them or 30 s pass. */
  readonly #expected = new Map<string, { order: RealOrder; deliveryId: number; aiId: string }>();
  /** The copy flow's skips go to the diagnostics at most once a minute for each reason. */
  readonly #minutely = new ThrottledRecorder(60_000);

  constructor(state: RealState, reporting: RealReporting, effects: RealEffects) {
    this.#state = state;
    this.#reporting = reporting;
    this.#effects = effects;
  }

  /** The copy's order, and its tie companion, as the delivery names them. */
  #orders(delivery: Delivery, state: RealOrder["state"], at: number, tie: TieCompanion | null = null): RealOrder[] {
    const table = this.#state.host.table(delivery.tableId);
    const make = (orderId: string, side: "P" | "B" | "T", amount: number): RealOrder => ({
      orderId,
      tableId: delivery.tableId,
      tableName: table?.name ?? delivery.tableId,
      roundId: delivery.roundId,
      side,
      amount,
      cancel: false,
      state,
      origin: "copy",
      at,
      secondsLeft: null,
      step: 1,
      deliveryId: delivery.id,
      aiName: delivery.aiName,
    });
    const orders = [make(`copy-${delivery.id}`, delivery.side, delivery.amount)];
    // The companion the host created, else the one the delivery asks for: never under the main order's id.
    if (tie) orders.push(make(tie.orderId, "T", tie.amount));
    else if (delivery.tieAmount > 0) orders.push(make(`copy-${delivery.id}-t`, "T", delivery.tieAmount));
    return orders;
  }

  /**
   * A copy is about to be sent: its order, and its tie companion, are expected for 30 s, so that the vendor's
   * acceptance arriving before the host's answer finds them rather than counting as a bet that is none of ours.
   */
  expectCopy(delivery: Delivery, now = Date.now()): void {
    this.#dropExpected(now);
    for (const order of this.#orders(delivery, "intent", now))
      this.#expected.set(order.orderId, { order, deliveryId: delivery.id, aiId: delivery.aiId });
  }

  /** Expected copies older than 30 s are forgotten, each recorded with its age. */
  #dropExpected(now: number): void {
    for (const [orderId, entry] of this.#expected) {
      const ageMs = now - entry.order.at;
      if (ageMs <= EXPECT_COPY_MS) continue;
      this.#expected.delete(orderId);
      const data = {
        why: "expect_expired",
        deliveryId: entry.deliveryId,
        aiId: entry.aiId,
        tableId: entry.order.tableId,
        ageMs,
      };
      const passed = this.#minutely.pass("copy_local_skip|expect_expired", data, now);
      if (passed) this.#state.host.record("copy_local_skip", passed, entry.order.tableId);
    }
  }

  /**
   * The vendor accepted or refused a bet on this table and round: an expected copy of it that the list does not hold
   * yet joins it as on its way, and counts against the run's total, since the vendor has it.
   */
  expectedFor(tableId: string, roundId: string | null, side: unknown, now: number): void {
    const state = this.#state;
    this.#dropExpected(now);
    const sided = side === "P" || side === "B" || side === "T";
    const fits = (order: RealOrder) =>
      order.tableId === tableId && (roundId === null || order.roundId === roundId) && (!sided || order.side === side);
    // An order of the list that may take this word keeps it: an expected copy joins only where none would.
    if (state.ledger.orders.some((order) => !order.cancel && fits(order) && OPEN_STATES.has(order.state))) return;
    for (const [orderId, entry] of this.#expected) {
      const order = entry.order;
      if (!fits(order)) continue;
      this.#expected.delete(orderId);
      if (state.ledger.order(orderId)) continue;
      state.ledger.add({ ...order });
      state.ledger.dispatched(order, now);
      if (state.binding) state.bind(orderId, state.binding);
    }
  }

  /** Books the host's answer for a copy delivery, and its tie companion, under the current arming. */
  bookCopy(delivery: Delivery, result: CopyResult, tie: TieCompanion | null, serverId: string | null = null): void {
    this.#expected.delete(`copy-${delivery.id}`);
    this.#expected.delete(`copy-${delivery.id}-t`);
    if (!result.state) return;
    const state = this.#state;
    const binding = state.binding;
    const orders = this.#orders(delivery, result.state ?? "unknown", Date.now(), tie);
    if (serverId) this.#reporting.serverKnows(`copy-${delivery.id}`, serverId, binding?.sessionId ?? null);
    if (tie) this.#reporting.serverKnows(tie.orderId, tie.serverId, binding?.sessionId ?? null);
    for (const entry of orders) {
      const booked = state.ledger.bookCopy(entry, Date.now());
      if (binding) state.bind(booked.orderId, binding);
      if (result.report) this.#reporting.report(booked, result.report, false);
    }
    this.#effects.apply(state.ledger.retryHeld());
  }
}
