import type { Outcome, Side } from "../baccarat";
import type { ProgressionSystem } from "../strategy";

export type BetOrigin = "auto" | "manual" | "copy";
export type BetOutcome = "pending" | "won" | "lost" | "push" | "cancelled";

export interface Bet {
  id: string;
  tableId: string;
  roundId: string;
  side: Side;
  amount: number;
  origin: BetOrigin;
  placedAt: number;
  step: number;
  system: ProgressionSystem;
  matched: string;
  outcome: BetOutcome;
  profit: number;
  settledAt: number | null;
  /** Set on a bet that a distribution placed: its table's own progression does not move. */
  distribution?: "group" | "cohort";
}

/** The virtual money of a run. `profit` is what settled bets gained since the run began. */
export interface Ledger {
  startBalance: number;
  balance: number;
  pending: number;
  totalStaked: number;
  profit: number;
  wins: number;
  losses: number;
  pushes: number;
}

export const newLedger = (startBalance: number): Ledger => ({
  startBalance,
  balance: startBalance,
  pending: 0,
  totalStaked: 0,
  profit: 0,
  wins: 0,
  losses: 0,
  pushes: 0,
});

/** A table locked out of the run, with what its last round made. */
export interface TableStop {
  reason: "win" | "lose" | "excluded";
  amount: number;
  at: number;
}

export type LogTone = "info" | "warn" | "alert" | "bet" | "settle" | "system";
export type Sound = "bet" | "warning" | "cash";
export type StopCause = "stop_win" | "stop_loss" | "ladder_missing" | "cycle_cancelled";

/** What the engine asks of the screens and of whoever runs it; it touches nothing itself. */
export type EngineOutput =
  | { type: "log"; tone: LogTone; text: string; sub?: string; tableId?: string }
  | { type: "sound"; sound: Sound }
  | { type: "page_alert"; title: string; msg: string; color: string }
  | { type: "effect"; tableId: string; tone: "win" | "lose" | "tie"; delta: number }
  | { type: "placed"; bet: Bet }
  | { type: "settled"; bets: Bet[] }
  | { type: "stop"; cause: StopCause };

/** The round facts that a table's `betsopen` brings. `history` holds the results of its current shoe, oldest first. */
export interface RoundOpen {
  tableId: string;
  name: string;
  roundId: string;
  history: readonly Outcome[];
  at: number;
}

export interface RoundResult {
  tableId: string;
  name: string;
  roundId: string;
  outcome: Outcome;
  player: number;
  banker: number;
  at: number;
}

/** Which tables may take decisions: the screens' filters, the operator's target tables, real play's exclusions. */
export interface DecisionScope {
  mayDecide(tableId: string): boolean;
}
