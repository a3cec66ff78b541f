// What the phone page checks before a call and in each reply.
import { PhoneError } from "./host";

const HEX32 = /^[0-9a-f]{32}$/;

export const invalidInput = (message: string) => new PhoneError("invalid_input", message, "validation");

export function ruleId(raw: string): string {
  const id = raw.trim().toLowerCase();
  if (!HEX32.test(id)) throw invalidInput("규칙 번호 형식이 맞지 않습니다. 화면 오류이므로 문의할 때 알려 주세요.");
  return id;
}

export function runId(raw: string): string {
  if (!HEX32.test(raw)) throw invalidInput("실행 번호 형식이 맞지 않습니다. 화면 오류이므로 문의할 때 알려 주세요.");
  return raw;
}

export function idempotencyKey(raw: string): string {
  if (!/^[A-Za-z0-9_-]{8,80}$/.test(raw)) {
    throw invalidInput("시작 요청 번호 형식이 맞지 않습니다. 화면 오류이므로 문의할 때 알려 주세요.");
  }
  return raw;
}

export type CodeProblem = "empty" | "format" | null;

/** A connection code: "connect_" and 1 to 120 more characters without white space, 9 to 128 in all. */
export function codeProblem(raw: string): CodeProblem {
  const code = raw.trim();
  if (code === "") return "empty";
  if (!code.startsWith("connect_") || /\s/.test(code) || code.length < 9 || code.length > 128) return "format";
  return null;
}

export const deviceNameProblem = (raw: string): string | null =>
  raw.trim().length > 40 ? "기기 이름은 40자 이하로 입력해 주세요." : null;

/** A new start key: "and-", the time in base 36, "-", eight random base-36 characters. */
export function newIdempotencyKey(now: number, random: () => number = Math.random): string {
  const tail = Array.from({ length: 8 }, () => Math.floor(random() * 36).toString(36)).join("");
  return `and-${now.toString(36)}-${tail}`.replace(/[^A-Za-z0-9_-]/g, "").slice(0, 80);
}

export interface HostStatus {
  version: string;
  commands: string[];
  vendorDemoSupported: boolean;
  virtualStartStopImplemented: boolean;
  deviceValidated: boolean;
  insets: { top: number; bottom: number; left: number; right: number } | null;
}

const inset = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 400 ? value : null;

/** The host's status, or null for any other shape. */
export function readStatus(raw: unknown): HostStatus | null {
  const fields = (raw ?? {}) as Record<string, unknown>;
  if (fields.protocolVersion !== 1 || fields.platform !== "android") return null;
  if (typeof fields.version !== "string" || fields.version === "") return null;
  if (!Array.isArray(fields.commands) || !fields.commands.every((name) => typeof name === "string")) return null;
  let insets: HostStatus["insets"] = null;
  if (fields.insets !== undefined) {
    const box = (fields.insets ?? {}) as Record<string, unknown>;
    const top = inset(box.top);
    const bottom = inset(box.bottom);
    if (top === null || bottom === null) return null;
    insets = { top, bottom, left: inset(box.left) ?? 0, right: inset(box.right) ?? 0 };
  }
  return {
    version: fields.version,
    commands: fields.commands as string[],
    vendorDemoSupported: fields.vendorDemoSupported === true,
    virtualStartStopImplemented: fields.virtualStartStopImplemented === true,
    deviceValidated: fields.deviceValidated === true,
    insets,
  };
}

export type Capability = "present" | "absent" | "unknown";

export interface Capabilities {
  read: Capability;
  start: Capability;
  stop: Capability;
  recovery: Capability;
  reconnect: Capability;
  cleanup: Capability;
  rules: Capability;
  account: Capability;
  feed: Capability;
}

export function capabilitiesOf(status: HostStatus | null): Capabilities {
  const unknown: Capability = "unknown";
  if (!status) {
    return {
      read: unknown,
      start: unknown,
      stop: unknown,
      recovery: unknown,
      reconnect: unknown,
      cleanup: unknown,
      rules: unknown,
      account: unknown,
      feed: unknown,
    };
  }
  const has = (...names: string[]): Capability =>
    names.every((name) => status.commands.includes(name)) ? "present" : "absent";
  const startStop = (name: string): Capability =>
    status.virtualStartStopImplemented && status.commands.includes(name) ? "present" : "absent";
  return {
    read: has("sessions.current", "profile"),
    start: startStop("sessions.start"),
    stop: startStop("sessions.stop"),
    recovery: has("sessions.recover"),
    reconnect: has("auth.reconnect"),
    cleanup: has("auth.cleanup"),
    rules: has("rules.list", "rules.get"),
    account: has("account.get"),
    feed: has("feed.get"),
  };
}

export interface Rule {
  id: string;
  name: string;
  version: number;
  description: string;
  entries: { id: string; bet: "P" | "B"; pattern: string[] }[];
  ladder: { step: number; amount: number }[];
  onWin: string;
  onLoss: string;
  isArchived: boolean;
  updatedAt: string | null;
  createdAt: string | null;
}

/** A rule with an id, a whole version, a name, entries and a ladder; others are dropped. */
export function readRule(raw: unknown): Rule | null {
  const fields = (raw ?? {}) as Record<string, unknown>;
  if (typeof fields.id !== "string" || !Number.isInteger(fields.version) || typeof fields.name !== "string")
    return null;
  if (!Array.isArray(fields.entries) || !Array.isArray(fields.ladder)) return null;
  return {
    id: fields.id,
    name: fields.name,
    version: fields.version as number,
    description: typeof fields.description === "string" ? fields.description : "",
    entries: fields.entries as Rule["entries"],
    ladder: fields.ladder as Rule["ladder"],
    onWin: fields.onWin === "stay" ? "stay" : "reset",
    onLoss: fields.onLoss === "stay" ? "stay" : "next",
    isArchived: fields.isArchived === true,
    updatedAt: typeof fields.updatedAt === "string" ? fields.updatedAt : null,
    createdAt: typeof fields.createdAt === "string" ? fields.createdAt : null,
  };
}

export interface Account {
  version: number;
  maxTablesBound: number | null;
  budget: number | null;
  stopLoss: number | null;
  stopWin: number | null;
  maxTables: number | null;
  maxRounds: number | null;
  targets: unknown[];
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);

export function readAccount(raw: unknown): Account {
  const fields = (raw ?? {}) as Record<string, unknown>;
  const bounds = fields.bounds;
  if (!Number.isInteger(fields.version) || typeof bounds !== "object" || bounds === null || Array.isArray(bounds)) {
    throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
  }
  return {
    version: fields.version as number,
    maxTablesBound: num((bounds as Record<string, unknown>).maxTables),
    budget: num(fields.budget),
    stopLoss: num(fields.stopLoss),
    stopWin: num(fields.stopWin),
    maxTables: num(fields.maxTables),
    maxRounds: num(fields.maxRounds),
    targets: Array.isArray(fields.targets) ? fields.targets : [],
  };
}

export interface FeedTable {
  id: string;
  name: string;
  provider: string;
  history: ("P" | "B" | "T")[];
  roundNo: number | null;
  lastReceivedAt: string | null;
  /** The table's latest results with their times, newest as the server orders them. */
  recent: { winner: string; at: unknown }[];
}

export interface FeedReply {
  connection: string;
  tables: FeedTable[];
  hasMore: boolean;
  page: number;
  totalTables: number | null;
  lastReceivedAt: string | null;
}

export function readFeed(raw: unknown): FeedReply {
  const fields = (raw ?? {}) as Record<string, unknown>;
  if (typeof fields.connection !== "string" || !Array.isArray(fields.tables) || typeof fields.hasMore !== "boolean") {
    throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
  }
  if (!Number.isInteger(fields.page)) throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
  const tables = (fields.tables as Record<string, unknown>[]).flatMap((table): FeedTable[] =>
    typeof table?.id === "string" && typeof table.name === "string" && Array.isArray(table.history)
      ? [
          {
            id: table.id,
            name: table.name,
            provider: typeof table.provider === "string" ? table.provider : "",
            history: (table.history as unknown[]).filter(
              (o): o is "P" | "B" | "T" => o === "P" || o === "B" || o === "T",
            ),
            roundNo: num(table.roundNo),
            lastReceivedAt: typeof table.lastReceivedAt === "string" ? table.lastReceivedAt : null,
            recent: (Array.isArray(table.recent) ? (table.recent as Record<string, unknown>[]) : []).flatMap((item) =>
              typeof item?.winner === "string"
                ? [
                    {
                      winner: item.winner,
                      at: [item.at, item.receivedAt, item.time].find((t) => typeof t === "string") ?? null,
                    },
                  ]
                : [],
            ),
          },
        ]
      : [],
  );
  return {
    connection: fields.connection,
    tables,
    hasMore: fields.hasMore,
    page: fields.page as number,
    totalTables: num(fields.totalTables),
    lastReceivedAt: typeof fields.lastReceivedAt === "string" ? fields.lastReceivedAt : null,
  };
}

export interface Run {
  id: string;
  state: string;
  ruleName: string;
  ruleVersion: number | null;
  startedAt: string | null;
  endedAt: string | null;
  book: {
    start: number | null;
    current: number | null;
    staked: number;
    settledRounds: number;
    unsettledRounds: number;
  };
  stopReason: string | null;
  observedRounds: number;
  events: { message: string; at: string | null; kind: string; tableId: string | null }[];
  /** The server sent only part of the run's events. */
  eventsTruncated: boolean;
  /** False when the run's stored configuration (its rule snapshot) cannot be read back. */
  configAvailable: boolean;
}

export function readRun(raw: unknown): Run | null {
  const fields = (raw ?? null) as Record<string, unknown> | null;
  if (!fields || typeof fields.id !== "string" || typeof fields.state !== "string") return null;
  const book = (fields.book ?? {}) as Record<string, unknown>;
  return {
    id: fields.id,
    state: fields.state,
    ruleName: typeof fields.ruleName === "string" ? fields.ruleName : "",
    ruleVersion: num(fields.ruleVersion),
    startedAt: typeof fields.startedAt === "string" ? fields.startedAt : null,
    endedAt: typeof fields.endedAt === "string" ? fields.endedAt : null,
    book: {
      start: num(book.start),
      current: num(book.current),
      staked: num(book.staked) ?? 0,
      settledRounds: num(book.settledRounds) ?? 0,
      unsettledRounds: num(book.unsettledRounds) ?? 0,
    },
    stopReason: typeof fields.stopReason === "string" ? fields.stopReason : null,
    observedRounds: num(fields.observedRounds) ?? 0,
    events: Array.isArray(fields.events) ? (fields.events as Run["events"]) : [],
    eventsTruncated: fields.eventsTruncated === true,
    configAvailable: fields.configAvailable !== false,
  };
}

export const RUNNING_STATES = ["waiting_round", "running", "stop_requested", "stopping"];
