// Real play from the interface: arming the native order path with the operator's limits, turning each bet of a
// real run into a real order (recorded with the server first, then sent), following it through the page's events,
// keeping the real profit, stopping at the limits, and arming the same run again after a transient loss. This class
// puts the parts together and is what the live engine and the screens hold; each part does one of those jobs.
import type { StoreApi } from "zustand/vanilla";
import {
  type CopyResult,
  codeOf,
  type DisarmReason,
  newerToday,
  type OrderOrigin,
  type RealCaps,
  readRealToday,
  readServerFigures,
  type ServerRow,
  storedCaps,
  type TieCompanion,
} from "../../domain/real";
import { KEYS, readJson } from "../storage";
import type { Delivery } from "./copyExecution";
import { KeepAlive } from "./keepAlive";
import { type ArmOptions, RealArming } from "./realArming";
import { RealBalance } from "./realBalance";
import { RealCopies } from "./realCopies";
import { RealEffects } from "./realEffects";
import { RealEvents } from "./realEvents";
import { RealPricing } from "./realPricing";
import { RealReporting } from "./realReporting";
import { RealSending } from "./realSending";
import { RealState } from "./realState";
import { RealStops } from "./realStops";
import type { ArmResult, PlacedBet, RealGuard, RealHost, RealView } from "./realTypes";
import { excludedByName } from "./scope";

export { orderIdOf } from "./realPricing";
export type { ArmProgress, ArmResult, PlacedBet, RealHost, RealView, StartedRealRun } from "./realTypes";

export class RealPlay {
  readonly #state: RealState;
  readonly #keepAlive: KeepAlive;
  readonly #reporting: RealReporting;
  readonly #balance: RealBalance;
  readonly #arming: RealArming;
  readonly #stops: RealStops;
  readonly #sending: RealSending;
  readonly #events: RealEvents;
  readonly #copies: RealCopies;

  constructor(host: RealHost) {
    const state = new RealState(host);
    this.#state = state;
    // The parts below the arming reach its guards through this one door.
    const guard: RealGuard = {
      reportToArming: (report, balance) => this.#stops.reportToArming(report, balance),
      checkLimits: () => this.#stops.checkLimits(),
      autoStop: (stop) => this.#stops.autoStop(stop),
      armExpired: () => this.#stops.armExpired(),
      disarm: (reason, options) => this.#arming.disarm(reason, options),
    };
    this.#keepAlive = new KeepAlive({
      armed: () => state.view.armed,
      armedAt: () => state.armedAt,
      orders: () => state.ledger.orders,
      canOrder: () => state.canOrder,
      serverRun: () => (host.realRunning() ? host.sessionId() : null),
      vendorDown: () => host.vendorDown?.() ?? false,
      quiet: () => host.quiet?.("keepalive") ?? false,
      settings: () => host.keepAliveSettings?.() ?? null,
      tables: () => host.tables?.() ?? [],
      excludedByName: (table) => excludedByName(table.id, table.name),
      placeBet: (bet) => this.placeBet(bet),
      arm: (caps) => this.arm({ uid: null, caps, quiet: true, capRestart: true }),
      gameFacts: () => {
        const game = host.gameFacts?.() ?? { lastEventAt: null, noSocket: false };
        const lastGameS = game.lastEventAt === null ? null : Math.round((Date.now() - game.lastEventAt) / 1_000);
        return { lastGameS, noSocket: game.noSocket, loginLost: state.view.loginExpired };
      },
      log: (tone, text) => host.log(tone, text),
      record: (kind, data) => host.record(kind, data),
    });
    const keepAlive = this.#keepAlive;
    this.#reporting = new RealReporting(state);
    const balance = new RealBalance(state, () => guard);
    this.#stops = new RealStops(state, balance, () => this.#arming);
    this.#arming = new RealArming(state, { reporting: this.#reporting, balance, stops: this.#stops, keepAlive });
    this.#sending = new RealSending(state, {
      pricing: new RealPricing(state),
      reporting: this.#reporting,
      guard,
      keepAlive,
    });
    const effects = new RealEffects(state, this.#reporting, guard);
    this.#copies = new RealCopies(state, this.#reporting, effects);
    this.#events = new RealEvents(state, { effects, copies: this.#copies, balance, keepAlive });
    this.#balance = balance;
  }

  get store(): StoreApi<RealView> {
    return this.#state.store;
  }

  get view(): RealView {
    return this.#state.view;
  }

  get canOrder(): boolean {
    return this.#state.canOrder;
  }

  // Arming ---------------------------------------------------------------------------------------------------------

  arm(options: ArmOptions): Promise<ArmResult> {
    return this.#arming.arm(options);
  }

  /** Switches real orders off. After a transient loss while the run goes on, the same run waits to arm again. */
  disarm(reason: DisarmReason, options: { quiet?: boolean; midnight?: boolean } = {}): Promise<void> {
    return this.#arming.disarm(reason, options);
  }

  resumeRun(sessionId: string, caps: RealCaps, realProfit: number): void {
    this.#arming.resumeRun(sessionId, caps, realProfit);
  }

  runEnded(): void {
    this.#arming.runEnded();
  }

  /** The vendor window closed, navigated away or lost its game link. */
  vendorLost(reason: string): void {
    this.#keepAlive.vendorLost(reason);
  }

  vendorChanged(): void {
    this.#arming.vendorChanged();
  }

  /** The last confirmed limits, for the arming dialog. */
  storedCaps(): RealCaps | null {
    return storedCaps(readJson(KEYS.realCaps));
  }

  /** The arming dialog was closed: it asks for the login id again only when the page says it is missing again. */
  clearNeedUid(): void {
    if (this.view.needUid) this.#state.set({ needUid: false });
  }

  setConfirmEach(on: boolean): void {
    this.#state.set({ confirmEach: on });
  }

  // Orders ---------------------------------------------------------------------------------------------------------

  placeBet(bet: PlacedBet): Promise<void> {
    return this.#sending.placeBet(bet);
  }

  orderSent(betId: string): boolean {
    return this.#sending.orderSent(betId);
  }

  cancelBet(betId: string, tableId: string, roundId: string, origin: OrderOrigin): Promise<void> {
    return this.#sending.cancelBet(betId, tableId, roundId, origin);
  }

  /** Orders the results-only lock leaves open: intent, sent, ack timeout or unknown, and sent from here. */
  get openOrders(): number {
    return this.#state.ledger.orders.filter(
      (order) => !order.restored && ["intent", "sent", "ack_timeout", "unknown"].includes(order.state),
    ).length;
  }

  // The vendor's word ----------------------------------------------------------------------------------------------

  vendorNotice(code: string, text: string): void {
    this.#events.vendorNotice(code, text);
  }

  onRecord(name: string, fields: Record<string, unknown>): void {
    this.#events.onRecord(name, fields);
  }

  onResult(tableId: string, roundId: string, result: "P" | "B" | "T"): void {
    this.#events.onResult(tableId, roundId, result);
  }

  /** A balance reading of the vendor page: trusted at once unless it is a sudden zero or fall near the floor. */
  onBalance(amount: number, now = Date.now()): void {
    this.#balance.onBalance(amount, now);
  }

  // Copies ---------------------------------------------------------------------------------------------------------

  expectCopy(delivery: Delivery, now = Date.now()): void {
    this.#copies.expectCopy(delivery, now);
  }

  bookCopy(delivery: Delivery, result: CopyResult, tie: TieCompanion | null, serverId: string | null = null): void {
    this.#copies.bookCopy(delivery, result, tie, serverId);
  }

  /** A stop code came back from a copy send: handled as the host's stop codes are. */
  copyHalt(refusal: string): void {
    const code = codeOf(refusal);
    if (code === "live_not_armed") void this.disarm("vendor_closed");
    else this.#stops.halt(code);
  }

  // Reports --------------------------------------------------------------------------------------------------------

  mergeServerRows(sessionId: string, rows: ServerRow[]): { restored: number; conflicts: number } {
    return this.#reporting.mergeServerRows(sessionId, rows);
  }

  resendReport(orderId: string): void {
    this.#reporting.resendReport(orderId);
  }

  /** Today's real figures of the server's snapshot: the newer record wins. */
  noteToday(value: unknown, readAt = Date.now()): void {
    const today = newerToday(this.view.today, readRealToday(value, readAt));
    if (today !== this.view.today) this.#state.set({ today });
  }

  /** The server's figures of the run's real money in its snapshot; a stale one is weighed by its time where read. */
  noteServerFigures(value: unknown): void {
    const figures = readServerFigures(value);
    const shown = this.view.serverFigures;
    if (
      figures?.profit !== shown?.profit ||
      figures?.openStake !== shown?.openStake ||
      figures?.updatedAt !== shown?.updatedAt
    )
      this.#state.set({ serverFigures: figures });
  }

  // The rest after the profit cap -----------------------------------------------------------------------------------

  /** The server stopped the real run at its profit cap: the same limits arm again, after a rest when one is set. */
  capStopped(minutes: number, stoppedAt = Date.now()): void {
    const caps = this.view.caps;
    if (caps) this.#keepAlive.capStopped(caps, this.#state.ledger.realProfit, minutes, stoppedAt);
  }

  /** A virtual run that the server stopped at its cap waits for its restart; then it is watched as a real one is. */
  virtualCapStopped(minutes: number): void {
    this.#keepAlive.virtualCapStopped(minutes);
  }

  virtualRestarted(minutes: number): void {
    this.#keepAlive.virtualRestarted(minutes);
  }

  /** During the rest after the profit cap only keep-alive bets go out. */
  get resting(): boolean {
    return this.#keepAlive.resting;
  }

  get restEndsAt(): number | null {
    return this.#keepAlive.restEndsAt;
  }

  /** A copy skipped during the rest keeps its round: no keep-alive bet goes there. */
  reserveRound(tableId: string, roundId: string): void {
    this.#keepAlive.reserve(tableId, roundId);
  }
}
