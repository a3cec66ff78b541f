import type { Side } from "../baccarat";

export interface EngineTable {
  id: string;
  name: string;
  step: number;
  waitRounds: number;
  roundsInShoe: number;
  lastDecision: { side: Side; matched: string; roundId: string; round: number } | null;
  /** Rounds of the shoe, ties left out, that were played before the table was first seen. */
  shoeOffset: number;
  /** A shuffle or a shoe count was seen, so the round numbers of this shoe are known. */
  shoeConfirmed: boolean;
  lastNatural: Side | null;
  startFinished: boolean;
  startPattern: string | null;
  startWaitLogged: boolean;
  pictureReady: boolean;
  pictureNextRound: number;
  pictureSkipShoe: boolean;
  pictureWaitLogged: boolean;
  /** A step the operator set by hand while an automatic bet was pending: it applies after the result. */
  manualStep: number | null;
  resetAfterTarget: boolean;
  /** Round ids whose bets this table has already refunded or settled, so that a repeat does nothing. */
  lastSettledRound: string | null;
}

export const newTable = (id: string, name: string, step = 1): EngineTable => ({
  id,
  name,
  step,
  waitRounds: 0,
  roundsInShoe: 0,
  lastDecision: null,
  shoeOffset: 0,
  shoeConfirmed: false,
  lastNatural: null,
  startFinished: false,
  startPattern: null,
  startWaitLogged: false,
  pictureReady: false,
  pictureNextRound: 0,
  pictureSkipShoe: false,
  pictureWaitLogged: false,
  manualStep: null,
  resetAfterTarget: false,
  lastSettledRound: null,
});

/** The state of a table at a new shoe; its step is the caller's. */
export function clearShoe(table: EngineTable): void {
  table.roundsInShoe = 0;
  table.waitRounds = 0;
  table.shoeOffset = 0;
  table.shoeConfirmed = true;
  table.lastNatural = null;
  table.startFinished = false;
  table.startPattern = null;
  table.startWaitLogged = false;
  table.pictureReady = false;
  table.pictureNextRound = 0;
  table.pictureSkipShoe = false;
  table.pictureWaitLogged = false;
}

/** The one-table slots and holds that the tables share. */
export interface EngineSession {
  activeTableId: string | null;
  carriedStep: number;
  lockedTableId: string | null;
  holdWins: number;
  holdLosses: number;
  /** Start room: the step to begin with, per start pattern. */
  startMemory: Map<string, number>;
  /** Start room without remembered patterns: the step to begin with on any pattern. */
  startMemoryStep: number;
}

export const newSession = (): EngineSession => ({
  activeTableId: null,
  carriedStep: 1,
  lockedTableId: null,
  holdWins: 0,
  holdLosses: 0,
  startMemory: new Map(),
  startMemoryStep: 0,
});
