/// <reference lib="webworker" />
import { handleWorkerMessage, type WorkerReply } from "../../domain/backtest";

// The background worker of the Monte-Carlo runner: one request at a time, answered with progress and a summary.
const scope = self as unknown as DedicatedWorkerGlobalScope;
scope.onmessage = (event: MessageEvent) =>
  handleWorkerMessage(event.data, (reply: WorkerReply) => scope.postMessage(reply));
