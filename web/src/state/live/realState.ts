// The one record of real play that its parts share: the store the screens read, the ledger of this arming's orders,
// the binding orders go out under, and the few memories several parts read (the bindings of sent orders, the
// previous arming's recent orders, the refusal record).
import { createStore, type StoreApi } from "zustand/vanilla";
import type { LiveBinding } from "../../client/liveClient";
import { RealLedger, type RefusalRecord } from "../../domain/real";
import { ReportQueue } from "./realReports";
import { emptyRealView, type RealHost, type RealView } from "./realTypes";

/** How long the previous arming's orders count as its own, and how many of them are kept. */
export const RECENT_MS = 180_000;
const MAX_BINDINGS = 4_000;

export class RealState {
  readonly store: StoreApi<RealView> = createStore<RealView>(emptyRealView);
  readonly host: RealHost;
  /** This arming's orders and what they made; replaced at each new arming. */
  ledger = new RealLedger();
  /** The binding of the current arming, or null while not armed. */
  binding: LiveBinding | null = null;
  /** Grows with each arming and disarm: a wait that began under another generation has lost its arming. */
  generation = 0;
  armedAt: number | null = null;
  /** The binding each order was sent under; the oldest forgotten past 4,000. */
  readonly bindings = new Map<string, LiveBinding>();
  /** The previous arming's orders that may still hear from the vendor: kept 180 s, never counted in this run. */
  recent: { orderId: string; tableId: string; roundId: string | null; at: number }[] = [];
  refusals: RefusalRecord = { count: 0, lastSentAt: null, codes: new Map() };
  /** The status reports of the orders to the server, one in flight per order. */
  readonly reports: ReportQueue;

  constructor(host: RealHost) {
    this.host = host;
    this.reports = new ReportQueue(
      async (target, report) => {
        const client = this.host.client();
        if (!client) throw { status: 0, code: "bridge_session_closed" };
        await client.call("live.realOrderStatus", { id: target.sessionId, orderId: target.serverId, body: report });
      },
      (text) => this.host.log("warn", text),
      (kind, data) => this.host.record(kind, data),
    );
  }

  get view(): RealView {
    return this.store.getState();
  }

  get canOrder(): boolean {
    return this.host.live?.canOrder === true;
  }

  set(patch: Partial<RealView>): void {
    this.store.setState(patch);
  }

  /** The ledger's figures, copied into the record the screens read. */
  publish(): void {
    const ledger = this.ledger;
    this.set({
      orders: ledger.orders.map((order) => ({ ...order })),
      realProfit: ledger.realProfit,
      sessionTotal: ledger.sessionTotal,
      dayTotal: ledger.dayTotalAt(Date.now()),
      sessionOrderCount: ledger.sessionOrderCount,
      ackedCount: ledger.ackedCount,
      unconfirmedCount: ledger.unconfirmedCount,
      unconfirmedTotal: ledger.unconfirmedTotal,
      refusedCount: ledger.refusedCount,
      skipCount: ledger.skipCount,
      clampedCount: ledger.clampedCount,
      vendorRejectCount: ledger.vendorRejectCount,
      unmatchedAckCount: ledger.unmatchedAckCount,
      spotMismatchCount: ledger.stateMismatchCount,
      rejectStreak: ledger.rejectStreak,
      heldReports: this.reports.held,
      heldAcks: ledger.heldAcks.map((held) => ({ ...held })),
      evidenceConflictCount: ledger.evidenceConflictCount,
      wins: ledger.wins,
    });
  }

  /** The order goes out, and its statuses are reported, under this binding. */
  bind(orderId: string, binding: LiveBinding): void {
    this.bindings.set(orderId, binding);
    if (this.bindings.size > MAX_BINDINGS) this.bindings.delete(this.bindings.keys().next().value as string);
  }

  /** An order went out: the refusal record starts again and the blocked mark goes. */
  orderWentOut(now: number): void {
    this.refusals = { count: 0, lastSentAt: now, codes: new Map() };
    if (this.view.ordersBlocked !== null || this.view.loginExpired)
      this.set({ ordersBlocked: null, loginExpired: false });
  }
}
