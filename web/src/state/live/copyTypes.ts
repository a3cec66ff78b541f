import type { NativeClient } from "../../client/nativeClient";
import type { CopyResult, TieCompanion } from "../../domain/real";

export type CopyPhase =
  | "idle"
  | "leasing"
  | "active"
  | "renew_failed"
  | "lost"
  | "server_disabled"
  | "resync_required"
  | "integration_error"
  | "revision_conflict"
  | "unsupported_host";

export interface CopyView {
  phase: CopyPhase;
  reason: string | null;
  nativeCapabilityVerified: boolean;
  generation: number;
  expiresAt: string | null;
  leaseSecondsLeft: number | null;
  followedCount: number;
  followedNames: string[];
  /** What one copy of each followed AI can stake, or null where it bets the operator's own ladder. */
  followedMaxBets: (number | null)[];
  seen: number;
  relayed: number;
  skipped: number;
  unknown: number;
  deferredUntil: number | null;
  lastCode: string | null;
}

export interface Delivery {
  id: number;
  state: string;
  tableId: string;
  roundId: string | null;
  side: "P" | "B";
  amount: number;
  tieAmount: number;
  aiId: string;
  aiName: string;
  expiresAt: number | null;
}

export interface CopyHost {
  client(): NativeClient | null;
  sessionId(): string | null;
  serverRunning(): boolean;
  armed(): boolean;
  /** A login name is known, or the tables are of a vendor that needs none. */
  hasLogin(): boolean;
  vendorOpen(): boolean;
  feedHeld(): boolean;
  resting(): boolean;
  /** A delivery skipped during the rest keeps its table's round for the copy: no keep-alive bet goes there. */
  reserveRound?(tableId: string, roundId: string): void;
  /** A quiet period of the vendor's site: nothing is sent. */
  quiet(): boolean;
  /** Switches the operator's own patterns off, giving the names of those that were on. */
  /** Turns the operator's patterns off and logs which. */
  patternsOff(): string[];
  hasOrder(orderId: string): boolean;
  /** Books what the host answered for a delivery (and its tie companion) in the real-order ledger. */
  /** `serverId`: the server's id of the main order, when the host's answer names it. */
  book(delivery: Delivery, result: CopyResult, tie: TieCompanion | null, serverId: string | null): void;
  /** The copy of this delivery is about to be sent: the vendor's word on it may come before the host's answer. */
  expect?(delivery: Delivery): void;
  /** The limits of the arming in force, for the texts of copies skipped at a limit. */
  caps?(): { perBet: number; perSession: number; maxTables: number } | null;
  /** A stop code of real play, or the lock of the run, came back from a copy send. */
  halt(code: string): void;
  held(): void;
  /** The server's ledger of the run is read after `delayMs`. */
  reviewSoon(delayMs: number): void;
  log(tone: "info" | "warn" | "alert", text: string): void;
  record(kind: string, data: Record<string, unknown>): void;
}

/** What the parts of copy execution share: the host, the view they write, and the flow's diagnostics. */
export interface CopyParts {
  readonly host: CopyHost;
  view(): CopyView;
  set(patch: Partial<CopyView>): void;
  /** A diagnostic of the copy flow, held back while its key was recorded within the last minute. */
  diagnose(kind: string, key: string, data: Record<string, unknown>): void;
}

export const emptyView = (): CopyView => ({
  phase: "idle",
  reason: null,
  nativeCapabilityVerified: false,
  generation: 0,
  expiresAt: null,
  leaseSecondsLeft: null,
  followedCount: 0,
  followedNames: [],
  followedMaxBets: [],
  seen: 0,
  relayed: 0,
  skipped: 0,
  unknown: 0,
  deferredUntil: null,
  lastCode: null,
});
