// The settlement lane of a stopped server run whose bets still wait for their results when a new run starts: the
// results of those rounds go on to the old run until the server shows it fully settled.

import type { LiveEvent, UploadItem } from "../../domain/feed";
import { UploadQueue } from "../../domain/feed";
import type { Bet } from "../../domain/live";

export const LANE_TICK_MS = 1_000;
export const NOT_STOPPED = "virtual_settlement_not_stopped";

export interface LaneClient {
  liveEvents(id: string, events: unknown[]): Promise<unknown>;
  liveSnapshot(id: string): Promise<unknown>;
}

export type LaneEnd = { settled: true } | { settled: false; code: string };

const roundKey = (tableId: string, roundId: string) => `${tableId}|${roundId}`;

export class SettlementLane {
  readonly sessionId: string;
  readonly #client: LaneClient;
  readonly #queue = new UploadQueue();
  /** The rounds with bets still pending in the old run, until their result was queued. */
  readonly #rounds: Set<string>;
  #sending = false;
  #ended: LaneEnd | null = null;

  /**
   * `lastSeq` is the last sequence number the old run was given; `carried` are results of its pending rounds that
   * were queued for it and not yet sent.
   */
  constructor(
    sessionId: string,
    pendingBets: readonly Pick<Bet, "tableId" | "roundId" | "outcome">[],
    lastSeq: number,
    client: LaneClient,
    carried: readonly UploadItem[] = [],
  ) {
    this.sessionId = sessionId;
    this.#client = client;
    this.#rounds = new Set(
      pendingBets.filter((bet) => bet.outcome === "pending").map((bet) => roundKey(bet.tableId, bet.roundId)),
    );
    this.#queue.reset(lastSeq);
    this.#carry(carried);
  }

  get ended(): LaneEnd | null {
    return this.#ended;
  }

  /** A feed event: the result of a pending round of the old run is queued for it, once. */
  offer(event: LiveEvent, now: number): void {
    if (this.#ended || event.kind !== "result") return;
    const key = roundKey(event.tableId, event.roundId);
    if (!this.#rounds.delete(key)) return;
    this.#queue.push(event, now);
  }

  /** One round of the lane: send what waits to the old run, then read whether it is settled. */
  async tick(now: number): Promise<LaneEnd | null> {
    if (this.#ended || this.#sending) return this.#ended;
    this.#sending = true;
    try {
      const batch = this.#queue.due(now, true)?.items;
      if (batch) {
        await this.#client.liveEvents(this.sessionId, batch);
        this.#queue.acknowledge(batch);
      }
      const snapshot = (await this.#client.liveSnapshot(this.sessionId)) as {
        session?: { state?: unknown; restartAt?: unknown; ledger?: { pending?: unknown } };
        pendingBets?: unknown;
      } | null;
      const session = snapshot?.session;
      if (session?.state !== "stopped" || (session.restartAt !== null && session.restartAt !== undefined)) {
        this.#ended = { settled: false, code: NOT_STOPPED };
      } else {
        const pendingBets = Array.isArray(snapshot?.pendingBets) ? snapshot.pendingBets.length : 0;
        if (pendingBets === 0 && Number(session.ledger?.pending ?? 0) === 0) this.#ended = { settled: true };
      }
    } catch {
      // A failed send or read is tried again on the next round.
    } finally {
      this.#sending = false;
    }
    return this.#ended;
  }

  #carry(items: readonly UploadItem[]): void {
    for (const item of items) {
      const key = roundKey(String(item.tableId), String(item.roundId));
      if (item.kind !== "result" || !this.#rounds.delete(key)) continue;
      this.#queue.push(
        {
          kind: "result",
          at: item.at,
          tableId: String(item.tableId),
          roundId: String(item.roundId),
          result: item.result as "P" | "B" | "T",
          score: { player: Number(item.scorePlayer), banker: Number(item.scoreBanker) },
          natural: item.natural === true,
        },
        Date.parse(item.at) || 0,
      );
    }
  }
}
