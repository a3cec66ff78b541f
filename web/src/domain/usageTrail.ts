export interface UsageEvent {
  seq: number;
  at: string;
  kind: string;
  detail?: string;
}

const MAX_DETAIL_LENGTH = 120;
const REPEAT_INTERVAL_MS = 60_000;
const MAX_REMEMBERED = 400;
const MAX_WAITING = 200;
const MAX_BATCH = 20;

/** A detail that could hold an address, a mail box or an account number never leaves the page. */
function cleanDetail(detail: string): string {
  const text = detail.replace(/[\p{Cc}\s]+/gu, " ").trim();
  return /:\/\/|@|\d{9}/.test(text) ? "" : text.slice(0, MAX_DETAIL_LENGTH);
}

/** What the operator did, waiting to travel with the next presence report. */
export class UsageTrail {
  #events: UsageEvent[] = [];
  #lastSeq = 0;
  readonly #recordedAt = new Map<string, number>();

  record(kind: string, detail = "", atMs = Date.now()): void {
    const cleaned = cleanDetail(detail);
    if (!this.#admit(`${kind}\n${cleaned}`, atMs)) return;
    this.#lastSeq += 1;
    this.#events.push({
      seq: this.#lastSeq,
      at: new Date(atMs).toISOString(),
      kind,
      ...(cleaned && { detail: cleaned }),
    });
    if (this.#events.length > MAX_WAITING) this.#events.shift();
  }

  /** The oldest events whose JSON array fits the budget. They stay waiting until they are acknowledged. */
  batch(maxBytes: number): UsageEvent[] {
    const encoder = new TextEncoder();
    const batch: UsageEvent[] = [];
    let bytes = "[]".length;
    for (const event of this.#events.slice(0, MAX_BATCH)) {
      bytes += encoder.encode(JSON.stringify(event)).length + ",".length;
      if (bytes > maxBytes) break;
      batch.push(event);
    }
    return batch;
  }

  ack(events: readonly Pick<UsageEvent, "seq">[]): void {
    const delivered = new Set(events.map((event) => event.seq));
    this.#events = this.#events.filter((event) => !delivered.has(event.seq));
  }

  pending(): number {
    return this.#events.length;
  }

  #admit(key: string, atMs: number): boolean {
    const last = this.#recordedAt.get(key);
    if (last !== undefined && atMs - last < REPEAT_INTERVAL_MS) return false;
    this.#recordedAt.set(key, atMs);
    if (this.#recordedAt.size > MAX_REMEMBERED) {
      for (const [old, recordedAt] of this.#recordedAt) {
        if (atMs - recordedAt >= REPEAT_INTERVAL_MS) this.#recordedAt.delete(old);
      }
    }
    return true;
  }
}

/** The page's one trail. */
export const usageTrail = new UsageTrail();
