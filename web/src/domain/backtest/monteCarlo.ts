import type { Outcome } from "../baccarat";
import { mulberry32 } from "../random";
import { type BacktestInput, type OutcomeSequence, prepareStrategy, replay } from "./replay";

export interface MonteCarloOptions {
  runs?: number;
  mode?: "bootstrap" | "blockShuffle";
  blockLen?: number;
  seed?: number;
}

export interface MonteCarloSummary {
  runs: number;
  ruinProbability: number;
  netP05: number;
  netP50: number;
  netP95: number;
  medianRoundsToRuin: number | null;
  medianMinutes: number | null;
}

export interface MonteCarloRunner {
  readonly runs: number;
  readonly done: number;
  step(count: number): void;
  result(): MonteCarloSummary;
}

const SECONDS_PER_ROUND = 24;

/** Nearest rank: the element at ⌈q × L⌉ − 1, held inside the list; 0 for an empty one. */
export function percentile(sorted: readonly number[], q: number): number {
  if (sorted.length === 0) return 0;
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))] as number;
}

export function averageShoeLength(sequences: readonly OutcomeSequence[]): number {
  const usable = sequences.filter((sequence) => sequence.outcomes.length > 0);
  if (usable.length === 0) return 1;
  const outcomes = usable.reduce((sum, sequence) => sum + sequence.outcomes.length, 0);
  const shoes = usable.reduce((sum, sequence) => sum + Math.max(1, sequence.segments.length), 0);
  return Math.max(1, Math.round(outcomes / shoes));
}

export function summarise(nets: readonly number[], ruinRounds: readonly number[]): MonteCarloSummary {
  if (nets.length === 0) {
    return {
      runs: 0,
      ruinProbability: 0,
      netP05: 0,
      netP50: 0,
      netP95: 0,
      medianRoundsToRuin: null,
      medianMinutes: null,
    };
  }
  const sortedNets = [...nets].sort((a, b) => a - b);
  const sortedRuins = [...ruinRounds].sort((a, b) => a - b);
  const medianRoundsToRuin = sortedRuins.length > 0 ? percentile(sortedRuins, 0.5) : null;
  return {
    runs: nets.length,
    ruinProbability: ruinRounds.length / nets.length,
    netP05: percentile(sortedNets, 0.05),
    netP50: percentile(sortedNets, 0.5),
    netP95: percentile(sortedNets, 0.95),
    medianRoundsToRuin,
    medianMinutes: medianRoundsToRuin === null ? null : (medianRoundsToRuin * SECONDS_PER_ROUND) / 60,
  };
}

/** Resamples the recorded outcomes into synthetic runs and plays each one. */
export function createMonteCarlo(input: BacktestInput, options: MonteCarloOptions = {}): MonteCarloRunner {
  const pool = input.sequences.filter((sequence) => sequence.outcomes.length > 0).map((s) => s.outcomes);
  const flat: readonly Outcome[] = pool.flat();
  const requested = Math.max(1, Math.floor(options.runs ?? 1_000) || 1);
  const runs = pool.length === 0 ? 0 : requested;
  const blockLen = Math.max(1, Math.floor(options.blockLen ?? 20) || 1);
  const blocks = options.mode === "blockShuffle";
  const rounds = Math.max(1, Math.floor(input.rounds) || 1);
  const tables = Math.max(1, Math.floor(input.tables) || 1);
  const shoeLength = averageShoeLength(input.sequences);
  const segments = Array.from({ length: Math.ceil(rounds / shoeLength) }, (_, i) => i * shoeLength);
  const random = mulberry32(options.seed ?? 1);
  const prepared = prepareStrategy(input.config);
  const nets: number[] = [];
  const ruinRounds: number[] = [];

  // The replay keeps nothing of its sequences, so each run fills the same buffers.
  const buffers = Array.from({ length: tables }, () => new Array<Outcome>(rounds));
  const sequences = buffers.map((outcomes) => ({ tableId: "mc", outcomes, segments }));
  const draw = (outcomes: Outcome[]): void => {
    if (!blocks) {
      for (let i = 0; i < rounds; i += 1)
        outcomes[i] = flat[Math.floor(random() * flat.length) % flat.length] as Outcome;
      return;
    }
    let filled = 0;
    while (filled < rounds) {
      const source = pool[Math.floor(random() * pool.length) % pool.length] as readonly Outcome[];
      let at = Math.floor(random() * source.length) % source.length;
      for (let copied = 0; copied < blockLen && filled < rounds; copied += 1) {
        outcomes[filled] = source[at] as Outcome;
        filled += 1;
        at = (at + 1) % source.length;
      }
    }
  };

  return {
    runs,
    get done() {
      return nets.length;
    },
    step(count) {
      const until = Math.min(runs, nets.length + Math.max(0, Math.floor(count) || 0));
      while (nets.length < until) {
        for (const outcomes of buffers) draw(outcomes);
        const run = replay(prepared, { ...input, sequences, tables, rounds });
        nets.push(run.net);
        if (run.ruined && run.roundsToRuin !== null) ruinRounds.push(run.roundsToRuin);
      }
    },
    result: () => summarise(nets, ruinRounds),
  };
}
