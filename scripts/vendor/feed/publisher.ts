// Sends page events to the native side in order, in batches that the native intake accepts.

import type { PageEvent } from "./observer";

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

const maxBatch = 200;
const maxQueued = 2000;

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

  private async drain(): Promise<void> {
    if (this.sending) return;
    this.sending = true;
    try {
      while (this.queue.length > 0) {
        const batch = this.queue.splice(0, maxBatch);
        // A refused batch is not sent again: the native side said it will never take it.
        await this.invoke("live_publish", { events: batch }).catch(() => undefined);
      }
    } finally {
      this.sending = false;
    }
  }
}
