// The live state's shape: what the live parts keep in the store and what the screens read of it.
import type { SpeedRoad, TableState } from "../../domain/feed";
import type { Bet } from "../../domain/live";
import type { RouletteDecision } from "../../domain/roulette";
import type { EngineMode, RunMode, RunState, StopConfirmation } from "../../domain/run";
import type { LiveStrategy } from "../../domain/strategy";
import type { LogLine } from "./logs";
import type { DistributionView, LedgerView, RoomBadge, TableRunState } from "./serverReply";

export type { LedgerView, TableRunState } from "./serverReply";

export const SORT_KEYS = ["step", "name", "newest"] as const;
export type SortKey = (typeof SORT_KEYS)[number];
export const ROAD_VIEWS = ["B", "3", "4", "5", "6"] as const;
export type RoadView = (typeof ROAD_VIEWS)[number];

export interface RunSummary {
  mode: RunMode;
  endedAt: number;
  durationMs: number;
  staked: number;
  profit: number;
  wins: number;
  losses: number;
  pushes: number;
  highestStep: number;
  pendingBets: boolean;
  reason: string;
}

export interface LiveState {
  tables: TableState[];
  vendorState: "closed" | "opening" | "open";
  vendorUrl: string;
  /** The vendor window was open at some time since the page loaded. */
  vendorWasOpen: boolean;
  /** Open the vendor window with the saved address once the page has signed in. */
  vendorAutoOpen: boolean;
  /** When a feed event last came (refreshed at most every five seconds); null before any. */
  lastTableEventAt: number | null;
  /** How far the vendor page's clock runs ahead of this page's, which its round deadlines are told in. */
  clockSkewMs: number;
  /** When the vendor page's game link went down, until a feed event dated later came; null while it is up. */
  linkDownSince: number | null;
  /** The balance the vendor page shows, as its last balance event said, with when; null before any. */
  realBalance: { amount: number; at: number } | null;
  /**
   * The vendor page's game link: as its last connection event said (a closed window says "disconnected"), else
   * "connected" once its feed has told anything; null before either. Every status line of the feed reads this.
   */
  connection: "connected" | "reconnecting" | "disconnected" | null;
  run: RunState;
  runMode: RunMode | null;
  mode: EngineMode;
  sessionId: string | null;
  ledger: LedgerView;
  bets: Bet[];
  logs: LogLine[];
  strategy: LiveStrategy;
  runStrategy: LiveStrategy | null;
  tableStates: Record<string, TableRunState>;
  stopConfirm: StopConfirmation | null;
  runSummary: RunSummary | null;
  starting: boolean;
  chip: number;
  hidden: string[];
  keywords: string[];
  /** The operator's choice of tables for the run; empty for every shown table. */
  targets: string[];
  /** The road of each speed room, by room. */
  speedRoads: Record<string, SpeedRoad>;
  sortKey: SortKey;
  /** The road the table cards show. */
  roadView: RoadView;
  runStartedAt: number | null;
  restartAt: number | null;
  diagnostics: boolean;
  /** Per table, the last settlement: its tone and what it made. */
  resultFlash: Record<string, ResultFlash>;
  /** The AI picks of the server's last reply that brought any, as it gave them. */
  aiPicks: readonly unknown[];
  distribution: DistributionView;
  /** Per table, the badge of its distribution group. */
  roomBadges: Record<string, RoomBadge>;
  /** Per roulette table of a roulette run: the policy's last decision and the progression in force. */
  roulette: Record<string, RouletteTableView>;
}

export interface RouletteTableView {
  decision: RouletteDecision | null;
  step: number;
  onWinLine: boolean;
  /** Some straight number has climbed above step 1. */
  straightClimbed: boolean;
}

export interface ResultFlash {
  tone: "win" | "lose" | "tie";
  delta: number;
  at: number;
}

export type StartResult = { ok: true } | { ok: false; reason: string };

export interface StopCauseRecord {
  cause: string;
  code: string;
}
