import type { LiveEvent } from "./events";

/** One event as `live.events` carries it. */
export type UploadItem = Record<string, unknown> & { seq: number; kind: string; at: string };

interface Queued {
  item: UploadItem;
  queuedAt: number;
}

const MAX_QUEUED = 2_000;
const MAX_BATCH = 200;
const THIN_AFTER_MS = 3_000;
const SEND_AFTER_MS = 1_000;

/** The upload form of a feed event, or null for a kind that is never uploaded. */
export function uploadItem(event: LiveEvent, seq: number): UploadItem | null {
  const base = { seq, kind: event.kind, at: "at" in event ? event.at : new Date().toISOString() };
  switch (event.kind) {
    case "tables":
      return { ...base, tables: event.tables.map((t) => ({ ...t })) };
    case "betsopen": {
      const open = event;
      const seconds = Math.min(300, Math.max(1, Math.round(open.seconds ?? 1)));
      return { ...base, tableId: open.tableId, roundId: open.roundId, seconds };
    }
    case "closing_soon":
    case "closed": {
      const round = event;
      return { ...base, tableId: round.tableId, roundId: round.roundId };
    }
    case "card": {
      const card = event;
      return { ...base, tableId: card.tableId, roundId: card.roundId, place: card.place, card: card.card };
    }
    case "result": {
      const result = event;
      if (result.rouletteNumber !== undefined) return null;
      return {
        ...base,
        tableId: result.tableId,
        roundId: result.roundId,
        result: result.result,
        scorePlayer: result.score.player,
        scoreBanker: result.score.banker,
        natural: result.natural,
      };
    }
    case "shuffle":
      return { ...base, tableId: event.tableId };
    case "shoe": {
      const shoe = event;
      return { ...base, tableId: shoe.tableId, shoeTotal: shoe.total, shoeTies: shoe.ties };
    }
    case "road": {
      const road = event;
      return { ...base, tableId: road.tableId, shoe: road.shoe, from: road.from, beads: road.beads };
    }
    default:
      return null;
  }
}

export type QueueNotice = "thinned" | "overflow";

/** The feed waiting for `live.events`, with its own sequence numbers, bounded and thinned when it backs up. */
export class UploadQueue {
  #items: Queued[] = [];
  #seq = 0;
  batchSize = MAX_BATCH;
  #overflowed = false;
  #thinnedQuietly = true;

  get length(): number {
    return this.#items.length;
  }

  /** Continues numbering after what the server last saw of this run. */
  reset(lastSeq: number): void {
    this.#items = [];
    this.#seq = lastSeq;
    this.batchSize = MAX_BATCH;
  }

  /** Queues an event; returns what the operator should be told, if anything. */
  push(event: LiveEvent, now: number): { notice: QueueNotice; count?: number } | null {
    const item = uploadItem(event, this.#seq + 1);
    if (!item) return null;
    this.#seq += 1;
    this.#items.push({ item, queuedAt: now });
    let notice: { notice: QueueNotice; count?: number } | null = null;
    const oldest = this.#items[0];
    if ((event.kind === "result" || event.kind === "balance") && oldest && now - oldest.queuedAt >= THIN_AFTER_MS) {
      const removed = this.#thin();
      if (removed > 0 && this.#thinnedQuietly) notice = { notice: "thinned", count: removed };
      this.#thinnedQuietly = false;
    } else if (oldest && now - oldest.queuedAt < THIN_AFTER_MS) {
      this.#thinnedQuietly = true;
    }
    if (this.#items.length > MAX_QUEUED) {
      this.#items.splice(0, this.#items.length - MAX_QUEUED);
      if (!this.#overflowed) notice = { notice: "overflow" };
      this.#overflowed = true;
    }
    return notice;
  }

  /** Cards and closing news of rounds whose result already waits go; so do all but the last balance. */
  #thin(): number {
    const finished = new Set(
      this.#items.filter((q) => q.item.kind === "result").map((q) => `${q.item.tableId}|${q.item.roundId}`),
    );
    const lastBalance = this.#items.findLastIndex((q) => q.item.kind === "balance");
    const before = this.#items.length;
    this.#items = this.#items.filter((q, index) => {
      const { kind } = q.item;
      if (kind === "balance") return index === lastBalance;
      if (kind !== "card" && kind !== "closing_soon" && kind !== "closed") return true;
      return !finished.has(`${q.item.tableId}|${q.item.roundId}`);
    });
    return before - this.#items.length;
  }

  /**
   * The next batch, when one is due: a full one, one whose oldest item waited a second, or a forced one; with how
   * long its oldest item waited. A round that opened is told as quiet when real play rests or the site is quiet at
   * the time it is sent: the server then places nothing on it.
   */
  due(now: number, forced = false, quiet = false): { items: UploadItem[]; waitedMs: number } | null {
    const oldest = this.#items[0];
    if (!oldest) return null;
    if (!forced && this.#items.length < this.batchSize && now - oldest.queuedAt < SEND_AFTER_MS) return null;
    const items = this.#items.slice(0, this.batchSize).map(({ item, queuedAt }) => {
      if (item.kind !== "betsopen") return item;
      const waited = Math.floor((now - queuedAt) / 1_000);
      return { ...item, seconds: Math.max(1, (item.seconds as number) - waited), ...(quiet && { quiet: true }) };
    });
    return { items, waitedMs: now - oldest.queuedAt };
  }

  /** Removes the items of a batch that the server took. */
  acknowledge(batch: readonly UploadItem[]): void {
    const sent = new Set(batch.map((item) => item.seq));
    this.#items = this.#items.filter((q) => !sent.has(q.item.seq));
    this.batchSize = Math.min(MAX_BATCH, this.batchSize * 2);
  }

  /** A batch too large for the server: the next is half as big; a batch of one is dropped. */
  shrink(batch: readonly UploadItem[]): void {
    if (this.batchSize <= 1 || batch.length <= 1) this.acknowledge(batch.slice(0, 1));
    this.batchSize = Math.max(1, Math.floor(this.batchSize / 2));
  }

  drop(batch: readonly UploadItem[]): void {
    const sent = new Set(batch.map((item) => item.seq));
    this.#items = this.#items.filter((q) => !sent.has(q.item.seq));
  }

  /** Keeps only the events of the tables the server already took. */
  keepTables(known: ReadonlySet<string>): string[] {
    const dropped = new Set<string>();
    this.#items = this.#items.filter((q) => {
      const tableId = q.item.tableId as string | undefined;
      if (!tableId || known.has(tableId)) return true;
      dropped.add(tableId);
      return false;
    });
    return [...dropped];
  }

  /** The last sequence number given out. */
  get lastSeq(): number {
    return this.#seq;
  }

  /** What still waits to be sent, oldest first. */
  waiting(): UploadItem[] {
    return this.#items.map(({ item }) => item);
  }

  hasBetsOpen(tableId: string): boolean {
    return this.#items.some((q) => q.item.kind === "betsopen" && q.item.tableId === tableId);
  }
}
