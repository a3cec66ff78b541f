import type { NativeClient } from "../../client/nativeClient";
import type { FollowSettings, LeagueEntry, SortKey, StepMode, Yesterday } from "../../domain/ai";

export interface FollowRecord {
  aiId: string;
  aiName: string;
  active: boolean;
  startedAt: string | null;
  stoppedAt: string | null;
  stopReason: string | null;
  settings: FollowSettings;
  statsSince: string | null;
  pairAiIds: string[];
}

export interface FollowResult {
  copied: number;
  skipped: number;
  profit: number;
  winRatePct: number;
}

export interface HistoryItem {
  at: string;
  aiId: string;
  aiName: string;
  action: string;
  source: string;
}

export interface ChatMessage {
  id: string;
  role: "user" | "ai";
  text: string;
  at: string;
  decisionId: string | null;
}

export interface Journey {
  step: string;
  virtualProfit: number;
  virtualDays: number;
  virtualPlusDays: number;
}

export interface AiState {
  available: boolean;
  /** When the last full read was made, and the server's time then. */
  readAt: number | null;
  serverTime: number | null;
  railOpenedAt: number | null;
  entries: LeagueEntry[];
  sort: SortKey;
  selectedId: string | null;
  window: { kind: string; hours?: number } | null;
  yesterday: Yesterday | null;
  yesterdayFollowed: { aiId: string; name: string; profit: number; days: number }[];
  journey: Journey | null;
  insuranceEnabled: boolean;
  stepLineAvailable: boolean;
  reverseAvailable: boolean;
  /** The active follows by AI id, and every AI's latest record. */
  follows: Record<string, FollowRecord>;
  latest: Record<string, FollowRecord>;
  results: Record<string, FollowResult>;
  /** Settings of AIs not followed, kept as proposals. */
  proposed: Record<string, FollowSettings>;
  preferredMode: StepMode;
  busy: Record<string, "starting" | "stopping">;
  errors: Record<string, string>;
  details: Record<string, { decisions: LeagueEntry["decisions"]; equity: LeagueEntry["equity"]; at: number }>;
  history: HistoryItem[];
  chats: Record<string, ChatMessage[]>;
  typing: boolean;
  customError: string | null;
  aiOnlyAt: string | null;
}

/** The state before the first read, and after the signed-in user is forgotten. */
export const initialAiState = (): AiState => ({
  available: false,
  readAt: null,
  serverTime: null,
  railOpenedAt: null,
  entries: [],
  sort: "return",
  selectedId: null,
  window: null,
  yesterday: null,
  yesterdayFollowed: [],
  journey: null,
  insuranceEnabled: false,
  stepLineAvailable: false,
  reverseAvailable: false,
  follows: {},
  latest: {},
  results: {},
  proposed: {},
  preferredMode: "ai",
  busy: {},
  errors: {},
  details: {},
  history: [],
  chats: {},
  typing: false,
  customError: null,
  aiOnlyAt: null,
});

export interface AiHost {
  client: () => NativeClient | null;
  /** Whether a run is going on, on the server or on this page. */
  runActive: () => boolean;
  now?: () => number;
}

/** What each part of the AI provider is handed: the store they share, the server link and the clock. */
export interface AiParts {
  state(): AiState;
  set(patch: Partial<AiState>): void;
  client(): NativeClient | null;
  now(): number;
}

export const timeOf = (value: unknown): number | null => {
  const ms = typeof value === "string" ? Date.parse(value) : Number.NaN;
  return Number.isFinite(ms) ? ms : null;
};
