// The cost of the largest Monte-Carlo run beside its floor: a bare loop that only draws the same outcomes. The run
// may cost at most five times the loop; the figure is the better of two tries of each.
import { Dealer } from "../practice/dealer/dealer";
import type { Outcome } from "../web/src/domain/baccarat";
import { createMonteCarlo } from "../web/src/domain/backtest";
import { mulberry32 } from "../web/src/domain/random";

const RUNS = 1_000;
const TABLES = 60;
const ROUNDS = 2_000;
const ALLOWED_RATIO = 5;
const TRIES = 2;

const dealer = new Dealer(20_261_228);
const outcomes: Outcome[] = [];
const segments: number[] = [];
for (let i = 0; i < 20_000; i += 1) {
  const round = dealer.deal();
  if (round.round === 1) segments.push(i);
  outcomes.push(round.winner);
}
const input = {
  config: {
    entries: [
      { id: "a", pattern: ["P", "P"], bet: "B" },
      { id: "b", pattern: ["B", "B", "B"], bet: "P" },
      { id: "c", pattern: ["P", "B"], bet: "P", exact: true },
    ],
  },
  sequences: [{ tableId: "dealt", outcomes, segments }],
  tables: TABLES,
  bankroll: 10_000_000,
  rounds: ROUNDS,
};

function bareLoop(): number {
  const random = mulberry32(1);
  let banker = 0;
  for (let run = 0; run < RUNS; run += 1) {
    for (let draw = 0; draw < TABLES * ROUNDS; draw += 1) {
      if (outcomes[Math.floor(random() * outcomes.length) % outcomes.length] === "B") banker += 1;
    }
  }
  return banker;
}

function monteCarlo(): number {
  const runner = createMonteCarlo(input, { runs: RUNS, seed: 1 });
  runner.step(RUNS);
  return runner.result().netP50;
}

function best(work: () => number): number {
  let fastest = Number.POSITIVE_INFINITY;
  for (let attempt = 0; attempt < TRIES; attempt += 1) {
    const started = performance.now();
    work();
    fastest = Math.min(fastest, performance.now() - started);
  }
  return fastest;
}

const floorMs = best(bareLoop);
const runMs = best(monteCarlo);
const ratio = runMs / floorMs;
console.log(
  `monte-carlo ${RUNS} runs x ${TABLES} tables x ${ROUNDS} rounds: ${runMs.toFixed(0)} ms; ` +
    `bare draw loop ${floorMs.toFixed(0)} ms; ratio ${ratio.toFixed(2)} (at most ${ALLOWED_RATIO})`,
);
process.exitCode = ratio <= ALLOWED_RATIO ? 0 : 1;
