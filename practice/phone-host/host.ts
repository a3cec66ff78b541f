// A stand-in for the phone host, the phone application that loads the phone page in its webview: it answers the
// page's one command, "android_dispatch", from a small server of its own kept in memory. A scenario can make it lose
// a start on its way or a stop's reply, as a phone that drops off the network would, and settle that stop later; and
// make the server stop taking the phone's stored credential, which a new code of the same account mends through a
// reconnection.
import { randomBytes } from "node:crypto";

export interface Envelope {
  ok: boolean;
  data?: unknown;
  error?: { code: string; message: string };
}

interface StandInRun {
  id: string;
  state: string;
  ruleName: string;
  ruleVersion: number;
  startedAt: string;
  endedAt: string | null;
  updatedAt: string;
  book: { start: number; current: number; staked: number; settledRounds: number; unsettledRounds: number };
  stopReason: string | null;
  observedRounds: number;
  events: { message: string; at: string; kind: string; tableId: string | null }[];
  eventsTruncated: boolean;
  configAvailable: boolean;
}

const hex = (bytes: number) => randomBytes(bytes).toString("hex");
const COMMANDS = [
  "status",
  "auth.resume",
  "auth.connect",
  "auth.reconnect",
  "auth.logout",
  "profile",
  "sessions.current",
  "sessions.preflight",
  "sessions.start",
  "sessions.stop",
  "rules.list",
  "rules.get",
  "account.get",
  "feed.get",
];

export interface PhoneHostOptions {
  connectionCode: string;
  now?: () => number;
  /** The feed's tables, as the server would list them. */
  tables?: { id: string; name: string; provider: string; history: ("P" | "B" | "T")[]; roundNo: number }[];
}

export class PhoneHost {
  readonly rule = {
    id: hex(16),
    name: "연습 규칙",
    version: 1,
    description: "플레이어 다음에 뱅커",
    entries: [{ id: "e1", bet: "B", pattern: ["P"] }],
    ladder: [
      { step: 1, amount: 5_000 },
      { step: 2, amount: 10_000 },
    ],
    onWin: "reset",
    onLoss: "next",
    isArchived: false,
    createdAt: "2026-01-02T03:00:00Z",
    updatedAt: "2026-01-03T03:00:00Z",
  };
  readonly account = {
    version: 1,
    bounds: { maxTables: 4 },
    budget: 1_000_000,
    stopLoss: 200_000,
    stopWin: 300_000,
    maxTables: 2,
    maxRounds: 100,
    targets: [],
  };
  authenticated = false;
  /** The server no longer takes the phone's stored credential: every call answers "invalid_self_credential". */
  credentialRevoked = false;
  /** How many reconnections the host took. */
  reconnects = 0;
  /** How many tables a page of the feed holds at most, below the page's own size. */
  feedPageSize = 100;
  run: StandInRun | null = null;
  /** What the page sent to start runs, in order. */
  readonly starts: Record<string, unknown>[] = [];
  /** The next stop's reply is lost: the server takes the stop but the page hears nothing. */
  loseStopReply = false;
  /** The next start is lost on its way: the server never hears of it and the page hears nothing. */
  loseStartReply = false;
  /** The runs that each start's idempotency key made: a start sent again with its key gives the same run. */
  private readonly startedByKey = new Map<unknown, StandInRun>();
  private readonly now: () => number;

  constructor(private readonly options: PhoneHostOptions) {
    this.now = options.now ?? Date.now;
  }

  private time(): string {
    return new Date(this.now()).toISOString();
  }

  /** The run's stop, taken while its reply was lost, comes to its end on the server. */
  settleStop(): void {
    if (this.run && ["stop_requested", "stopping"].includes(this.run.state)) {
      this.run = { ...this.run, state: "stopped", endedAt: this.time(), stopReason: "user_requested" };
    }
  }

  /** The one command: a reply envelope, or a rejection as the application's bridge would give it. */
  async dispatch(args: { command?: unknown; payload?: unknown }): Promise<Envelope> {
    const command = typeof args?.command === "string" ? args.command : "";
    const payload = (args?.payload ?? {}) as Record<string, unknown>;
    const ok = (data: unknown): Envelope => ({ ok: true, data });
    const fail = (code: string, message = code): Envelope => ({ ok: false, error: { code, message } });
    const linked = () => this.authenticated;
    if (this.credentialRevoked && !["status", "auth.connect", "auth.reconnect"].includes(command)) {
      return fail("invalid_self_credential");
    }
    switch (command) {
      case "status":
        return ok({
          protocolVersion: 1,
          platform: "android",
          version: "0.9.0-practice",
          commands: COMMANDS,
          vendorDemoSupported: false,
          virtualStartStopImplemented: true,
          deviceValidated: true,
          insets: { top: 24, bottom: 16 },
        });
      case "auth.resume":
        return ok({ authenticated: this.authenticated, logoutPending: false, cleanupRequired: false });
      case "auth.connect":
        if (payload.code !== this.options.connectionCode) return fail("invalid_connection_code");
        this.authenticated = true;
        return ok({ authenticated: true, logoutPending: false });
      case "auth.reconnect":
        if (!this.credentialRevoked) return fail("reauthentication_not_allowed");
        if (payload.code !== this.options.connectionCode) return fail("invalid_connection_code");
        this.credentialRevoked = false;
        this.authenticated = true;
        this.reconnects += 1;
        return ok({ authenticated: true, logoutPending: false });
      case "auth.logout":
        this.authenticated = false;
        return ok({ logoutPending: false });
      case "profile":
        return linked() ? ok({ displayName: "연습 사용자" }) : fail("authentication_required");
      case "sessions.current":
        return linked() ? ok(this.run) : fail("authentication_required");
      case "rules.list":
        return linked()
          ? ok({ items: [this.rule], total: 1, page: payload.page, pageSize: 100 })
          : fail("authentication_required");
      case "rules.get":
        return payload.id === this.rule.id ? ok(this.rule) : fail("not_found");
      case "account.get":
        return linked() ? ok(this.account) : fail("authentication_required");
      case "feed.get": {
        if (!linked()) return fail("authentication_required");
        const all = this.options.tables ?? [];
        const page = Number(payload.page);
        const size = Math.min(Number(payload.pageSize), this.feedPageSize);
        if (!Number.isInteger(page) || page < 1 || !Number.isInteger(size) || size < 1) return fail("invalid_input");
        return ok({
          connection: "ok",
          tables: all.slice((page - 1) * size, page * size).map((table) => ({ ...table, lastReceivedAt: this.time() })),
          hasMore: page * size < all.length,
          page,
          pageSize: size,
          totalTables: all.length,
          serverTime: this.time(),
          lastReceivedAt: this.time(),
        });
      }
      case "sessions.preflight":
        return payload.ruleVersion === this.rule.version && payload.accountVersion === this.account.version
          ? ok({ ok: true, reasons: [], dataAsOf: this.time() })
          : ok({ ok: false, reasons: [{ message: "규칙 또는 계정 버전이 다릅니다." }], dataAsOf: this.time() });
      case "sessions.start": {
        this.starts.push(payload);
        if (this.loseStartReply) {
          this.loseStartReply = false;
          return Promise.reject("native_bridge_failed");
        }
        const again = this.startedByKey.get(payload.idempotencyKey);
        if (again) return ok(again.id === this.run?.id ? this.run : again);
        if (this.run && ["waiting_round", "running", "stop_requested", "stopping"].includes(this.run.state)) {
          return fail("session_running", "이미 실행 중입니다.");
        }
        const at = this.time();
        this.run = {
          id: hex(16),
          state: "running",
          ruleName: this.rule.name,
          ruleVersion: this.rule.version,
          startedAt: at,
          endedAt: null,
          updatedAt: at,
          book: { start: 1_000_000, current: 1_000_000, staked: 0, settledRounds: 0, unsettledRounds: 0 },
          stopReason: null,
          observedRounds: 0,
          events: [{ message: "가상 실행을 시작했습니다.", at, kind: "start", tableId: null }],
          eventsTruncated: false,
          configAvailable: true,
        };
        this.startedByKey.set(payload.idempotencyKey, this.run);
        return ok(this.run);
      }
      case "sessions.stop": {
        if (!this.run || payload.id !== this.run.id) return fail("not_found");
        if (this.loseStopReply) {
          this.loseStopReply = false;
          this.run = { ...this.run, state: "stopping" };
          // The application's bridge gives up on the reply.
          return Promise.reject("native_bridge_failed");
        }
        this.run = { ...this.run, state: "stopped", endedAt: this.time(), stopReason: "user_requested" };
        return ok(this.run);
      }
      default:
        return fail("unsupported_command");
    }
  }
}
