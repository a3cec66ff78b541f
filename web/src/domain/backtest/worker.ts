import { createMonteCarlo, type MonteCarloOptions, type MonteCarloSummary } from "./monteCarlo";
import type { BacktestInput } from "./replay";

export type WorkerRequest = { type: "run"; input: BacktestInput; opts: MonteCarloOptions };
export type WorkerReply =
  | { type: "progress"; done: number; runs: number }
  | { type: "done"; result: MonteCarloSummary }
  | { type: "error"; message: string };

const WORKER_BATCH = 50;

function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message || String(failure);
  return String(failure);
}

/** Plays one request to its end, posting progress after every batch. Other messages are ignored. */
export function handleWorkerMessage(message: unknown, post: (reply: WorkerReply) => void): void {
  if (typeof message !== "object" || message === null || (message as { type?: unknown }).type !== "run") return;
  const { input, opts } = message as WorkerRequest;
  try {
    const runner = createMonteCarlo(input, opts ?? {});
    while (runner.done < runner.runs) {
      runner.step(WORKER_BATCH);
      post({ type: "progress", done: runner.done, runs: runner.runs });
    }
    post({ type: "done", result: runner.result() });
  } catch (failure) {
    post({ type: "error", message: failureText(failure) });
  }
}
