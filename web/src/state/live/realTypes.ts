// What the parts of real play share: the record the screens read, what real play needs of the live engine around
// it, and how the parts below the arming reach its guards.
import type { LiveClient } from "../../client/liveClient";
import type { NativeClient } from "../../client/nativeClient";
import type { Side } from "../../domain/baccarat";
import type { TableState } from "../../domain/feed";
import type {
  AutoStop,
  BalanceAgeLevel,
  DisarmReason,
  HeldAck,
  OrderOrigin,
  RealCaps,
  RealOrder,
  RealToday,
  RealWin,
  ScreenPending,
  ServerRealFigures,
  VendorLink,
} from "../../domain/real";
import type { HeldReport } from "./realReports";

export type ArmResult = { ok: true } | { ok: false; reason: string };
/** A new real run, or why none was started: the start's refusal code, and whether its line is already logged. */
export type StartedRealRun = { sessionId: string } | { reason: string; code?: string; logged?: boolean };
export type ArmProgress = { phase: "settling" } | { phase: "reviewing"; done?: number; total?: number } | null;

/** What the screens read of real play. */
export interface RealView {
  armed: boolean;
  arming: boolean;
  resuming: boolean;
  progress: ArmProgress;
  caps: RealCaps | null;
  uid: string | null;
  sessionId: string | null;
  orders: RealOrder[];
  realProfit: number;
  sessionTotal: number;
  /** What went out on today's accounting day (Asia/Seoul) since the arming; a re-arm keeps it, a new arming clears it. */
  dayTotal: number;
  sessionOrderCount: number;
  ackedCount: number;
  unconfirmedCount: number;
  unconfirmedTotal: number;
  refusedCount: number;
  skipCount: number;
  clampedCount: number;
  /** The vendor's refusals of this run's orders. */
  vendorRejectCount: number;
  /** Acceptances of the vendor that matched no order of ours. */
  unmatchedAckCount: number;
  /** Times the vendor's total of our spots on a table differed from what we sent there. */
  spotMismatchCount: number;
  /** The vendor page's last notice, as "<code> · <text>". */
  lastNotice: string | null;
  rejectStreak: number;
  balance: number | null;
  /** When the vendor balance was last read, trusted or not. */
  balanceReadAt: number | null;
  balanceAge: { level: BalanceAgeLevel; text: string } | null;
  autoStopped: string | null;
  heldReports: HeldReport[];
  /** Acknowledgements that fit several orders, kept unapplied. */
  heldAcks: HeldAck[];
  evidenceConflictCount: number;
  /** Lost stakes the vendor's screen apparently has not taken off its balance yet. */
  screenPending: ScreenPending;
  /** The last note of an order skipped for a full table count. */
  lastCapNote: string | null;
  /** The real profit when this page first showed the run: the banner's profit counts from there. */
  shownFrom: number;
  /** Orders have not gone out for a long while: the banner says since when and why. */
  ordersBlocked: string | null;
  /** The vendor login expired on the last refusals. */
  loginExpired: boolean;
  /** The page sent an order without a site login id: the arming dialog asks for one. */
  needUid: boolean;
  /** Each manual bet of an armed run asks before it goes out. */
  confirmEach: boolean;
  /** Today's real result as the server counts it, from the run's snapshot. */
  today: RealToday | null;
  /** The wins of this arming's orders, for what is still open. */
  wins: RealWin[];
  /** The server's own figures of the run's real money, from its last snapshot. */
  serverFigures: ServerRealFigures | null;
}

/** What real play needs of the live engine around it. */
export interface RealHost {
  live: LiveClient | null;
  client(): NativeClient | null;
  sessionId(): string | null;
  /** The run is running in real mode on the server. */
  realRunning(): boolean;
  vendorState(): "closed" | "opening" | "open";
  /** What the vendor link says now, for the trust in balance readings. */
  vendorLink?(): VendorLink;
  table(tableId: string): TableState | undefined;
  log(
    tone: "info" | "warn" | "alert" | "bet" | "settle" | "system",
    text: string,
    sub?: string,
    tableId?: string,
  ): void;
  record(kind: string, data: Record<string, unknown>, tableId?: string): void;
  /** Whether the vendor's site is in a quiet period now (told once per period, with what was held back). */
  quiet?(what: string): boolean;
  alert(title: string, msg: string, color?: string): void;
  /** The run's results-only lock, or this program's own, holds new orders. */
  feedHeld?(): boolean;
  /** An order was refused because the lock holds: the same hold here, and the lock read again. */
  orderHeld?(): void;
  /** A refusal of an order with a vendor code, for the reopening of the vendor window. */
  vendorRefusal?(code: string, text: string): void;
  /** The server is reachable through the connection host. */
  connected?(): boolean;
  /** The ladder of the strategy in force, for what one round can cost. */
  ladder?(): readonly number[];
  /** The run's keep-alive settings from the server, whether the vendor link is down, and the tables of the feed. */
  keepAliveSettings?(): unknown;
  vendorDown?(): boolean;
  tables?(): TableState[];
  /** When the vendor's game last sent a table event, and whether its last order found no game socket open. */
  gameFacts?(): { lastEventAt: number | null; noSocket: boolean };
  /** Real play went off: the copy flow goes idle and gives its lease back. */
  copyOff?(): void;
  /** Reads the server's record of the run's real orders again after a while (the ledger review). */
  reviewIn?(delayMs: number): void;
  /** Starts a new real run on the server with the limits; its id, or the reason it was refused. */
  startRealRun(caps: RealCaps): Promise<StartedRealRun>;
  /** Stops the run with the reason, unless another run took its place. */
  stopRun(sessionId: string, reason: string): Promise<void>;
  /** How long ago the last run stopped, or null when none stopped yet. */
  sinceStopMs?(): number | null;
}

export interface PlacedBet {
  betId: string;
  tableId: string;
  roundId: string;
  side: Side;
  amount: number;
  origin: OrderOrigin;
  step: number;
}

export const emptyRealView = (): RealView => ({
  armed: false,
  arming: false,
  resuming: false,
  progress: null,
  caps: null,
  uid: null,
  sessionId: null,
  orders: [],
  realProfit: 0,
  sessionTotal: 0,
  dayTotal: 0,
  sessionOrderCount: 0,
  ackedCount: 0,
  unconfirmedCount: 0,
  unconfirmedTotal: 0,
  refusedCount: 0,
  skipCount: 0,
  clampedCount: 0,
  vendorRejectCount: 0,
  unmatchedAckCount: 0,
  spotMismatchCount: 0,
  lastNotice: null,
  rejectStreak: 0,
  balance: null,
  balanceReadAt: null,
  balanceAge: null,
  autoStopped: null,
  heldReports: [],
  heldAcks: [],
  evidenceConflictCount: 0,
  screenPending: { count: 0, amount: 0, since: null },
  lastCapNote: null,
  ordersBlocked: null,
  loginExpired: false,
  today: null,
  wins: [],
  serverFigures: null,
  shownFrom: 0,
  needUid: false,
  confirmEach: false,
});

/** The native arming's word on an acknowledgement, with the profit after it. */
export interface ArmReport {
  ack?: "accepted" | "rejected";
  code?: string;
}

/**
 * What the parts below the arming ask of it: the profit and balance told to the native arming, the limits checked,
 * an automatic stop, the end of an arming the vendor window let expire, and a disarm.
 */
export interface RealGuard {
  reportToArming(report: ArmReport, balance?: number | null): Promise<void>;
  checkLimits(): void;
  autoStop(stop: AutoStop): Promise<void>;
  armExpired(): Promise<void>;
  disarm(reason: DisarmReason, options?: { quiet?: boolean; midnight?: boolean }): Promise<void>;
}
