// What the follow provider hands the live engine, and what the engine's copy execution hands the follow panel:
// the ending of every follow for a user stop, the pace of the followed AIs, and the copy execution's state.
import { createStore } from "zustand/vanilla";

type Ending = (source: string) => Promise<string[]>;

let registered: Ending | null = null;

export function registerFollowEnding(ending: Ending): () => void {
  registered = ending;
  return () => {
    if (registered === ending) registered = null;
  };
}

/** Ends the follows for a user stop; the names of those stopped, which the log line tells. */
export async function endFollowsOnUserStop(log: (text: string) => void, source = "app"): Promise<string[]> {
  const stopped = registered ? await registered(source) : [];
  if (stopped.length > 0) {
    log(`⏹ 베팅을 멈춰 AI 따라가기도 껐습니다(${stopped.join(" · ")}). 다시 따라가려면 AI 순위에서 «따라가기».`);
  }
  return stopped;
}

export interface FollowPace {
  aiId: string;
  name: string;
  everyMinutes: number | null;
  lastPickAt: string | null;
  startedAt: string | null;
  maxBet: number | null;
}

/**
 * The followed AIs' pace and the latest AI-only switch, refreshed whenever the league or the follows change, with the
 * names of the follows this list does not show (another vendor's); `known` stays false until the follow provider has
 * read the follows once.
 */
export const followPace = createStore<{
  paces: FollowPace[];
  aiOnlyAt: string | null;
  known: boolean;
  otherNames: string[];
}>(() => ({
  paces: [],
  aiOnlyAt: null,
  known: false,
  otherNames: [],
}));

export type CopyPhase =
  | "unsupported_host"
  | "server_disabled"
  | "idle"
  | "leasing"
  | "active"
  | "renew_failed"
  | "lost"
  | "resync_required"
  | "integration_error"
  | "revision_conflict";

/** The copy execution's state as the follow panel shows it. */
export interface CopyExecutionView {
  phase: CopyPhase;
  reason: string | null;
  nativeCapabilityVerified: boolean;
  leaseSecondsLeft: number | null;
  generation: number;
  followedCount: number;
  seen: number;
  relayed: number;
  skipped: number;
  unknown: number;
  heldAcks: number;
  reportFailures: number;
  reconcile: { at: number | null; running: boolean; restored: number; conflicts: number };
  followedPace: FollowPace[];
  otherFollowedNames: string[];
}

/** Set by the copy execution of the live engine; null while there is none. */
export const copyExecution = createStore<{ view: CopyExecutionView | null }>(() => ({ view: null }));
