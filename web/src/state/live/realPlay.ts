// Real play from the interface: arming the native order path with the operator's limits, turning each bet of a
// real run into a real order (recorded with the server first, then sent), following it through the page's events,
// keeping the real profit, stopping at the limits, and arming the same run again after a transient loss.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ApiError } from "../../client/errors";
import type { LiveBinding, LiveClient } from "../../client/liveClient";
import type { NativeClient } from "../../client/nativeClient";
import type { Side } from "../../domain/baccarat";
import type { TableState } from "../../domain/feed";
import { formatAmount } from "../../domain/format";
import { siteLoginIdProblem } from "../../domain/orderIds";
import {
  type AutoStop,
  autoStopText,
  type BalanceAgeLevel,
  BalanceTrust,
  balanceAge,
  CAP_CODES,
  type CopyResult,
  capRefusalText,
  capsProblem,
  clampToCap,
  clampToSession,
  codeMessage,
  codeOf,
  type DisarmReason,
  disarmWhy,
  type HaltCode,
  type HeldAck,
  inMidnightWindow,
  isDispatchUnknown,
  isHalt,
  isSessionExpiry,
  keepAliveRefusalText,
  type LedgerEffect,
  LOSS_LIMIT_BASIS,
  money,
  newerToday,
  type OrderOrigin,
  type OrderState,
  REARM_REASONS,
  type RealCaps,
  RealLedger,
  type RealOrder,
  type RealToday,
  type RealWin,
  type RefusalRecord,
  readRealToday,
  readServerFigures,
  rearmDelayMs,
  refusalBanner,
  refusalReport,
  replayConflictText,
  resumeText,
  roundExposure,
  type ScreenPending,
  ScreenPendingEstimate,
  type ServerRealFigures,
  type ServerRow,
  sentLine,
  storedCaps,
  type TieCompanion,
  type VendorLink,
} from "../../domain/real";
import { isRouletteTable } from "../../domain/roulette";
import { KEYS, readJson, readText, writeJson, writeText } from "../storage";
import type { Delivery } from "./copyExecution";
import { KeepAlive } from "./keepAlive";
import { type HeldReport, ReportQueue } from "./realReports";
import { excludedByName } from "./scope";

const MAX_WINDOW_MS = 120_000;
const REARM_ALERT_FAILURES = 60;
const RECENT_STAKE_MS = 180_000;
const SUSPECT_RECORD_MS = 300_000;
const SCREEN_EVERY_TICKS = 5;
const HELD_RESEND_MS = 3_000;
/** After a report that no arming's binding can carry, and after one the server did not know, the ledger is read. */
const UNATTRIBUTED_CHECK_MS = 3_000;
const NOT_FOUND_CHECK_MS = 10_000;
const ORDER_ID = /^[A-Za-z0-9_-]{1,64}$/;
const RECENT_MS = 180_000;
const RECENT_KEPT = 128;
const RECENT_STATES: ReadonlySet<string> = new Set([
  "intent",
  "sent",
  "relay_submitted",
  "unknown",
  "ack_timeout",
  "already_sent",
  "acked",
]);
const ROULETTE_RECORD_MS = 600_000;
/** How long a copy about to be sent waits for the vendor's word before the host's answer books it. */
const EXPECT_COPY_MS = 30_000;
/** A refusal of one code on one table is recorded at most this often; the log still has every one. */
const REFUSAL_RECORD_MS = 60_000;

const COUNTED: ReadonlySet<string> = new Set(["sent", "relay_submitted", "acked", "ack_timeout", "unknown"]);
/** The states in which an order still waits on the vendor's word. */
const OPEN_STATES: ReadonlySet<string> = new Set(["intent", "sent", "relay_submitted", "ack_timeout", "unknown"]);

export type ArmResult = { ok: true } | { ok: false; reason: string };
/** A new real run, or why none was started: the start's refusal code, and whether its line is already logged. */
export type StartedRealRun = { sessionId: string } | { reason: string; code?: string; logged?: boolean };
export type ArmProgress = { phase: "settling" } | { phase: "reviewing"; done?: number; total?: number } | null;

/** What the screens read of real play. */
export interface RealView {
  armed: boolean;
  arming: boolean;
  resuming: boolean;
  progress: ArmProgress;
  caps: RealCaps | null;
  uid: string | null;
  sessionId: string | null;
  orders: RealOrder[];
  realProfit: number;
  sessionTotal: number;
  sessionOrderCount: number;
  ackedCount: number;
  unconfirmedCount: number;
  unconfirmedTotal: number;
  refusedCount: number;
  skipCount: number;
  clampedCount: number;
  /** The vendor's refusals of this run's orders. */
  vendorRejectCount: number;
  /** Acceptances of the vendor that matched no order of ours. */
  unmatchedAckCount: number;
  /** Times the vendor's total of our spots on a table differed from what we sent there. */
  spotMismatchCount: number;
  /** The vendor page's last notice, as "<code> · <text>". */
  lastNotice: string | null;
  rejectStreak: number;
  balance: number | null;
  /** When the vendor balance was last read, trusted or not. */
  balanceReadAt: number | null;
  balanceAge: { level: BalanceAgeLevel; text: string } | null;
  autoStopped: string | null;
  heldReports: HeldReport[];
  /** Acknowledgements that fit several orders, kept unapplied. */
  heldAcks: HeldAck[];
  evidenceConflictCount: number;
  /** Lost stakes the vendor's screen apparently has not taken off its balance yet. */
  screenPending: ScreenPending;
  /** The last note of an order skipped for a full table count. */
  lastCapNote: string | null;
  /** The real profit when this page first showed the run: the banner's profit counts from there. */
  shownFrom: number;
  /** Orders have not gone out for a long while: the banner says since when and why. */
  ordersBlocked: string | null;
  /** The vendor login expired on the last refusals. */
  loginExpired: boolean;
  /** The page sent an order without a site login id: the arming dialog asks for one. */
  needUid: boolean;
  /** Each manual bet of an armed run asks before it goes out. */
  confirmEach: boolean;
  /** Today's real result as the server counts it, from the run's snapshot. */
  today: RealToday | null;
  /** The wins of this arming's orders, for what is still open. */
  wins: RealWin[];
  /** The server's own figures of the run's real money, from its last snapshot. */
  serverFigures: ServerRealFigures | null;
}

/** What real play needs of the live engine around it. */
export interface RealHost {
  live: LiveClient | null;
  client(): NativeClient | null;
  sessionId(): string | null;
  /** The run is running in real mode on the server. */
  realRunning(): boolean;
  vendorState(): "closed" | "opening" | "open";
  /** What the vendor link says now, for the trust in balance readings. */
  vendorLink?(): VendorLink;
  table(tableId: string): TableState | undefined;
  log(
    tone: "info" | "warn" | "alert" | "bet" | "settle" | "system",
    text: string,
    sub?: string,
    tableId?: string,
  ): void;
  record(kind: string, data: Record<string, unknown>, tableId?: string): void;
  /** Whether the vendor's site is in a quiet period now (told once per period, with what was held back). */
  quiet?(what: string): boolean;
  alert(title: string, msg: string, color?: string): void;
  /** The run's results-only lock, or this program's own, holds new orders. */
  feedHeld?(): boolean;
  /** An order was refused because the lock holds: the same hold here, and the lock read again. */
  orderHeld?(): void;
  /** A refusal of an order with a vendor code, for the reopening of the vendor window. */
  vendorRefusal?(code: string, text: string): void;
  /** The server is reachable through the connection host. */
  connected?(): boolean;
  /** The ladder of the strategy in force, for what one round can cost. */
  ladder?(): readonly number[];
  /** The run's keep-alive settings from the server, whether the vendor link is down, and the tables of the feed. */
  keepAliveSettings?(): unknown;
  vendorDown?(): boolean;
  tables?(): TableState[];
  /** When the vendor's game last sent a table event, and whether its last order found no game socket open. */
  gameFacts?(): { lastEventAt: number | null; noSocket: boolean };
  /** Real play went off: the copy flow goes idle and gives its lease back. */
  copyOff?(): void;
  /** Reads the server's record of the run's real orders again after a while (the ledger review). */
  reviewIn?(delayMs: number): void;
  /** Starts a new real run on the server with the limits; its id, or the reason it was refused. */
  startRealRun(caps: RealCaps): Promise<StartedRealRun>;
  /** Stops the run with the reason, unless another run took its place. */
  stopRun(sessionId: string, reason: string): Promise<void>;
  /** How long ago the last run stopped, or null when none stopped yet. */
  sinceStopMs?(): number | null;
}

export interface PlacedBet {
  betId: string;
  tableId: string;
  roundId: string;
  side: Side;
  amount: number;
  origin: OrderOrigin;
  step: number;
}

const emptyView = (): RealView => ({
  armed: false,
  arming: false,
  resuming: false,
  progress: null,
  caps: null,
  uid: null,
  sessionId: null,
  orders: [],
  realProfit: 0,
  sessionTotal: 0,
  sessionOrderCount: 0,
  ackedCount: 0,
  unconfirmedCount: 0,
  unconfirmedTotal: 0,
  refusedCount: 0,
  skipCount: 0,
  clampedCount: 0,
  vendorRejectCount: 0,
  unmatchedAckCount: 0,
  spotMismatchCount: 0,
  lastNotice: null,
  rejectStreak: 0,
  balance: null,
  balanceReadAt: null,
  balanceAge: null,
  autoStopped: null,
  heldReports: [],
  heldAcks: [],
  evidenceConflictCount: 0,
  screenPending: { count: 0, amount: 0, since: null },
  lastCapNote: null,
  ordersBlocked: null,
  loginExpired: false,
  today: null,
  wins: [],
  serverFigures: null,
  shownFrom: 0,
  needUid: false,
  confirmEach: false,
});

/** The order id of a bet: its id with other characters turned into "-", cut to 64, else a time-based one. */
export function orderIdOf(betId: string, prefix = ""): string {
  const id = `${prefix}${betId}`.replace(/[^A-Za-z0-9_-]/g, "-").slice(0, 64);
  return /^[A-Za-z0-9_-]{1,64}$/.test(id) ? id : `o-${Date.now().toString(36)}`;
}

export class RealPlay {
  readonly store: StoreApi<RealView> = createStore<RealView>(emptyView);
  readonly #host: RealHost;
  #ledger = new RealLedger();
  #binding: LiveBinding | null = null;
  #generation = 0;
  #serverIds = new Map<string, string>();
  /** The binding each order was sent under; the oldest forgotten past 4,000. */
  readonly #bindings = new Map<string, LiveBinding>();
  #rearm: { sessionId: string; caps: RealCaps; failures: number; busy: boolean } | null = null;
  #rearmTimer: ReturnType<typeof setTimeout> | null = null;
  #autoStopLatched = false;
  readonly #reports: ReportQueue;
  readonly #trust = new BalanceTrust();
  /** The balance and real profit at arming: later readings are compared with it plus the profit made since. */
  #reference: { balance: number; profit: number } | null = null;
  #effective: number | null = null;
  #suspectWarned = false;
  #suspectRecordedAt = new Map<string, number>();
  #ageMarks = { stale: false, degraded: false };
  #ageTimer: ReturnType<typeof setInterval> | null = null;
  #armedAt: number | null = null;
  /** The previous arming's orders that may still hear from the vendor: kept 180 s, never counted in this run. */
  #recent: { orderId: string; tableId: string; roundId: string | null; at: number }[] = [];
  readonly #excludedLogged = new Set<string>();
  /** When a refusal of each code on each table ("code|table") was last recorded. */
  readonly #refusalRecordedAt = new Map<string, number>();
  /** When a failed native report of each code and status ("code|status") was last recorded. */
  readonly #reportFailedAt = new Map<string, number>();
  readonly #rouletteAt = new Map<string, number>();
  readonly #capNoted = new Set<string>();
  /** The amounts of the orders between their entry in the list and their send or refusal. */
  readonly #onTheWay = new Map<string, number>();
  #refusals: RefusalRecord = { count: 0, lastSentAt: null, codes: new Map() };
  readonly #screen = new ScreenPendingEstimate();
  #screenTimer: ReturnType<typeof setTimeout> | null = null;
  readonly #keepAlive: KeepAlive;
  /** The last spot view of each table that was compared ("round|vendor total|ours"). */
  readonly #spots = new Map<string, string>();
  /** Copy orders being sent, by order id (a tie companion too), until the host's answer books them or 30 s pass. */
  readonly #expected = new Map<string, { order: RealOrder; deliveryId: number; aiId: string }>();
  /** The native arming's last message while an arming runs, and how often it waited for earlier orders to settle. */
  #armPhase: { phase: string | null; attempts: number } = { phase: null, attempts: 0 };

  constructor(host: RealHost) {
    this.#host = host;
    this.#keepAlive = new KeepAlive({
      armed: () => this.view.armed,
      armedAt: () => this.#armedAt,
      orders: () => this.#ledger.orders,
      canOrder: () => this.canOrder,
      serverRun: () => (host.realRunning() ? host.sessionId() : null),
      vendorDown: () => host.vendorDown?.() ?? false,
      quiet: () => host.quiet?.("keepalive") ?? false,
      settings: () => host.keepAliveSettings?.() ?? null,
      tables: () => host.tables?.() ?? [],
      excludedByName: (table) => excludedByName(table.id, table.name),
      placeBet: (bet) => this.placeBet(bet),
      arm: (caps) => this.arm({ uid: null, caps, quiet: true, capRestart: true }),
      gameFacts: () => {
        const game = host.gameFacts?.() ?? { lastEventAt: null, noSocket: false };
        const lastGameS = game.lastEventAt === null ? null : Math.round((Date.now() - game.lastEventAt) / 1_000);
        return { lastGameS, noSocket: game.noSocket, loginLost: this.view.loginExpired };
      },
      log: (tone, text) => host.log(tone, text),
      record: (kind, data) => host.record(kind, data),
    });
    this.#reports = new ReportQueue(
      async (target, report) => {
        const client = this.#host.client();
        if (!client) throw { status: 0, code: "bridge_session_closed" };
        await client.call("live.realOrderStatus", { id: target.sessionId, orderId: target.serverId, body: report });
      },
      (text) => this.#host.log("warn", text),
      (kind, data) => this.#host.record(kind, data),
    );
    this.#reports.onRefused = (orderId, code) => this.#reportRefused(orderId, code);
    // Held reports go again once the server is reachable, a few at a time.
    setInterval(() => {
      if (this.#reports.held.length > 0 && (host.connected?.() ?? false) && this.#reports.resendSome() > 0) {
        host.record("order_report_resend", { held: this.#reports.held.length });
        this.#publish();
      }
    }, HELD_RESEND_MS);
    host.live?.onArm(({ phase, data }) => {
      if (!this.view.arming) return;
      this.#armPhase = { phase, attempts: this.#armPhase.attempts + (phase === "settle_wait" ? 1 : 0) };
      if (phase === "settle_wait") {
        this.#set({ progress: { phase: "settling" } });
        host.record("arm_wait", { attempt: this.#armPhase.attempts, ...data });
      } else if (phase === "review_progress" && Number.isInteger(data.done) && Number.isInteger(data.total))
        this.#set({ progress: { phase: "reviewing", done: Number(data.done), total: Number(data.total) } });
      else if (phase === "review") {
        this.#set({ progress: { phase: "reviewing" } });
        host.record("arm_review", { ...data });
      }
    });
  }

  get view(): RealView {
    return this.store.getState();
  }

  get canOrder(): boolean {
    return this.#host.live?.canOrder === true;
  }

  #set(patch: Partial<RealView>): void {
    this.store.setState(patch);
  }

  #publish(): void {
    const ledger = this.#ledger;
    this.#set({
      orders: ledger.orders.map((order) => ({ ...order })),
      realProfit: ledger.realProfit,
      sessionTotal: ledger.sessionTotal,
      sessionOrderCount: ledger.sessionOrderCount,
      ackedCount: ledger.ackedCount,
      unconfirmedCount: ledger.unconfirmedCount,
      unconfirmedTotal: ledger.unconfirmedTotal,
      refusedCount: ledger.refusedCount,
      skipCount: ledger.skipCount,
      clampedCount: ledger.clampedCount,
      vendorRejectCount: ledger.vendorRejectCount,
      unmatchedAckCount: ledger.unmatchedAckCount,
      spotMismatchCount: ledger.stateMismatchCount,
      rejectStreak: ledger.rejectStreak,
      heldReports: this.#reports.held,
      heldAcks: ledger.heldAcks.map((held) => ({ ...held })),
      evidenceConflictCount: ledger.evidenceConflictCount,
      wins: ledger.wins,
    });
  }

  /** A notice of the vendor page, kept as the last one for the record of real orders. */
  vendorNotice(code: string, text: string): void {
    const shown = code.startsWith("SPEED_") && text ? text : `${code}${text ? ` · ${text}` : ""}`;
    if (shown === this.view.lastNotice) return;
    this.#set({ lastNotice: shown });
    this.#host.log("info", `[업체 안내] ${shown}`);
  }

  /** The arming dialog was closed: it asks for the login id again only when the page says it is missing again. */
  clearNeedUid(): void {
    if (this.view.needUid) this.#set({ needUid: false });
  }

  setConfirmEach(on: boolean): void {
    this.#set({ confirmEach: on });
  }

  /** Today's real figures of the server's snapshot: the newer record wins. */
  noteToday(value: unknown, readAt = Date.now()): void {
    const today = newerToday(this.view.today, readRealToday(value, readAt));
    if (today !== this.view.today) this.#set({ today });
  }

  /** The server's figures of the run's real money in its snapshot; a stale one is weighed by its time where read. */
  noteServerFigures(value: unknown): void {
    const figures = readServerFigures(value);
    const shown = this.view.serverFigures;
    if (
      figures?.profit !== shown?.profit ||
      figures?.openStake !== shown?.openStake ||
      figures?.updatedAt !== shown?.updatedAt
    )
      this.#set({ serverFigures: figures });
  }

  /** The last confirmed limits, for the arming dialog. */
  storedCaps(): RealCaps | null {
    return storedCaps(readJson(KEYS.realCaps));
  }

  // Arming ---------------------------------------------------------------------------------------------------------

  #sinceStop(): number | null {
    return this.#host.sinceStopMs?.() ?? null;
  }

  #refuse(why: string, text: string, quiet: boolean): ArmResult {
    this.#host.record("start_refused", { why, reason: text, mode: "real", sinceStopMs: this.#sinceStop() });
    if (!quiet) this.#host.log("warn", `⚠️ [실베팅 켜기] ${text}`);
    return { ok: false, reason: text };
  }

  async arm(options: {
    uid: string | null;
    caps: RealCaps;
    resume?: boolean;
    quiet?: boolean;
    /** The arming after the server stopped the run at its profit cap. */
    capRestart?: boolean;
  }): Promise<ArmResult> {
    const quiet = options.quiet === true;
    if (!options.resume && !options.capRestart) this.#keepAlive.cancel();
    const live = this.#host.live;
    if (this.#host.feedHeld?.()) return this.#refuse("feed_held", codeMessage("live_feed_protection_held"), quiet);
    if (!live?.canOrder)
      return this.#refuse(
        "no_order_path",
        "이 빌드에서는 실주문 경로를 쓸 수 없습니다. (PC 연결 프로그램 업데이트 필요)",
        quiet,
      );
    if (this.#host.vendorState() !== "open")
      return this.#refuse("vendor_not_open", "업체 창을 먼저 열고 로그인·멀티플레이 화면까지 들어가 주세요.", quiet);
    const typed = options.uid?.trim() ?? "";
    const uid = typed || readText(KEYS.vendorUid) || null;
    const uidProblem = uid === null ? null : siteLoginIdProblem(uid);
    if (uidProblem) return this.#refuse("uid_invalid", uidProblem, quiet);
    if (uid !== null) writeText(KEYS.vendorUid, uid);
    const rearm = this.view.armed || this.view.resuming || options.resume === true;
    const isRearm = rearm && this.#host.realRunning();
    const caps =
      isRearm && this.view.caps ? { ...options.caps, dailyLossLimit: this.view.caps.dailyLossLimit } : options.caps;
    const problem = capsProblem(caps);
    if (problem) return this.#refuse("caps_invalid", problem, quiet);

    const generation = ++this.#generation;
    this.#armPhase = { phase: null, attempts: 0 };
    this.#set({ arming: true, progress: null });
    const started = Date.now();
    let newRun: string | null = null;
    try {
      let sessionId = this.#host.sessionId();
      if (!isRearm) {
        const run = await this.#host.startRealRun(caps);
        if ("reason" in run) return this.#refuse(run.code ?? "start_failed", run.reason, quiet || run.logged === true);
        sessionId = run.sessionId;
        newRun = sessionId;
      }
      this.#host.record("arm_begin", {
        rearm: isRearm,
        sinceStopMs: this.#sinceStop(),
        uid: typed ? "typed" : uid ? "stored" : "none",
      });
      if (!sessionId) {
        await this.#stopNewRun(newRun, generation);
        return this.#refuse("no_session", codeMessage("live_execution_context_blocked"), quiet);
      }
      let reply: { bindingId?: unknown; arm?: Record<string, unknown> } | null;
      try {
        reply = (await live.arm({
          enabled: true,
          sessionId,
          uid,
          perBet: caps.perBet,
          perSession: caps.perSession,
          maxTables: caps.maxTables,
          balance: this.view.balance,
          lossLimit: caps.lossLimit,
          balanceFloor: caps.balanceFloor,
          rejectStreak: 3,
          realProfit: isRearm ? this.#ledger.realProfit : 0,
        })) as typeof reply;
        if (typeof reply?.bindingId !== "string" || reply.bindingId.length === 0)
          throw new Error("live_binding_required");
      } catch (failure) {
        const code = codeOf((failure as Error).message);
        this.#host.record("arm_failed", {
          code,
          rearm: isRearm,
          stale: generation !== this.#generation,
          elapsedMs: Date.now() - started,
          sinceStopMs: this.#sinceStop(),
          lastPhase: this.#armPhase.phase,
          settleAttempts: this.#armPhase.attempts,
        });
        await this.#stopNewRun(newRun, generation);
        return this.#refuse(code, codeMessage(code), quiet);
      }
      // Another arming, another run, a vendor window that left, or the new-order block taking hold meanwhile.
      const stale =
        generation !== this.#generation ||
        this.#host.sessionId() !== sessionId ||
        this.#host.vendorState() !== "open" ||
        this.#host.feedHeld?.() === true;
      if (stale) {
        await live.arm({ enabled: false }).catch(() => undefined);
        this.#host.record("arm_stale", { rearm: isRearm });
        await this.#stopNewRun(newRun, generation);
        return this.#refuse("arm_stale", codeMessage("live_execution_changed"), quiet);
      }
      this.#binding = { sessionId, bindingId: reply.bindingId };
      this.#host.record("arm", {
        uid: uid ? `${uid.slice(0, 2)}***` : null,
        ...caps,
        balance: this.view.balance,
        ...(reply.arm ?? {}),
      });
      if (!isRearm) {
        const now = Date.now();
        this.#recent = this.#ledger.orders
          .filter((order) => !order.cancel && RECENT_STATES.has(order.state) && now - order.at <= RECENT_MS)
          .slice(-RECENT_KEPT)
          .map((order) => ({ orderId: order.orderId, tableId: order.tableId, roundId: order.roundId, at: now }));
        if (this.#recent.length > 0)
          this.#host.record("arm_inherited", {
            orders: this.#recent.length,
            tables: new Set(this.#recent.map((order) => order.tableId)).size,
          });
        this.#ledger = new RealLedger();
        this.#serverIds.clear();
        this.#reports.reset();
        this.#autoStopLatched = false;
      }
      writeJson(KEYS.realCaps, caps);
      this.#reference =
        this.view.balance === null ? null : { balance: this.view.balance, profit: this.#ledger.realProfit };
      this.#trust.reset();
      this.#startAgeTicks();
      this.#clearRearm();
      this.#armedAt = Date.now();
      if (!isRearm) this.#refusals = { count: 0, lastSentAt: this.#armedAt, codes: new Map() };
      this.#set({
        armed: true,
        resuming: false,
        caps,
        uid,
        sessionId,
        autoStopped: null,
        ...(uid && { needUid: false }),
      });
      this.#noteShown(sessionId, this.#ledger.realProfit);
      this.#keepAlive.armed();
      this.#publish();
      this.#host.log(
        "alert",
        `🔴 [실베팅 시작] 로그인 아이디 ${uid ?? "자동 감지"} · 이번 실행 ${caps.perSession > 0 ? money(caps.perSession) : "없음"} · 동시 테이블 ${caps.maxTables}`,
        `↳ 한 판 최대 금액 ${money(roundExposure(caps, this.#host.ladder?.() ?? []).exposure)}(한 판 한도 ${money(roundExposure(caps, []).ceiling)}) / 잔액 제한 없음 · 손실 상한 ${caps.lossLimit > 0 ? `−${money(caps.lossLimit)}` : "없음"} · 잔액 하한 ${caps.balanceFloor > 0 ? money(caps.balanceFloor) : "없음"} · 하루 손실 한도 ${caps.dailyLossLimit > 0 ? `−${money(caps.dailyLossLimit)}` : "없음"}`,
      );
      if (!quiet)
        this.#host.log("alert", "🔴 실주문이 실제로 업체에 전송됩니다. 중지하려면 하단 ⏹ 실베팅 즉시 중지를 누르세요.");
      return { ok: true };
    } finally {
      if (generation === this.#generation) this.#set({ arming: false, progress: null });
    }
  }

  /** A refused arming leaves no run of its own behind: the new run stops, unless a newer arming took it. */
  async #stopNewRun(runId: string | null, generation: number): Promise<void> {
    if (runId === null || generation !== this.#generation || this.#host.sessionId() !== runId) return;
    await this.#host.stopRun(runId, "user_requested");
  }

  /** Switches real orders off. After a transient loss while the run goes on, the same run waits to arm again. */
  async disarm(reason: DisarmReason, options: { quiet?: boolean; midnight?: boolean } = {}): Promise<void> {
    const wasArmed = this.view.armed;
    this.#generation += 1;
    this.#binding = null;
    this.#set({ armed: false, arming: false, progress: null });
    this.#stopAgeTicks();
    this.#keepAlive.disarmed();
    if (reason === "user") this.#keepAlive.cancel();
    await this.#host.live?.arm({ enabled: false }).catch(() => undefined);
    if (!wasArmed) return;
    this.#host.record("disarm", { reason });
    this.#host.copyOff?.();
    this.#host.log(
      "system",
      `⏹ [실베팅 중지] ${options.midnight ? "자정 정산으로" : disarmWhy(reason)} 실주문 전송을 즉시 해제했습니다. 이미 걸린 베팅은 결과까지 표시됩니다.`,
    );
    const sessionId = this.#host.sessionId();
    const waits = REARM_REASONS.includes(reason) && this.#host.realRunning() && sessionId !== null && this.view.caps;
    if (waits && sessionId && this.view.caps) {
      this.#rearm = { sessionId, caps: this.view.caps, failures: 0, busy: false };
      this.#set({ resuming: true });
      this.#host.record("auto_rearm_wait", { reason });
      this.#host.log("system", `[이어받기] ${resumeText(reason)}`);
      this.#scheduleRearm();
    }
    const silent = ["user", "strategy_stop", "loss_limit", "balance_floor", "arm_expired", "vendor_rejects"];
    if (!options.quiet && !silent.includes(reason) && !(waits && reason !== "vendor_closed")) {
      this.#host.alert("⏹ 실베팅 해제", `${disarmWhy(reason)} 실주문 전송이 해제되었습니다.\n${resumeText(reason)}`);
    }
  }

  #clearRearm(): void {
    this.#rearm = null;
    if (this.#rearmTimer) clearTimeout(this.#rearmTimer);
    this.#rearmTimer = null;
    if (this.view.resuming) this.#set({ resuming: false });
  }

  /**
   * A real run that was running when the page or the program started again: not armed, but waiting to arm the same
   * run with its limits and its real profit once the vendor window is open.
   */
  resumeRun(sessionId: string, caps: RealCaps, realProfit: number): void {
    this.#ledger = new RealLedger();
    this.#ledger.realProfit = realProfit;
    this.#noteShown(sessionId, realProfit);
    this.#rearm = { sessionId, caps, failures: 0, busy: false };
    this.#set({ caps, sessionId, resuming: true });
    this.#publish();
    this.#host.record("auto_rearm_wait", { reason: "restart" });
    this.#scheduleRearm();
  }

  /** The run stopped or left real mode: nothing waits to arm again, and a live arming ends. */
  runEnded(): void {
    this.#clearRearm();
    if (this.view.armed) void this.disarm("stopped", { quiet: true });
  }

  #scheduleRearm(): void {
    const rearm = this.#rearm;
    if (!rearm || this.#rearmTimer) return;
    this.#rearmTimer = setTimeout(() => {
      this.#rearmTimer = null;
      void this.#tryRearm();
    }, rearmDelayMs(rearm.failures));
  }

  /** The vendor window closed, navigated away or lost its game link. */
  vendorLost(reason: string): void {
    this.#keepAlive.vendorLost(reason);
  }

  /** The vendor window, or its game link, came back: a waiting re-arm tries at once, on its ladder. */
  vendorChanged(): void {
    if (this.#rearm && !this.#rearm.busy) this.#scheduleRearm();
  }

  async #tryRearm(): Promise<void> {
    const rearm = this.#rearm;
    if (!rearm || rearm.busy) return;
    if (!this.#host.realRunning() || this.#host.sessionId() !== rearm.sessionId || this.view.armed) {
      this.#clearRearm();
      return;
    }
    // Not yet: the window is not open, or its game link is still down. Nothing counts as a failure then; the window's
    // return, or the link's, asks again (`vendorChanged`).
    if (this.#host.vendorState() !== "open" || this.#host.vendorDown?.() === true) return;
    rearm.busy = true;
    const result = await this.arm({ uid: null, caps: rearm.caps, resume: true, quiet: rearm.failures >= 2 });
    rearm.busy = false;
    if (result.ok) {
      this.#host.record("restart_rearm", {});
      this.#host.log("system", "[이어받기] 업체 창이 준비되어 이 실행의 한도로 실베팅을 다시 켰습니다.");
      return;
    }
    if (this.#rearm !== rearm) return;
    rearm.failures += 1;
    this.#host.record("restart_rearm_failed", { reason: result.reason.slice(0, 120) });
    if (rearm.failures === REARM_ALERT_FAILURES) {
      this.#host.log(
        "alert",
        "[이어받기] 한 시간째 실베팅을 다시 켜지 못했습니다 — 업체 창의 로그인과 바카라 방을 확인해 주세요. 준비되면 저절로 다시 켭니다.",
      );
    }
    this.#scheduleRearm();
  }

  // Orders ---------------------------------------------------------------------------------------------------------

  /** A bet of the real run becomes a real order: limited, recorded with the server, then sent. */
  async placeBet(bet: PlacedBet): Promise<void> {
    const live = this.#host.live;
    const caps = this.view.caps;
    if (!this.view.armed || !live?.canOrder || !caps) return;
    // The run's bets are the server's: a run this page decides by itself sends no real order.
    if (this.#host.sessionId() === null) {
      this.#host.record("order_not_sent", { why: "local_engine" }, bet.tableId);
      return;
    }
    if (this.#keepAlive.resting && (bet.origin === "auto" || bet.origin === "copy")) {
      this.#host.record("order_not_sent", { why: "rest" }, bet.tableId);
      return;
    }
    if (bet.origin === "auto" && this.#host.quiet?.("order")) return;
    const table = this.#host.table(bet.tableId);
    const tableName = table?.name ?? bet.tableId;
    const now0 = Date.now();
    // A roulette table is known by its game type, its id or its name: none of them takes a real order.
    if (isRouletteTable({ id: bet.tableId, name: table?.name, gameType: table?.gameType })) {
      const last = this.#rouletteAt.get(bet.tableId);
      if (last === undefined || now0 - last >= ROULETTE_RECORD_MS) {
        this.#rouletteAt.set(bet.tableId, now0);
        this.#host.record("order_not_sent", { why: "roulette_virtual_only" }, bet.tableId);
      }
      return;
    }
    if (excludedByName(bet.tableId, table?.name ?? null)) {
      if (!this.#excludedLogged.has(bet.tableId)) {
        this.#excludedLogged.add(bet.tableId);
        this.#host.log(
          "info",
          `⏭ [${tableName}] 이 테이블은 실주문에서 뺍니다(업체 부가 베팅 20% 자동 부과).`,
          undefined,
          bet.tableId,
        );
        this.#host.record("order_not_sent", { why: "builtin_excluded" }, bet.tableId);
      }
      return;
    }
    const orderId = orderIdOf(bet.betId);
    if (this.#ledger.order(orderId)) return;
    // The limits in their order: one order's cap, then the run's total (with the orders still on their way, so that
    // the bets of one server reply share what is left), then the binding, then the tables of the round.
    const clamped = clampToCap(bet.amount, caps.perBet);
    const amount = clampToSession(clamped.amount, caps.perSession, this.#ledger.sessionTotal + this.#onTheWayTotal());
    const binding = this.#binding;
    if (amount > 0 && binding && caps.maxTables > 0 && bet.origin !== "manual" && bet.origin !== "keepalive") {
      const busy = this.#busyTables(bet.tableId, now0);
      if (busy.length >= caps.maxTables) {
        this.#ledger.skipCount += 1;
        const note = `동시 테이블 ${caps.maxTables}개가 차서 이번 판은 쉽니다`;
        this.#set({ lastCapNote: note });
        const key = `${bet.tableId}|${bet.roundId}`;
        if (!this.#capNoted.has(key)) {
          this.#capNoted.add(key);
          if (this.#capNoted.size > 400) this.#capNoted.clear();
          this.#host.log("info", `⏭ ${note}`, undefined, bet.tableId);
          this.#host.record(
            "order_cap_tables",
            { roundId: bet.roundId, busy, maxTables: caps.maxTables, step: bet.step },
            bet.tableId,
          );
        }
        this.#publish();
        return;
      }
    }
    const now = Date.now();
    const closesAt = table?.roundId === bet.roundId ? table.betsCloseAt : null;
    const order: RealOrder = {
      orderId,
      tableId: bet.tableId,
      tableName,
      roundId: bet.roundId,
      side: bet.side,
      amount,
      cancel: false,
      state: "intent",
      origin: bet.origin,
      at: now,
      secondsLeft: closesAt === null ? null : Math.round((closesAt - now) / 1_000),
      ...(table && { phase: table.phase }),
      step: bet.step,
      ...(clamped.clampedFrom !== null && { clampedFrom: clamped.clampedFrom }),
    };
    if (clamped.clampedFrom !== null) {
      this.#ledger.clampedCount += 1;
      this.#host.log(
        "warn",
        `⚠️ [상한 축소] [${tableName}] 판단 ${money(clamped.clampedFrom)} → 실주문 ${money(amount)} (한 번에 최대 ${money(caps.perBet)}). 가상 기록은 ${money(clamped.clampedFrom)}으로 계속 굴러갑니다.`,
      );
      this.#host.record(
        "order_clamped",
        { decided: clamped.clampedFrom, sent: amount, perBet: caps.perBet, step: bet.step, origin: bet.origin },
        bet.tableId,
      );
    }
    this.#ledger.add(order);
    if (binding) {
      this.#bindings.set(orderId, binding);
      if (this.#bindings.size > 4_000) this.#bindings.delete(this.#bindings.keys().next().value as string);
    }
    if (amount === 0) {
      this.#refuseOrder(order, clamped.amount === 0 ? "live_cap_per_bet" : "live_cap_per_session", true);
      return;
    }
    if (!binding) {
      this.#refuseOrder(order, "live_binding_required", true);
      return;
    }
    this.#onTheWay.set(orderId, amount);
    try {
      await this.#recordAndSend(live, order, bet, binding, closesAt);
    } finally {
      this.#onTheWay.delete(orderId);
    }
  }

  /** What the orders recorded but not yet sent or refused hold of the run's total. */
  #onTheWayTotal(): number {
    let total = 0;
    for (const amount of this.#onTheWay.values()) total += amount;
    return total;
  }

  /** The order is recorded with the server, then sent to the vendor window, unless the arming changed meanwhile. */
  async #recordAndSend(
    live: LiveClient,
    order: RealOrder,
    bet: PlacedBet,
    binding: LiveBinding,
    closesAt: number | null,
  ): Promise<void> {
    const { orderId, amount, tableName } = order;
    const generation = this.#generation;
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    if (!client || !sessionId) {
      this.#refuseOrder(order, client ? "no_session" : "no_record_api", true, codeMessage("live_record_unavailable"));
      return;
    }
    this.#publish();
    try {
      const recorded = (await client.call("live.realOrder", {
        id: sessionId,
        body: {
          clientOrderId: orderId,
          tableId: bet.tableId,
          roundId: bet.roundId,
          side: bet.side,
          amount,
          origin: bet.origin,
        },
      })) as { id?: unknown };
      if (typeof recorded?.id === "string") {
        this.#serverIds.set(orderId, recorded.id);
        this.#reports.target(orderId, { serverId: recorded.id, sessionId });
      }
    } catch (failure) {
      this.#recordFailed(order, failure as ApiError);
      return;
    }
    if (generation !== this.#generation || !this.view.armed || this.#host.sessionId() !== sessionId) {
      this.#ledger.refuse(orderId, "live_execution_changed");
      this.#report(order, "local_rejected");
      this.#host.log("warn", `⏭ [${tableName}] 실행이 바뀌어 이 주문은 보내지 않았습니다.`, undefined, bet.tableId);
      this.#publish();
      return;
    }
    const windowMs = closesAt === null ? undefined : Math.max(0, Math.min(MAX_WINDOW_MS, closesAt - Date.now()));
    try {
      await live.send(
        {
          orderId,
          tableId: bet.tableId,
          side: bet.side,
          amount,
          roundId: bet.roundId,
          ...(windowMs !== undefined && { windowMs }),
        },
        binding,
      );
    } catch (failure) {
      const refusal = (failure as Error).message;
      if (codeOf(refusal) === "live_bet_window_closed") {
        const now = this.#host.table(bet.tableId) ?? null;
        this.#host.record(
          "window_closed",
          {
            windowMs: windowMs ?? null,
            clock: closesAt === null ? "none" : "page",
            phase: now?.phase ?? null,
            round: now?.roundId === bet.roundId ? "same" : "other",
            sinceOpenMs: now?.betsOpenAt != null ? Date.now() - now.betsOpenAt : null,
          },
          bet.tableId,
        );
      }
      this.#refuseOrder(order, refusal, false);
      return;
    }
    this.#ledger.dispatched(order);
    this.#orderWentOut(Date.now());
    const line = sentLine(order);
    this.#host.log("bet", line.text, line.sub, bet.tableId);
    this.#publish();
  }

  /** The server could not record the order: it never goes out. */
  #recordFailed(order: RealOrder, error: ApiError): void {
    const code = error.code ?? "unknown";
    const keepAliveText = order.origin === "keepalive" ? keepAliveRefusalText(code) : null;
    if (keepAliveText) {
      this.#ledger.refuse(order.orderId, code, keepAliveText);
      this.#host.log("info", `⏭ [세션 유지] ${keepAliveText}`, undefined, order.tableId);
      this.#publish();
      return;
    }
    const unavailable =
      error.status === 404 ||
      error.status === 501 ||
      ["host_update_required", "live_api_unavailable", "unsupported_command"].includes(code);
    if (unavailable) {
      this.#ledger.refuse(order.orderId, "live_record_unavailable");
      this.#ledger.skipCount += 1;
      this.#report(order, "local_rejected", false);
      this.#host.log("alert", `🛑 [실주문 안 보냄] [${order.tableName}] ${codeMessage("live_record_unavailable")}`);
      this.#host.record("order_not_sent", { why: "no_record", status: error.status, code }, order.tableId);
      this.#publish();
      return;
    }
    if (code === "real_order_replay_conflict") {
      const text = replayConflictText(error.errors?.map((item) => item.path) ?? []);
      this.#ledger.refuse(order.orderId, code, text);
      this.#report(order, "local_rejected", false);
      this.#recordRefusal(order, code);
      this.#host.log("alert", `🛑 [주문 번호 충돌] [${order.tableName}] ${text}`, undefined, order.tableId);
      this.#publish();
      return;
    }
    if (code === "stale_round") {
      this.#ledger.refuse(order.orderId, "stale_round");
      this.#ledger.skipCount += 1;
      this.#host.log("warn", `⏭ [${order.tableName}] ${codeMessage("stale_round")}`);
      this.#host.record("order_not_sent", { why: "stale_round" }, order.tableId);
      this.#publish();
      return;
    }
    const field = error.errors?.map((item) => String(item.path)).find(Boolean) ?? null;
    this.#refuseOrder(order, code, true, undefined, field);
  }

  /** One routine for every refusal: the order's state, its log line and what is reported for it. */
  #recordRefusal(order: RealOrder, code: string): void {
    const key = `${code}|${order.tableId}`;
    const now = Date.now();
    const last = this.#refusalRecordedAt.get(key);
    if (last !== undefined && now - last < REFUSAL_RECORD_MS) return;
    if (this.#refusalRecordedAt.size >= 512) this.#refusalRecordedAt.clear();
    this.#refusalRecordedAt.set(key, now);
    this.#host.record("order_refused", { code, orderId: order.orderId, origin: order.origin }, order.tableId);
  }

  #refuseOrder(order: RealOrder, refusal: string, provenLocal: boolean, text?: string, field?: string | null): void {
    const code = codeOf(refusal);
    this.#refusals.count += 1;
    this.#refusals.codes.set(code, (this.#refusals.codes.get(code) ?? 0) + 1);
    if (isSessionExpiry(code, text ?? "")) {
      this.#ledger.rejectStreak += 1;
      this.#set({ loginExpired: true });
    }
    // A skip at a limit names the limit and its amount; a server cap, the field it names.
    if (CAP_CODES.has(code) && text === undefined) text = capRefusalText(code, this.view.caps, field);
    this.#ledger.refuse(order.orderId, refusal, text);
    if (CAP_CODES.has(code)) {
      this.#ledger.skipCount += 1;
      this.#host.record("cap", { code, orderId: order.orderId, step: order.step }, order.tableId);
      this.#host.log(
        "warn",
        `⏭ [실주문 건너뜀] [${order.tableName}] ${text ?? codeMessage(code)}`,
        undefined,
        order.tableId,
      );
    } else if (isDispatchUnknown(refusal)) {
      this.#host.log(
        "warn",
        `⌛ [결과 확인 필요] [${order.tableName}] 주문 ${order.orderId} — 전송됐을 수 있습니다. 환급하지 않고 다시 보내지도 않습니다. 업체 화면에서 이 회차를 확인하세요.`,
        undefined,
        order.tableId,
      );
    } else {
      this.#host.log(
        "alert",
        `🛑 [실주문 거절] [${order.tableName}] ${text ?? codeMessage(code)}`,
        undefined,
        order.tableId,
      );
      this.#recordRefusal(order, code);
    }
    this.#report(order, refusalReport(refusal, provenLocal));
    this.#publish();
    if (code === "live_arm_expired") void this.#armExpired();
    else if (isHalt(code)) void this.#autoStop({ kind: "halt", code, at: Date.now() });
    else if (code === "live_feed_protection_held") this.#host.orderHeld?.();
    else if (code === "live_execution_reconciliation_required") void this.disarm("journal_full");
    else if (code === "live_not_armed") void this.disarm("vendor_closed");
    else if (isSessionExpiry(code)) this.#host.record("vendor_login_expired", { code }, order.tableId);
    if (isSessionExpiry(code, text ?? "") || code === "1007") this.#host.vendorRefusal?.(code, text ?? "");
  }

  #report(
    order: RealOrder,
    status: string,
    toServer = true,
    extra: { ackedAmount?: number; note?: string; balanceAfter?: number } = {},
  ): void {
    const binding = this.#bindings.get(order.orderId) ?? null;
    if (binding) void this.#reportNative(order, status, binding);
    else {
      // An order this page did not send under an arming (made from a page event): the server's record tells.
      this.#host.record("order_report_unattributed", { orderId: order.orderId, status }, order.tableId);
      this.#host.reviewIn?.(UNATTRIBUTED_CHECK_MS);
    }
    // A copy order's server id may come after its first statuses (from the host's answer or the server's record):
    // its reports wait for it.
    if (toServer && (this.#serverIds.has(order.orderId) || order.origin === "copy"))
      this.#reports.push(order.orderId, { status, ...extra });
  }

  /** The native side's copy of the status; a refusal is recorded at most once a minute per code and status. */
  async #reportNative(order: RealOrder, status: string, binding: LiveBinding): Promise<void> {
    const code = await this.#host.live?.reportOrder(order.orderId, status, binding);
    if (!code) return;
    const key = `${code}|${status}`;
    const now = Date.now();
    const last = this.#reportFailedAt.get(key);
    if (last !== undefined && now - last < REFUSAL_RECORD_MS) return;
    if (this.#reportFailedAt.size >= 256) this.#reportFailedAt.clear();
    this.#reportFailedAt.set(key, now);
    this.#host.record("order_report_failed", { code, orderId: order.orderId, status }, order.tableId);
  }

  // Events ---------------------------------------------------------------------------------------------------------

  /** A page event of the live channel that concerns real orders. */
  onRecord(name: string, fields: Record<string, unknown>): void {
    if (name === "order_ack" && fields.status === "acked") this.#keepAlive.accepted(Date.now());
    if (name === "order") this.#keepAlive.orderEvent(String(fields.status ?? ""), Date.now());
    if (name === "order" && fields.status === "sent") this.#orderWentOut(Date.now());
    if (name === "order" && fields.status === "no_uid" && this.view.armed && !this.view.needUid)
      this.#set({ needUid: true });
    const now = Date.now();
    if (this.#previousRun(name, fields, now)) return;
    const tableId = String(fields.tableId ?? "");
    const roundId = typeof fields.roundId === "string" ? fields.roundId : null;
    if (name === "order" && this.view.armed && !this.#fromEvent(fields, tableId, roundId, now)) return;
    if (name === "order_state") {
      this.#spotView(tableId, roundId ?? this.#host.table(tableId)?.roundId ?? null, Number(fields.total));
      return;
    }
    // Right after an arming, or a reload, the list is empty: the vendor's word still counts while armed (an
    // acceptance that fits none of ours is told, a win is the run's).
    if (!this.view.armed && this.#ledger.orders.length === 0) return;
    let effects: LedgerEffect[] = [];
    if (name === "order") {
      const order = this.#ledger.order(String(fields.orderId ?? ""));
      if (order && !order.cancel) this.#screen.sent(order.orderId, order.tableId, order.roundId ?? roundId, now);
      effects = this.#ledger.onOrderEvent(fields);
    } else if (name === "order_ack") {
      this.#expectedFor(tableId, roundId, fields.side, now);
      const unmatched = this.#ledger.unmatchedAckCount;
      effects = this.#ledger.onAck({ ...fields, tableName: this.#host.table(tableId)?.name ?? tableId });
      if (this.#ledger.unmatchedAckCount > unmatched) {
        const amount = Number(fields.amount) || 0;
        this.#host.record(
          "order_ack_unmatched",
          { amount, bc: fields.bc ?? null, betcode: fields.betcode ?? null, expected: null, roundId },
          tableId,
        );
        this.#screen.hand(tableId, roundId, amount, now);
        this.#screenSoon();
      }
    } else if (name === "order_win") {
      effects = this.#ledger.onWin(fields, now);
      this.#screen.win(tableId, roundId, Number(fields.amount) || 0, now);
      this.#screenSoon();
    } else return;
    // The order list changed: an acknowledgement held for several orders may now fit one.
    this.#apply([...effects, ...this.#ledger.retryHeld()]);
    // A win after its round's result settles the round once more, the payout now known.
    const table = this.#host.table(tableId);
    if (name === "order_win" && roundId !== null && table?.roundId === roundId && table.phase === "result") {
      const result = table.lastResult;
      if (result === "P" || result === "B" || result === "T") this.onResult(tableId, roundId, result);
    }
  }

  /**
   * The vendor's own view of our spots on a table: its total against what we sent or it took there in that round.
   * A difference is counted once for each total, and warned of while armed.
   */
  #spotView(tableId: string, roundId: string | null, total: number): void {
    if (!Number.isFinite(total) || tableId === "") return;
    const ours = this.#ledger.orders
      .filter(
        (order) =>
          order.tableId === tableId &&
          order.roundId === roundId &&
          !order.cancel &&
          !order.restored &&
          (order.state === "sent" || order.state === "acked"),
      )
      .reduce((sum, order) => sum + (order.ackedAmount ?? order.amount), 0);
    const key = `${roundId ?? ""}|${total}|${ours}`;
    if (this.#spots.get(tableId) === key) return;
    this.#spots.set(tableId, key);
    if (total === ours) return;
    this.#ledger.stateMismatchCount += 1;
    this.#set({ spotMismatchCount: this.#ledger.stateMismatchCount });
    if (!this.view.armed) return;
    this.#host.log(
      "warn",
      `⚠️ [스팟 불일치] [${this.#host.table(tableId)?.name ?? tableId}] 업체가 보는 합계 ${formatAmount(total)}원 · 우리 기록 ${formatAmount(ours)}원 (차이 ${formatAmount(Math.abs(total - ours))}원)`,
      undefined,
      tableId,
    );
  }

  onResult(tableId: string, roundId: string, result: "P" | "B" | "T"): void {
    const settled = this.#ledger.settle(tableId, roundId, result);
    const payout = this.#ledger.wins
      .filter((win) => win.tableId === tableId && win.roundId === roundId)
      .reduce((sum, win) => sum + win.amount, 0);
    settled.forEach((order, index) => {
      const stake = order.ackedAmount ?? order.amount;
      this.#host.record("order_settled", { roundId, stake, payout, result: order.settled }, tableId);
      // The round's payout is counted once, with its first order.
      this.#screen.settled(tableId, roundId, stake, index === 0 ? payout : 0, Date.now());
    });
    if (settled.length > 0) {
      this.#publish();
      this.#screenSoon();
    }
  }

  /** A balance reading of the vendor page: trusted at once unless it is a sudden zero or fall near the floor. */
  onBalance(amount: number, now = Date.now()): void {
    const caps = this.view.caps;
    this.#screen.balance(amount, now);
    this.#screenSoon();
    this.#ageMarks = { stale: false, degraded: false };
    // The trust rule holds while armed and while a real run waits to arm again: a sudden zero read then must not
    // become the balance the next arming is given.
    if ((!this.view.armed && !this.#host.realRunning()) || !caps) {
      this.#effective = null;
      this.#set({ balance: amount, balanceReadAt: now, balanceAge: balanceAge(now, now) });
      return;
    }
    const profit = this.#ledger.realProfit;
    const reference = this.#reference;
    const derived = reference ? reference.balance + (profit - reference.profit) : null;
    const recentStake = this.#ledger.orders
      .filter((order) => !order.cancel && COUNTED.has(order.state) && now - order.at <= RECENT_STAKE_MS)
      .reduce((sum, order) => sum + Math.max(0, order.amount), 0);
    const judgement = this.#trust.judge(
      { amount, profit, at: now },
      {
        floor: caps.balanceFloor,
        previous: this.view.balance,
        derived,
        recentStake,
        acceptedStake: this.#ledger.ackedTotal,
        link: this.#host.vendorLink?.() ?? null,
      },
    );
    this.#set({ balanceReadAt: now, balanceAge: balanceAge(now, now) });
    if (!judgement.trusted) {
      if (!this.#suspectWarned) {
        this.#suspectWarned = true;
        this.#host.log(
          "warn",
          `⚠️ [잔액 확인 중] 화면 잔액이 ${money(amount)}으로 읽혔습니다. 다시 확인될 때까지 잔액 하한에 쓰지 않습니다.`,
        );
      }
      const condition = `${judgement.suspect}|${this.#host.vendorLink?.() ?? "none"}`;
      const last = this.#suspectRecordedAt.get(condition);
      if (last === undefined || now - last >= SUSPECT_RECORD_MS) {
        this.#suspectRecordedAt.set(condition, now);
        this.#host.record("balance_read_suspect", {
          amount,
          kind: judgement.suspect,
          derived,
          floor: caps.balanceFloor,
        });
      }
      void this.#reportToArming({}, null);
      return;
    }
    this.#suspectWarned = false;
    this.#effective = judgement.effective;
    if (derived !== null && amount - derived > caps.perBet)
      this.#host.record("balance_lag", { observed: amount, derived, gap: amount - derived });
    this.#set({ balance: amount });
    this.#checkLimits();
    void this.#reportToArming({});
  }

  #startAgeTicks(): void {
    if (this.#ageTimer) return;
    let tick = 0;
    this.#ageTimer = setInterval(() => {
      this.#tickAge(Date.now());
      tick += 1;
      if (tick % SCREEN_EVERY_TICKS === 0) this.#estimateScreen();
      const blocked = refusalBanner(this.#refusals, Date.now());
      if (blocked !== this.view.ordersBlocked) this.#set({ ordersBlocked: blocked });
    }, 1_000);
  }

  /** The screen-pending estimate, worked out again a second after the records it reads changed. */
  #screenSoon(): void {
    if (this.#screenTimer) return;
    this.#screenTimer = setTimeout(() => {
      this.#screenTimer = null;
      this.#estimateScreen();
    }, 1_000);
  }

  #estimateScreen(): void {
    const next = this.#screen.estimate(Date.now());
    const shown = this.view.screenPending;
    if (next.count !== shown.count || next.amount !== shown.amount || next.since !== shown.since)
      this.#set({ screenPending: next });
  }

  #stopAgeTicks(): void {
    if (this.#ageTimer) clearInterval(this.#ageTimer);
    this.#ageTimer = null;
  }

  /** Every second while armed: the balance's age, warned once when stale and once when degraded. */
  #tickAge(now: number): void {
    const age = balanceAge(this.view.balanceReadAt, now);
    this.#set({ balanceAge: age });
    if (!age || !this.view.armed) return;
    if (age.level === "stale" && !this.#ageMarks.stale) {
      this.#ageMarks.stale = true;
      this.#host.log(
        "warn",
        `⚠️ [잔액 판독 지연] 실제 보유잔액이 ${age.text} 값입니다. 방어벽이 보는 잔액도 같은 값입니다.`,
      );
    } else if (age.level === "degraded" && !this.#ageMarks.degraded) {
      this.#ageMarks.degraded = true;
      this.#host.log(
        "alert",
        `🛑 [잔액 판독 중단] 실제 보유잔액이 ${age.text} 값입니다. 한 판 최대 금액 한도를 잔액에서 뽑지 않고 1회 상한의 3배로 잡습니다.`,
      );
    }
  }

  #apply(effects: LedgerEffect[]): void {
    let armReport: { ack?: "accepted" | "rejected"; code?: string } | null = null;
    for (const effect of effects) {
      if (effect.type === "log") this.#host.log(effect.tone, effect.text, effect.sub, effect.tableId);
      // One report carries the profit after all the effects; an acknowledgement's word is not lost to a bare one.
      else if (effect.type === "arm_report") armReport = effect.ack || !armReport ? effect : armReport;
      else if (effect.type === "record") this.#host.record(effect.kind, effect.data, effect.tableId);
      else {
        const order = this.#ledger.order(effect.orderId);
        // An acceptance carries the balance last read, for the server's record of what the vendor left.
        const balance = this.view.balance;
        const balanceAfter =
          effect.status === "acked" && Number.isSafeInteger(balance) ? (balance as number) : undefined;
        if (order)
          this.#report(order, effect.status, true, {
            ackedAmount: effect.ackedAmount,
            note: effect.note,
            ...(balanceAfter !== undefined && { balanceAfter }),
          });
      }
    }
    this.#publish();
    if (armReport) void this.#reportToArming(armReport);
    this.#checkLimits();
  }

  /** Tells the native arming the profit, and the balance unless the reading is not trusted. */
  async #reportToArming(
    report: { ack?: "accepted" | "rejected"; code?: string },
    balance: number | null = this.view.balance,
  ): Promise<void> {
    const binding = this.#binding;
    if (!binding || !this.view.armed) return;
    try {
      await this.#host.live?.arm({
        enabled: true,
        ...binding,
        report: {
          realProfit: this.#ledger.realProfit,
          balance,
          ack: report.ack ?? null,
          code: (report.code ?? "").slice(0, 32) || null,
        },
      });
    } catch (failure) {
      const code = codeOf((failure as Error).message);
      if (code === "live_arm_expired") void this.#armExpired();
      else if (isHalt(code)) void this.#autoStop({ kind: "halt", code: code as HaltCode, at: Date.now() });
    }
  }

  #checkLimits(): void {
    const caps = this.view.caps;
    if (!this.view.armed || !caps) return;
    const profit = this.#ledger.realProfit;
    if (caps.lossLimit > 0 && profit <= -caps.lossLimit) {
      void this.#autoStop({ kind: "loss_limit", loss: -profit, limit: caps.lossLimit, basis: LOSS_LIMIT_BASIS });
      return;
    }
    const balance = this.#effective ?? this.view.balance;
    if (caps.balanceFloor > 0 && balance !== null && balance <= caps.balanceFloor) {
      void this.#autoStop({ kind: "balance_floor", floor: caps.balanceFloor, balance });
    }
  }

  /** Once per arming: off, the run stopped, and nothing arms again by itself. */
  async #autoStop(stop: AutoStop): Promise<void> {
    if (this.#autoStopLatched) return;
    this.#autoStopLatched = true;
    const text = autoStopText(stop.kind === "halt" ? { lastReject: this.#ledger.lastReject, ...stop } : stop);
    const reason: DisarmReason =
      stop.kind === "halt"
        ? (
            {
              live_arm_expired: "arm_expired",
              live_loss_limit: "loss_limit",
              live_balance_floor: "balance_floor",
              live_vendor_rejects: "vendor_rejects",
            } as const
          )[stop.code]
        : stop.kind;
    this.#host.record("real_auto_stop", { reason, ...stop });
    this.#host.log("alert", `🛑 ${text}`);
    this.#set({ autoStopped: text });
    await this.disarm(reason, { quiet: true });
    this.#clearRearm();
    const sessionId = this.#host.sessionId();
    if (sessionId) await this.#host.stopRun(sessionId, reason);
    this.#host.alert(
      "🛑 실베팅 자동 중지",
      `${text}\n실베팅을 끄고 실행을 멈췄습니다.\n자동으로 다시 시작하지 않습니다 — 계속하려면 실베팅을 다시 켜세요.`,
      "#e74c3c",
    );
  }

  /** The vendor window was quiet for 15 minutes: real play is off and waits to arm the same run again. */
  async #armExpired(): Promise<void> {
    if (!this.view.armed) return;
    // Within the midnight window the quiet vendor window is the accounting day changing: named so, and armed again
    // like any other expiry.
    const midnight = inMidnightWindow(Date.now());
    this.#host.record("real_arm_expired", { midnight });
    await this.disarm("arm_expired", { midnight });
  }

  /**
   * A copy is about to be sent: its order, and its tie companion, are expected for 30 s, so that the vendor's
   * acceptance arriving before the host's answer finds them rather than counting as a bet that is none of ours.
   */
  expectCopy(delivery: Delivery, now = Date.now()): void {
    this.#dropExpected(now);
    const table = this.#host.table(delivery.tableId);
    const make = (orderId: string, side: "P" | "B" | "T", amount: number): RealOrder => ({
      orderId,
      tableId: delivery.tableId,
      tableName: table?.name ?? delivery.tableId,
      roundId: delivery.roundId,
      side,
      amount,
      cancel: false,
      state: "intent",
      origin: "copy",
      at: now,
      secondsLeft: null,
      step: 1,
      deliveryId: delivery.id,
      aiName: delivery.aiName,
    });
    const orders = [make(`copy-${delivery.id}`, delivery.side, delivery.amount)];
    if (delivery.tieAmount > 0) orders.push(make(`copy-${delivery.id}-t`, "T", delivery.tieAmount));
    for (const order of orders)
      this.#expected.set(order.orderId, { order, deliveryId: delivery.id, aiId: delivery.aiId });
  }

  /** Expected copies older than 30 s are forgotten, each recorded with its age. */
  #dropExpected(now: number): void {
    for (const [orderId, entry] of this.#expected) {
      const ageMs = now - entry.order.at;
      if (ageMs <= EXPECT_COPY_MS) continue;
      this.#expected.delete(orderId);
      this.#host.record(
        "copy_local_skip",
        { why: "expect_expired", deliveryId: entry.deliveryId, aiId: entry.aiId, tableId: entry.order.tableId, ageMs },
        entry.order.tableId,
      );
    }
  }

  /**
   * The vendor accepted or refused a bet on this table and round: an expected copy of it that the list does not hold
   * yet joins it as on its way, and counts against the run's total, since the vendor has it.
   */
  #expectedFor(tableId: string, roundId: string | null, side: unknown, now: number): void {
    this.#dropExpected(now);
    const sided = side === "P" || side === "B" || side === "T";
    const fits = (order: RealOrder) =>
      order.tableId === tableId && (roundId === null || order.roundId === roundId) && (!sided || order.side === side);
    // An order of the list that may take this word keeps it: an expected copy joins only where none would.
    if (this.#ledger.orders.some((order) => !order.cancel && fits(order) && OPEN_STATES.has(order.state))) return;
    for (const [orderId, entry] of this.#expected) {
      const order = entry.order;
      if (!fits(order)) continue;
      this.#expected.delete(orderId);
      if (this.#ledger.order(orderId)) continue;
      this.#ledger.add({ ...order });
      this.#ledger.dispatched(order);
      if (this.#binding) this.#bindings.set(orderId, this.#binding);
    }
  }

  /** Books the host's answer for a copy delivery, and its tie companion, under the current arming. */
  bookCopy(delivery: Delivery, result: CopyResult, tie: TieCompanion | null, serverId: string | null = null): void {
    this.#expected.delete(`copy-${delivery.id}`);
    this.#expected.delete(`copy-${delivery.id}-t`);
    if (!result.state) return;
    const binding = this.#binding;
    const table = this.#host.table(delivery.tableId);
    const make = (orderId: string, side: "P" | "B" | "T", amount: number): RealOrder => ({
      orderId,
      tableId: delivery.tableId,
      tableName: table?.name ?? delivery.tableId,
      roundId: delivery.roundId,
      side,
      amount,
      cancel: false,
      state: result.state ?? "unknown",
      origin: "copy",
      at: Date.now(),
      secondsLeft: null,
      step: 1,
      deliveryId: delivery.id,
      aiName: delivery.aiName,
    });
    const orders = [make(`copy-${delivery.id}`, delivery.side, delivery.amount)];
    // The companion the host created, else the one the delivery asks for: never under the main order's id.
    if (tie) orders.push(make(tie.orderId, "T", tie.amount));
    else if (delivery.tieAmount > 0) orders.push(make(`copy-${delivery.id}-t`, "T", delivery.tieAmount));
    if (serverId) this.#serverKnows(`copy-${delivery.id}`, serverId, binding?.sessionId ?? null);
    if (tie) this.#serverKnows(tie.orderId, tie.serverId, binding?.sessionId ?? null);
    for (const entry of orders) {
      const booked = this.#ledger.bookCopy(entry);
      if (binding) this.#bindings.set(booked.orderId, binding);
      if (result.report) this.#report(booked, result.report, false);
    }
    this.#apply(this.#ledger.retryHeld());
  }

  /** A stop code came back from a copy send: handled as the host's stop codes are. */
  copyHalt(refusal: string): void {
    const code = codeOf(refusal);
    if (code === "live_not_armed") void this.disarm("vendor_closed");
    else if (code === "live_arm_expired") void this.#armExpired();
    else if (isHalt(code)) void this.#autoStop({ kind: "halt", code: code as HaltCode, at: Date.now() });
  }

  /** The server stopped the real run at its profit cap: the same limits arm again, after a rest when one is set. */
  capStopped(minutes: number, stoppedAt = Date.now()): void {
    const caps = this.view.caps;
    if (caps) this.#keepAlive.capStopped(caps, this.#ledger.realProfit, minutes, stoppedAt);
  }

  /** A virtual run that the server stopped at its cap waits for its restart; then it is watched as a real one is. */
  virtualCapStopped(minutes: number): void {
    this.#keepAlive.virtualCapStopped(minutes);
  }

  virtualRestarted(minutes: number): void {
    this.#keepAlive.virtualRestarted(minutes);
  }

  /** During the rest after the profit cap only keep-alive bets go out. */
  get resting(): boolean {
    return this.#keepAlive.resting;
  }

  get restEndsAt(): number | null {
    return this.#keepAlive.restEndsAt;
  }

  /** A copy skipped during the rest keeps its round: no keep-alive bet goes there. */
  reserveRound(tableId: string, roundId: string): void {
    this.#keepAlive.reserve(tableId, roundId);
  }

  /**
   * The other tables with an order in their current round (not a cancel, not refused), and the tables of the
   * previous arming's orders whose current round is the remembered one.
   */
  #busyTables(tableId: string, now: number): string[] {
    const busy = new Set<string>();
    const current = (id: string) => this.#host.table(id)?.roundId ?? null;
    for (const order of this.#ledger.orders) {
      if (order.tableId === tableId || order.cancel || order.restored) continue;
      if (["rejected", "failed", "cancelled"].includes(order.state)) continue;
      if (order.roundId !== null && order.roundId === current(order.tableId)) busy.add(order.tableId);
    }
    for (const order of this.#recent) {
      if (order.tableId === tableId || now - order.at > RECENT_MS) continue;
      if (order.roundId !== null && order.roundId === current(order.tableId)) busy.add(order.tableId);
    }
    return [...busy];
  }

  /**
   * A send result of an order not in the list becomes one (a copy order when its id is a copy id), so that what may
   * have gone out is followed; only a timeout after the table's win of that round is just recorded. False when the
   * event is to be left alone.
   */
  #fromEvent(fields: Record<string, unknown>, tableId: string, roundId: string | null, now: number): boolean {
    const orderId = String(fields.orderId ?? "");
    if (this.#ledger.order(orderId)) return true;
    if (!ORDER_ID.test(orderId) || tableId === "") return false;
    const status = String(fields.status ?? "");
    if (
      status === "ack_timeout" &&
      roundId !== null &&
      this.#ledger.wins.some((win) => win.tableId === tableId && win.roundId === roundId)
    ) {
      this.#host.record("order_timeout_after_win", { orderId, roundId }, tableId);
      return false;
    }
    const side = fields.side === "P" || fields.side === "B" || fields.side === "T" ? fields.side : null;
    const amount = Number(fields.amount);
    const copy = /^copy-(\d{1,16})(-t)?$/.exec(orderId);
    this.#ledger.add({
      orderId,
      tableId,
      tableName: this.#host.table(tableId)?.name ?? tableId,
      roundId,
      side,
      amount: Number.isSafeInteger(amount) && amount > 0 ? amount : 0,
      cancel: orderId.startsWith("c-"),
      state: status as OrderState,
      origin: copy ? "copy" : "auto",
      at: now,
      secondsLeft: null,
      step: 1,
      ...(copy && { deliveryId: Number(copy[1]) }),
    });
    return true;
  }

  /** An event that belongs to the previous arming's orders: only recorded, never counted in this run. */
  #previousRun(name: string, fields: Record<string, unknown>, now: number): boolean {
    const recent = this.#recent.filter((order) => now - order.at <= RECENT_MS);
    this.#recent = recent;
    if (recent.length === 0) return false;
    const tableId = String(fields.tableId ?? "");
    const roundId = typeof fields.roundId === "string" ? fields.roundId : null;
    if (name === "order") {
      const orderId = String(fields.orderId ?? "");
      if (this.#ledger.order(orderId) || !recent.some((order) => order.orderId === orderId)) return false;
      this.#host.record("order_previous_run", { orderId, status: String(fields.status ?? "") }, tableId);
      return true;
    }
    const ours = this.#ledger.orders.some(
      (order) => order.tableId === tableId && !order.cancel && (roundId === null || order.roundId === roundId),
    );
    const theirs = recent.some((order) => order.tableId === tableId && roundId !== null && order.roundId === roundId);
    if (ours || !theirs) return false;
    if (name === "order_ack") {
      this.#host.record("order_previous_run", { status: String(fields.status ?? ""), roundId }, tableId);
      this.#host.log(
        "info",
        `↩️ [이전 실행] [${this.#host.table(tableId)?.name ?? tableId}] 멈춘 실행의 업체 ${fields.status === "acked" ? "확인" : "거절"} · 이번 실행에 안 넣음`,
        undefined,
        tableId,
      );
      return true;
    }
    if (name === "order_win") {
      this.#host.log(
        "settle",
        `🎉 [이전 실행 당첨] +${formatAmount(Number(fields.amount) || 0)} · 이번 실행 손익에 안 넣음`,
        undefined,
        tableId,
      );
      return true;
    }
    return false;
  }

  /** The first time this page shows a run, its profit then is kept: what the page shows counts from it. */
  #noteShown(sessionId: string, profit: number): void {
    const stored = readJson(KEYS.realShownFrom) as { sessionId?: unknown; profit?: unknown } | null;
    if (stored?.sessionId === sessionId && Number.isFinite(Number(stored.profit))) {
      this.#set({ shownFrom: Number(stored.profit) });
      return;
    }
    writeJson(KEYS.realShownFrom, { sessionId, profit, at: Date.now() });
    this.#set({ shownFrom: profit });
  }

  /** An order went out: the refusal record starts again and the blocked mark goes. */
  #orderWentOut(now: number): void {
    this.#refusals = { count: 0, lastSentAt: now, codes: new Map() };
    if (this.view.ordersBlocked !== null || this.view.loginExpired)
      this.#set({ ordersBlocked: null, loginExpired: false });
  }

  /** Whether the bet's order went out to the vendor and may be taken back there. */
  orderSent(betId: string): boolean {
    const order = this.#ledger.order(orderIdOf(betId));
    return order?.state === "sent" && !order.cancel;
  }

  /**
   * The operator cancelled a bet whose real order went out: a cancel order is recorded with the server (a failure is
   * only logged) and sent under the same arming, unless the arming or the run changed meanwhile.
   */
  async cancelBet(betId: string, tableId: string, roundId: string, origin: OrderOrigin): Promise<void> {
    const live = this.#host.live;
    const target = this.#ledger.order(orderIdOf(betId));
    const binding = this.#binding;
    if (!this.view.armed || !live?.canOrder || !binding || target?.state !== "sent") return;
    const orderId = orderIdOf(betId, "c-");
    if (this.#ledger.order(orderId)) return;
    const table = this.#host.table(tableId);
    const order: RealOrder = {
      orderId,
      tableId,
      tableName: table?.name ?? tableId,
      roundId,
      side: null,
      amount: 0,
      cancel: true,
      state: "intent",
      origin,
      at: Date.now(),
      secondsLeft: null,
      step: target.step,
    };
    this.#ledger.add(order);
    this.#bindings.set(orderId, binding);
    const generation = this.#generation;
    const sessionId = this.#host.sessionId();
    const client = this.#host.client();
    try {
      if (client && sessionId)
        await client.call("live.realOrder", {
          id: sessionId,
          body: { clientOrderId: orderId, tableId, roundId, cancel: true, origin },
        });
    } catch (failure) {
      this.#host.log("warn", `실주문 취소를 서버에 기록하지 못했습니다. (${(failure as ApiError).code ?? "unknown"})`);
    }
    if (generation !== this.#generation || !this.view.armed || this.#host.sessionId() !== sessionId) {
      this.#ledger.refuse(orderId, "live_execution_changed");
      this.#report(order, "local_rejected");
      this.#host.log("warn", `⏭ [${order.tableName}] 실행이 바뀌어 이 주문은 보내지 않았습니다.`, undefined, tableId);
      this.#publish();
      return;
    }
    const closesAt = table?.roundId === roundId ? table.betsCloseAt : null;
    const windowMs = closesAt === null ? undefined : Math.max(0, Math.min(MAX_WINDOW_MS, closesAt - Date.now()));
    try {
      await live.send(
        { orderId, tableId, cancel: true, roundId, ...(windowMs !== undefined && { windowMs }) },
        binding,
      );
    } catch (failure) {
      this.#refuseOrder(order, (failure as Error).message, false);
      return;
    }
    this.#host.log(
      "bet",
      `↩️ [실주문 취소] [${order.tableName}] 이 회차의 실주문 취소를 전송했습니다.`,
      undefined,
      tableId,
    );
    this.#publish();
  }

  /** The server refused a report for good: a conflict of evidence, or an order it never created. */
  #reportRefused(orderId: string, code: "order_evidence_conflict" | "not_found"): void {
    const order = this.#ledger.order(orderId);
    if (code === "not_found") {
      this.#host.record("order_report_not_found", { orderId }, order?.tableId);
      this.#host.reviewIn?.(NOT_FOUND_CHECK_MS);
      if (order && this.#ledger.copyNotCreated(order.orderId)) {
        this.#host.log(
          "info",
          "↩️ [AI 복사] 서버에 주문이 만들어지지 않아 업체로 나가지 않은 복사입니다 — 확인 안 됨에서 뺐습니다.",
        );
        this.#publish();
      }
      return;
    }
    if (order && !order.evidenceConflict) {
      order.evidenceConflict = true;
      this.#ledger.evidenceConflictCount += 1;
    }
    this.#host.record("order_evidence_conflict", { orderId }, order?.tableId);
    this.#host.log(
      "alert",
      `🛑 [접수 금액 충돌] 주문 ${orderId} 의 업체 접수 금액이 서버 기록과 다릅니다(이번에 보낸 값 ${order ? money(order.amount) : "알 수 없음"}). 서버 기록을 지우고 덮어쓰지 않습니다 — 업체 화면에서 실제 접수 금액을 직접 확인하세요.`,
    );
    this.#publish();
  }

  /** Orders the results-only lock leaves open: intent, sent, ack timeout or unknown, and sent from here. */
  get openOrders(): number {
    return this.#ledger.orders.filter(
      (order) => !order.restored && ["intent", "sent", "ack_timeout", "unknown"].includes(order.state),
    ).length;
  }

  /** The server's record of this run's orders, merged into the ledger by its rules. */
  mergeServerRows(sessionId: string, rows: ServerRow[]): { restored: number; conflicts: number } {
    if (sessionId !== this.view.sessionId) return { restored: 0, conflicts: 0 };
    let restored = 0;
    let conflicts = 0;
    for (const row of rows) {
      const merged = this.#ledger.mergeServerRow(row, Date.now());
      // The server's record names its id of the order: later statuses are reported under it.
      if (merged.order && !this.#serverIds.has(merged.order.orderId))
        this.#serverKnows(merged.order.orderId, row.id, sessionId);
      if (merged.kind === "restored") restored += 1;
      if (merged.kind === "conflict" && merged.order) {
        conflicts += 1;
        this.#host.record("order_evidence_conflict", { orderId: merged.order.orderId }, merged.order.tableId);
        this.#host.log(
          "alert",
          `🛑 [접수 금액 충돌] 주문 ${merged.order.orderId} 의 업체 접수 금액이 서버 기록과 다릅니다(이번에 보낸 값 ${money(merged.order.amount)}). 서버 기록을 지우고 덮어쓰지 않습니다 — 업체 화면에서 실제 접수 금액을 직접 확인하세요.`,
        );
      }
      if (
        merged.kind === "merged" &&
        merged.order &&
        this.#reports.held.some((h) => h.orderId === merged.order?.orderId)
      )
        this.#reports.resend(merged.order.orderId);
    }
    this.#publish();
    return { restored, conflicts };
  }

  /** The server's id of an order, and the run its reports go to (a binding's run, else the current one). */
  #serverKnows(orderId: string, serverId: string, sessionId: string | null): void {
    const run = sessionId ?? this.view.sessionId;
    this.#serverIds.set(orderId, serverId);
    if (run) this.#reports.target(orderId, { serverId, sessionId: run });
  }

  resendReport(orderId: string): void {
    this.#reports.resend(orderId);
    this.#publish();
  }
}
