import type { ApiError } from "../../client/errors";
import { codeMessage, isRealPlayCode, type RealCaps, startRefusalText } from "../../domain/real";
import {
  cannotRecord,
  DEFAULT_START_BALANCE,
  ENTRIES_MISSING_ALERT,
  type EngineMode,
  type RunMode,
  type StartRefusal,
  startLines,
  startRefusal,
} from "../../domain/run";
import { derive, hasRules, type LiveStrategy, normalise, usesPatterns } from "../../domain/strategy";
import { followPace } from "../ai/liveLinks";
import { isSiblingEdition } from "../edition";
import { rouletteSettings } from "../rouletteSettings";
import type { SessionController } from "../session";
import { KEYS, writeText } from "../storage";
import type { FeedIntake } from "./feedIntake";
import type { StartResult } from "./liveState";
import type { LiveStore } from "./liveStore";
import type { LiveUpload } from "./liveUpload";
import { type LocalRun, warnLocalOnly } from "./localRun";
import type { RealPlay, StartedRealRun } from "./realPlay";
import type { RealReview } from "./realReview";
import type { RouletteRun } from "./rouletteRun";
import type { RunTargetSync } from "./runTargetSync";
import type { ServerDecisions } from "./serverDecisions";
import { emptyLedger, idleDistribution, type LedgerView, ledgerFrom } from "./serverReply";
import type { ServerStrategy } from "./serverStrategy";

/** How long a real start waits for the upload of the stopped run it takes over. */
const HANDOFF_WAIT_MS = 5_000;

const randomHex = (bytes: number) =>
  Array.from(crypto.getRandomValues(new Uint8Array(bytes)), (byte) => byte.toString(16).padStart(2, "0")).join("");

/** The parts a start sets going. */
export interface RunStartParts {
  real(): RealPlay;
  review(): RealReview;
  feed: FeedIntake;
  local: LocalRun;
  roulette: RouletteRun;
  upload: LiveUpload;
  targets: RunTargetSync;
  decisions: ServerDecisions;
  strategy: ServerStrategy;
  /** Stops the run in force, as the operator's stop does. */
  stop(reason: string): Promise<void>;
  /** How long ago the last run stopped; null before any stop. */
  sinceStopMs(): number | null;
  /** The run's timers end: uploads, snapshots, the local restart. */
  stopTimers(): void;
}

/**
 * The start of a run, virtual or real, on the server or on this page: the refusals every road to a start passes,
 * the hand-over from a stopped run, and the new run's state.
 */
export class RunStart {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  readonly #parts: RunStartParts;

  constructor(core: LiveStore, session: SessionController, parts: RunStartParts) {
    this.#core = core;
    this.#session = session;
    this.#parts = parts;
  }

  /** A run on roulette tables: in the roulette edition always, else when every chosen table is a roulette table. */
  get rouletteRun(): boolean {
    if (isSiblingEdition()) return true;
    const { targets } = this.#core.state;
    return targets.length > 0 && targets.every((id) => this.#core.isRoulette(id));
  }

  /** The operator chose roulette and baccarat tables together, which no one run can take. */
  #mixedTargets(): boolean {
    const { targets } = this.#core.state;
    const roulette = targets.filter((id) => this.#core.isRoulette(id)).length;
    return roulette > 0 && roulette < targets.length;
  }

  async startVirtual(options: { startBalance?: number; force?: boolean } = {}): Promise<StartResult> {
    const core = this.#core;
    const startBalance = options.startBalance ?? core.state.ledger.startBalance ?? DEFAULT_START_BALANCE;
    const roulette = this.rouletteRun;
    const { strategy } = core.state;
    const refusal = await this.#refusal("virtual", {
      forced: options.force === true,
      ...(roulette && { roulettePolicy: rouletteSettings.getState().policy }),
    });
    if (refusal) {
      this.#refuse(refusal);
      return { ok: false, reason: refusal.reason };
    }
    if (roulette) return this.#startRoulette(startBalance);
    writeText(KEYS.startBalance, String(startBalance));
    const operation = core.nextOperation();
    core.set({ starting: true });
    try {
      const client = this.#session.client;
      if (client && this.#session.state.auth.status === "connected") {
        const server = await this.#startOnServer(strategy, startBalance, operation);
        if (server !== "local") return server;
      }
      this.#startLocal(strategy, startBalance);
      return { ok: true };
    } finally {
      if (operation === core.operation) core.set({ starting: false });
    }
  }

  /**
   * The first rule that refuses a start of `mode` now, the same for every road to a start. The followed AIs are
   * counted only when the strategy has no rules of its own, and read from the server while the count is unknown.
   */
  async #refusal(
    mode: RunMode,
    options: { forced?: boolean; roulettePolicy?: string } = {},
  ): Promise<StartRefusal | null> {
    const { strategy, stopConfirm, bets, mode: engine, sessionId, starting } = this.#core.state;
    const needsFollows = mode === "virtual" && usesPatterns(strategy) && !hasRules(strategy);
    return startRefusal({
      mode,
      strategy,
      preparing: starting,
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
    const client = this.#session.client;
    if (!client) return 0;
    try {
      const reply = (await client.aiFollows()) as { follows?: unknown } | null;
      return Array.isArray(reply?.follows) ? reply.follows.length : 0;
    } catch {
      return 0;
    }
  }

  #refuse(refusal: StartRefusal): void {
    const sinceStopMs = this.#parts.sinceStopMs();
    this.#core.record("start_refused", { why: refusal.code, reason: refusal.reason, mode: "virtual", sinceStopMs });
    if (refusal.code === "entries_missing") this.#core.log("alert", ENTRIES_MISSING_ALERT);
    else this.#core.log(refusal.code === "ladder_missing" ? "alert" : "warn", refusal.reason);
  }

  /** A new real run on the server under the limits; a host or server that cannot record it refuses it. */
  async startReal(caps: RealCaps): Promise<StartedRealRun> {
    const core = this.#core;
    const client = this.#session.client;
    const refusal = await this.#refusal("real");
    if (refusal) {
      // The arming records the refusal and puts its own head before the reason; the ladder's is an alert of its own.
      const logged = refusal.code === "ladder_missing";
      if (logged) core.log("alert", refusal.reason);
      const reason = refusal.reason.replace("⚠️ [실행 켜기] ", "");
      return { reason, code: refusal.code, logged };
    }
    if (!client || this.#session.state.auth.status !== "connected")
      return { reason: "실베팅은 서버 연결이 필요합니다." };
    if (core.state.run === "running") await this.#parts.stop("user_requested");
    const confirm = core.state.stopConfirm;
    if (confirm !== null && confirm.phase !== "confirmed")
      return { reason: "이전 실행의 중지가 서버에서 확인되지 않았습니다. 확인된 뒤 다시 켜세요." };
    const operation = core.nextOperation();
    core.set({ starting: true });
    try {
      const handoff = await this.#handOffStoppedRun(operation);
      if (handoff) return { reason: handoff };
      const startBalance = core.state.ledger.startBalance ?? DEFAULT_START_BALANCE;
      const started = await this.#startOnServer(core.state.strategy, startBalance, operation, caps);
      if (started === "local") return { reason: "서버 연결을 확인한 뒤 실베팅을 다시 켜세요." };
      if (!started.ok) return { reason: started.reason };
      return core.state.sessionId
        ? { sessionId: core.state.sessionId }
        : { reason: codeMessage("live_execution_context_blocked") };
    } finally {
      if (operation === core.operation) core.set({ starting: false });
    }
  }

  /**
   * A real start right after this page's server run stopped takes over from it: the upload under way finishes first,
   * and the old run must read as stopped for good, so that none of its bets is decided twice. The refusal's text,
   * or null when the start may go on.
   */
  async #handOffStoppedRun(operation: number): Promise<string | null> {
    const client = this.#session.client;
    const { mode, run, sessionId } = this.#core.state;
    if (!client || mode !== "server" || run !== "stopped" || !sessionId) return null;
    const upload = this.#parts.upload;
    const waitUntil = Date.now() + HANDOFF_WAIT_MS;
    while (upload.uploading && Date.now() < waitUntil) await new Promise((resolve) => setTimeout(resolve, 25));
    const changed = () => operation !== this.#core.operation || client !== this.#session.client;
    if (upload.uploading || changed() || this.#core.state.sessionId !== sessionId)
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

  async #startOnServer(
    strategy: LiveStrategy,
    startBalance: number,
    operation: number,
    realCaps: RealCaps | null = null,
  ): Promise<StartResult | "local"> {
    const core = this.#core;
    const { upload, targets, feed } = this.#parts;
    const client = this.#session.client;
    if (!client) return "local";
    // A host or server that cannot record the run, or cannot keep its strategy, leaves it to this page.
    const refused = (failure: unknown): StartResult | "local" => {
      const error = failure as ApiError;
      if (cannotRecord(error)) {
        if (realCaps !== null) return { ok: false, reason: "서버 연결을 확인한 뒤 실베팅을 다시 켜세요." };
        warnLocalOnly(core, strategy);
        return "local";
      }
      // A refusal of real play's own: the arming tells its text, not the server's words.
      if (realCaps !== null && isRealPlayCode(error.code ?? ""))
        return { ok: false, reason: startRefusalText(error.code, error.message, realCaps.dailyLossLimit) };
      core.log("warn", `서버 기록을 시작하지 못했습니다. (${error.code})`);
      return { ok: false, reason: error.message || "가상 실행을 시작하지 못했습니다." };
    };
    try {
      await this.#parts.strategy.save(strategy);
    } catch (failure) {
      return refused(failure);
    }
    if (operation !== core.operation) {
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
    if (operation !== core.operation || typeof run?.id !== "string") {
      return { ok: false, reason: "연결 또는 실행 상태가 바뀌었습니다. 새 실행 상태를 확인하세요." };
    }
    upload.openLane(run.id, client);
    const runMode = realCaps ? "real" : "virtual";
    this.begin("server", strategy, ledgerFrom(run.ledger, emptyLedger(startBalance)), run.id, runMode);
    upload.reset(Number(run.lastEventSeq) || 0);
    core.journal.startSession(run.id);
    const review = this.#parts.review();
    review.applyFeedStatus(run.feedProtection);
    if (!review.view.feed.read) void review.refreshFeedProtection();
    if (!(await targets.sync()) || operation !== core.operation || core.state.sessionId !== run.id) {
      const reason = "실행 대상을 확인하지 못했거나 시작이 취소되었습니다.";
      const sinceStopMs = this.#parts.sinceStopMs();
      core.record("start_refused", { why: "targets", reason, mode: runMode, sinceStopMs });
      if (core.state.run === "running" && core.state.sessionId === run.id) await this.#parts.stop("user_requested");
      return { ok: false, reason };
    }
    upload.replay(feed.roads);
    for (const line of startLines(runMode, "server", strategy, startBalance)) core.log("system", line);
    core.record("start", { mode: runMode, engine: "server" });
    return { ok: true };
  }

  /**
   * A roulette run is always decided and settled on this page, never uploaded and never real. Only roulette tables
   * take its bets, so that it never runs together with baccarat tables.
   */
  #startRoulette(startBalance: number): StartResult {
    const { strategy, run } = this.#core.state;
    const refuse = (reason: string): StartResult => {
      this.#core.record("start_refused", { why: "roulette", reason, mode: "virtual" });
      this.#core.log("warn", reason);
      return { ok: false, reason };
    };
    // The refusals of every start came before; a roulette run already going is not started twice.
    if (run === "running") return refuse("이미 돌고 있습니다.");
    writeText(KEYS.startBalance, String(startBalance));
    this.begin("local", strategy, emptyLedger(startBalance), null);
    this.#parts.local.dropEngine();
    this.#parts.roulette.begin(strategy, startBalance);
    return { ok: true };
  }

  #startLocal(strategy: LiveStrategy, startBalance: number): void {
    this.begin("local", strategy, emptyLedger(startBalance), null);
    for (const line of startLines("virtual", "local", strategy, startBalance)) this.#core.log("system", line);
    this.#core.record("start", { mode: "virtual", engine: "local" });
  }

  /** A new run's state: on the server, or on this page with an engine of its own on the frozen strategy. */
  begin(
    mode: EngineMode,
    strategy: LiveStrategy,
    ledger: LedgerView,
    sessionId: string | null,
    runMode: RunMode = "virtual",
  ): void {
    const { local, upload, targets, decisions } = this.#parts;
    this.#parts.stopTimers();
    const frozen = derive(normalise(strategy));
    local.begin(mode === "local", frozen, ledger.startBalance);
    upload.forgetTables();
    if (sessionId !== this.#core.state.sessionId) this.#parts.review().runChanged();
    this.#core.set({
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
    if (mode === "server") {
      targets.reset();
      targets.schedule();
      upload.start();
      decisions.startSnapshots();
    }
  }
}
