import type { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import { type LiveEvent, replayRoads, type SpeedRoad, type UploadItem, UploadQueue } from "../../domain/feed";
import { isRouletteTable } from "../../domain/roulette";
import { cannotRecord } from "../../domain/run";
import type { LiveStore } from "./liveStore";
import { LANE_TICK_MS, SettlementLane } from "./settlementLane";

const UPLOAD_TICK_MS = 250;

export interface UploadHost {
  client(): NativeClient | null;
  /** A round opened now is told as quiet: the server places nothing on it. */
  quiet(): boolean;
  /** The server took no round to bet: it was told of no table to decide on. */
  noTargets(): boolean;
  /** The server's reply to a batch it took. */
  reply(reply: Record<string, unknown>): void;
  /** The server cannot record the run. */
  cannotRecord(error: ApiError): void;
}

/**
 * The feed of a run the server records, uploaded every 250 ms in batches with their failures and retries; and the
 * settlement lane that takes the results of a stopped run's last bets on to it beside the next run.
 */
export class LiveUpload {
  readonly #core: LiveStore;
  readonly #host: UploadHost;
  readonly #queue = new UploadQueue();
  /** The tables whose events the server took, so that it knows them. */
  readonly #serverTables = new Set<string>();
  #uploading = false;
  #retryAt = 0;
  #warnedRetry = false;
  #capacityRetries = 0;
  #timer: ReturnType<typeof setInterval> | null = null;
  #lane: SettlementLane | null = null;
  #laneTimer: ReturnType<typeof setInterval> | null = null;

  constructor(core: LiveStore, host: UploadHost) {
    this.#core = core;
    this.#host = host;
  }

  /** A batch is on its way to the server. */
  get uploading(): boolean {
    return this.#uploading;
  }

  serverKnows(tableId: string): boolean {
    return this.#serverTables.has(tableId);
  }

  /** A new run: the server knows none of the tables yet. */
  forgetTables(): void {
    this.#serverTables.clear();
  }

  /** The run's events go on from the sequence number the server holds. */
  reset(lastSeq: number): void {
    this.#queue.reset(lastSeq);
  }

  /** Uploads run every 250 ms; they go on after a stop while the run's last bets settle. */
  start(): void {
    if (this.#timer === null && this.#core.state.sessionId) {
      this.#timer = setInterval(() => void this.tick(), UPLOAD_TICK_MS);
    }
  }

  stop(): void {
    if (this.#timer) clearInterval(this.#timer);
    this.#timer = null;
  }

  /** An event of the feed, queued while the run is recorded on the server and still has something to decide. */
  queue(event: LiveEvent, now: number): void {
    if (!this.#core.serverRun) return;
    const state = this.#core.state;
    if (state.run === "stopped" && !state.bets.some((bet) => bet.outcome === "pending")) return;
    // With no table to decide on, the server is not offered rounds to bet.
    if (event.kind === "betsopen" && this.#host.noTargets()) return;
    const uploaded = this.#withoutRoulette(event);
    if (!uploaded) return;
    const notice = this.#queue.push(uploaded, now);
    if (notice?.notice === "thinned") {
      this.#core.log("warn", `라이브 이벤트가 밀려 끝난 판의 카드 · 마감 소식 ${notice.count}건을 덜어 내고 보냅니다.`);
    } else if (notice?.notice === "overflow") {
      this.#core.log("warn", "보내지 못한 라이브 이벤트가 많아 오래된 이벤트를 버렸습니다.");
    }
  }

  /** Roulette tables are played on this page only: the server is told neither of them nor of their rounds. */
  #withoutRoulette(event: LiveEvent): LiveEvent | null {
    if (event.kind === "tables") {
      const tables = event.tables.filter((table) => !isRouletteTable(table));
      return tables.length > 0 ? { ...event, tables } : null;
    }
    return "tableId" in event && typeof event.tableId === "string" && this.#core.isRoulette(event.tableId)
      ? null
      : event;
  }

  /** A new server run is told the known tables and every speed room's road, as if they had just come in. */
  replay(speedRoads: ReadonlyMap<string, SpeedRoad>): void {
    const now = Date.now();
    const known = [...this.#core.tables.values()];
    const tables = known.map(({ id, name, provider, gameType }) => ({ id, name, provider, gameType }));
    const listed = this.#withoutRoulette({ kind: "tables", tables });
    if (listed) this.#queue.push(listed, now);
    const roads = replayRoads(speedRoads);
    for (const road of roads) this.#queue.push(road, now);
    if (roads.length > 0) this.#core.journal.record("speed_road_replay", { rooms: roads.length });
  }

  /** Sends a table's queued bets-open first, so that the server knows the round a bet is for. */
  async flushBetsOpen(tableId: string): Promise<void> {
    if (!this.#queue.hasBetsOpen(tableId)) return;
    await this.tick(true);
    for (let waited = 0; waited < 2_000 && this.#queue.hasBetsOpen(tableId); waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  async tick(forced = false): Promise<void> {
    const client = this.#host.client();
    const state = this.#core.state;
    const sessionId = state.sessionId;
    if (this.#uploading || state.starting || !client || !sessionId || state.mode !== "server") return;
    const now = Date.now();
    if (now < this.#retryAt) return;
    // While real play is armed, a round opened in the rest after the profit cap or in the site's quiet period is
    // told as quiet: the server places nothing on it.
    const due = this.#queue.due(now, forced, this.#host.quiet());
    if (!due) return;
    const batch = due.items;
    this.#uploading = true;
    const sentAt = Date.now();
    try {
      const reply = (await client.liveEvents(sessionId, batch)) as Record<string, unknown>;
      if (sessionId !== this.#core.state.sessionId) return;
      this.#core.journal.record("events_result", {
        applied: reply?.applied ?? null,
        ignored: reply?.ignored ?? null,
        placed: Array.isArray(reply?.placedBets) ? reply.placedBets.length : 0,
        settled: Array.isArray(reply?.settledBets) ? reply.settledBets.length : 0,
        state: reply?.state ?? null,
        sendMs: Date.now() - sentAt,
        waitedMs: due.waitedMs,
        count: batch.length,
      });
      this.#queue.acknowledge(batch);
      for (const item of batch) if (typeof item.tableId === "string") this.#serverTables.add(item.tableId);
      this.#warnedRetry = false;
      this.#capacityRetries = 0;
      this.#host.reply(reply);
    } catch (failure) {
      if (sessionId === this.#core.state.sessionId) this.#failed(failure as ApiError, batch);
    } finally {
      this.#uploading = false;
    }
  }

  #failed(error: ApiError, batch: UploadItem[]): void {
    if (cannotRecord(error)) {
      this.#host.cannotRecord(error);
      return;
    }
    const status = error.status;
    if (status === 413) {
      this.#queue.shrink(batch);
      return;
    }
    if (status === 409 && error.code === "live_capacity_exceeded") {
      this.#capacityRetries += 1;
      if (this.#capacityRetries > 3) {
        const dropped = this.#queue.keepTables(this.#serverTables);
        const names = dropped.map((id) => this.#core.tables.get(id)?.name ?? id).join(", ");
        this.#core.log(
          "warn",
          `서버 테이블 상한(live_capacity_exceeded)으로 새 테이블 ${names} 의 이벤트를 버렸습니다. 기존 테이블의 이벤트는 같은 묶음으로 다시 보냅니다.`,
        );
      }
      return;
    }
    if (status === 0 || status === 408 || status === 429 || status >= 500) {
      this.#retryAt = Date.now() + (error.retryAfterSec ? error.retryAfterSec * 1_000 : 1_000);
      if (!this.#warnedRetry) {
        this.#warnedRetry = true;
        this.#core.log(
          "warn",
          `서버에 라이브 이벤트를 보내지 못하고 있습니다. 같은 묶음을 다시 보냅니다. (${status || "network"} ${error.code})`,
        );
      }
      return;
    }
    this.#queue.drop(batch);
    this.#core.log("warn", `라이브 이벤트를 서버가 거절했습니다. (${error.code})`);
  }

  /** The stopped server run of this page still has bets waiting: their results go on to it beside the new run. */
  openLane(newRunId: string, client: NativeClient | null): void {
    const { mode, run, sessionId, bets } = this.#core.state;
    const pending = bets.filter((bet) => bet.outcome === "pending");
    if (!client || mode !== "server" || run !== "stopped" || !sessionId || sessionId === newRunId) return;
    if (pending.length === 0) return;
    this.#endLane();
    this.#lane = new SettlementLane(sessionId, pending, this.#queue.lastSeq, client, this.#queue.waiting());
    this.#laneTimer = setInterval(() => void this.#laneTick(), LANE_TICK_MS);
  }

  /** A round event the stopped run's settlement lane may still need. */
  offerLane(event: LiveEvent, now: number): void {
    this.#lane?.offer(event, now);
  }

  async #laneTick(): Promise<void> {
    const lane = this.#lane;
    if (!lane) return;
    const end = await lane.tick(Date.now());
    if (!end || lane !== this.#lane) return;
    this.#endLane();
    this.#core.journal.record("settlement_lane", end.settled ? { settled: true } : { settled: false, code: end.code });
    if (!end.settled) this.#core.log("warn", `지난 실행의 남은 베팅을 정산하지 못했습니다. (${end.code})`);
  }

  #endLane(): void {
    if (this.#laneTimer) clearInterval(this.#laneTimer);
    this.#laneTimer = null;
    this.#lane = null;
  }
}
