import { createStore, type StoreApi } from "zustand/vanilla";
import type { ApiError } from "../../client/errors";
import { type LiveClient, type SpeedMove, type VendorWindowState, vendorUrlProblem } from "../../client/liveClient";
import type { Side } from "../../domain/baccarat";
import {
  applyRoundEvent,
  ClockSkew,
  DiagnosticsJournal,
  eventRecord,
  type LiveEvent,
  mergeRoad,
  mergeTables,
  newTableState,
  RoomsSeen,
  type RouletteHistoryEvent,
  type RouletteStatsEvent,
  replayRoads,
  type SpeedRoad,
  secondsLeft,
  shownSkew,
  type TableState,
  type UploadItem,
  UploadQueue,
} from "../../domain/feed";
import { byTableName, formatAmount } from "../../domain/format";
import { type Bet, type EngineOutput, LocalEngine } from "../../domain/live";
import {
  codeMessage,
  DEFAULT_CAPS,
  isQuietSite,
  isRealPlayCode,
  QUIET_TEXT,
  quietPeriodAt,
  startRefusalText,
  storedCaps,
  vendorLink,
} from "../../domain/real";
import {
  applySnapshot,
  isRouletteTable,
  mergeHistory,
  PROGRESSION_LABELS,
  type RouletteDecision,
  RouletteEngine,
  type RouletteSnapshot,
  readSnapshot,
  settleAtLoad,
  takeSnapshot,
} from "../../domain/roulette";
import {
  cannotRecord,
  DEFAULT_START_BALANCE,
  ENTRIES_MISSING_ALERT,
  type EngineMode,
  localRestartDelayMs,
  newStopConfirmation,
  type PendingStop,
  pollStop,
  type RunMode,
  type RunState,
  type RunTargets,
  readPendingStop,
  realStopLines,
  restartChangedLine,
  restoreTargets,
  runTargets,
  STOP_POLL_MS,
  type StartRefusal,
  type StopConfirmation,
  sameTargets,
  serverRestartScheduled,
  startLines,
  startRefusal,
  stopConfirmationText,
  stopReasonText,
  virtualStopLines,
} from "../../domain/run";
import { runEventSummary } from "../../domain/runEventSummary";
import {
  adoptServerConfig,
  derive,
  hasRules,
  type LiveStrategy,
  ladderDrift,
  normalise,
  patternsOff,
  ROOM_LABELS,
  ruleSummary,
  seedPatterns,
  serverConfig,
  usesPatterns,
} from "../../domain/strategy";
import { usageTrail } from "../../domain/usageTrail";
import { readDurable, writeDurable } from "../durable";
import { isSiblingEdition } from "../edition";
import { rouletteSettings } from "../rouletteSettings";
import type { SessionController } from "../session";
import {
  KEYS,
  readChoice,
  readJson,
  readPositive,
  readStringList,
  readSwitch,
  readText,
  removeKey,
  writeJson,
  writeText,
} from "../storage";
import { ROAD_VIEWS, type RoadView, SORT_KEYS, type SortKey } from "./derived";
import { appendLog, type LogLine } from "./logs";
import { RouletteNumberStore } from "./rouletteNumbers";
import {
  betFrom,
  type DistributionView,
  distributionLine,
  emptyLedger,
  idleDistribution,
  type LedgerView,
  ledgerFrom,
  localDistribution,
  type RoomBadge,
  readEventsReply,
  serverBadges,
  serverDistribution,
  type TableRunState,
  tableStateFrom,
} from "./serverReply";

interface RunSnapshot {
  session?: Record<string, unknown>;
  tables?: unknown;
  pendingBets?: unknown;
  distribution?: unknown;
}

import { LANE_TICK_MS, SettlementLane } from "./settlementLane";

export type { LedgerView, TableRunState } from "./serverReply";

import type { RealCaps } from "../../domain/real";
import { copyExecution as copyExecutionLink, followPace } from "../ai/liveLinks";
import { CopyExecution } from "./copyExecution";
import { type ArmResult, RealPlay, type StartedRealRun } from "./realPlay";
import { RealReview } from "./realReview";
import { tableShown } from "./scope";
import { TableControls } from "./tableControls";
import { VendorRecovery } from "./vendorRecovery";

export interface RunSummary {
  mode: RunMode;
  endedAt: number;
  durationMs: number;
  staked: number;
  profit: number;
  wins: number;
  losses: number;
  pushes: number;
  highestStep: number;
  pendingBets: boolean;
  reason: string;
}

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

export interface LiveState {
  tables: TableState[];
  vendorState: "closed" | "opening" | "open";
  vendorUrl: string;
  /** The vendor window was open at some time since the page loaded. */
  vendorWasOpen: boolean;
  /** Open the vendor window with the saved address once the page has signed in. */
  vendorAutoOpen: boolean;
  /** When a feed event last came (refreshed at most every five seconds); null before any. */
  lastTableEventAt: number | null;
  /** How far the vendor page's clock runs ahead of this page's, which its round deadlines are told in. */
  clockSkewMs: number;
  /** When the vendor page's game link went down, until a feed event dated later came; null while it is up. */
  linkDownSince: number | null;
  /** The balance the vendor page shows, as its last balance event said, with when; null before any. */
  realBalance: { amount: number; at: number } | null;
  /**
   * The vendor page's game link: as its last connection event said (a closed window says "disconnected"), else
   * "connected" once its feed has told anything; null before either. Every status line of the feed reads this.
   */
  connection: "connected" | "reconnecting" | "disconnected" | null;
  run: RunState;
  runMode: RunMode | null;
  mode: EngineMode;
  sessionId: string | null;
  ledger: LedgerView;
  bets: Bet[];
  logs: LogLine[];
  strategy: LiveStrategy;
  runStrategy: LiveStrategy | null;
  tableStates: Record<string, TableRunState>;
  stopConfirm: StopConfirmation | null;
  runSummary: RunSummary | null;
  starting: boolean;
  chip: number;
  hidden: string[];
  keywords: string[];
  /** The operator's choice of tables for the run; empty for every shown table. */
  targets: string[];
  /** The road of each speed room, by room. */
  speedRoads: Record<string, SpeedRoad>;
  sortKey: SortKey;
  /** The road the table cards show. */
  roadView: RoadView;
  runStartedAt: number | null;
  restartAt: number | null;
  diagnostics: boolean;
  /** Per table, the last settlement: its tone and what it made. */
  resultFlash: Record<string, ResultFlash>;
  /** The AI picks of the server's last reply that brought any, as it gave them. */
  aiPicks: readonly unknown[];
  distribution: DistributionView;
  /** Per table, the badge of its distribution group. */
  roomBadges: Record<string, RoomBadge>;
  /** Per roulette table of a roulette run: the policy's last decision and the progression in force. */
  roulette: Record<string, RouletteTableView>;
}

export interface RouletteTableView {
  decision: RouletteDecision | null;
  step: number;
  onWinLine: boolean;
  /** Some straight number has climbed above step 1. */
  straightClimbed: boolean;
}

export interface ResultFlash {
  tone: "win" | "lose" | "tie";
  delta: number;
  at: number;
}

export type StartResult = { ok: true } | { ok: false; reason: string };

export interface StopCauseRecord {
  cause: string;
  code: string;
}

const UPLOAD_TICK_MS = 250;
const SNAPSHOT_MS = 3_000;
const RESUME_SNAPSHOTS = 3;
const RESUME_SNAPSHOT_GAP_MS = 2_000;
const MAX_BETS = 1_000;
const DIAGNOSTICS_MS = 5_000;
const TARGETS_DELAY_MS = 300;
/** How long a real start waits for the upload of the stopped run it takes over. */
const HANDOFF_WAIT_MS = 5_000;
const MAX_RESULT_TABLES = 512;
const ORDER_RECORDS = new Set(["order", "order_ack", "order_win", "order_state"]);
const ROULETTE_SNAPSHOT_KEY = "tolvek-user.roulette.snapshot.v1";
const ROULETTE_SNAPSHOT_DELAY_MS = 1_000;

const ROOMS_NONE_MS = 90_000;

const pendingOf = (confirmation: StopConfirmation): PendingStop => ({
  sessionId: confirmation.sessionId,
  reason: confirmation.reason,
  at: confirmation.requestedAt,
});

const randomHex = (bytes: number) =>
  Array.from(crypto.getRandomValues(new Uint8Array(bytes)), (byte) => byte.toString(16).padStart(2, "0")).join("");

/**
 * The live engine of the page: the feed of the vendor window, the runs the operator starts and stops, and either
 * the server's decisions on an uploaded feed or the local engine's own when no server records the run.
 */
export class LiveController {
  readonly store: StoreApi<LiveState>;
  readonly session: SessionController;
  readonly live: LiveClient | null;
  readonly #tables = new Map<string, TableState>();
  #tablesQueued = false;
  readonly #queue = new UploadQueue();
  readonly #serverTables = new Set<string>();
  readonly #clockSkew = new ClockSkew();
  #engine: LocalEngine | null = null;
  #roulette: RouletteEngine | null = null;
  readonly #rouletteNumbers = new RouletteNumberStore();
  /** The last kind of join of each table's history readings, by table and source. */
  readonly #rouletteImports = new Map<string, string>();
  /** The roulette edition's last run, which the next start takes over. */
  #rouletteCarry: RouletteSnapshot | null = null;
  #snapshotSaveTimer: ReturnType<typeof setTimeout> | null = null;
  #uploading = false;
  #targetsRestored = false;
  /** The round of each table's last result, to know a roulette table's repeat. */
  readonly #lastResultRound = new Map<string, string>();
  #uploadTimer: ReturnType<typeof setInterval> | null = null;
  #snapshotTimer: ReturnType<typeof setInterval> | null = null;
  #restartTimer: ReturnType<typeof setTimeout> | null = null;
  #retryAt = 0;
  #operation = 0;
  #strategyVersion = 0;
  #resumed = false;
  #lastDrift = "";
  #warnedRetry = false;
  #capacityRetries = 0;
  readonly journal = new DiagnosticsJournal();
  #sendingDiagnostics = false;
  #lastConnection = "";
  readonly #roomsSeen = new RoomsSeen();
  #roads = new Map<string, SpeedRoad>();
  #lane: SettlementLane | null = null;
  #stoppedAt: number | null = null;
  #roomsTimer: ReturnType<typeof setTimeout> | null = null;
  /** The page's last order found no game socket open; its next "sent" says one is open again. */
  #noSocket = false;
  /** When the vendor page last published anything. */
  #lastEventAt: number | null = null;
  #stopCause: StopCauseRecord | null = null;
  #laneTimer: ReturnType<typeof setInterval> | null = null;

  /** Real play: the arming, the real orders and their ledger. */
  readonly real: RealPlay;
  /** The run's real state as the server's last snapshot gave it. */
  #serverReal: { keepAlive?: unknown } | null = null;
  /** The vendor window opened again by itself when the game session is lost during a run. */
  readonly recovery: VendorRecovery;
  #lastAcceptedAt = 0;
  /** AI copy execution: the lease on the copy right and the deliveries handed to the host. */
  readonly copy: CopyExecution;
  /** What the status board asks the server about real play. */
  readonly review: RealReview;

  constructor(session: SessionController, live: LiveClient | null) {
    this.session = session;
    this.live = live;
    this.real = new RealPlay({
      live,
      client: () => this.session.client,
      sessionId: () => this.state.sessionId,
      realRunning: () => this.state.run === "running" && this.state.runMode === "real" && this.#serverRun,
      vendorState: () => this.state.vendorState,
      vendorLink: () => vendorLink(this.state.connection, this.#noSocket, this.#lastEventAt, Date.now()),
      table: (tableId) => this.#tables.get(tableId),
      log: (tone, text, sub, tableId) => this.log(tone, text, sub ?? null, tableId ?? null),
      record: (kind, data, tableId) => this.#record(kind, data, tableId),
      quiet: (what) => this.vendorQuiet(what),
      reviewIn: (delayMs) => setTimeout(() => void this.review.reconcileRealOrders(), delayMs),
      alert: (title, msg, color) => dispatch("show_global_alert", { title, msg, color: color ?? "#e74c3c" }),
      feedHeld: () => this.review.held,
      vendorRefusal: (code, text) => this.recovery.refusal(code, text, Date.now()),
      ladder: () => {
        const strategy = this.state.runStrategy ?? this.state.strategy;
        // The distribution room stakes by its own rounds, not by the ladder.
        return strategy.roomMode === "distribution" ? [] : strategy.ladder;
      },
      connected: () => this.session.state.auth.status === "connected",
      copyOff: () => void this.copy.disarmed(),
      keepAliveSettings: () => this.#serverReal?.keepAlive ?? null,
      vendorDown: () => this.state.linkDownSince !== null,
      tables: () => [...this.#tables.values()],
      gameFacts: () => ({ lastEventAt: this.#lastEventAt, noSocket: this.#noSocket }),
      orderHeld: () => void this.review.orderHeld(),
      startRealRun: (caps) => this.#startRealRun(caps),
      sinceStopMs: () => this.#sinceStopMs(),
      stopRun: async (sessionId, reason) => {
        if (this.state.sessionId === sessionId && this.state.run === "running") await this.stop(reason);
      },
    });
    this.review = new RealReview({
      client: () => this.session.client,
      sessionId: () => this.state.sessionId,
      serverRunning: () => this.state.run === "running" && this.#serverRun,
      realArmed: () => this.real.view.armed,
      disarm: (reason) => this.real.disarm(reason),
      openOrders: () => this.real.openOrders,
      mergeServerRows: (sessionId, rows) => this.real.mergeServerRows(sessionId, rows),
      log: (tone, text) => this.log(tone, text),
      record: (kind, data) => this.#record(kind, data),
    });
    this.copy = new CopyExecution({
      client: () => this.session.client,
      sessionId: () => this.state.sessionId,
      serverRunning: () => this.state.run === "running" && this.#serverRun,
      armed: () => this.real.view.armed,
      hasLogin: () =>
        this.real.view.uid !== null ||
        [...this.#tables.keys()].some((id) => id.startsWith("evo_") || id.startsWith("spd_")),
      vendorOpen: () => this.state.vendorState === "open",
      feedHeld: () => this.review.held,
      resting: () => this.real.resting,
      reserveRound: (tableId, roundId) => this.real.reserveRound(tableId, roundId),
      quiet: () => this.vendorQuiet("copy"),
      patternsOff: () => this.patternsOffForAi(),
      hasOrder: (orderId) => this.real.view.orders.some((order) => order.orderId === orderId),
      book: (delivery, result, tie, serverId) => this.real.bookCopy(delivery, result, tie, serverId),
      expect: (delivery) => this.real.expectCopy(delivery),
      caps: () => this.real.view.caps,
      halt: (code) => this.real.copyHalt(code),
      held: () => void this.review.orderHeld(),
      reviewSoon: () => setTimeout(() => void this.review.reconcileRealOrders(), 3_000),
      log: (tone, text) => this.log(tone, text),
      record: (kind, data) => this.#record(kind, data),
    });
    this.copy.start();
    // The follow panel tells the copy execution's line from the same state as the status board.
    const shareCopy = () => {
      const review = this.review.view.ledgerReview;
      copyExecutionLink.setState({
        view: {
          ...this.copy.view,
          heldAcks: this.real.view.heldAcks.length,
          reportFailures: this.real.view.heldReports.length,
          reconcile: { restored: review.restored, conflicts: review.conflicts },
        },
      });
    };
    shareCopy();
    this.copy.store.subscribe(shareCopy);
    this.real.store.subscribe((next, before) => {
      if (next.heldAcks.length !== before.heldAcks.length || next.heldReports.length !== before.heldReports.length)
        shareCopy();
    });
    this.review.store.subscribe((next, before) => {
      if (next.ledgerReview !== before.ledgerReview) shareCopy();
    });
    this.recovery = new VendorRecovery({
      running: () => this.state.run === "running",
      linkUp: () => this.state.connection === "connected",
      windowOpen: () => this.state.vendorState === "open",
      url: () => this.state.vendorUrl,
      open: () => this.openVendor(),
      reenter: async () => (this.live ? await this.live.reenter() : null),
      acceptedSince: (at) => this.#lastAcceptedAt >= at,
      log: (tone, text) => this.log(tone, text),
      record: (kind, data) => this.#record(kind, data),
    });
    const strategy = derive(normalise(readJson(KEYS.liveStrategy) ?? {}));
    this.store = createStore<LiveState>(() => ({
      tables: [],
      vendorState: "closed",
      vendorUrl: readText(KEYS.vendorUrl) ?? "",
      vendorWasOpen: false,
      vendorAutoOpen: readSwitch(KEYS.vendorAutoOpen, true),
      connection: null,
      run: "idle",
      runMode: null,
      mode: "local",
      sessionId: null,
      ledger: emptyLedger(readPositive(KEYS.startBalance, DEFAULT_START_BALANCE)),
      bets: [],
      logs: [],
      strategy,
      runStrategy: null,
      tableStates: {},
      stopConfirm: null,
      runSummary: null,
      starting: false,
      chip: 5_000,
      hidden: readStringList(KEYS.hidden),
      keywords: readStringList(KEYS.keywords),
      targets: readStringList(KEYS.targets),
      speedRoads: {},
      realBalance: null,
      lastTableEventAt: null,
      clockSkewMs: 0,
      linkDownSince: null,
      sortKey: readChoice(KEYS.sort, SORT_KEYS, "step"),
      roadView: readChoice(KEYS.road, ROAD_VIEWS, "B"),
      runStartedAt: null,
      restartAt: null,
      diagnostics: readSwitch(KEYS.diagnostics, true),
      resultFlash: {},
      aiPicks: [],
      distribution: idleDistribution(),
      roomBadges: {},
      roulette: {},
    }));
    this.journal.setEnabled(this.state.diagnostics);
    if (typeof window !== "undefined") {
      window.addEventListener("pagehide", () => {
        this.#rouletteNumbers.flush();
        this.#saveRouletteSnapshot();
      });
    }
    if (isSiblingEdition()) this.#loadRouletteSnapshot();
    setInterval(() => void this.#diagnosticsTick(), DIAGNOSTICS_MS);
    session.watchRunMode(() => (this.state.run === "running" ? this.state.runMode : null));
    if (live) {
      live.subscribe((event) => this.#intake(event));
      live.onBatchEnd(() => this.#flushTables());
      live.onState((state, reason) => this.#vendorState(state, reason));
      // The arming's own screens read its other phases; the journal keeps the tidying of stored orders.
      live.onArm((arm) => {
        if (arm.phase === "tidy") this.journal.record("journal_tidy", arm.data);
      });
      live.start();
    }
    session.store.subscribe((next, previous) => {
      if (next.auth.status !== "connected" || previous.auth.status === "connected") return;
      void this.resume().then(() => this.review.refreshPriorSession());
      void this.#autoOpenVendor();
    });
    const pending = readPendingStop(readJson(KEYS.pendingStop), Date.now());
    if (pending) this.#showPendingStop(pending);
    else void this.#pendingStop().then((kept) => kept && !this.state.stopConfirm && this.#showPendingStop(kept));
    this.#reconcileLadder();
  }

  get state(): LiveState {
    return this.store.getState();
  }

  #set(patch: Partial<LiveState>): void {
    const before = patch.distribution ? this.state.distribution : null;
    this.store.setState(patch);
    if (before && patch.distribution) this.#distributionMoved(before, patch.distribution);
  }

  /** A distribution round that began or moved on is written to the log once, with its figures. */
  #distributionMoved(before: DistributionView, after: DistributionView): void {
    if (!after.active || after.round <= 0) return;
    if (before.active && before.round === after.round && before.completedCount === after.completedCount) return;
    this.log("system", distributionLine(after));
  }

  log(tone: LogLine["tone"], text: string, sub: string | null = null, tableId: string | null = null): void {
    this.#set({ logs: appendLog(this.state.logs, [{ at: Date.now(), tone, text, sub, tableId }]) });
  }

  // Settings -------------------------------------------------------------------------------------------------------

  setStrategy(patch: Partial<LiveStrategy>): void {
    const before = this.state.strategy;
    const strategy = derive(normalise({ ...before, ...patch }));
    const count = (value: LiveStrategy) => value.entries.length + (value.chineseRoad ? 1 : 0);
    if (count(strategy) !== count(before) && count(strategy) > 0)
      usageTrail.record("pattern_set", `count=${count(strategy)}`);
    if (strategy.ladder.join() !== before.ladder.join() && strategy.ladder.length > 0) {
      const max = Math.max(...strategy.ladder);
      usageTrail.record("ladder_set", `steps=${strategy.ladder.length} first=${strategy.ladder[0]} max=${max}`);
    }
    writeJson(KEYS.liveStrategy, strategy);
    this.#set({ strategy });
    this.#reconcileLadder();
  }

  /** The active preset is the operator's word on the ladder: an engine ladder that drifted from it is put back. */
  #reconcileLadder(): void {
    const drift = ladderDrift(this.state.strategy);
    if (!drift || drift.key === this.#lastDrift) return;
    this.#lastDrift = drift.key;
    const strategy = { ...this.state.strategy, system: drift.system, ladder: drift.ladder };
    writeJson(KEYS.liveStrategy, strategy);
    this.#set({ strategy });
    this.log("warn", drift.text);
  }

  setVendorUrl(url: string): void {
    writeText(KEYS.vendorUrl, url);
    this.#set({ vendorUrl: url });
  }

  setVendorAutoOpen(on: boolean): void {
    writeText(KEYS.vendorAutoOpen, on ? "1" : "0");
    this.#set({ vendorAutoOpen: on });
  }

  setChip(chip: number): void {
    this.#set({ chip });
  }

  setTableFilters(hidden: string[], typed: string[]): void {
    // Whoever sets them, the keywords are kept trimmed and without empty ones.
    const keywords = typed.map((keyword) => keyword.trim()).filter(Boolean);
    writeJson(KEYS.hidden, hidden);
    writeJson(KEYS.keywords, keywords);
    this.#set({ hidden, keywords });
    this.#scheduleTargets();
  }

  setSortKey(sortKey: SortKey): void {
    writeText(KEYS.sort, sortKey);
    this.#set({ sortKey });
  }

  setRoadView(roadView: RoadView): void {
    writeText(KEYS.road, roadView);
    this.#set({ roadView });
  }

  /** Once per page, the saved choice of tables meets the first table list: tables gone since are dropped from it. */
  #restoreTargets(): void {
    this.#targetsRestored = true;
    const { targets, line } = restoreTargets(this.state.targets, [...this.#tables.keys()]);
    if (targets.length !== this.state.targets.length) this.setTargets(targets);
    if (line) this.log(line.tone, line.text);
  }

  /** The operator's choice of tables for the run; an empty choice leaves every shown table to it, and no key. */
  setTargets(tableIds: readonly string[]): void {
    const targets = [...new Set(tableIds)].sort();
    if (targets.length === 0) removeKey(KEYS.targets);
    else writeJson(KEYS.targets, targets);
    this.#set({ targets });
    this.#scheduleTargets();
  }

  // Run targets ----------------------------------------------------------------------------------------------------

  #targetsTimer: ReturnType<typeof setTimeout> | null = null;
  #sentTargets: RunTargets | null = { mode: "all" };
  #sendingTargets = false;

  /** The server is told which tables it may decide on, 300 ms after the tables or the filters change. */
  #scheduleTargets(): void {
    if (!this.#serverRun || this.state.run !== "running") return;
    if (this.#targetsTimer) clearTimeout(this.#targetsTimer);
    this.#targetsTimer = setTimeout(() => void this.#syncTargets(), TARGETS_DELAY_MS);
  }

  /** Sends the run's targets when they changed; false when the server did not take them (the run then stops). */
  async #syncTargets(): Promise<boolean> {
    const client = this.session.client;
    const sessionId = this.state.sessionId;
    this.#targetsTimer = null;
    if (!client || !sessionId) return false;
    if (this.#sendingTargets) {
      // One at a time: the change waits for the send on its way.
      this.#scheduleTargets();
      return true;
    }
    const known = [...this.#tables.keys()];
    const targets = runTargets(known, known.filter(this.#shown), this.state.targets);
    if (sameTargets(this.#sentTargets, targets)) return true;
    this.#sendingTargets = true;
    try {
      if (targets.mode === "none") {
        const reply = (await client.liveTargetsNone(sessionId)) as { targetMode?: string };
        if (reply?.targetMode !== "none") throw { code: "targets_mismatch" };
      } else {
        await client.liveTargets(sessionId, targets.mode === "all" ? known.sort() : targets.tableIds);
      }
      this.#sentTargets = targets;
      return sessionId === this.state.sessionId;
    } catch (failure) {
      if (sessionId !== this.state.sessionId) return false;
      const code = (failure as { code?: string })?.code ?? "unknown";
      this.log("alert", `실행 대상을 확인하지 못해 중지합니다. (${code})`);
      await this.stop("user_requested", { cause: "targets_failed", code });
      return false;
    } finally {
      this.#sendingTargets = false;
    }
  }

  #quietPeriod: number | null = null;

  /** The quiet period of the vendor's site that now lies in (by the server-corrected clock), or null. */
  #quietNow(): { host: string; offsetMs: number; period: number } | null {
    let host: string;
    try {
      host = new URL(this.state.vendorUrl.trim()).hostname;
    } catch {
      return null;
    }
    if (!isQuietSite(host)) return null;
    const clock = this.session.store.getState().serverClock;
    const offsetMs = clock ? clock.server - clock.local : 0;
    const period = quietPeriodAt(Date.now() + offsetMs);
    return period === null ? null : { host, offsetMs, period };
  }

  /**
   * Whether the vendor's site is in one of its quiet periods now (by the server-corrected clock): automatic orders and
   * copies are not sent then. The first time a period starts it is told, with what was held back.
   */
  vendorQuiet(what: string): boolean {
    const quiet = this.#quietNow();
    if (!quiet) return false;
    const { host, offsetMs, period } = quiet;
    if (this.#quietPeriod !== period) {
      this.#quietPeriod = period;
      this.log("system", QUIET_TEXT);
      const offset = Math.abs(offsetMs) >= 2_000 ? ` offset=${Math.round(offsetMs / 1_000)}s` : "";
      runEventSummary.feed("order_skip", { line: `why=vendor_quiet what=${what} host=${host}${offset}` });
      this.#record("vendor_quiet", { what, host, ...(offset && { offsetS: Math.round(offsetMs / 1_000) }) });
    }
    return true;
  }

  async openVendor(): Promise<string | null> {
    if (!this.live) return "desktop_unavailable";
    const address = this.state.vendorUrl.trim();
    let host = "";
    try {
      host = new URL(address).host;
    } catch {
      // Not an address: the open refuses it below.
    }
    usageTrail.record("vendor_open", `host=${host}`);
    try {
      await this.live.open(address);
      return null;
    } catch (failure) {
      const refusal = (failure as Error).message || "live_open_failed";
      const code = /^[a-z_]{1,48}$/.test(refusal) ? refusal : "error";
      usageTrail.record("vendor_state", `state=open_failed code=${code}`);
      this.#record("vendor_open_failed", { code });
      return refusal;
    }
  }

  /** Moves the second vendor's window to one of its speed rooms, recording what the window answered. */
  async speedEnter(idx: string): Promise<SpeedMove | null> {
    const reply = (await this.live?.speedEnter(idx)) ?? null;
    this.#record("speed_enter", {
      idx,
      moved: reply?.moved ?? false,
      why: reply ? (reply.why ?? null) : "no_reply",
      page: reply?.page ?? null,
    });
    return reply;
  }

  closeVendor(): void {
    void this.live?.close();
  }

  #autoOpened = false;
  #lastCloseReason: string | null = null;

  /** Once per page, after sign-in: the saved address opens by itself unless the operator turned that off. */
  async #autoOpenVendor(): Promise<void> {
    const { vendorAutoOpen, vendorState, vendorUrl } = this.state;
    if (this.#autoOpened || !this.live || !vendorAutoOpen || vendorState !== "closed") return;
    if (this.#lastCloseReason === "unresponsive" || vendorUrlProblem(vendorUrl.trim())) return;
    this.#autoOpened = true;
    const failure = await this.openVendor();
    if (failure) this.log("warn", "[업체 창] 저장된 주소로 자동으로 열지 못했습니다. 연결 탭에서 직접 열어 주세요.");
    else this.log("system", "[업체 창] 저장된 주소로 자동으로 열었습니다.");
  }

  #vendorState(state: VendorWindowState, reason: string | null = null): void {
    this.#record("state", { vendor: state, reason });
    if (state === "closed") this.#lastCloseReason = reason;
    const shown = state === "navigated" ? "open" : state;
    if (shown === "open" && this.state.vendorState !== "open") this.#watchRooms();
    this.#set({ vendorState: shown, ...(shown === "open" && { vendorWasOpen: true }) });
    if (state === "closed" && reason === "unresponsive") this.#unresponsiveClosed();
    if (state === "closed" || state === "navigated") this.real.vendorLost(state);
    if (state === "closed" && this.real.view.armed)
      void this.real.disarm("vendor_closed", { quiet: reason === "unresponsive" });
    else if (state === "navigated" && this.real.view.armed) void this.real.disarm("vendor_navigated");
    else if (shown === "open") this.real.vendorChanged();
  }

  /** The program closed a hung vendor window to open the same page again: what becomes of real play meanwhile. */
  #unresponsiveClosed(): void {
    const waiting = this.real.view.orders.filter((order) =>
      ["intent", "sent", "relay_submitted"].includes(order.state),
    ).length;
    const sub = this.real.view.armed
      ? `↳ 창이 다시 열리면 실베팅은 저절로 다시 켜집니다.${waiting > 0 ? ` 결과를 기다리던 실주문 ${waiting}건은 업체 확인 뒤 정리됩니다.` : ""}`
      : "↳ 창이 다시 열리면 그대로 이어 갑니다.";
    this.log("warn", "⚠️ 업체 창이 멈춰서 프로그램이 같은 화면으로 다시 엽니다", sub);
  }

  /** 90 s after the window opened, a page that told of no table is recorded. */
  #watchRooms(): void {
    if (this.#roomsTimer) clearTimeout(this.#roomsTimer);
    this.#roomsTimer = setTimeout(() => {
      this.#roomsTimer = null;
      const last = this.state.lastTableEventAt;
      if (last !== null && Date.now() - last < ROOMS_NONE_MS) return;
      let host = "";
      try {
        host = new URL(this.state.vendorUrl).host;
      } catch {
        // No saved address: the host stays empty.
      }
      const data = {
        after: "90s",
        host,
        window: this.state.vendorState,
        connection: this.state.connection ?? "none",
        tables: this.#tables.size,
      };
      runEventSummary.feed("rooms_none", data);
      this.#record("rooms_none", data);
    }, ROOMS_NONE_MS);
  }

  // The feed -------------------------------------------------------------------------------------------------------

  #shown = (tableId: string): boolean => {
    const table = this.#tables.get(tableId);
    return tableShown(tableId, table?.name ?? "", new Set(this.state.hidden), this.state.keywords);
  };

  /** A table takes decisions when it is shown and, when the operator chose tables, one of them. */
  #mayDecide = (tableId: string): boolean => {
    const targets = this.state.targets;
    return this.#shown(tableId) && (targets.length === 0 || targets.includes(tableId));
  };

  /** The feed is alive: its time is kept, and a round event dated after the link went down says it is up again. */
  #noteFeedEvent(event: LiveEvent, now: number): void {
    const { lastTableEventAt, linkDownSince } = this.state;
    if (lastTableEventAt === null || now - lastTableEventAt >= FEED_TIME_EVERY_MS) this.#set({ lastTableEventAt: now });
    const at = "at" in event && typeof event.at === "string" ? Date.parse(event.at) : Number.NaN;
    if (Number.isFinite(at)) {
      const skew = shownSkew(this.#clockSkew.note(at, now));
      if (skew !== this.state.clockSkewMs) this.#set({ clockSkewMs: skew });
    }
    // The multiplay page tells no link state of its own: its feed flowing is the sign that the link is up.
    if (this.state.connection === null) this.#set({ connection: "connected" });
    if (event.kind === "tables" || linkDownSince === null) return;
    if (at > linkDownSince) {
      // The page tells no link state of its own when it comes back: a round event after the loss says it is up.
      if (this.state.connection === "disconnected") {
        this.recovery.connection("connected", now);
        this.#set({ connection: "connected" });
      }
      this.#set({ linkDownSince: null });
      this.real.vendorChanged();
    }
  }

  get #serverRun(): boolean {
    return this.state.mode === "server" && this.state.sessionId !== null;
  }

  #intake(event: LiveEvent): void {
    const now = Date.now();
    if (FEED_KINDS.has(event.kind)) this.#noteFeedEvent(event, now);
    this.#lastEventAt = now;
    if (event.kind === "tables") {
      this.#noteRooms(event.tables, now);
      const merged = mergeTables(this.#tables, event);
      this.#tables.clear();
      for (const [id, table] of merged) {
        // A roulette table that comes again within 15 minutes keeps the numbers it had.
        const restore = table.rouletteNumbers.length === 0 && isRouletteTable(table);
        const numbers = restore ? this.#rouletteNumbers.restore(id) : [];
        this.#tables.set(id, numbers.length > 0 ? { ...table, rouletteNumbers: numbers } : table);
      }
      if (this.#engine) this.#apply(this.#engine.noteTables(event.tables));
      this.#queueUpload(event, now);
      this.#publishTables();
      if (!this.#targetsRestored) this.#restoreTargets();
      this.#scheduleTargets();
      return;
    }
    if (event.kind === "record") {
      if (event.name === "order") this.recovery.orderStatus(String(event.fields.status ?? ""), now);
      if (event.name === "socket_closed" && Number(event.fields.tables) > 0) this.recovery.socketClosed(now);
      if (event.name === "order_ack" && event.fields.status === "acked") {
        this.#lastAcceptedAt = now;
        this.recovery.accepted();
      } else if (event.name === "order_ack" && typeof event.fields.code === "string") {
        this.recovery.refusal(event.fields.code, String(event.fields.text ?? ""), now);
      }
      if (event.name === "order" && event.fields.status === "no_socket") this.#noSocket = true;
      else if (event.name === "order" && event.fields.status === "sent") this.#noSocket = false;
      this.#record(event.name, this.#recordOf(event.name, event.fields, event.tableId, now), event.tableId);
      this.real.onRecord(event.name, { ...event.fields, ...(event.tableId && { tableId: event.tableId }) });
      return;
    }
    if (event.kind === "balance") {
      this.journal.record("balance", { amount: event.amount, ...(event.jump && { jump: true }) });
      this.#set({ realBalance: { amount: event.amount, at: now } });
      // A jump (the vendor window moved or logged in again) only changes what is shown.
      if (event.jump) {
        this.log(
          "warn",
          `⚠️ [잔액 표시 불연속] 표시 잔액이 ${formatAmount(event.delta ?? 0)}원 튀었습니다(업체 창 이동·재접속). 표시만 갱신하고 실베팅 손익·잔액 하한 계산에는 쓰지 않습니다.`,
        );
      } else {
        this.real.onBalance(event.amount);
      }
      return;
    }
    if (event.kind === "notice") {
      this.journal.record("notice", { code: event.code, textLength: event.text.length }, event.tableId);
      runEventSummary.feed("notice", { code: event.code }, event.tableId ?? null);
      this.recovery.notice(event.code, event.text, now);
      this.real.vendorNotice(event.code, event.text);
      this.log("alert", event.text || event.code);
      return;
    }
    if (event.kind === "connection") {
      const key = `${event.state}|${event.reason ?? ""}`;
      if (key !== this.#lastConnection)
        this.journal.record("connection", { state: event.state, code: event.reason ?? null });
      this.#lastConnection = key;
      runEventSummary.feed("connection", { state: event.state, code: event.reason });
      if (this.state.connection !== event.state) this.recovery.connection(event.state, now);
      if (this.state.connection !== event.state) this.#set({ connection: event.state });
      if (event.state === "disconnected" && this.state.linkDownSince === null) {
        this.#set({ linkDownSince: Date.parse(event.at) || now });
      }
      // No real order goes out while the game link is down; the same run arms again once it is back.
      if (event.state === "disconnected") this.real.vendorLost("disconnected");
      if (event.state === "disconnected" && this.real.view.armed) void this.real.disarm("disconnected");
      return;
    }
    if (event.kind === "road") {
      this.#noteRooms([{ id: event.tableId }], now);
      this.#roads = mergeRoad(this.#roads, event);
      this.#set({ speedRoads: Object.fromEntries(this.#roads) });
      this.#queueUpload(event, now);
      return;
    }
    if (event.kind === "roulette_history" || event.kind === "roulette_stats") {
      this.#rouletteReading(event, now);
      return;
    }
    if (event.kind === "result" && this.#repeatedRouletteResult(event)) return;
    if (event.kind === "shuffle") this.#lastResultRound.delete(event.tableId);
    this.#lane?.offer(event, now);
    if (event.kind === "result") this.real.onResult(event.tableId, event.roundId, event.result);
    const tableId = event.tableId;
    const table = this.#tables.get(tableId) ?? newTableState(tableId);
    this.#noteRooms([{ id: tableId, provider: table.provider }], now);
    const before = table.history;
    const updated = applyRoundEvent(table, event);
    this.#tables.set(tableId, updated);
    if (event.kind === "result" && event.rouletteNumber !== undefined) {
      this.#rouletteNumbers.note(tableId, updated.rouletteNumbers);
    }
    this.#publishTables();
    if (this.#serverRun) {
      this.#queueUpload(event, now);
      return;
    }
    if (this.#roulette) {
      this.#rouletteIntake(this.#roulette, event, updated.name, now);
      return;
    }
    const engine = this.#engine;
    if (!engine || this.state.mode !== "local") return;
    const at = Date.parse(event.at) || now;
    const name = updated.name;
    switch (event.kind) {
      case "betsopen":
        if (this.state.run === "running") {
          this.#apply(engine.betsOpen({ tableId, name, roundId: event.roundId, history: before, at }));
        } else {
          this.#apply(engine.roundOpened(tableId, event.roundId, at));
        }
        break;
      case "result":
        this.#apply(
          engine.result({
            tableId,
            name,
            roundId: event.roundId,
            outcome: event.result,
            player: event.score.player,
            banker: event.score.banker,
            at,
          }),
        );
        if (this.state.run === "stopped") {
          engine.releaseSettledStops();
          this.#apply(engine.drainOutputs());
        }
        break;
      case "shuffle":
        this.#apply(engine.shuffle(tableId, name));
        break;
      case "shoe":
        engine.shoe(tableId, event.total, event.ties);
        break;
    }
  }

  /**
   * A roulette table may report one round's number twice (the wheel's page redraws its result): the second would
   * count the number again in the table's history and statistics. A shuffle forgets the table's last round.
   */
  #repeatedRouletteResult(event: LiveEvent & { kind: "result" }): boolean {
    const table = this.#tables.get(event.tableId);
    const roulette = event.rouletteNumber !== undefined || (table !== undefined && isRouletteTable(table));
    if (!roulette || !event.roundId) return false;
    if (this.#lastResultRound.get(event.tableId) === event.roundId) {
      this.#record("roulette_result_repeat", { roundId: event.roundId }, event.tableId);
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
    const table = this.#tables.get(tableId) ?? newTableState(tableId);
    if (event.kind === "roulette_stats") {
      const stats = { hot: event.hot, cold: event.cold, counts: event.counts ?? null, games: event.games ?? null };
      this.#tables.set(tableId, { ...table, rouletteStats: { ...stats, at: Date.parse(event.at) || now } });
      this.#publishTables();
      return;
    }
    const merged = mergeHistory(table.rouletteNumbers, table.rouletteLive, event.numbers, event.order);
    const key = `${tableId}|${event.source}`;
    if (this.#rouletteImports.get(key) !== merged.join) {
      this.#rouletteImports.set(key, merged.join);
      this.#record(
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
    this.#tables.set(tableId, { ...table, rouletteNumbers: merged.numbers, rouletteLive: merged.live });
    this.#rouletteNumbers.note(tableId, merged.numbers);
    this.#roulette?.reseed(tableId, table.name, merged.numbers);
    this.#publishTables();
  }

  #rouletteIntake(engine: RouletteEngine, event: LiveEvent, name: string, now: number): void {
    if (!("tableId" in event) || !("roundId" in event)) return;
    const at = Date.parse(event.at) || now;
    if (event.kind === "betsopen" && this.state.run === "running") {
      this.#apply(engine.betsOpen({ tableId: event.tableId, name, roundId: event.roundId, at }));
    } else if (event.kind === "result") {
      const number = event.rouletteNumber ?? null;
      const out = engine.result({ tableId: event.tableId, name, roundId: event.roundId, number, at });
      const refunded = number === null ? out.find((item) => item.type === "settled") : undefined;
      if (refunded?.type === "settled")
        this.#record("roulette_no_number", { roundId: event.roundId, bets: refunded.bets.length }, event.tableId);
      this.#apply(out);
    }
  }

  /** One record of the run: first to the run journal's summary, then to the diagnostics journal. */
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
    const table = tableId ? this.#tables.get(tableId) : undefined;
    const order = this.real.view.orders.find((each) => each.orderId === fields.orderId);
    const context = {
      ...(table && { secondsLeft: secondsLeft(table, now), phase: table.phase, tableName: table.name }),
      ...(order && { origin: order.origin, step: order.step }),
    };
    return eventRecord(fields, context);
  }

  #record(kind: string, data: Record<string, unknown>, tableId?: string): void {
    runEventSummary.feed(kind, data, tableId ?? null);
    this.journal.record(kind, data, tableId);
  }

  #noteRooms(tables: readonly { id: string; provider?: string }[], now: number): void {
    for (const line of this.#roomsSeen.note(tables, now)) usageTrail.record(line.kind, line.detail, now);
  }

  // Once for all the events of a live message, at its end: every change of the store runs each card's selectors.
  #publishTables(): void {
    if (this.#tablesQueued) return;
    this.#tablesQueued = true;
    queueMicrotask(() => this.#flushTables());
  }

  #flushTables(): void {
    if (!this.#tablesQueued) return;
    this.#tablesQueued = false;
    this.#set({ tables: [...this.#tables.values()].sort(byTableName) });
  }

  #queueUpload(event: LiveEvent, now: number): void {
    if (!this.#serverRun) return;
    if (this.state.run === "stopped" && !this.state.bets.some((bet) => bet.outcome === "pending")) return;
    // With no table to decide on, the server is not offered rounds to bet.
    if (event.kind === "betsopen" && this.#sentTargets?.mode === "none") return;
    const uploaded = this.#withoutRoulette(event);
    if (!uploaded) return;
    const notice = this.#queue.push(uploaded, now);
    if (notice?.notice === "thinned") {
      this.log("warn", `라이브 이벤트가 밀려 끝난 판의 카드 · 마감 소식 ${notice.count}건을 덜어 내고 보냅니다.`);
    } else if (notice?.notice === "overflow") {
      this.log("warn", "보내지 못한 라이브 이벤트가 많아 오래된 이벤트를 버렸습니다.");
    }
  }

  /** Roulette tables are played on this page only: the server is told neither of them nor of their rounds. */
  #withoutRoulette(event: LiveEvent): LiveEvent | null {
    if (event.kind === "tables") {
      const tables = event.tables.filter((table) => !isRouletteTable(table));
      return tables.length > 0 ? { ...event, tables } : null;
    }
    return "tableId" in event && typeof event.tableId === "string" && this.#isRoulette(event.tableId) ? null : event;
  }

  // Engine outputs -------------------------------------------------------------------------------------------------

  #apply(outputs: readonly EngineOutput[]): void {
    const engine = this.#engine;
    const lines: Omit<LogLine, "id">[] = [];
    const flashes: Record<string, ResultFlash> = {};
    let stopCause: string | null = null;
    for (const output of outputs) {
      if (output.type === "log") {
        lines.push({
          at: Date.now(),
          tone: output.tone,
          text: output.text,
          sub: output.sub ?? null,
          tableId: output.tableId ?? null,
        });
      } else if (output.type === "page_alert") {
        dispatch("show_global_alert", { title: output.title, msg: output.msg, color: output.color });
      } else if (output.type === "effect") {
        flashes[output.tableId] = { tone: output.tone, delta: output.delta, at: Date.now() };
        if (output.tone !== "tie") playEffect(output.tableId, output.delta);
      } else if (output.type === "stop") {
        stopCause = output.cause;
      }
    }
    const patch: Partial<LiveState> = { logs: appendLog(this.state.logs, lines) };
    if (Object.keys(flashes).length > 0) patch.resultFlash = { ...this.state.resultFlash, ...flashes };
    const roulette = this.#roulette;
    if (roulette) this.#scheduleRouletteSnapshot();
    if (roulette) {
      patch.ledger = { ...roulette.ledger };
      patch.bets = [...roulette.bets];
      patch.roulette = Object.fromEntries(
        [...roulette.tables.values()].map((table) => [
          table.id,
          {
            decision: table.decision,
            step: table.progression.currentStep,
            onWinLine: table.progression.isOnWinLine,
            straightClimbed: Object.values(table.straightSteps).some((step) => step > 1),
          },
        ]),
      );
    } else if (engine && this.state.mode === "local") {
      patch.ledger = { ...engine.ledger };
      patch.bets = [...engine.bets];
      patch.tableStates = this.#engineTableStates(engine);
      const { view, badges } = localDistribution(engine.distribution, engine.strategy.distributionType);
      patch.distribution = view;
      patch.roomBadges = badges;
    }
    this.#set(patch);
    if ((engine || roulette) && this.state.mode === "local") this.#followSummary();
    if (stopCause && this.state.run === "running")
      this.#stopLocal(stopCause === "cycle_cancelled" ? "user_requested" : stopCause);
  }

  /** The bets of a stopped virtual run settle after its stop: its summary follows the ledger until they have. */
  #followSummary(): void {
    const { run, runSummary: summary, ledger, bets } = this.state;
    if (run !== "stopped" || summary?.mode !== "virtual") return;
    const { totalStaked: staked, profit, wins, losses, pushes } = ledger;
    const pendingBets = bets.some((bet) => bet.outcome === "pending");
    this.#set({ runSummary: { ...summary, staked, profit, wins, losses, pushes, pendingBets } });
  }

  #engineTableStates(engine: LocalEngine): Record<string, TableRunState> {
    const states: Record<string, TableRunState> = {};
    for (const [id, table] of engine.tables) {
      const { shoeOffset, shoeConfirmed, startFinished, pictureSkipShoe, pictureNextRound } = table;
      states[id] = {
        step: engine.stepOf(id),
        waitRounds: table.waitRounds,
        stop: engine.stops.get(id) ?? null,
        room: { shoeOffset, shoeConfirmed, startFinished, pictureSkipShoe, pictureNextRound },
      };
    }
    return states;
  }

  // Starting -------------------------------------------------------------------------------------------------------

  /** A run on roulette tables: in the roulette edition always, else when every chosen table is a roulette table. */
  get rouletteRun(): boolean {
    if (isSiblingEdition()) return true;
    const { targets } = this.state;
    return targets.length > 0 && targets.every((id) => this.#isRoulette(id));
  }

  /** The operator chose roulette and baccarat tables together, which no one run can take. */
  #mixedTargets(): boolean {
    const { targets } = this.state;
    const roulette = targets.filter((id) => this.#isRoulette(id)).length;
    return roulette > 0 && roulette < targets.length;
  }

  #isRoulette(tableId: string): boolean {
    const table = this.#tables.get(tableId);
    return isRouletteTable({ id: tableId, name: table?.name, gameType: table?.gameType });
  }

  async startVirtual(options: { startBalance?: number; force?: boolean } = {}): Promise<StartResult> {
    const startBalance = options.startBalance ?? this.state.ledger.startBalance ?? DEFAULT_START_BALANCE;
    const roulette = this.rouletteRun;
    const { strategy } = this.state;
    const refusal = await this.#startRefusal("virtual", {
      forced: options.force === true,
      ...(roulette && { roulettePolicy: rouletteSettings.getState().policy }),
    });
    if (refusal) {
      this.#refuseStart(refusal);
      return { ok: false, reason: refusal.reason };
    }
    if (roulette) return this.#startRoulette(startBalance);
    writeText(KEYS.startBalance, String(startBalance));
    const operation = ++this.#operation;
    this.#set({ starting: true });
    try {
      const client = this.session.client;
      if (client && this.session.state.auth.status === "connected") {
        const server = await this.#startOnServer(strategy, startBalance, operation);
        if (server !== "local") return server;
      }
      this.#startLocal(strategy, startBalance);
      return { ok: true };
    } finally {
      if (operation === this.#operation) this.#set({ starting: false });
    }
  }

  /**
   * The first rule that refuses a start of `mode` now, the same for every road to a start. The followed AIs are
   * counted only when the strategy has no rules of its own, and read from the server while the count is unknown.
   */
  async #startRefusal(
    mode: RunMode,
    options: { forced?: boolean; roulettePolicy?: string } = {},
  ): Promise<StartRefusal | null> {
    const { strategy, stopConfirm, bets, mode: engine, sessionId } = this.state;
    const needsFollows = mode === "virtual" && usesPatterns(strategy) && !hasRules(strategy);
    return startRefusal({
      mode,
      strategy,
      preparing: this.state.starting,
      mixedTables: this.#mixedTargets(),
      rouletteTables: mode === "real" ? this.rouletteRun : options.roulettePolicy !== undefined,
      stopUnconfirmed: stopConfirm !== null && stopConfirm.phase !== "confirmed",
      pendingBets: bets.some((bet) => bet.outcome === "pending"),
      // A real start takes over from this page's server run, whose bets the settlement lane still settles.
      takesOverServerRun: mode === "real" && engine === "server" && sessionId !== null,
      forced: options.forced === true,
      activeFollows: needsFollows ? await this.#activeFollows() : 0,
      ...(options.roulettePolicy !== undefined && { roulettePolicy: options.roulettePolicy }),
    });
  }

  /** How many AIs the operator follows: as the follow provider last read them, else as the server has them now. */
  async #activeFollows(): Promise<number> {
    const { paces, known } = followPace.getState();
    if (known) return paces.length;
    const client = this.session.client;
    if (!client) return 0;
    try {
      const reply = (await client.aiFollows()) as { follows?: unknown } | null;
      return Array.isArray(reply?.follows) ? reply.follows.length : 0;
    } catch {
      return 0;
    }
  }

  /** How long ago the last run stopped, for the start records; null before any stop. */
  #sinceStopMs(): number | null {
    return this.#stoppedAt === null ? null : Date.now() - this.#stoppedAt;
  }

  #refuseStart(refusal: StartRefusal): void {
    const sinceStopMs = this.#sinceStopMs();
    this.#record("start_refused", { why: refusal.code, reason: refusal.reason, mode: "virtual", sinceStopMs });
    if (refusal.code === "entries_missing") this.log("alert", ENTRIES_MISSING_ALERT);
    else this.log(refusal.code === "ladder_missing" ? "alert" : "warn", refusal.reason);
  }

  /** A new real run on the server under the limits; a host or server that cannot record it refuses it. */
  async #startRealRun(caps: RealCaps): Promise<StartedRealRun> {
    const client = this.session.client;
    const refusal = await this.#startRefusal("real");
    if (refusal) {
      // The arming records the refusal and puts its own head before the reason; the ladder's is an alert of its own.
      const logged = refusal.code === "ladder_missing";
      if (logged) this.log("alert", refusal.reason);
      const reason = refusal.reason.replace("⚠️ [실행 켜기] ", "");
      return { reason, code: refusal.code, logged };
    }
    if (!client || this.session.state.auth.status !== "connected")
      return { reason: "실베팅은 서버 연결이 필요합니다." };
    if (this.state.run === "running") await this.stop("user_requested");
    const confirm = this.state.stopConfirm;
    if (confirm !== null && confirm.phase !== "confirmed")
      return { reason: "이전 실행의 중지가 서버에서 확인되지 않았습니다. 확인된 뒤 다시 켜세요." };
    const operation = ++this.#operation;
    this.#set({ starting: true });
    try {
      const handoff = await this.#handOffStoppedRun(operation);
      if (handoff) return { reason: handoff };
      const startBalance = this.state.ledger.startBalance ?? DEFAULT_START_BALANCE;
      const started = await this.#startOnServer(this.state.strategy, startBalance, operation, caps);
      if (started === "local") return { reason: "서버 연결을 확인한 뒤 실베팅을 다시 켜세요." };
      if (!started.ok) return { reason: started.reason };
      return this.state.sessionId
        ? { sessionId: this.state.sessionId }
        : { reason: codeMessage("live_execution_context_blocked") };
    } finally {
      if (operation === this.#operation) this.#set({ starting: false });
    }
  }

  /** Turns the operator's active patterns off, keeping them, so that only the followed AIs bet; answers their names. */
  patternsOffForAi(): string[] {
    // A condition table received without a pattern list counts as patterns too.
    const now = Date.now();
    const on = seedPatterns(this.state.strategy, now)
      .filter((pattern) => pattern.active)
      .map((pattern) => pattern.name);
    if (on.length === 0) return on;
    this.setStrategy(patternsOff(this.state.strategy, now));
    this.log(
      "info",
      `[서식 관리] AI 만 걸기 — 켜 둔 서식을 껐습니다(${on.join(" · ")}). 다시 켜려면 설정 → 서식 관리.`,
    );
    return on;
  }

  /**
   * A real start right after this page's server run stopped takes over from it: the upload under way finishes first,
   * and the old run must read as stopped for good, so that none of its bets is decided twice. The refusal's text,
   * or null when the start may go on.
   */
  async #handOffStoppedRun(operation: number): Promise<string | null> {
    const client = this.session.client;
    const { mode, run, sessionId } = this.state;
    if (!client || mode !== "server" || run !== "stopped" || !sessionId) return null;
    const waitUntil = Date.now() + HANDOFF_WAIT_MS;
    while (this.#uploading && Date.now() < waitUntil) await new Promise((resolve) => setTimeout(resolve, 25));
    const changed = () => operation !== this.#operation || client !== this.session.client;
    if (this.#uploading || changed() || this.state.sessionId !== sessionId)
      return "이전 기록의 전송을 확인한 뒤 다시 시도하세요.";
    let session: Record<string, unknown> | undefined;
    try {
      const snapshot = (await client.liveSnapshot(sessionId)) as { session?: Record<string, unknown> };
      session = snapshot?.session;
    } catch {
      session = undefined;
    }
    const stoppedForGood =
      session !== undefined &&
      (session.id === undefined || session.id === sessionId) &&
      session.state === "stopped" &&
      !Number.isFinite(Date.parse(String(session.restartAt ?? "")));
    if (changed()) return "이전 기록의 전송을 확인한 뒤 다시 시도하세요.";
    return stoppedForGood ? null : "이전 실행의 중지 상태를 확인하지 못했습니다.";
  }

  /** Arms real play from the arming dialog. */
  armReal(uid: string | null, caps: RealCaps): Promise<ArmResult> {
    return this.real.arm({ uid, caps });
  }

  async #startOnServer(
    strategy: LiveStrategy,
    startBalance: number,
    operation: number,
    realCaps: RealCaps | null = null,
  ): Promise<StartResult | "local"> {
    const client = this.session.client;
    if (!client) return "local";
    // A host or server that cannot record the run, or cannot keep its strategy, leaves it to this page.
    const refused = (failure: unknown): StartResult | "local" => {
      const error = failure as ApiError;
      if (cannotRecord(error)) {
        if (realCaps !== null) return { ok: false, reason: "서버 연결을 확인한 뒤 실베팅을 다시 켜세요." };
        this.#warnLocal(strategy);
        return "local";
      }
      // A refusal of real play's own: the arming tells its text, not the server's words.
      if (realCaps !== null && isRealPlayCode(error.code ?? ""))
        return { ok: false, reason: startRefusalText(error.code, error.message, realCaps.dailyLossLimit) };
      this.log("warn", `서버 기록을 시작하지 못했습니다. (${error.code})`);
      return { ok: false, reason: error.message || "가상 실행을 시작하지 못했습니다." };
    };
    try {
      await this.#saveStrategy(strategy);
    } catch (failure) {
      return refused(failure);
    }
    if (operation !== this.#operation) {
      return { ok: false, reason: "연결 또는 실행 상태가 바뀌었습니다. 다시 시도하세요." };
    }
    let run: Record<string, unknown>;
    try {
      const body = {
        startBalance,
        idempotencyKey: randomHex(16),
        source: "bridge",
        ...(realCaps && { realCaps: { ...realCaps, perDay: 0 } }),
      };
      run = (await client.liveStart(body)) as Record<string, unknown>;
    } catch (failure) {
      return refused(failure);
    }
    if (operation !== this.#operation || typeof run?.id !== "string") {
      return { ok: false, reason: "연결 또는 실행 상태가 바뀌었습니다. 새 실행 상태를 확인하세요." };
    }
    this.#openLane(run.id);
    this.#beginRun(
      "server",
      strategy,
      ledgerFrom(run.ledger, emptyLedger(startBalance)),
      run.id,
      realCaps ? "real" : "virtual",
    );
    this.#queue.reset(Number(run.lastEventSeq) || 0);
    this.journal.startSession(run.id);
    this.review.applyFeedStatus(run.feedProtection);
    if (!this.review.view.feed.read) void this.review.refreshFeedProtection();
    if (!(await this.#syncTargets()) || operation !== this.#operation || this.state.sessionId !== run.id) {
      const reason = "실행 대상을 확인하지 못했거나 시작이 취소되었습니다.";
      const mode = realCaps ? "real" : "virtual";
      this.#record("start_refused", { why: "targets", reason, mode, sinceStopMs: this.#sinceStopMs() });
      if (this.state.run === "running" && this.state.sessionId === run.id) await this.stop("user_requested");
      return { ok: false, reason };
    }
    this.#replayFeed();
    const runMode = realCaps ? "real" : "virtual";
    for (const line of startLines(runMode, "server", strategy, startBalance)) this.log("system", line);
    this.#record("start", { mode: runMode, engine: "server" });
    return { ok: true };
  }

  /** A new server run is told the known tables and every speed room's road, as if they had just come in. */
  #replayFeed(): void {
    const now = Date.now();
    const known = [...this.#tables.values()];
    const tables = known.map(({ id, name, provider, gameType }) => ({ id, name, provider, gameType }));
    const listed = this.#withoutRoulette({ kind: "tables", tables });
    if (listed) this.#queue.push(listed, now);
    const roads = replayRoads(this.#roads);
    for (const road of roads) this.#queue.push(road, now);
    if (roads.length > 0) this.journal.record("speed_road_replay", { rooms: roads.length });
  }

  /** The stopped server run of this page still has bets waiting: their results go on to it beside the new run. */
  #openLane(newRunId: string): void {
    const { mode, run, sessionId, bets } = this.state;
    const client = this.session.client;
    const pending = bets.filter((bet) => bet.outcome === "pending");
    if (!client || mode !== "server" || run !== "stopped" || !sessionId || sessionId === newRunId) return;
    if (pending.length === 0) return;
    this.#endLane();
    this.#lane = new SettlementLane(sessionId, pending, this.#queue.lastSeq, client, this.#queue.waiting());
    this.#laneTimer = setInterval(() => void this.#laneTick(), LANE_TICK_MS);
  }

  async #laneTick(): Promise<void> {
    const lane = this.#lane;
    if (!lane) return;
    const end = await lane.tick(Date.now());
    if (!end || lane !== this.#lane) return;
    this.#endLane();
    this.journal.record("settlement_lane", end.settled ? { settled: true } : { settled: false, code: end.code });
    if (!end.settled) this.log("warn", `지난 실행의 남은 베팅을 정산하지 못했습니다. (${end.code})`);
  }

  #endLane(): void {
    if (this.#laneTimer) clearInterval(this.#laneTimer);
    this.#laneTimer = null;
    this.#lane = null;
  }

  #warnLocal(strategy: LiveStrategy): void {
    this.log(
      "warn",
      `서버 기록을 쓸 수 없어 이 PC 에서만 계산합니다. (${ROOM_LABELS[strategy.roomMode]} 규칙은 그대로 적용되지만 기록은 남지 않습니다)`,
    );
  }

  async #saveStrategy(strategy: LiveStrategy): Promise<void> {
    const client = this.session.client;
    if (!client) return;
    const config = serverConfig(strategy);
    try {
      const saved = (await client.saveLiveStrategy(config, this.#strategyVersion)) as { version?: number };
      this.#strategyVersion = Number(saved?.version) || this.#strategyVersion;
    } catch (failure) {
      const error = failure as ApiError;
      if (error.status !== 409 || error.code !== "stale_version") throw failure;
      const current = (await client.liveStrategy()) as { version?: number };
      this.#strategyVersion = Number(current?.version) || 0;
      const saved = (await client.saveLiveStrategy(config, this.#strategyVersion)) as { version?: number };
      this.#strategyVersion = Number(saved?.version) || this.#strategyVersion;
    }
  }

  /**
   * A roulette run is always decided and settled on this page, never uploaded and never real. Only roulette tables
   * take its bets, so that it never runs together with baccarat tables.
   */
  #startRoulette(startBalance: number): StartResult {
    const { strategy, run } = this.state;
    const settings = rouletteSettings.getState();
    const refuse = (reason: string): StartResult => {
      this.#record("start_refused", { why: "roulette", reason, mode: "virtual" });
      this.log("warn", reason);
      return { ok: false, reason };
    };
    // The refusals of every start came before; a roulette run already going is not started twice.
    if (run === "running") return refuse("이미 돌고 있습니다.");
    writeText(KEYS.startBalance, String(startBalance));
    this.#beginRun("local", strategy, emptyLedger(startBalance), null);
    this.#engine = null;
    const engine = new RouletteEngine(settings, strategy, startBalance, {
      mayDecide: (tableId) => this.#mayDecide(tableId) && this.#isRoulette(tableId),
    });
    for (const table of this.#tables.values()) {
      if (this.#isRoulette(table.id)) engine.seed(table.id, table.name, table.rouletteNumbers);
    }
    this.#roulette = engine;
    const carry = this.#rouletteCarry;
    this.#rouletteCarry = null;
    if (carry && carry.ledger.balance > 0) {
      applySnapshot(engine, carry);
      this.log(
        "system",
        `🔄 [이어받기] 지난 잔액 · 단계에서 이어 갑니다 · 잔액 ${formatAmount(engine.ledger.balance)} · ${PROGRESSION_LABELS[settings.progression]} · ${ruleSummary(strategy)}`,
      );
    } else {
      for (const line of startLines("virtual", "local", strategy, startBalance)) this.log("system", line);
    }
    this.#record("start", { mode: "virtual", engine: "roulette", policy: settings.policy });
    this.#apply([]);
    return { ok: true };
  }

  #loadRouletteSnapshot(): void {
    const stored = readSnapshot(readJson(ROULETTE_SNAPSHOT_KEY));
    if (!stored) return;
    const { snapshot, returned } = settleAtLoad(stored);
    this.#rouletteCarry = snapshot;
    this.log(
      "system",
      `🔄 [이어받기] 지난 가상 잔액 ${formatAmount(snapshot.ledger.balance)}원과 단계를 이어받았습니다. 시작을 누르면 이어서 겁니다.`,
    );
    if (returned > 0) {
      this.log("system", `↩️ [이어받기] 앱이 꺼질 때 결과가 안 난 베팅 ${formatAmount(returned)}원을 돌려놓았습니다.`);
    }
  }

  /** The roulette edition keeps its run while none runs: 1 s after a change, and when the page is left. */
  #scheduleRouletteSnapshot(): void {
    if (!isSiblingEdition() || !this.#roulette || this.state.run === "running") return;
    if (this.#snapshotSaveTimer) clearTimeout(this.#snapshotSaveTimer);
    this.#snapshotSaveTimer = setTimeout(() => this.#saveRouletteSnapshot(), ROULETTE_SNAPSHOT_DELAY_MS);
  }

  #saveRouletteSnapshot(): void {
    if (this.#snapshotSaveTimer) clearTimeout(this.#snapshotSaveTimer);
    this.#snapshotSaveTimer = null;
    const engine = this.#roulette;
    if (!isSiblingEdition() || !engine || this.state.run === "running") return;
    writeJson(ROULETTE_SNAPSHOT_KEY, takeSnapshot(engine, Date.now()));
  }

  /** Back to step 1 on a roulette table of the run. */
  resetRouletteStep(tableId: string): void {
    if (!this.#roulette) return;
    this.#roulette.resetStep(tableId);
    this.#apply([]);
  }

  #startLocal(strategy: LiveStrategy, startBalance: number): void {
    this.#beginRun("local", strategy, emptyLedger(startBalance), null);
    for (const line of startLines("virtual", "local", strategy, startBalance)) this.log("system", line);
    this.#record("start", { mode: "virtual", engine: "local" });
  }

  #beginRun(
    mode: EngineMode,
    strategy: LiveStrategy,
    ledger: LedgerView,
    sessionId: string | null,
    runMode: RunMode = "virtual",
  ): void {
    this.#stopTimers();
    this.#roulette = null;
    const frozen = derive(normalise(strategy));
    this.#engine =
      mode === "local" ? new LocalEngine(frozen, ledger.startBalance, { mayDecide: this.#mayDecide }) : null;
    if (this.#engine) this.#engine.noteTables([...this.#tables.values()]);
    this.#serverTables.clear();
    if (sessionId !== this.state.sessionId) this.review.runChanged();
    this.#set({
      run: "running",
      runMode,
      mode,
      sessionId,
      ledger,
      bets: [],
      tableStates: {},
      runStrategy: frozen,
      runSummary: null,
      runStartedAt: Date.now(),
      restartAt: null,
      distribution: idleDistribution(frozen.distributionType),
      roomBadges: {},
      roulette: {},
    });
    if (mode === "server") this.#startServerLoops();
  }

  // Stopping -------------------------------------------------------------------------------------------------------

  /** Stops the run; `cause` says what made the page stop it, for the run journal. */
  async stop(reason = "user_requested", cause: StopCauseRecord | null = null): Promise<void> {
    if (this.state.run !== "running") return;
    // No real order starts once a stop is asked: the arming ends before the run does.
    if (this.state.runMode === "real")
      await this.real.disarm(reason === "user_requested" ? "user" : "stopped", { quiet: true });
    this.#stopCause = cause;
    if (this.#serverRun) {
      await this.#stopOnServer(reason);
      return;
    }
    this.#stopLocal(reason);
  }

  #stopLocal(reason: string): void {
    const engine = this.#engine;
    this.#finishRun(reason, false, true);
    if (this.#roulette) {
      this.#roulette.halt();
      this.#apply([]);
      return;
    }
    if (!engine) return;
    engine.halt();
    engine.releaseSettledStops();
    this.#apply(engine.drainOutputs());
    const delay = localRestartDelayMs(reason, this.state.runStrategy?.restartAfterMinutes ?? 0);
    if (delay === null) return;
    const minutes = Math.round(delay / 60_000);
    this.log("info", `⏳ 설정된 재시작 타임(${minutes}분) 후 전체가 완전히 초기화되며 자동으로 재시작됩니다.`);
    this.#set({ restartAt: Date.now() + delay });
    this.#restartTimer = setTimeout(() => this.#restartLocal(), delay);
  }

  /** The automatic restart of a local run: only after its profit cap or loss stop, and only while still stopped. */
  #restartLocal(): void {
    const engine = this.#engine;
    this.#restartTimer = null;
    if (!engine || this.state.run !== "stopped" || this.state.mode !== "local") return;
    engine.restart();
    engine.resumeStopRules();
    this.#set({ run: "running", runMode: "virtual", restartAt: null, runSummary: null });
    this.log("system", "🚀 [자동 재시작] 타이머 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을(를) 재개합니다.");
    this.#apply([]);
  }

  #finishRun(reason: string, serverTookStop: boolean, confirmed: boolean): void {
    const { ledger, bets, runStartedAt, runMode } = this.state;
    const pendingBets = bets.some((bet) => bet.outcome === "pending");
    this.#stopTimers();
    this.#set({
      run: "stopped",
      runSummary: {
        mode: runMode ?? "virtual",
        endedAt: Date.now(),
        durationMs: runStartedAt ? Date.now() - runStartedAt : 0,
        staked: ledger.totalStaked,
        profit: ledger.profit,
        wins: ledger.wins,
        losses: ledger.losses,
        pushes: ledger.pushes,
        highestStep: bets.reduce((highest, bet) => Math.max(highest, bet.origin === "auto" ? bet.step : 0), 0),
        pendingBets,
        reason,
      },
    });
    this.#stoppedAt = Date.now();
    if (runMode === "real") this.real.runEnded();
    this.#record("stop", { reason, mode: runMode ?? "virtual", ...this.#stopCause });
    this.#stopCause = null;
    this.log("system", "🔄 [초기화] 오토 베팅 중지 - 모든 상태 원점 초기화");
    const lines =
      runMode === "real"
        ? realStopLines({
            ...this.#openRealOrders(),
            virtualStaked: ledger.totalStaked,
            virtualProfit: ledger.profit,
            reason,
            serverTookStop,
            confirmed,
          })
        : virtualStopLines({
            mode: runMode ?? "virtual",
            staked: ledger.totalStaked,
            profit: ledger.profit,
            pendingBets,
            reason,
            serverTookStop,
            confirmed,
          });
    this.log("system", lines.text, lines.sub);
  }

  /** What the vendor took of this real run and what of it has not settled yet, for its stop line. */
  #openRealOrders() {
    const view = this.real.view;
    const live = view.orders.filter((order) => !order.cancel);
    const total = (orders: typeof live) => ({
      count: orders.length,
      amount: orders.reduce((sum, order) => sum + (order.ackedAmount ?? order.amount), 0),
    });
    const inFlight = total(live.filter((order) => ["intent", "relay_submitted", "sent"].includes(order.state)));
    const taken = total(live.filter((order) => order.state === "acked" && !order.restored));
    return {
      // What the vendor took, what went out unconfirmed and what is still on its way: an order in flight is stake.
      stake: Math.max(view.sessionTotal, taken.amount + view.unconfirmedTotal + inFlight.amount),
      profit: view.realProfit,
      unconfirmed: { count: view.unconfirmedCount, amount: view.unconfirmedTotal },
      waitingResult: total(live.filter((order) => order.state === "acked" && !order.settled)),
      inFlight,
    };
  }

  async #stopOnServer(reason: string): Promise<void> {
    const client = this.session.client;
    const sessionId = this.state.sessionId;
    if (!client || !sessionId) return;
    const operation = ++this.#operation;
    const confirmation = newStopConfirmation(sessionId, reason, Date.now(), operation);
    await this.#askStop(confirmation);
    let took = false;
    let confirmed = false;
    try {
      const reply = (await client.liveStop(sessionId, reason)) as { state?: string };
      took = true;
      confirmed = reply?.state === "stopped";
      if (confirmed) this.#setStopConfirm({ ...confirmation, phase: "confirmed", serverState: "stopped" });
    } catch (failure) {
      this.log("warn", `서버에 멈춤을 알리지 못했습니다. (${(failure as ApiError).code})`);
    }
    // The run keeps uploading results of bets already placed; only new decisions end here.
    this.#finishRun(reason, took, confirmed);
    this.#startSettlementUploads();
    if (!confirmed) void this.#pollStop(operation);
  }

  #setStopConfirm(confirmation: StopConfirmation | null): void {
    this.#set({ stopConfirm: confirmation });
    const pending = confirmation && confirmation.phase !== "confirmed" ? pendingOf(confirmation) : null;
    if (pending) writeJson(KEYS.pendingStop, pending);
    else removeKey(KEYS.pendingStop);
    void writeDurable(KEYS.pendingStop, pending);
  }

  /**
   * A stop the operator asked for is on disk before it shows as asked and before the server hears of it: the page
   * store alone loses it to a kill right after the press, and the restart would then take the run over again.
   */
  async #askStop(confirmation: StopConfirmation): Promise<void> {
    const pending = pendingOf(confirmation);
    writeJson(KEYS.pendingStop, pending);
    if (!(await writeDurable(KEYS.pendingStop, pending))) this.#record("pending_stop_not_durable", {});
    this.#set({ stopConfirm: confirmation });
  }

  /** The stored stop not yet confirmed: the page store's copy, else the one on disk. */
  async #pendingStop(): Promise<PendingStop | null> {
    const now = Date.now();
    const local = readPendingStop(readJson(KEYS.pendingStop), now);
    if (local) return local;
    const kept = readPendingStop(await readDurable(KEYS.pendingStop), now);
    // The page store lost it in a crash: it holds the copy again, as the other parts of the page read it there.
    if (kept) writeJson(KEYS.pendingStop, kept);
    return kept;
  }

  #showPendingStop(pending: PendingStop): void {
    this.#set({
      stopConfirm: { ...newStopConfirmation(pending.sessionId, pending.reason, pending.at, 0), phase: "requested" },
    });
  }

  async #pollStop(operation: number): Promise<void> {
    const client = this.session.client;
    while (client && operation === this.#operation) {
      const confirmation = this.state.stopConfirm;
      if (confirmation?.phase !== "requested") return;
      await new Promise((resolve) => setTimeout(resolve, STOP_POLL_MS));
      let next: StopConfirmation;
      try {
        const run = (await client.liveGet(confirmation.sessionId)) as { state?: string };
        next = pollStop(confirmation, { state: String(run?.state ?? "") }, Date.now());
      } catch (failure) {
        next = pollStop(confirmation, { code: (failure as ApiError).code }, Date.now());
      }
      if (operation !== this.#operation) return;
      this.#setStopConfirm(next);
      const text = stopConfirmationText(next);
      if (text) this.log(next.phase === "confirmed" ? "info" : "warn", text);
    }
  }

  /** The operator's check again of an unconfirmed stop: resend the stop when the server still ran, then poll. */
  async confirmStop(): Promise<void> {
    const client = this.session.client;
    const confirmation = this.state.stopConfirm;
    if (!client || !confirmation || confirmation.phase === "confirmed") return;
    const operation = ++this.#operation;
    if (confirmation.serverState === null || confirmation.serverState === "running") {
      try {
        await client.liveStop(confirmation.sessionId, confirmation.reason);
        usageTrail.record("stop_resent");
      } catch {
        usageTrail.record("stop_resend_failed");
      }
    }
    this.#setStopConfirm({ ...confirmation, phase: "requested", requestedAt: Date.now(), operation });
    await this.#pollStop(operation);
  }

  // Upload ---------------------------------------------------------------------------------------------------------

  #startServerLoops(): void {
    this.#sentTargets = { mode: "all" };
    this.#scheduleTargets();
    this.#uploadTimer = setInterval(() => void this.#uploadTick(), UPLOAD_TICK_MS);
    this.#snapshotTimer = setInterval(() => void this.#snapshotTick(), SNAPSHOT_MS);
  }

  #startSettlementUploads(): void {
    if (this.#uploadTimer === null && this.state.sessionId) {
      this.#uploadTimer = setInterval(() => void this.#uploadTick(), UPLOAD_TICK_MS);
    }
  }

  #stopTimers(): void {
    if (this.#uploadTimer) clearInterval(this.#uploadTimer);
    if (this.#snapshotTimer) clearInterval(this.#snapshotTimer);
    if (this.#restartTimer) clearTimeout(this.#restartTimer);
    this.#uploadTimer = null;
    this.#snapshotTimer = null;
    this.#restartTimer = null;
  }

  async #uploadTick(forced = false): Promise<void> {
    const client = this.session.client;
    const sessionId = this.state.sessionId;
    if (this.#uploading || this.state.starting || !client || !sessionId || this.state.mode !== "server") return;
    const now = Date.now();
    if (now < this.#retryAt) return;
    // While real play is armed, a round opened in the rest after the profit cap or in the site's quiet period is
    // told as quiet: the server places nothing on it.
    const quiet = this.real.view.armed && (this.real.resting || this.#quietNow() !== null);
    const due = this.#queue.due(now, forced, quiet);
    if (!due) return;
    const batch = due.items;
    this.#uploading = true;
    const sentAt = Date.now();
    try {
      const reply = (await client.liveEvents(sessionId, batch)) as Record<string, unknown>;
      if (sessionId !== this.state.sessionId) return;
      this.journal.record("events_result", {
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
      this.#applyReply(reply);
    } catch (failure) {
      if (sessionId === this.state.sessionId) this.#uploadFailed(failure as ApiError, batch);
    } finally {
      this.#uploading = false;
    }
  }

  #uploadFailed(error: ApiError, batch: UploadItem[]): void {
    if (cannotRecord(error)) {
      this.#warnLocal(this.state.runStrategy ?? this.state.strategy);
      this.#turnLocal();
      // The page's own decisions are never real orders: real play ends with the server's.
      if (this.real.view.armed) {
        this.#record("real_stop_local_engine", { code: error.code });
        this.log("alert", "🛑 [실베팅 꺼짐] 서버 판단을 쓸 수 없어 실베팅을 껐습니다.");
        void this.real.disarm("stopped", { quiet: true });
      }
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
        const names = dropped.map((id) => this.#tables.get(id)?.name ?? id).join(", ");
        this.log(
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
        this.log(
          "warn",
          `서버에 라이브 이벤트를 보내지 못하고 있습니다. 같은 묶음을 다시 보냅니다. (${status || "network"} ${error.code})`,
        );
      }
      return;
    }
    this.#queue.drop(batch);
    this.log("warn", `라이브 이벤트를 서버가 거절했습니다. (${error.code})`);
  }

  /** The server cannot record the run: this page decides the rest of it. */
  #turnLocal(): void {
    const strategy = this.state.runStrategy ?? this.state.strategy;
    this.#stopTimers();
    this.#engine = new LocalEngine(strategy, this.state.ledger.balance, { mayDecide: this.#mayDecide });
    this.#engine.noteTables([...this.#tables.values()]);
    this.#queue.reset(0);
    this.#set({ mode: "local", sessionId: null });
    if (this.real.view.armed) {
      this.#record("real_stop_local_engine", {});
      this.log("alert", "🛑 [실베팅 꺼짐] 서버 판단을 쓸 수 없어 실베팅을 껐습니다.");
      void this.real.disarm("stopped", { quiet: true });
    }
  }

  #applyReply(reply: Record<string, unknown>): void {
    const strategy = this.state.runStrategy ?? this.state.strategy;
    if (this.state.runMode === "real" && this.state.run === "running" && Array.isArray(reply?.placedBets)) {
      for (const item of reply.placedBets as Record<string, unknown>[]) {
        const bet = betFrom(item, strategy);
        if (!bet) continue;
        const { id: betId, tableId, roundId, side, amount, origin, step } = bet;
        void this.real.placeBet({ betId, tableId, roundId, side, amount, origin, step });
      }
    }
    const read = readEventsReply(reply, this.state, strategy, (id) => this.#tables.get(id)?.name ?? id);
    if (read.serverTime !== null)
      this.session.store.setState({ serverClock: { server: read.serverTime, local: Date.now() } });
    const resultFlash = { ...this.state.resultFlash };
    // In a real run the virtual book is for reference only: the effects follow what the vendor settled.
    const effects = this.state.runMode === "real" ? realSettlements(reply?.realSettled) : read.effects;
    for (const { tableId, tone, delta } of effects) {
      resultFlash[tableId] = { tone, delta, at: Date.now() };
      if (tone !== "tie") playEffect(tableId, delta);
    }
    const bets = read.bets.slice(-MAX_BETS);
    this.#set({
      bets,
      ledger: read.ledger,
      logs: appendLog(this.state.logs, read.lines),
      tableStates: read.tableStates,
      resultFlash,
      ...(Array.isArray(reply?.tables) && { roomBadges: serverBadges(reply.tables) }),
    });
    this.#followSummary();
    // The followed AIs' picks the server handed this run, for the pick announcer.
    if (Array.isArray(reply?.aiPicks) && reply.aiPicks.length > 0) this.#set({ aiPicks: reply.aiPicks });
    this.#applyServerState(read.state, read.stopReason);
  }

  /** A run the server stopped stops here; one it restarted runs again. */
  #applyServerState(state: string, reason: string | null, restartAt: number | null = null): void {
    if (state === "stopped" && this.state.run === "running") {
      const why = reason ?? "user_requested";
      const realRun = this.state.runMode === "real";
      this.log("system", stopReasonText(why));
      // The server's stop ends the arming as the strategy's, before the run ends and with it any order.
      if (realRun) void this.real.disarm("strategy_stop", { quiet: true });
      this.#finishRun(why, true, true);
      // The restart follows the restart time saved now, which the operator may have changed while the run ran.
      const savedMinutes = this.state.strategy.restartAfterMinutes;
      // A real run stopped at its profit cap arms again with the same limits and rests until its restart time.
      if (realRun && why === "stop_win") this.real.capStopped(savedMinutes);
      else if (!realRun && serverRestartScheduled("virtual", why)) this.real.virtualCapStopped(savedMinutes);
      this.#startSettlementUploads();
      // The server restarts a run it stopped at its profit cap or loss stop: the snapshot tells when it did.
      if (serverRestartScheduled(this.state.runMode ?? "virtual", why)) {
        const runMinutes = this.state.runStrategy?.restartAfterMinutes ?? savedMinutes;
        const changed = restartChangedLine(this.state.runMode ?? "virtual", savedMinutes, runMinutes);
        if (changed) this.log("info", changed);
        this.#snapshotTimer = setInterval(() => void this.#snapshotTick(), SNAPSHOT_MS);
      }
    } else if (state === "running" && this.state.run === "stopped" && this.state.stopConfirm?.phase !== "requested") {
      this.#set({ run: "running", runSummary: null, runStartedAt: Date.now(), restartAt: null });
      this.log(
        "system",
        "🚀 [자동 재시작] 재시작 타임 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을 재개합니다.",
      );
      this.real.virtualRestarted(this.state.strategy.restartAfterMinutes);
      this.#startSettlementUploads();
      if (!this.#snapshotTimer) this.#snapshotTimer = setInterval(() => void this.#snapshotTick(), SNAPSHOT_MS);
    }
    if (state === "stopped" && this.state.run === "stopped" && restartAt !== null) this.#set({ restartAt });
  }

  /**
   * Reads today's real result again from the snapshot of the run this page holds, for the arming dialog: after a run
   * stops the snapshots are no longer polled, while the results of its last orders still come in.
   */
  async refreshRealToday(): Promise<void> {
    const client = this.session.client;
    const sessionId = this.state.sessionId;
    if (!client || !sessionId || this.state.mode !== "server") return;
    try {
      const snapshot = (await client.liveSnapshot(sessionId)) as { session?: Record<string, unknown> } | null;
      if (sessionId === this.state.sessionId) this.#noteRealToday(snapshot?.session?.realToday);
    } catch {
      // The figure held stays; the next snapshot brings a new one.
    }
  }

  /** Takes today's real result of a snapshot when it is newer than the one held. */
  #noteRealToday(value: unknown): void {
    this.real.noteToday(value);
  }

  async #snapshotTick(): Promise<void> {
    const client = this.session.client;
    const sessionId = this.state.sessionId;
    if (!client || !sessionId || this.state.mode !== "server") return;
    try {
      const snapshot = (await client.liveSnapshot(sessionId)) as {
        session?: Record<string, unknown>;
        tables?: unknown;
        distribution?: unknown;
      };
      if (sessionId !== this.state.sessionId || !snapshot?.session) return;
      const type = (this.state.runStrategy ?? this.state.strategy).distributionType;
      this.review.applyFeedStatus(snapshot.session.feedProtection);
      const real = snapshot.session.real;
      this.#serverReal = typeof real === "object" && real !== null ? (real as { keepAlive?: unknown }) : null;
      this.real.noteServerFigures(real);
      this.#noteRealToday(snapshot.session.realToday);
      this.#set({
        ledger: ledgerFrom(snapshot.session.ledger, this.state.ledger),
        distribution: serverDistribution(snapshot.distribution, type),
        roomBadges: serverBadges(snapshot.tables),
      });
      const restartAt = Date.parse(String(snapshot.session.restartAt ?? ""));
      if (snapshot.session.state === "stopped" && this.state.run === "stopped" && !Number.isFinite(restartAt)) {
        // Stopped for good: nothing more to watch for.
        if (this.#snapshotTimer) clearInterval(this.#snapshotTimer);
        this.#snapshotTimer = null;
      }
      this.#applyServerState(
        String(snapshot.session.state ?? ""),
        (snapshot.session.stopReason as string) ?? null,
        Number.isFinite(restartAt) ? restartAt : null,
      );
    } catch {
      // The next tick reads again.
    }
  }

  // Resuming at page start -----------------------------------------------------------------------------------------

  async resume(): Promise<void> {
    const client = this.session.client;
    if (!client || this.#resumed) return;
    this.#resumed = true;
    try {
      const stored = (await client.liveStrategy()) as { version?: number; config?: unknown };
      this.#strategyVersion = Number(stored?.version) || 0;
      const adoption = adoptServerConfig(stored?.config as object | null, this.state.strategy);
      if (adoption.kind === "adopted") {
        this.setStrategy(adoption.strategy);
        this.log("info", adoption.text);
      } else if (adoption.kind === "other_room") {
        this.log("warn", adoption.text);
      }
    } catch {
      // A failed read leaves the local strategy in force.
    }
    let current: Record<string, unknown> | null;
    try {
      current = (await client.liveCurrent()) as Record<string, unknown> | null;
    } catch (failure) {
      const error = failure as ApiError;
      if (!error.isAuth) {
        this.log(
          "warn",
          `지난 실행을 조회하지 못했습니다. (${error.code}) 실행 중이던 것이 있으면 서버에 남아 있을 수 있습니다 — 「지난 실행 · 확인 필요」와 다시 조회로 확인하세요.`,
        );
      }
      return;
    }
    if (!current || typeof current.id !== "string" || current.state !== "running") return;
    const pending = await this.#pendingStop();
    if (pending?.sessionId === current.id) {
      usageTrail.record("restart_stop_pending");
      this.log("warn", "앱을 끄기 전에 멈추라고 한 실행이라 이어받지 않고 멈춥니다.");
      await this.#bootStop(current.id);
      return;
    }
    for (let attempt = 0; attempt < RESUME_SNAPSHOTS; attempt += 1) {
      try {
        const snapshot = (await client.liveSnapshot(current.id)) as RunSnapshot | null;
        this.#noteRealToday(snapshot?.session?.realToday);
        if (snapshot?.session?.state === "running") {
          this.#resumeRun(current.id, snapshot);
          return;
        }
      } catch {
        // Tried again below.
      }
      await new Promise((resolve) => setTimeout(resolve, RESUME_SNAPSHOT_GAP_MS));
    }
    await this.#bootStop(current.id);
  }

  #resumeRun(sessionId: string, snapshot: RunSnapshot): void {
    const strategy = this.state.strategy;
    const session = snapshot.session ?? {};
    // A run with real caps or a real state is a real run, even when one of the two did not come.
    const runMode: RunMode = session.realCaps || session.real ? "real" : "virtual";
    this.#beginRun("server", strategy, ledgerFrom(session.ledger, this.state.ledger), sessionId, runMode);
    this.#queue.reset(Number(session.lastEventSeq) || 0);
    this.journal.startSession(sessionId);
    // The run goes on where the server has it: each table's step and stop, the bets still waiting, the groups.
    const tableStates: Record<string, TableRunState> = {};
    for (const table of Array.isArray(snapshot.tables) ? (snapshot.tables as Record<string, unknown>[]) : []) {
      if (typeof table.tableId === "string") tableStates[table.tableId] = tableStateFrom(table, Date.now());
    }
    const pending = Array.isArray(snapshot.pendingBets) ? (snapshot.pendingBets as Record<string, unknown>[]) : [];
    this.#set({
      tableStates,
      bets: pending.flatMap((item) => betFrom(item, strategy) ?? []),
      distribution: serverDistribution(snapshot.distribution, strategy.distributionType),
      roomBadges: serverBadges(snapshot.tables),
    });
    const afterReopen = this.session.state.afterAutoReopen;
    usageTrail.record(afterReopen ? "auto_reopen_resume" : "restart_resume");
    const kind = runMode === "real" ? "실베팅" : "가상";
    this.log(
      "system",
      afterReopen
        ? `연결이 잠시 끊겼다가 다시 이어졌습니다. ${kind} 실행을 그대로 이어갑니다.`
        : `앱을 다시 켜서 돌던 ${kind} 실행을 그대로 이어갑니다.`,
    );
    const caps =
      runMode === "real" ? (storedCaps(session.realCaps) ?? this.real.storedCaps() ?? { ...DEFAULT_CAPS }) : null;
    if (caps) {
      const real = (session.real ?? {}) as { realProfit?: unknown };
      this.real.resumeRun(sessionId, caps, Number.isFinite(Number(real.realProfit)) ? Number(real.realProfit) : 0);
      this.log(
        "alert",
        "🔴 업체 창이 열리면 이 실행의 한도로 실베팅을 다시 켭니다. 멈추려면 하단 ⏹ 실베팅 즉시 중지를 누르세요.",
      );
    }
  }

  async #bootStop(sessionId: string): Promise<void> {
    const client = this.session.client;
    if (!client) return;
    usageTrail.record("boot_stop");
    const operation = ++this.#operation;
    const confirmation = newStopConfirmation(sessionId, "user_requested", Date.now(), operation);
    await this.#askStop(confirmation);
    try {
      const reply = (await client.liveStop(sessionId, "user_requested")) as { state?: string };
      if (reply?.state === "stopped") {
        this.#setStopConfirm({ ...confirmation, phase: "confirmed", serverState: "stopped" });
        this.log("info", "이전에 실행 중이던 것을 정리했습니다. 다시 시작하려면 ▶ 가상베팅 시작을 누르세요.");
        return;
      }
      this.log(
        "warn",
        `지난 실행의 중지를 요청했습니다(상태 ${reply?.state ?? "알 수 없음"}). 서버의 완료 확인 전에는 새로 시작하지 않습니다.`,
      );
    } catch (failure) {
      this.log(
        "warn",
        `지난 실행의 중지 요청이 확인되지 않았습니다. (${(failure as ApiError).code}) 완료가 확인되기 전에는 새로 시작할 수 없습니다 — 하단의 「다시 확인」을 누르세요. 지난 기록은 따로 조회합니다.`,
      );
    }
    await this.#pollStop(operation);
  }

  // Manual bets and table controls ---------------------------------------------------------------------------------

  readonly controls = new TableControls({
    state: () => this.state,
    set: (patch) => this.#set(patch),
    log: (tone, text, sub, tableId) => this.log(tone, text, sub ?? null, tableId ?? null),
    table: (tableId) => this.#tables.get(tableId),
    engine: () => this.#engine,
    serverRun: () => this.#serverRun,
    applyEngine: () => this.#apply(this.#engine?.drainOutputs() ?? []),
    flushBetsOpen: async (tableId) => {
      if (!this.#queue.hasBetsOpen(tableId)) return;
      await this.#uploadTick(true);
      for (let waited = 0; waited < 2_000 && this.#queue.hasBetsOpen(tableId); waited += 50) {
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    client: () => this.session.client,
    serverKnows: (tableId) => this.#serverTables.has(tableId),
    cancelReal: (bet) =>
      void this.real.cancelBet(bet.id, bet.tableId, bet.roundId, bet.origin === "manual" ? "manual" : "auto"),
    realOrderSent: (betId) => this.real.orderSent(betId),
    realArmed: () => this.real.view.armed,
    realOppositeSide: (tableId, roundId, side) =>
      this.real.view.orders.some(
        (order) =>
          order.tableId === tableId &&
          order.roundId === roundId &&
          !order.cancel &&
          (order.side === "P" || order.side === "B") &&
          order.side !== side &&
          order.state !== "failed" &&
          order.state !== "cancelled",
      ),
    placeReal: (bet) => {
      const { id: betId, tableId, roundId, side, amount, step } = bet;
      void this.real.placeBet({ betId, tableId, roundId, side, amount, origin: "manual", step });
    },
    feedHeld: () => void this.review.orderHeld(),
  });

  placeManualBet = (tableId: string, side: Side, roundId?: string) =>
    this.controls.placeManualBet(tableId, side, roundId);
  cancelLastManual = () => this.controls.cancelLastManual();
  cancelAll = () => this.controls.cancelAll(this.#shown);
  setTableStep = (tableId: string, delta: 1 | -1) => this.controls.setTableStep(tableId, delta);
  resetTableStep = (tableId: string) => this.controls.resetTableStep(tableId);
  excludeTable = (tableId: string) => this.controls.excludeTable(tableId);
  stopTable = (tableId: string, reason: "win" | "lose" | "excluded") => this.controls.stopTable(tableId, reason);
  restartTable = (tableId: string) => this.controls.restartTable(tableId);
  resetSteps = () => this.controls.resetSteps();

  setDiagnostics(on: boolean): void {
    writeText(KEYS.diagnostics, on ? "1" : "0");
    this.journal.setEnabled(on);
    this.#set({ diagnostics: on });
  }

  /** Sends the journal of the run on the server, one batch at a time. */
  async #diagnosticsTick(): Promise<void> {
    const client = this.session.client;
    if (!client || this.#sendingDiagnostics || !this.state.diagnostics || this.state.mode !== "server") return;
    const batch = this.journal.batch(Date.now());
    if (!batch) return;
    this.#sendingDiagnostics = true;
    const entries = batch.entries.map(({ at, kind, data, tableId }) => ({
      at,
      kind,
      data,
      ...(tableId && { tableId }),
    }));
    try {
      const reply = (await client.liveDiagnostics(batch.session, entries)) as { rejected?: unknown };
      const rejected = Array.isArray(reply?.rejected) ? (reply.rejected as { index: number; reason?: string }[]) : [];
      this.journal.sent(batch.entries, rejected);
    } catch (failure) {
      const error = failure as ApiError;
      this.journal.failed(batch.entries, { status: error.status, code: error.code, errors: error.errors }, Date.now());
    } finally {
      this.#sendingDiagnostics = false;
    }
    const gap = this.journal.takeGap(Date.now());
    if (gap) this.journal.record("diag_gap", gap);
  }

  /** The operator's answer to a finished two-step cycle: go on (a win restarts, a loss spreads it) or stop. */
  confirmCycle = () => this.#answerCycle(true);
  cancelCycle = () => this.#answerCycle(false);

  async #answerCycle(go: boolean): Promise<void> {
    if (!this.state.distribution.cycle) return;
    const client = this.session.client;
    const sessionId = this.state.sessionId;
    if (this.#serverRun && client && sessionId) {
      try {
        const reply = go ? await client.distributionContinue(sessionId) : await client.distributionStop(sessionId);
        if (sessionId !== this.state.sessionId) return;
        const type = (this.state.runStrategy ?? this.state.strategy).distributionType;
        this.#set({ distribution: serverDistribution(reply, type) });
      } catch (failure) {
        const code = (failure as ApiError).code;
        this.log(
          "warn",
          go
            ? `서버에 1회차 묶음 확인을 반영하지 못했습니다. (${code})`
            : `서버에 1회차 묶음 취소를 반영하지 못했습니다. (${code})`,
        );
      }
      return;
    }
    const engine = this.#engine;
    if (engine) this.#apply(go ? engine.confirmCycle() : engine.cancelCycle());
  }

  dismissRunSummary(): void {
    this.#set({ runSummary: null });
  }

  clearLogs(): void {
    this.#set({ logs: [] });
  }
}

/** The real settlements of a reply, as effects: one per item with a table and a finite profit. */
function realSettlements(items: unknown): { tableId: string; tone: "win" | "lose" | "tie"; delta: number }[] {
  if (!Array.isArray(items)) return [];
  return items.flatMap((item) => {
    const { tableId, profit } = (item ?? {}) as { tableId?: unknown; profit?: unknown };
    if (typeof tableId !== "string" || typeof profit !== "number" || !Number.isFinite(profit)) return [];
    return [{ tableId, tone: profit > 0 ? "win" : profit < 0 ? "lose" : "tie", delta: profit }] as const;
  });
}

function playEffect(tableId: string, delta: number): void {
  if (delta > 0) dispatch("play_win_effect", { tableId });
  else if (delta < 0) dispatch("play_loss_effect", { tableId, delta });
}

function dispatch(name: string, detail: unknown): void {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(name, { detail }));
}
