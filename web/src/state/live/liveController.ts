import type { StoreApi } from "zustand/vanilla";
import type { ApiError } from "../../client/errors";
import type { LiveClient, SpeedMove } from "../../client/liveClient";
import type { Side } from "../../domain/baccarat";
import type { DiagnosticsJournal } from "../../domain/feed";
import { FEED_RUN_LOCKED_TEXT, type RealCaps, vendorLink } from "../../domain/real";
import type { LiveStrategy } from "../../domain/strategy";
import { isSiblingEdition } from "../edition";
import type { SessionController } from "../session";
import { CopyExecution } from "./copyExecution";
import { shareCopyLine } from "./copyLine";
import { DiagnosticsUpload } from "./diagnosticsUpload";
import { DistributionCycle } from "./distributionCycle";
import { FeedIntake } from "./feedIntake";
import { LiveSettings } from "./liveSettings";
import type { LiveState, RoadView, SortKey, StartResult, StopCauseRecord } from "./liveState";
import { LiveStore } from "./liveStore";
import { LiveUpload } from "./liveUpload";
import { LocalRun, warnLocalOnly } from "./localRun";
import type { LogLine } from "./logs";
import { dispatch } from "./pageEvents";
import { type ArmResult, RealPlay } from "./realPlay";
import { RealReview } from "./realReview";
import { RouletteRun } from "./rouletteRun";
import { RunResume } from "./runResume";
import { RunStart } from "./runStart";
import { RunStop } from "./runStop";
import { RunTargetSync } from "./runTargetSync";
import { ServerDecisions } from "./serverDecisions";
import { ServerStrategy } from "./serverStrategy";
import { StopConfirmations } from "./stopConfirmation";
import { TableControls } from "./tableControls";
import { VendorQuiet } from "./vendorQuiet";
import { VendorRecovery } from "./vendorRecovery";
import { VendorWindow } from "./vendorWindow";

export type {
  LedgerView,
  LiveState,
  ResultFlash,
  RouletteTableView,
  RunSummary,
  StartResult,
  StopCauseRecord,
  TableRunState,
} from "./liveState";

/**
 * The live engine of the page: the feed of the vendor window, the runs the operator starts and stops, and either
 * the server's decisions on an uploaded feed or the local engine's own when no server records the run. Each of
 * these is a part of its own; this class puts them together and is what the screens hold.
 */
export class LiveController {
  readonly store: StoreApi<LiveState>;
  readonly session: SessionController;
  readonly live: LiveClient | null;
  readonly journal: DiagnosticsJournal;
  /** Real play: the arming, the real orders and their ledger. */
  readonly real: RealPlay;
  /** The vendor window opened again by itself when the game session is lost during a run. */
  readonly recovery: VendorRecovery;
  /** AI copy execution: the lease on the copy right and the deliveries handed to the host. */
  readonly copy: CopyExecution;
  /** What the status board asks the server about real play. */
  readonly review: RealReview;
  /** Manual bets and table controls. */
  readonly controls: TableControls;

  readonly #core: LiveStore;
  readonly #settings: LiveSettings;
  readonly #targets: RunTargetSync;
  readonly #quiet: VendorQuiet;
  readonly #vendor: VendorWindow;
  readonly #feed: FeedIntake;
  readonly #roulette: RouletteRun;
  readonly #local: LocalRun;
  readonly #upload: LiveUpload;
  readonly #decisions: ServerDecisions;
  readonly #confirmations: StopConfirmations;
  readonly #stop: RunStop;
  readonly #start: RunStart;
  readonly #resume: RunResume;
  readonly #diagnostics: DiagnosticsUpload;
  readonly #cycle: DistributionCycle;

  constructor(session: SessionController, live: LiveClient | null) {
    this.session = session;
    this.live = live;
    const core = new LiveStore();
    this.#core = core;
    this.store = core.store;
    this.journal = core.journal;
    const log = (tone: LogLine["tone"], text: string, sub?: string | null, tableId?: string | null) =>
      core.log(tone, text, sub ?? null, tableId ?? null);
    const record = (kind: string, data: Record<string, unknown>, tableId?: string) => core.record(kind, data, tableId);

    this.#targets = new RunTargetSync(core, {
      client: () => session.client,
      stop: (reason, cause) => this.stop(reason, cause),
    });
    this.#settings = new LiveSettings(core, () => this.#targets.schedule());
    this.#quiet = new VendorQuiet(core, session);
    this.#vendor = new VendorWindow(core, live, () => this.real);
    this.#roulette = new RouletteRun(core, (outputs) => this.#local.apply(outputs));
    this.#confirmations = new StopConfirmations(core, session);
    this.#stop = new RunStop(core, session, {
      real: () => this.real,
      confirmations: this.#confirmations,
      stopTimers: () => this.#stopTimers(),
      stopLocal: (reason) => this.#local.stop(reason),
      keepUploading: () => this.#upload.start(),
    });
    this.#local = new LocalRun(core, {
      roulette: this.#roulette,
      finish: (reason, took, confirmed) => this.#stop.finish(reason, took, confirmed),
      followSummary: () => this.#stop.followSummary(),
    });
    this.#upload = new LiveUpload(core, {
      client: () => session.client,
      // While real play is armed, a round opened in the rest after the profit cap or in the site's quiet period is
      // told as quiet: the server places nothing on it.
      quiet: () => this.real.view.armed && (this.real.resting || this.#quiet.now() !== null),
      noTargets: () => this.#targets.noneSent,
      reply: (reply) => this.#decisions.applyReply(reply),
      cannotRecord: (error) => this.#cannotRecord(error),
    });
    this.#decisions = new ServerDecisions(core, session, {
      real: () => this.real,
      review: () => this.review,
      finish: (reason, took, confirmed) => this.#stop.finish(reason, took, confirmed),
      followSummary: () => this.#stop.followSummary(),
      keepUploading: () => this.#upload.start(),
    });
    this.#feed = new FeedIntake(core, {
      real: () => this.real,
      recovery: () => this.recovery,
      tablesListed: (tables) => this.#local.tablesListed(tables),
      tablesShown: () => {
        this.#settings.restoreTargetsOnce();
        this.#targets.schedule();
      },
      upload: (event, now) => this.#upload.queue(event, now),
      decide: (event, before, table, now) => this.#local.decide(event, before, table, now),
      offerLane: (event, now) => this.#upload.offerLane(event, now),
      reseedRoulette: (tableId, name, numbers) => this.#roulette.reseed(tableId, name, numbers),
    });
    const strategy = new ServerStrategy(core, session, (adopted) => this.setStrategy(adopted));
    this.#start = new RunStart(core, session, {
      real: () => this.real,
      review: () => this.review,
      feed: this.#feed,
      local: this.#local,
      roulette: this.#roulette,
      upload: this.#upload,
      targets: this.#targets,
      decisions: this.#decisions,
      strategy,
      stop: (reason) => this.stop(reason),
      sinceStopMs: () => this.#stop.sinceStopMs(),
      stopTimers: () => this.#stopTimers(),
    });
    this.#resume = new RunResume(core, session, {
      real: () => this.real,
      start: this.#start,
      upload: this.#upload,
      strategy,
      confirmations: this.#confirmations,
    });
    this.#diagnostics = new DiagnosticsUpload(core, session);
    this.#cycle = new DistributionCycle(core, session, this.#local);

    this.real = new RealPlay({
      live,
      client: () => this.session.client,
      sessionId: () => this.state.sessionId,
      realRunning: () => this.state.run === "running" && this.state.runMode === "real" && core.serverRun,
      vendorState: () => this.state.vendorState,
      vendorLink: () => vendorLink(this.state.connection, this.#feed.noSocket, this.#feed.lastEventAt, Date.now()),
      table: (tableId) => core.tables.get(tableId),
      log,
      record,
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
      // Under the run's lock of new orders the lease goes idle with the lock's text, not as a plain disarm.
      copyOff: () => void this.copy.disarmed(this.review.held ? FEED_RUN_LOCKED_TEXT : undefined),
      keepAliveSettings: () => this.#decisions.keepAliveSettings,
      vendorDown: () => this.state.linkDownSince !== null,
      tables: () => [...core.tables.values()],
      gameFacts: () => ({ lastEventAt: this.#feed.lastEventAt, noSocket: this.#feed.noSocket }),
      orderHeld: () => void this.review.orderHeld(),
      startRealRun: (caps) => this.#start.startReal(caps),
      sinceStopMs: () => this.#stop.sinceStopMs(),
      stopRun: async (sessionId, reason) => {
        if (this.state.sessionId === sessionId && this.state.run === "running") await this.stop(reason);
      },
    });
    this.review = new RealReview({
      client: () => this.session.client,
      sessionId: () => this.state.sessionId,
      serverRunning: () => this.state.run === "running" && core.serverRun,
      realArmed: () => this.real.view.armed,
      copyLeaseHeld: () => this.copy.leaseHeld,
      disarm: (reason) => this.real.disarm(reason),
      openOrders: () => this.real.openOrders,
      mergeServerRows: (sessionId, rows) => this.real.mergeServerRows(sessionId, rows),
      log: (tone, text) => this.log(tone, text),
      record: (kind, data) => record(kind, data),
    });
    this.copy = new CopyExecution({
      client: () => this.session.client,
      sessionId: () => this.state.sessionId,
      serverRunning: () => this.state.run === "running" && core.serverRun,
      armed: () => this.real.view.armed,
      hasLogin: () =>
        this.real.view.uid !== null ||
        [...core.tables.keys()].some((id) => id.startsWith("evo_") || id.startsWith("spd_")),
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
      reviewSoon: (delayMs) => setTimeout(() => void this.review.reconcileRealOrders(), delayMs),
      log: (tone, text) => this.log(tone, text),
      record: (kind, data) => record(kind, data),
    });
    this.copy.start();
    shareCopyLine(this.copy, this.real, this.review);
    this.recovery = new VendorRecovery({
      running: () => this.state.run === "running",
      linkUp: () => this.state.connection === "connected",
      windowOpen: () => this.state.vendorState === "open",
      url: () => this.state.vendorUrl,
      open: () => this.openVendor(),
      reenter: async () => (this.live ? await this.live.reenter() : null),
      acceptedSince: (at) => this.#feed.lastAcceptedAt >= at,
      log: (tone, text) => this.log(tone, text),
      record: (kind, data) => record(kind, data),
    });
    this.controls = this.#tableControls();

    if (typeof window !== "undefined") {
      window.addEventListener("pagehide", () => {
        this.#feed.flushRouletteNumbers();
        this.#roulette.saveSnapshot();
      });
    }
    if (isSiblingEdition()) this.#roulette.loadSnapshot();
    this.#diagnostics.start();
    session.watchRunMode(() => (this.state.run === "running" ? this.state.runMode : null));
    if (live) {
      live.subscribe((event) => this.#feed.intake(event));
      live.onBatchEnd(() => core.flushTables());
      live.onState((state, reason) => this.#vendor.changed(state, reason));
      // The arming's own screens read its other phases; the journal keeps the tidying of stored orders.
      live.onArm((arm) => {
        if (arm.phase === "tidy") this.journal.record("journal_tidy", arm.data);
      });
      live.start();
    }
    const connected = () => {
      void this.resume().then(() => this.review.refreshPriorSession());
      void this.#vendor.autoOpen();
    };
    session.store.subscribe((next, previous) => {
      if (next.auth.status === "connected" && previous.auth.status !== "connected") connected();
    });
    this.#confirmations.showStored();
    this.#settings.reconcileLadder();
    // The page loads this engine after its first screen: a session that signed in before that is taken up here.
    if (session.state.auth.status === "connected") connected();
  }

  get state(): LiveState {
    return this.store.getState();
  }

  log(tone: LogLine["tone"], text: string, sub: string | null = null, tableId: string | null = null): void {
    this.#core.log(tone, text, sub, tableId);
  }

  /** The run's timers end: uploads, snapshots and the local restart. */
  #stopTimers(): void {
    this.#upload.stop();
    this.#decisions.stopSnapshots();
    this.#local.cancelRestart();
  }

  /** The server cannot record the run: this page decides the rest of it. */
  #cannotRecord(error: ApiError): void {
    warnLocalOnly(this.#core, this.state.runStrategy ?? this.state.strategy);
    this.#turnLocal();
    // The page's own decisions are never real orders: real play ends with the server's.
    if (this.real.view.armed) {
      this.#core.record("real_stop_local_engine", { code: error.code });
      this.log("alert", "🛑 [실베팅 꺼짐] 서버 판단을 쓸 수 없어 실베팅을 껐습니다.");
      void this.real.disarm("stopped", { quiet: true });
    }
  }

  #turnLocal(): void {
    this.#stopTimers();
    this.#local.takeOver(this.state.runStrategy ?? this.state.strategy, this.state.ledger.balance);
    this.#upload.reset(0);
    this.#core.set({ mode: "local", sessionId: null });
    if (this.real.view.armed) {
      this.#core.record("real_stop_local_engine", {});
      this.log("alert", "🛑 [실베팅 꺼짐] 서버 판단을 쓸 수 없어 실베팅을 껐습니다.");
      void this.real.disarm("stopped", { quiet: true });
    }
  }

  #tableControls(): TableControls {
    const core = this.#core;
    return new TableControls({
      state: () => this.state,
      set: (patch) => core.set(patch),
      log: (tone, text, sub, tableId) => this.log(tone, text, sub ?? null, tableId ?? null),
      table: (tableId) => core.tables.get(tableId),
      engine: () => this.#local.engine,
      serverRun: () => core.serverRun,
      applyEngine: () => this.#local.apply(this.#local.engine?.drainOutputs() ?? []),
      flushBetsOpen: (tableId) => this.#upload.flushBetsOpen(tableId),
      client: () => this.session.client,
      serverKnows: (tableId) => this.#upload.serverKnows(tableId),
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
  }

  // Settings -------------------------------------------------------------------------------------------------------

  setStrategy(patch: Partial<LiveStrategy>): void {
    this.#settings.setStrategy(patch);
  }

  setVendorUrl(url: string): void {
    this.#settings.setVendorUrl(url);
  }

  setVendorAutoOpen(on: boolean): void {
    this.#settings.setVendorAutoOpen(on);
  }

  setChip(chip: number): void {
    this.#settings.setChip(chip);
  }

  setTableFilters(hidden: string[], typed: string[]): void {
    this.#settings.setTableFilters(hidden, typed);
  }

  setSortKey(sortKey: SortKey): void {
    this.#settings.setSortKey(sortKey);
  }

  setRoadView(roadView: RoadView): void {
    this.#settings.setRoadView(roadView);
  }

  /** The operator's choice of tables for the run; an empty choice leaves every shown table to it, and no key. */
  setTargets(tableIds: readonly string[]): void {
    this.#settings.setTargets(tableIds);
  }

  /** Turns the operator's active patterns off, keeping them, so that only the followed AIs bet; answers their names. */
  patternsOffForAi(): string[] {
    return this.#settings.patternsOffForAi();
  }

  setDiagnostics(on: boolean): void {
    this.#diagnostics.setEnabled(on);
  }

  // The vendor window ----------------------------------------------------------------------------------------------

  /**
   * Whether the vendor's site is in one of its quiet periods now (by the server-corrected clock): automatic orders and
   * copies are not sent then.
   */
  vendorQuiet(what: string): boolean {
    return this.#quiet.holds(what);
  }

  openVendor(): Promise<string | null> {
    return this.#vendor.open();
  }

  /** Moves the second vendor's window to one of its speed rooms, recording what the window answered. */
  speedEnter(idx: string): Promise<SpeedMove | null> {
    return this.#vendor.speedEnter(idx);
  }

  closeVendor(): void {
    this.#vendor.close();
  }

  // The run --------------------------------------------------------------------------------------------------------

  /** A run on roulette tables: in the roulette edition always, else when every chosen table is a roulette table. */
  get rouletteRun(): boolean {
    return this.#start.rouletteRun;
  }

  startVirtual(options: { startBalance?: number; force?: boolean } = {}): Promise<StartResult> {
    return this.#start.startVirtual(options);
  }

  /** Arms real play from the arming dialog. */
  armReal(uid: string | null, caps: RealCaps): Promise<ArmResult> {
    return this.real.arm({ uid, caps });
  }

  /** Stops the run; `cause` says what made the page stop it, for the run journal. */
  stop(reason = "user_requested", cause: StopCauseRecord | null = null): Promise<void> {
    return this.#stop.stop(reason, cause);
  }

  /** The operator's check again of an unconfirmed stop: resend the stop when the server still ran, then poll. */
  confirmStop(): Promise<void> {
    return this.#confirmations.confirm();
  }

  resume(): Promise<void> {
    return this.#resume.resume();
  }

  /** Reads today's real result again from the snapshot of the run this page holds, for the arming dialog. */
  refreshRealToday(): Promise<void> {
    return this.#decisions.refreshRealToday();
  }

  /** Back to step 1 on a roulette table of the run. */
  resetRouletteStep(tableId: string): void {
    this.#roulette.resetStep(tableId);
  }

  /** The operator's answer to a finished two-step cycle: go on (a win restarts, a loss spreads it) or stop. */
  confirmCycle = () => this.#cycle.answer(true);
  cancelCycle = () => this.#cycle.answer(false);

  dismissRunSummary(): void {
    this.#core.set({ runSummary: null });
  }

  clearLogs(): void {
    this.#core.set({ logs: [] });
  }

  // Manual bets and table controls ---------------------------------------------------------------------------------

  placeManualBet = (tableId: string, side: Side, roundId?: string) =>
    this.controls.placeManualBet(tableId, side, roundId);
  cancelLastManual = () => this.controls.cancelLastManual();
  cancelAll = () => this.controls.cancelAll(this.#core.shown);
  setTableStep = (tableId: string, delta: 1 | -1) => this.controls.setTableStep(tableId, delta);
  resetTableStep = (tableId: string) => this.controls.resetTableStep(tableId);
  excludeTable = (tableId: string) => this.controls.excludeTable(tableId);
  stopTable = (tableId: string, reason: "win" | "lose" | "excluded") => this.controls.stopTable(tableId, reason);
  restartTable = (tableId: string) => this.controls.restartTable(tableId);
  resetSteps = () => this.controls.resetSteps();
}
