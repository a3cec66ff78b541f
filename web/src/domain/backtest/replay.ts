import type { Outcome, Side } from "../baccarat";
import {
  type BitIndex,
  buildBitIndex,
  buildPatternIndex,
  decisionTable,
  MAX_BIT_HISTORY,
  matchBits,
  matchPattern,
  type PatternIndex,
  profitOf,
  settlementOf,
} from "../engine";
import type { RandomSource } from "../random";
import { derive, type LiveStrategy, maxStepOf, nextStep, normalise, type PatternEntry, rungAt } from "../strategy";

export interface OutcomeSequence {
  tableId: string;
  outcomes: readonly Outcome[];
  /** Indices into `outcomes` at which a shoe begins. */
  segments: readonly number[];
}

export interface BacktestInput {
  config: unknown;
  sequences: readonly OutcomeSequence[];
  tables: number;
  bankroll: number;
  rounds: number;
}

export interface RunResult {
  rounds: number;
  bets: number;
  staked: number;
  net: number;
  hitRate: number;
  maxDrawdown: number;
  longestLosingStreak: number;
  maxStep: number;
  stepHistogram: number[];
  equity: number[];
  ruined: boolean;
  roundsToRuin: number | null;
  stopped: "win" | "loss" | null;
}

export const emptyRunResult = (): RunResult => ({
  rounds: 0,
  bets: 0,
  staked: 0,
  net: 0,
  hitRate: 0,
  maxDrawdown: 0,
  longestLosingStreak: 0,
  maxStep: 0,
  stepHistogram: [],
  equity: [],
  ruined: false,
  roundsToRuin: null,
  stopped: null,
});

const MAX_EQUITY_POINTS = 400;
const STAKE_UNIT = 100;

/** What a replay needs of the settings, worked out once per request. */
export interface PreparedStrategy {
  strategy: LiveStrategy;
  index: PatternIndex;
  /** The same index over bits, when every shape is short enough for it. */
  bits: BitIndex | null;
  /** The decision of every short history, worked out once. */
  decisions: (PatternEntry | null)[] | null;
  single: boolean;
}

export function prepareStrategy(config: unknown): PreparedStrategy {
  const strategy = derive(normalise(config));
  const index = buildPatternIndex(strategy.entries);
  const bits = index.keep <= MAX_BIT_HISTORY ? buildBitIndex(strategy.entries) : null;
  const decisions = bits ? decisionTable(bits, index.keep) : null;
  return { strategy, index, bits, decisions, single: strategy.roomMode === "single" };
}

/** One table's stream: where it starts in its sequence, and which positions begin a shoe. */
interface Stream {
  outcomes: readonly Outcome[];
  shoeStarts: Uint8Array;
  offset: number;
}

function shoeStartsOf(sequence: OutcomeSequence): Uint8Array {
  const starts = new Uint8Array(sequence.outcomes.length);
  starts[0] = 1;
  for (const index of sequence.segments) if (index >= 0 && index < starts.length) starts[index] = 1;
  return starts;
}

function streamsOf(sequences: readonly OutcomeSequence[], tables: number, rounds: number, random?: RandomSource) {
  const usable = sequences.filter((sequence) => sequence.outcomes.length > 0);
  const starts = usable.map(shoeStartsOf);
  return Array.from({ length: tables }, (_, table): Stream => {
    const at = table % usable.length;
    const sequence = usable[at] as OutcomeSequence;
    const length = sequence.outcomes.length;
    const offset = random
      ? Math.floor(random() * length) % length
      : (Math.floor(table / usable.length) * rounds) % length;
    return { outcomes: sequence.outcomes, shoeStarts: starts[at] as Uint8Array, offset };
  });
}

/** The share of a shortage that one stake keeps, in whole hundreds. The product comes first, so nothing is lost. */
export function scaledStake(stake: number, balance: number, sum: number): number {
  const product = stake * balance;
  if (Number.isSafeInteger(product) && Number.isSafeInteger(sum * STAKE_UNIT)) {
    return Math.floor(product / (sum * STAKE_UNIT)) * STAKE_UNIT;
  }
  if (Number.isInteger(stake) && Number.isInteger(balance) && Number.isInteger(sum)) {
    return Number((BigInt(stake) * BigInt(balance)) / (BigInt(sum) * 100n)) * STAKE_UNIT;
  }
  return Math.floor((stake * (balance / sum)) / STAKE_UNIT) * STAKE_UNIT;
}

export function reduceEquity(curve: readonly number[]): number[] {
  const length = curve.length;
  if (length <= MAX_EQUITY_POINTS) return [...curve];
  const points = Array.from(
    { length: MAX_EQUITY_POINTS },
    (_, i) => curve[Math.min(length - 1, Math.floor((i * length) / MAX_EQUITY_POINTS))] as number,
  );
  points[MAX_EQUITY_POINTS - 1] = curve[length - 1] as number;
  return points;
}

export function runBacktest(input: BacktestInput, random?: RandomSource): RunResult {
  return replay(prepareStrategy(input.config), input, random);
}

/** Plays one run over prepared settings; the Monte-Carlo runner calls it once per synthetic run. */
export function replay(prepared: PreparedStrategy, input: BacktestInput, random?: RandomSource): RunResult {
  const rounds = Math.max(0, Math.floor(input.rounds) || 0);
  const tables = Math.max(1, Math.floor(input.tables) || 1);
  if (rounds === 0 || !input.sequences.some((sequence) => sequence.outcomes.length > 0)) return emptyRunResult();

  const { strategy, index, bits, decisions, single } = prepared;
  const { ladder, system, reverse, waitAfterWin, waitAfterLoss, resetOnShuffle, stopWin, stopLoss } = strategy;
  const { from, to } = strategy.betRange;
  const maxStep = maxStepOf(ladder);
  const streams = streamsOf(input.sequences, tables, rounds, random);
  const bankroll = input.bankroll;

  const step = new Array<number>(tables).fill(1);
  const waitRounds = new Array<number>(tables).fill(0);
  const roundsInShoe = new Array<number>(tables).fill(0);
  const history = new Array<string>(tables).fill("");
  // With a bit index the history is a number and its length; the text form serves longer shapes.
  const historyBits = new Int32Array(tables);
  const historyLength = new Int32Array(tables);
  const keepMask = index.keep >= 31 ? -1 : (1 << index.keep) - 1;
  const betSide = new Array<Side | null>(tables).fill(null);
  const betStake = new Array<number>(tables).fill(0);
  const betStep = new Array<number>(tables).fill(0);
  let activeTable = -1;
  let carriedStep = 1;

  const result = emptyRunResult();
  const equity: number[] = [];
  let balance = bankroll;
  let peak = bankroll;
  let wins = 0;
  let losses = 0;
  let losingStreak = 0;

  const ruin = (atRound: number) => {
    result.ruined = true;
    result.roundsToRuin = atRound;
  };

  for (let round = 0; round < rounds; round += 1) {
    const net = balance - bankroll;
    if (stopWin > 0 && net >= stopWin) {
      result.stopped = "win";
      break;
    }
    if (stopLoss > 0 && -net >= stopLoss) {
      result.stopped = "loss";
      break;
    }

    let sum = 0;
    for (let table = 0; table < tables; table += 1) {
      const stream = streams[table] as Stream;
      const position = (stream.offset + round) % stream.outcomes.length;
      if (round > 0 && stream.shoeStarts[position] === 1) {
        roundsInShoe[table] = 0;
        waitRounds[table] = 0;
        if (resetOnShuffle) step[table] = 1;
        history[table] = "";
        historyBits[table] = 0;
        historyLength[table] = 0;
      }
      betSide[table] = null;
      betStake[table] = 0;
      const next = (roundsInShoe[table] as number) + 1;
      if ((waitRounds[table] as number) > 0 || next < from || next > to) continue;
      if (single && activeTable !== -1 && activeTable !== table) continue;
      const length = historyLength[table] as number;
      const entry = decisions
        ? (decisions[(1 << length) | (historyBits[table] as number)] ?? null)
        : bits
          ? matchBits(bits, historyBits[table] as number, length)
          : (matchPattern(index, history[table] as string)?.entry ?? null);
      if (!entry) continue;
      const bet = entry.bet;
      const atStep = single ? carriedStep : (step[table] as number);
      const stake = ladder.length > 0 ? rungAt(ladder, atStep) : 0;
      betSide[table] = reverse ? (bet === "P" ? "B" : "P") : bet;
      betStake[table] = stake;
      betStep[table] = atStep;
      sum += stake;
      if (single) activeTable = table;
    }

    if (sum > balance) {
      if (!strategy.allInOnShortage || balance <= 0) {
        ruin(round);
        break;
      }
      let scaledSum = 0;
      for (let table = 0; table < tables; table += 1) {
        const stake = betStake[table] as number;
        if (stake === 0) continue;
        const scaled = scaledStake(stake, balance, sum);
        betStake[table] = scaled;
        scaledSum += scaled;
      }
      if (scaledSum <= 0) {
        ruin(round);
        break;
      }
    }

    for (let table = 0; table < tables; table += 1) {
      const stream = streams[table] as Stream;
      const outcome = stream.outcomes[(stream.offset + round) % stream.outcomes.length] as Outcome;
      const side = betSide[table];
      if (side) {
        const stake = betStake[table] as number;
        const at = betStep[table] as number;
        const settlement = settlementOf(side, outcome);
        balance += profitOf(side, stake, settlement);
        result.staked += stake;
        result.bets += 1;
        result.maxStep = Math.max(result.maxStep, at);
        result.stepHistogram[at - 1] = (result.stepHistogram[at - 1] ?? 0) + 1;
        if (settlement === "won") {
          wins += 1;
          losingStreak = 0;
        } else if (settlement === "lost") {
          losses += 1;
          losingStreak += 1;
          result.longestLosingStreak = Math.max(result.longestLosingStreak, losingStreak);
        }
        roundsInShoe[table] = (roundsInShoe[table] as number) + 1;
        waitRounds[table] = Math.max(0, (waitRounds[table] as number) - 1);
        if (settlement !== "push") {
          const wait = settlement === "won" ? waitAfterWin : waitAfterLoss;
          if (single) {
            activeTable = -1;
            carriedStep = nextStep(system, carriedStep, settlement, maxStep);
          } else {
            step[table] = nextStep(system, step[table] as number, settlement, maxStep);
          }
          waitRounds[table] = wait;
        }
      } else {
        roundsInShoe[table] = (roundsInShoe[table] as number) + 1;
        waitRounds[table] = Math.max(0, (waitRounds[table] as number) - 1);
      }
      if (index.maxLen > 0 && outcome !== "T") {
        if (bits) {
          historyBits[table] = (((historyBits[table] as number) << 1) | (outcome === "B" ? 1 : 0)) & keepMask;
          historyLength[table] = Math.min(index.keep, (historyLength[table] as number) + 1);
        } else {
          const kept = (history[table] as string) + outcome;
          history[table] = kept.length > index.keep ? kept.slice(kept.length - index.keep) : kept;
        }
      }
    }

    result.rounds = round + 1;
    equity.push(balance);
    if (balance > peak) peak = balance;
    result.maxDrawdown = Math.max(result.maxDrawdown, peak - balance);
    if (balance <= 0) {
      ruin(round + 1);
      break;
    }
  }

  for (let at = 0; at < result.stepHistogram.length; at += 1) result.stepHistogram[at] ??= 0;
  result.net = balance - bankroll;
  result.hitRate = wins + losses > 0 ? wins / (wins + losses) : 0;
  result.equity = reduceEquity(equity);
  return result;
}
