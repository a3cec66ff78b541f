import type { Snapshot } from "../client/bridgeClient";
import type { ExitFacts } from "../client/exitFacts";
import type { Feed } from "../client/nativeClient";
import { profileId } from "../domain/bridge/records";
import type { CloseReason } from "../domain/bridge/session";
import type { RecoveryState } from "./startRecords";
import type { LegacyRule, StoredView } from "./storedView";

export type AuthStatus = "booting" | "connected" | "anonymous" | "offline" | "bridge_closed" | "logout_pending";
export type AnonymousReason = "revoked" | "device_expired" | "origin_mismatch" | "logged_out" | "auth_error";

export interface Profile {
  id: string;
  deviceId: string;
  displayName?: string;
  serverTime?: string;
  [field: string]: unknown;
}

export interface NativeState {
  available: boolean;
  snapshot: Snapshot | null;
  closedReason: string | null;
  closedParentReason: CloseReason | null;
  deviceName: string;
  unresolvedCommands: string[];
  closedExit: ExitFacts | null;
  autoReopening: boolean;
}

/** The profile of a reply, its id as a text whether the server wrote it as a number or a text; null without an id. */
export function asProfile(value: unknown): Profile | null {
  if (!value || typeof value !== "object") return null;
  const fields = value as Record<string, unknown>;
  const id = profileId.safeParse(fields.id);
  return id.success ? ({ ...fields, id: String(id.data) } as Profile) : null;
}

/** A virtual run on the server, as `sessions.current` and `sessions.get` give it. */
export interface VirtualSession {
  id: string;
  state: string;
  [field: string]: unknown;
}

export interface SessionState {
  native: NativeState;
  auth: { status: AuthStatus; profile: Profile | null; notice: string | null; reason: AnonymousReason | null };
  feed: Feed | null;
  rules: unknown[] | null;
  rulesLoading: boolean;
  rulesError: string | null;
  account: unknown;
  accountLoading: boolean;
  accountError: string | null;
  /** The current virtual run on the server; after it ended, the last one, until another begins. */
  session: VirtualSession | null;
  sessionError: string | null;
  /** Start records of virtual runs, kept until the server confirms them. */
  recovery: RecoveryState;
  /** The view settings kept on this device, and the rule chosen in them. */
  view: StoredView;
  /** Rules an older version kept on this device, offered until they are saved to the server or thrown away. */
  legacyDrafts: LegacyRule[];
  /** The draft being saved, and why the last save failed. */
  legacySaving: string | null;
  legacyError: string | null;
  serverClock: { server: number; local: number } | null;
  /** The page started right after an automatic reopen of the bridge. */
  afterAutoReopen: boolean;
  busy: string | null;
}

/** The states of a virtual run on the server that count as going on. */
export const ACTIVE_SESSION_STATES: ReadonlySet<string> = new Set([
  "waiting_round",
  "running",
  "stop_requested",
  "stopping",
]);

export const emptyFeed = (): Feed => ({
  connection: "not_linked",
  serverTime: null,
  lastReceivedAt: null,
  link: null,
  tables: [],
  totalTables: 0,
  fetchedAt: 0,
  fetchError: null,
});
