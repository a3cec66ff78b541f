import {
  applyRoundEvent,
  ClockSkew,
  eventRecord,
  type LiveEvent,
  mergeRoad,
  mergeTables,
  newTableState,
  nextShownSkew,
  RoomsSeen,
  type RouletteHistoryEvent,
  type RouletteStatsEvent,
  type SpeedRoad,
  secondsLeft,
  type TableState,
} from "../../domain/feed";
import { formatAmount } from "../../domain/format";
import { isRouletteTable, mergeHistory } from "../../domain/roulette";
import { runEventSummary } from "../../domain/runEventSummary";
import { usageTrail } from "../../domain/usageTrail";
import type { LiveStore } from "./liveStore";
import type { RealPlay } from "./realPlay";
import { RouletteNumberStore } from "./rouletteNumbers";
import type { VendorRecovery } from "./vendorRecovery";

const FEED_KINDS: ReadonlySet<string> = new Set([
  "tables",
  "betsopen",
  "closing_soon",
  "closed",
  "card",
  "result",
  "shuffle",
  "shoe",
]);
const FEED_TIME_EVERY_MS = 5_000;
const MAX_RESULT_TABLES = 512;
const ORDER_RECORDS = new Set(["order", "order_ack", "order_win", "order_state"]);

/** The events of one table's round: what the engines decide and settle on. */
export type RoundEvent = Extract<
  LiveEvent,
  { kind: "betsopen" | "closing_soon" | "closed" | "card" | "result" | "shuffle" | "shoe" }
>;

/** Where the feed's events go on from the intake. */
export interface FeedHost {
  real(): RealPlay;
  recovery(): VendorRecovery;
  /** A new table list came: the page's own engine learns of it. */
  tablesListed(tables: Extract<LiveEvent, { kind: "tables" }>["tables"]): void;
  /** The new table list is shown: the choice of tables meets it, and the server's run is told its targets. */
  tablesShown(): void;
  /** An event the server's run is told of. */
  upload(event: LiveEvent, now: number): void;
  /** A round event of a table, for the page's own engine when the server does not decide the run. */
  decide(event: RoundEvent, before: TableState["history"], table: TableState, now: number): void;
  /** A round event the stopped run's settlement lane may still need. */
  offerLane(event: LiveEvent, now: number): void;
  /** A roulette table's numbers were read again from its history. */
  reseedRoulette(tableId: string, name: string, numbers: readonly number[]): void;
}

/** The vendor page's feed: tables, rounds, roads, balance, link state and the page's records, into the live state. */
export class FeedIntake {
  readonly #core: LiveStore;
  readonly #host: FeedHost;
  readonly #clockSkew = new ClockSkew();
  readonly #roomsSeen = new RoomsSeen();
  readonly #rouletteNumbers = new RouletteNumberStore();
  /** The last kind of join of each table's history readings, by table and source. */
  readonly #rouletteImports = new Map<string, string>();
  /** The round of each table's last result, to know a roulette table's repeat. */
  readonly #lastResultRound = new Map<string, string>();
  #roads = new Map<string, SpeedRoad>();
  #lastConnection = "";
  /** The page's last order found no game socket open; its next "sent" says one is open again. */
  #noSocket = false;
  /** When the vendor page last published anything. */
  #lastEventAt: number | null = null;
  #lastAcceptedAt = 0;

  constructor(core: LiveStore, host: FeedHost) {
    this.#core = core;
    this.#host = host;
  }

  get roads(): ReadonlyMap<string, SpeedRoad> {
    return this.#roads;
  }

  get noSocket(): boolean {
    return this.#noSocket;
  }

  get lastEventAt(): number | null {
    return this.#lastEventAt;
  }

  /** When the vendor last accepted an order. */
  get lastAcceptedAt(): number {
    return this.#lastAcceptedAt;
  }

  /** Keeps the roulette tables' numbers now, as the page is left. */
  flushRouletteNumbers(): void {
    this.#rouletteNumbers.flush();
  }

  intake(event: LiveEvent): void {
    const now = Date.now();
    if (FEED_KINDS.has(event.kind)) this.#noteFeedEvent(event, now);
    this.#lastEventAt = now;
    switch (event.kind) {
      case "tables":
        this.#tablesEvent(event, now);
        return;
      case "record":
        this.#recordEvent(event, now);
        return;
      case "balance":
        this.#balanceEvent(event, now);
        return;
      case "notice":
        this.#noticeEvent(event, now);
        return;
      case "connection":
        this.#connectionEvent(event, now);
        return;
      case "road":
        this.#noteRooms([{ id: event.tableId }], now);
        this.#roads = mergeRoad(this.#roads, event);
        this.#core.set({ speedRoads: Object.fromEntries(this.#roads) });
        this.#host.upload(event, now);
        return;
      case "roulette_history":
      case "roulette_stats":
        this.#rouletteReading(event, now);
        return;
    }
    this.#roundEvent(event, now);
  }

  #tablesEvent(event: Extract<LiveEvent, { kind: "tables" }>, now: number): void {
    const tables = this.#core.tables;
    this.#noteRooms(event.tables, now);
    const merged = mergeTables(tables, event);
    tables.clear();
    for (const [id, table] of merged) {
      // A roulette table that comes again within 15 minutes keeps the numbers it had.
      const restore = table.rouletteNumbers.length === 0 && isRouletteTable(table);
      const numbers = restore ? this.#rouletteNumbers.restore(id) : [];
      tables.set(id, numbers.length > 0 ? { ...table, rouletteNumbers: numbers } : table);
    }
    this.#host.tablesListed(event.tables);
    this.#host.upload(event, now);
    this.#core.publishTables();
    this.#host.tablesShown();
  }

  #recordEvent(event: Extract<LiveEvent, { kind: "record" }>, now: number): void {
    const recovery = this.#host.recovery();
    if (event.name === "order") recovery.orderStatus(String(event.fields.status ?? ""), now);
    if (event.name === "socket_closed" && Number(event.fields.tables) > 0) recovery.socketClosed(now);
    if (event.name === "order_ack" && event.fields.status === "acked") {
      this.#lastAcceptedAt = now;
      recovery.accepted();
    } else if (event.name === "order_ack" && typeof event.fields.code === "string") {
      recovery.refusal(event.fields.code, String(event.fields.text ?? ""), now);
    }
    if (event.name === "order" && event.fields.status === "no_socket") this.#noSocket = true;
    else if (event.name === "order" && event.fields.status === "sent") this.#noSocket = false;
    this.#core.record(event.name, this.#recordOf(event.name, event.fields, event.tableId, now), event.tableId);
    this.#host.real().onRecord(event.name, { ...event.fields, ...(event.tableId && { tableId: event.tableId }) });
  }

  #balanceEvent(event: Extract<LiveEvent, { kind: "balance" }>, now: number): void {
    this.#core.journal.record("balance", { amount: event.amount, ...(event.jump && { jump: true }) });
    this.#core.set({ realBalance: { amount: event.amount, at: now } });
    // A jump (the vendor window moved or logged in again) only changes what is shown.
    if (event.jump) {
      this.#core.log(
        "warn",
        `⚠️ [잔액 표시 불연속] 표시 잔액이 ${formatAmount(event.delta ?? 0)}원 튀었습니다(업체 창 이동·재접속). 표시만 갱신하고 실베팅 손익·잔액 하한 계산에는 쓰지 않습니다.`,
      );
    } else {
      this.#host.real().onBalance(event.amount);
    }
  }

  #noticeEvent(event: Extract<LiveEvent, { kind: "notice" }>, now: number): void {
    this.#core.journal.record("notice", { code: event.code, textLength: event.text.length }, event.tableId);
    runEventSummary.feed("notice", { code: event.code }, event.tableId ?? null);
    this.#host.recovery().notice(event.code, event.text, now);
    this.#host.real().vendorNotice(event.code, event.text);
    this.#core.log("alert", event.text || event.code);
  }

  #connectionEvent(event: Extract<LiveEvent, { kind: "connection" }>, now: number): void {
    const key = `${event.state}|${event.reason ?? ""}`;
    if (key !== this.#lastConnection)
      this.#core.journal.record("connection", { state: event.state, code: event.reason ?? null });
    this.#lastConnection = key;
    runEventSummary.feed("connection", { state: event.state, code: event.reason });
    if (this.#core.state.connection !== event.state) this.#host.recovery().connection(event.state, now);
    if (this.#core.state.connection !== event.state) this.#core.set({ connection: event.state });
    if (event.state === "disconnected" && this.#core.state.linkDownSince === null) {
      this.#core.set({ linkDownSince: Date.parse(event.at) || now });
    }
    // No real order goes out while the game link is down; the same run arms again once it is back.
    const real = this.#host.real();
    if (event.state === "disconnected") real.vendorLost("disconnected");
    if (event.state === "disconnected" && real.view.armed) void real.disarm("disconnected");
  }

  #roundEvent(event: RoundEvent, now: number): void {
    if (event.kind === "result" && this.#repeatedRouletteResult(event)) return;
    if (event.kind === "shuffle") this.#lastResultRound.delete(event.tableId);
    this.#host.offerLane(event, now);
    if (event.kind === "result") this.#host.real().onResult(event.tableId, event.roundId, event.result);
    const tableId = event.tableId;
    const table = this.#core.tables.get(tableId) ?? newTableState(tableId);
    this.#noteRooms([{ id: tableId, provider: table.provider }], now);
    const before = table.history;
    const updated = applyRoundEvent(table, event);
    this.#core.tables.set(tableId, updated);
    if (event.kind === "result" && event.rouletteNumber !== undefined) {
      this.#rouletteNumbers.note(tableId, updated.rouletteNumbers);
    }
    this.#core.publishTables();
    if (this.#core.serverRun) {
      this.#host.upload(event, now);
      return;
    }
    this.#host.decide(event, before, updated, now);
  }

  /** The feed is alive: its time is kept, and a round event dated after the link went down says it is up again. */
  #noteFeedEvent(event: LiveEvent, now: number): void {
    const { lastTableEventAt, linkDownSince } = this.#core.state;
    if (lastTableEventAt === null || now - lastTableEventAt >= FEED_TIME_EVERY_MS)
      this.#core.set({ lastTableEventAt: now });
    const at = "at" in event && typeof event.at === "string" ? Date.parse(event.at) : Number.NaN;
    if (Number.isFinite(at)) {
      const skew = nextShownSkew(this.#core.state.clockSkewMs, this.#clockSkew.note(at, now));
      if (skew !== this.#core.state.clockSkewMs) this.#core.set({ clockSkewMs: skew });
    }
    // The multiplay page tells no link state of its own: its feed flowing is the sign that the link is up.
    if (this.#core.state.connection === null) this.#core.set({ connection: "connected" });
    if (event.kind === "tables" || linkDownSince === null) return;
    if (at > linkDownSince) {
      // The page tells no link state of its own when it comes back: a round event after the loss says it is up.
      if (this.#core.state.connection === "disconnected") {
        this.#host.recovery().connection("connected", now);
        this.#core.set({ connection: "connected" });
      }
      this.#core.set({ linkDownSince: null });
      this.#host.real().vendorChanged();
    }
  }

  /**
   * A roulette table may report one round's number twice (the wheel's page redraws its result): the second would
   * count the number again in the table's history and statistics. A shuffle forgets the table's last round.
   */
  #repeatedRouletteResult(event: LiveEvent & { kind: "result" }): boolean {
    const table = this.#core.tables.get(event.tableId);
    const roulette = event.rouletteNumber !== undefined || (table !== undefined && isRouletteTable(table));
    if (!roulette || !event.roundId) return false;
    if (this.#lastResultRound.get(event.tableId) === event.roundId) {
      this.#core.record("roulette_result_repeat", { roundId: event.roundId }, event.tableId);
      return true;
    }
    this.#lastResultRound.delete(event.tableId);
    this.#lastResultRound.set(event.tableId, event.roundId);
    if (this.#lastResultRound.size > MAX_RESULT_TABLES) {
      const oldest = this.#lastResultRound.keys().next().value;
      if (oldest !== undefined) this.#lastResultRound.delete(oldest);
    }
    return false;
  }

  /**
   * A history reading joins the table's numbers (recorded once per table and source, and again when the kind of
   * join changes); the vendor's statistics are kept beside them. Neither is uploaded.
   */
  #rouletteReading(event: RouletteHistoryEvent | RouletteStatsEvent, now: number): void {
    const tableId = event.tableId;
    const table = this.#core.tables.get(tableId) ?? newTableState(tableId);
    if (event.kind === "roulette_stats") {
      const stats = { hot: event.hot, cold: event.cold, counts: event.counts ?? null, games: event.games ?? null };
      this.#core.tables.set(tableId, { ...table, rouletteStats: { ...stats, at: Date.parse(event.at) || now } });
      this.#core.publishTables();
      return;
    }
    const merged = mergeHistory(table.rouletteNumbers, table.rouletteLive, event.numbers, event.order);
    const key = `${tableId}|${event.source}`;
    if (this.#rouletteImports.get(key) !== merged.join) {
      this.#rouletteImports.set(key, merged.join);
      this.#core.record(
        "roulette_import",
        {
          source: event.source,
          order: event.order,
          known: table.rouletteNumbers.length,
          incoming: event.numbers.length,
          merged: merged.numbers.length,
          overlap: merged.overlap,
          join: merged.join,
          flipped: merged.flipped,
        },
        tableId,
      );
    }
    if (merged.join === "unchanged") return;
    this.#core.tables.set(tableId, { ...table, rouletteNumbers: merged.numbers, rouletteLive: merged.live });
    this.#rouletteNumbers.note(tableId, merged.numbers);
    this.#host.reseedRoulette(tableId, table.name, merged.numbers);
    this.#core.publishTables();
  }

  /**
   * What the journal keeps of a page record: an order's with the round's clock and the order's own facts beside its
   * fields, none of which may name the operator or an address.
   */
  #recordOf(
    name: string,
    fields: Record<string, unknown>,
    tableId: string | undefined,
    now: number,
  ): Record<string, unknown> {
    if (!ORDER_RECORDS.has(name)) return fields;
    const table = tableId ? this.#core.tables.get(tableId) : undefined;
    const order = this.#host.real().view.orders.find((each) => each.orderId === fields.orderId);
    const context = {
      ...(table && { secondsLeft: secondsLeft(table, now), phase: table.phase, tableName: table.name }),
      ...(order && { origin: order.origin, step: order.step }),
    };
    return eventRecord(fields, context);
  }

  #noteRooms(tables: readonly { id: string; provider?: string }[], now: number): void {
    for (const line of this.#roomsSeen.note(tables, now)) usageTrail.record(line.kind, line.detail, now);
  }
}
