import {
  type BacktestInput,
  createMonteCarlo,
  type MonteCarloOptions,
  type MonteCarloSummary,
  type WorkerReply,
} from "../domain/backtest";

const PAGE_SLICE = 100;

export interface MonteCarloRun {
  result: Promise<MonteCarloSummary>;
  cancel(): void;
}

type Progress = (done: number, runs: number) => void;

function startWorker(): Worker | null {
  if (typeof Worker === "undefined") return null;
  try {
    return new Worker(new URL("../features/backtest/backtest.worker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
}

/** Runs the Monte-Carlo request in the background worker, or in the page in slices when no worker starts. */
export function startMonteCarlo(
  input: BacktestInput,
  options: MonteCarloOptions & { onProgress?: Progress },
  onProgress?: Progress,
): MonteCarloRun {
  const { onProgress: carried, ...opts } = options;
  const progress = onProgress ?? carried ?? (() => {});
  const worker = startWorker();
  return worker ? inWorker(worker, input, opts, progress) : inPage(input, opts, progress);
}

function inWorker(worker: Worker, input: BacktestInput, opts: MonteCarloOptions, progress: Progress): MonteCarloRun {
  const result = new Promise<MonteCarloSummary>((resolve, reject) => {
    worker.onmessage = (event: MessageEvent<WorkerReply>) => {
      const reply = event.data;
      if (reply.type === "progress") progress(reply.done, reply.runs);
      else {
        worker.terminate();
        if (reply.type === "done") resolve(reply.result);
        else reject(new Error(reply.message));
      }
    };
    worker.onerror = () => {
      worker.terminate();
      reject(new Error("backtest worker failed"));
    };
  });
  worker.postMessage({ type: "run", input, opts });
  return { result, cancel: () => worker.terminate() };
}

function inPage(input: BacktestInput, opts: MonteCarloOptions, progress: Progress): MonteCarloRun {
  const runner = createMonteCarlo(input, opts);
  let cancelled = false;
  const result = new Promise<MonteCarloSummary>((resolve, reject) => {
    const slice = () => {
      try {
        if (cancelled || runner.done >= runner.runs) {
          resolve(runner.result());
          return;
        }
        runner.step(PAGE_SLICE);
        progress(runner.done, runner.runs);
        setTimeout(slice, 0);
      } catch (failure) {
        reject(failure);
      }
    };
    setTimeout(slice, 0);
  });
  return {
    result,
    cancel: () => {
      cancelled = true;
    },
  };
}
