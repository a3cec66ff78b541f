// The vendor page's events as the interface accepts them. A failing required field drops the whole event; a failing
// optional fact of an order drops only that fact.
import type { Outcome } from "../baccarat";

export type Fields = Record<string, unknown>;

export interface TablesEvent {
  kind: "tables";
  tables: { id: string; name: string; provider: string; gameType: string }[];
}
export interface ConnectionEvent {
  kind: "connection";
  at: string;
  state: "connected" | "reconnecting" | "disconnected";
  reason?: string;
}
export interface RoundEvent {
  kind: "betsopen" | "closing_soon" | "closed";
  at: string;
  tableId: string;
  roundId: string;
  seconds?: number;
}
export interface CardEvent {
  kind: "card";
  at: string;
  tableId: string;
  roundId: string;
  place: "player" | "banker";
  card: string;
}
export interface ResultEvent {
  kind: "result";
  at: string;
  tableId: string;
  roundId: string;
  result: Outcome;
  score: { player: number; banker: number };
  natural: boolean;
  rouletteNumber?: number;
}
export interface ShuffleEvent {
  kind: "shuffle";
  at: string;
  tableId: string;
}
export interface ShoeEvent {
  kind: "shoe";
  at: string;
  tableId: string;
  total: number;
  ties: number;
}
export interface RoadEvent {
  kind: "road";
  at: string;
  tableId: string;
  shoe: number;
  from: number;
  beads: Outcome[];
  source: "room" | "lobby";
  name?: string;
}
/** The wheel's past numbers as the vendor page reads them, oldest first. */
export interface RouletteHistoryEvent {
  kind: "roulette_history";
  at: string;
  tableId: string;
  numbers: number[];
  order: "id" | "assumed";
  source: "game" | "http";
}
/** The vendor's own statistics of a wheel. */
export interface RouletteStatsEvent {
  kind: "roulette_stats";
  at: string;
  tableId: string;
  hot: number[];
  cold: number[];
  games?: number;
  counts?: number[];
}
export interface BalanceEvent {
  kind: "balance";
  at: string;
  amount: number;
  currency?: string;
  source?: "socket" | "http" | "dom";
  jump?: true;
  delta?: number;
}
export interface NoticeEvent {
  kind: "notice";
  at: string;
  code: string;
  text: string;
  tableId?: string;
}
/** Order, acknowledgement, win and spot events, and the diagnostic kinds: kept as their sanitised fields. */
export interface RecordEvent {
  kind: "record";
  /** The event's own kind: "order", "order_ack", a diagnostic kind, ... */
  name: string;
  at: string;
  tableId?: string;
  fields: Fields;
}

export type LiveEvent =
  | TablesEvent
  | ConnectionEvent
  | RoundEvent
  | CardEvent
  | ResultEvent
  | ShuffleEvent
  | ShoeEvent
  | RoadEvent
  | RouletteHistoryEvent
  | RouletteStatsEvent
  | BalanceEvent
  | NoticeEvent
  | RecordEvent;

export const LIVE_DIAG_KINDS = [
  "observer_ready",
  "socket_seen",
  "batch_lost",
  "frame_drop",
  "balance_unreadable",
  "order_invalid",
  "validate_drop",
  "roulette_read",
  "scan_error",
  "evo_result_skip",
  "evo_rooms",
  "evo_demo_action",
  "evo_script_miss",
  "unframe",
  "popup_blocked",
  "video_state",
] as const;

/** The phases of an arming's review that the native side tells on the live channel. */
export const ARM_PHASES = ["settle_wait", "review", "failed", "tidy", "review_progress"] as const;
export type ArmPhase = (typeof ARM_PHASES)[number];

export interface ArmMessage {
  phase: ArmPhase;
  data: Record<string, number | string | null>;
}

const ARM_FIELDS = 16;
const ARM_TEXT = /^[\x20-\x7e]{0,64}$/;

/** An arm message as the interface takes it: a known phase, and of its data the first 16 plain facts. */
export function armMessage(phase: unknown, data: unknown): ArmMessage | null {
  if (!(ARM_PHASES as readonly unknown[]).includes(phase)) return null;
  const kept: Record<string, number | string | null> = {};
  if (typeof data === "object" && data !== null && !Array.isArray(data)) {
    for (const [key, value] of Object.entries(data)) {
      if (Object.keys(kept).length >= ARM_FIELDS) break;
      if (!FIELD_KEY.test(key)) continue;
      const fact =
        value === null ||
        (typeof value === "number" && Number.isFinite(value) && value >= 0) ||
        (typeof value === "string" && ARM_TEXT.test(value));
      if (fact) kept[key] = value as number | string | null;
    }
  }
  return { phase: phase as ArmPhase, data: kept };
}

export const ORDER_STATUSES = [
  "sent",
  "send_failed",
  "no_socket",
  "no_round",
  "no_uid",
  "locked",
  "stale_round",
  "already_sent",
  "ack_timeout",
];

const ID = /^[A-Za-z0-9_-]{1,64}$/;
const TOKEN = /^[a-z0-9_]{1,32}$/;
const CARD = /^[0-9JQKA][SHDC]$/;
const FIELD_KEY = /^[A-Za-z][A-Za-z0-9_]{0,31}$/;
const FRAME_NAME = /^[A-Za-z0-9_:./-]{1,64}$/;

const isId = (value: unknown): value is string => typeof value === "string" && ID.test(value);
const isInt = (value: unknown, min: number, max: number): value is number =>
  Number.isInteger(value) && (value as number) >= min && (value as number) <= max;
const isNum = (value: unknown, min: number, max: number): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= min && value <= max;
const oneOf = <T extends string>(value: unknown, choices: readonly T[]): value is T =>
  (choices as readonly unknown[]).includes(value);
const clean = (value: unknown, max: number): string =>
  typeof value === "string" ? value.replace(/\p{Cc}/gu, "").slice(0, max) : "";

function isTime(value: unknown): value is string {
  return typeof value === "string" && value.length <= 40 && Number.isFinite(Date.parse(value));
}

/** Diagnostic and record fields: plain values under plain keys, texts cut, arrays of frame names. */
export function recordFields(raw: Fields, maxKeys = 20): Fields {
  const fields: Fields = {};
  let kept = 0;
  for (const [key, value] of Object.entries(raw)) {
    if (kept >= maxKeys) break;
    if (key === "kind" || key === "at" || !FIELD_KEY.test(key)) continue;
    if (key === "tableId") {
      if (!isId(value)) continue;
    } else if (typeof value === "boolean") {
      // kept as it is
    } else if (typeof value === "number") {
      if (!Number.isFinite(value) || Math.abs(value) > 10_000_000_000_000) continue;
    } else if (typeof value === "string") {
      fields[key] = value.replace(/\p{Cc}/gu, " ").slice(0, 200);
      kept += 1;
      continue;
    } else if (Array.isArray(value)) {
      fields[key] = value.slice(0, 20).filter((item) => typeof item === "string" && FRAME_NAME.test(item));
      kept += 1;
      continue;
    } else continue;
    fields[key] = value;
    kept += 1;
  }
  return fields;
}

/** An order's facts that fail their own rule are left out; the order itself stands. */
const ORDER_FACTS: Readonly<Record<string, (value: unknown) => boolean>> = {
  side: (value) => oneOf(value, ["P", "B", "T"]),
  amount: (value) => isInt(value, 0, 100_000_000),
  socketCount: (value) => isInt(value, 0, 64),
  epoch: (value) => isInt(value, 0, 1_000_000_000),
  code: (value) => typeof value === "string" && TOKEN.test(value),
  stage: (value) => oneOf(value, ["chip", "spot"]),
  phase: (value) => typeof value === "string" && /^[a-z_]{1,16}$/.test(value),
  openRound: isId,
  msToClose: (value) => isInt(value, -600_000, 600_000),
  prevAmount: (value) => isInt(value, 0, 100_000_000),
  noSocket: (value) => oneOf(value, ["none", "not_open", "many_open", "unclaimed"]),
  sendError: (value) => typeof value === "string" && /^[A-Za-z0-9_]{1,40}$/.test(value),
  readyState: (value) => isInt(value, 0, 3),
  sinceSendMs: (value) => isInt(value, 0, 3_600_000),
  closedSinceSend: (value) => typeof value === "boolean",
  lastCloseCode: (value) => isInt(value, 0, 4_999),
};

function orderFields(raw: Fields): Fields {
  const checked = Object.fromEntries(
    Object.entries(raw).filter(([key, value]) => !(key in ORDER_FACTS) || ORDER_FACTS[key]?.(value)),
  );
  return { ...recordFields(checked, 40), ...(raw.cancel === true && { cancel: true }) };
}

function roundOf(raw: Fields): { tableId: string; roundId: string } | null {
  return isId(raw.tableId) && isId(raw.roundId) ? { tableId: raw.tableId, roundId: raw.roundId } : null;
}

/** The event as the interface uses it, or null when it is dropped. */
export function validateLiveEvent(input: unknown): LiveEvent | null {
  if (typeof input !== "object" || input === null) return null;
  const raw = input as Fields;
  const kind = raw.kind;
  if (kind === "tables") return validateTables(raw);
  if (typeof kind !== "string" || !isTime(raw.at)) return null;
  const at = raw.at;
  switch (kind) {
    case "connection":
      if (!oneOf(raw.state, ["connected", "reconnecting", "disconnected"] as const)) return null;
      return {
        kind,
        at,
        state: raw.state,
        ...(typeof raw.reason === "string" && TOKEN.test(raw.reason) && { reason: raw.reason }),
      };
    case "shuffle":
      return isId(raw.tableId) ? { kind, at, tableId: raw.tableId } : null;
    case "shoe":
      if (!isId(raw.tableId) || !isInt(raw.total, 0, 999) || !isInt(raw.ties, 0, 999) || raw.ties > raw.total)
        return null;
      return { kind, at, tableId: raw.tableId, total: raw.total, ties: raw.ties };
    case "betsopen": {
      const round = roundOf(raw);
      if (!round || !isNum(raw.seconds, 1, 300)) return null;
      return { kind, at, ...round, seconds: raw.seconds };
    }
    case "closing_soon":
    case "closed": {
      const round = roundOf(raw);
      return round && { kind, at, ...round };
    }
    case "card": {
      const round = roundOf(raw);
      if (!round || !oneOf(raw.place, ["player", "banker"] as const) || typeof raw.card !== "string") return null;
      return CARD.test(raw.card) ? { kind, at, ...round, place: raw.place, card: raw.card } : null;
    }
    case "result":
      return validateResult(raw, at);
    case "road":
      return validateRoad(raw, at);
    case "roulette_history":
      return validateRouletteHistory(raw, at);
    case "roulette_stats":
      return validateRouletteStats(raw, at);
    case "balance":
      return validateBalance(raw, at);
    case "notice":
      return {
        kind,
        at,
        code: clean(raw.code, 32) || "no_code",
        text: clean(raw.text, 120),
        ...(isId(raw.tableId) && { tableId: raw.tableId }),
      };
    case "order":
      if (!isId(raw.orderId) || !isId(raw.tableId) || !oneOf(raw.status, ORDER_STATUSES)) return null;
      return { kind: "record", name: kind, at, tableId: raw.tableId, fields: orderFields(raw) };
    case "order_ack":
      if (!isId(raw.tableId) || !oneOf(raw.status, ["acked", "rejected"])) return null;
      return { kind: "record", name: kind, at, tableId: raw.tableId, fields: recordFields(raw, 40) };
    case "order_win":
      // The live transport lets payouts of 1 to 10^10 through; a smaller bound here would lose real wins.
      if (!isId(raw.tableId) || !isInt(raw.amount, 1, 10_000_000_000)) return null;
      return { kind: "record", name: kind, at, tableId: raw.tableId, fields: recordFields(raw) };
    case "order_state":
      if (!isId(raw.tableId) || !Array.isArray(raw.spots) || raw.spots.length > 12) return null;
      return { kind: "record", name: kind, at, tableId: raw.tableId, fields: recordFields(raw) };
    default: {
      // The server's own kinds ("srv_…") are never taken from a page.
      const pageKind = TOKEN.test(kind) && !kind.startsWith("srv_");
      if (kind === "socket_closed" || kind === "frame_meta" || oneOf(kind, LIVE_DIAG_KINDS) || pageKind) {
        return { kind: "record", name: kind, at, fields: recordFields(raw) };
      }
      return null;
    }
  }
}

const isNumberList = (value: unknown, max: number): value is number[] =>
  Array.isArray(value) && value.length <= max && value.every((n) => isInt(n, 0, 36));

function validateRouletteHistory(raw: Fields, at: string): RouletteHistoryEvent | null {
  const { tableId, numbers, order, source } = raw;
  if (!isId(tableId) || !isNumberList(numbers, 500) || numbers.length < 1) return null;
  if (!oneOf(order, ["id", "assumed"] as const) || !oneOf(source, ["game", "http"] as const)) return null;
  return { kind: "roulette_history", at, tableId, numbers: [...numbers], order, source };
}

function validateRouletteStats(raw: Fields, at: string): RouletteStatsEvent | null {
  const { tableId, hot, cold, games, counts } = raw;
  const distinct = (list: unknown): list is number[] => isNumberList(list, 37) && new Set(list).size === list.length;
  if (!isId(tableId) || !distinct(hot) || !distinct(cold)) return null;
  const countsOk = Array.isArray(counts) && counts.length === 37 && counts.every((n) => isInt(n, 0, 100_000));
  return {
    kind: "roulette_stats",
    at,
    tableId,
    hot: [...hot],
    cold: [...cold],
    ...(isInt(games, 1, 100_000) && { games }),
    ...(countsOk && { counts: [...(counts as number[])] }),
  };
}

function validateTables(raw: Fields): TablesEvent | null {
  if (!Array.isArray(raw.tables) || raw.tables.length > 200) return null;
  const tables: TablesEvent["tables"] = [];
  for (const item of raw.tables as Fields[]) {
    const name = clean(item?.name, 200).trim();
    if (!isId(item?.id) || name.length < 1 || name.length > 60) return null;
    if (typeof item.provider !== "string" || !TOKEN.test(item.provider)) return null;
    if (typeof item.gameType !== "string" || !TOKEN.test(item.gameType)) return null;
    tables.push({ id: item.id, name, provider: item.provider, gameType: item.gameType });
  }
  return { kind: "tables", tables };
}

function validateResult(raw: Fields, at: string): ResultEvent | null {
  const round = roundOf(raw);
  const score = raw.score as Fields | undefined;
  if (!round || !oneOf(raw.result, ["P", "B", "T"] as const) || typeof raw.natural !== "boolean") return null;
  if (!score || !isInt(score.player, 0, 9) || !isInt(score.banker, 0, 9)) return null;
  // A baccarat table's page sends the roulette number as null: that is no number, not a wrong one.
  const roulette = raw.rouletteNumber ?? undefined;
  if (roulette !== undefined && !isInt(roulette, 0, 36)) return null;
  return {
    kind: "result",
    at,
    ...round,
    result: raw.result,
    score: { player: score.player, banker: score.banker },
    natural: raw.natural,
    ...(roulette !== undefined && { rouletteNumber: roulette }),
  };
}

function validateRoad(raw: Fields, at: string): RoadEvent | null {
  const { tableId, shoe, from, beads } = raw;
  if (typeof tableId !== "string" || !/^spd_\d{1,6}$/.test(tableId)) return null;
  if (!isInt(shoe, 1, 999_999_999_999) || !isInt(from, 1, 999)) return null;
  if (!Array.isArray(beads) || beads.length < 1 || beads.length > 120) return null;
  if (!beads.every((bead) => oneOf(bead, ["P", "B", "T"] as const)) || from + beads.length - 1 > 999) return null;
  if (!oneOf(raw.source, ["room", "lobby"] as const)) return null;
  const name = typeof raw.name === "string" && /^[A-Za-z0-9 _-]{1,20}$/.test(raw.name) ? raw.name : undefined;
  return {
    kind: "road",
    at,
    tableId,
    shoe,
    from,
    beads: beads as Outcome[],
    source: raw.source,
    ...(name && { name }),
  };
}

function validateBalance(raw: Fields, at: string): BalanceEvent | null {
  if (!isInt(raw.amount, 0, 10_000_000_000_000)) return null;
  if (raw.currency !== undefined && (typeof raw.currency !== "string" || !/^[A-Z]{3}$/.test(raw.currency))) return null;
  return {
    kind: "balance",
    at,
    amount: raw.amount,
    ...(typeof raw.currency === "string" && { currency: raw.currency }),
    ...(oneOf(raw.source, ["socket", "http", "dom"] as const) && { source: raw.source }),
    ...(raw.jump === true && { jump: true as const }),
    ...(isInt(raw.delta, 0, 10_000_000_000_000) && { delta: raw.delta }),
  };
}

const DROP_NAMES = 19;

/** Counts dropped events by kind, for the periodic `validate_drop` diagnostic. */
export class DropCounter {
  readonly counts = new Map<string, number>();
  total = 0;

  add(kind: unknown, count = 1): void {
    const name = typeof kind === "string" && TOKEN.test(kind) ? kind : "unknown";
    const key = this.counts.has(name) || this.counts.size < DROP_NAMES ? name : "other";
    this.counts.set(key, (this.counts.get(key) ?? 0) + count);
    this.total += count;
  }

  /** The diagnostic's fields, clearing the counts; null when nothing was dropped. */
  take(): { gate: "bridge"; total: number; kinds: string[] } | null {
    if (this.total === 0) return null;
    const kinds = [...this.counts].map(([kind, count]) => `${kind}:${count}`);
    const taken = { gate: "bridge" as const, total: this.total, kinds };
    this.counts.clear();
    this.total = 0;
    return taken;
  }
}

export const MAX_BATCH_EVENTS = 200;

/** The valid events of one message, in order; the rest counted as dropped. */
export function validateBatch(items: unknown, drops: DropCounter): LiveEvent[] {
  if (!Array.isArray(items)) return [];
  const events: LiveEvent[] = [];
  for (const item of items.slice(0, MAX_BATCH_EVENTS)) {
    const event = validateLiveEvent(item);
    if (event) events.push(event);
    else drops.add((item as Fields | null)?.kind);
  }
  if (items.length > MAX_BATCH_EVENTS) drops.add("over_batch", items.length - MAX_BATCH_EVENTS);
  return events;
}
