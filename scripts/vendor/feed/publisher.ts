// Sends page events to the native side in order, in batches that the native intake accepts.

import type { PageEvent } from "./observer";

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

const maxBatch = 200;
// The native intake refuses a batch whose JSON text holds more than 262,144 bytes; the rest is room for the few
// places where its writer spells a value longer than the page's.
const maxBatchBytes = 256_000;
const maxQueued = 2000;

const encoder = new TextEncoder();
const bytesOf = (event: PageEvent): number => encoder.encode(JSON.stringify(event)).length;

export class Publisher {
  private readonly queue: PageEvent[] = [];
  private sending = false;

  constructor(private readonly invoke: Invoke) {}

  /** Queues the events; the oldest go first when the queue is full, so that the newest state is told. */
  publish(events: PageEvent[]): void {
    this.queue.push(...events);
    if (this.queue.length > maxQueued) this.queue.splice(0, this.queue.length - maxQueued);
    void this.drain();
  }

  /**
   * Takes the next batch off the queue: at most 200 events and 256,000 bytes of JSON, so that the intake never
   * refuses a whole batch, results and all, for its size. An event too large on its own is dropped alone.
   */
  private nextBatch(): PageEvent[] {
    const batch: PageEvent[] = [];
    let bytes = 2;
    while (this.queue.length > 0 && batch.length < maxBatch) {
      const next = this.queue[0] as PageEvent;
      const size = bytesOf(next) + (batch.length > 0 ? 1 : 0);
      if (bytes + size > maxBatchBytes) {
        if (batch.length > 0) break;
        this.queue.shift();
        continue;
      }
      batch.push(next);
      this.queue.shift();
      bytes += size;
    }
    return batch;
  }

  private async drain(): Promise<void> {
    if (this.sending) return;
    this.sending = true;
    try {
      while (this.queue.length > 0) {
        const batch = this.nextBatch();
        if (batch.length === 0) continue;
        // A refused batch is not sent again: the native side said it will never take it.
        await this.invoke("live_publish", { events: batch }).catch(() => undefined);
      }
    } finally {
      this.sending = false;
    }
  }
}
