// Arming real play: binding the native order path to the server run with the operator's limits, switching it off
// again, and arming the same run once more after a transient loss of the vendor window or a restart of the page.

import { siteLoginIdProblem } from "../../domain/orderIds";
import {
  capsProblem,
  codeMessage,
  codeOf,
  type DisarmReason,
  disarmWhy,
  money,
  REARM_REASONS,
  type RealCaps,
  RealLedger,
  rearmDelayMs,
  resumeText,
  roundExposure,
} from "../../domain/real";
import { KEYS, readJson, readText, writeJson, writeText } from "../storage";
import type { KeepAlive } from "./keepAlive";
import type { RealBalance } from "./realBalance";
import type { RealReporting } from "./realReporting";
import { RECENT_MS, type RealState } from "./realState";
import type { RealStops } from "./realStops";
import type { ArmResult } from "./realTypes";

const REARM_ALERT_FAILURES = 60;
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
/** Disarm reasons after which no page-wide alert is shown: the operator's own, or one that says so itself. */
const SILENT_REASONS: readonly DisarmReason[] = [
  "user",
  "strategy_stop",
  "loss_limit",
  "balance_floor",
  "arm_expired",
  "vendor_rejects",
];

export interface ArmOptions {
  uid: string | null;
  caps: RealCaps;
  resume?: boolean;
  quiet?: boolean;
  /** The arming after the server stopped the run at its profit cap. */
  capRestart?: boolean;
}

export class RealArming {
  readonly #state: RealState;
  readonly #reporting: RealReporting;
  readonly #balance: RealBalance;
  readonly #stops: RealStops;
  readonly #keepAlive: KeepAlive;
  #rearm: { sessionId: string; caps: RealCaps; failures: number; busy: boolean } | null = null;
  #rearmTimer: ReturnType<typeof setTimeout> | null = null;
  /** The native arming's last message while an arming runs, and how often it waited for earlier orders to settle. */
  #armPhase: { phase: string | null; attempts: number } = { phase: null, attempts: 0 };

  constructor(
    state: RealState,
    parts: { reporting: RealReporting; balance: RealBalance; stops: RealStops; keepAlive: KeepAlive },
  ) {
    this.#state = state;
    this.#reporting = parts.reporting;
    this.#balance = parts.balance;
    this.#stops = parts.stops;
    this.#keepAlive = parts.keepAlive;
    const { host } = state;
    host.live?.onArm(({ phase, data }) => {
      if (!state.view.arming) return;
      this.#armPhase = { phase, attempts: this.#armPhase.attempts + (phase === "settle_wait" ? 1 : 0) };
      if (phase === "settle_wait") {
        state.set({ progress: { phase: "settling" } });
        host.record("arm_wait", { attempt: this.#armPhase.attempts, ...data });
      } else if (phase === "review_progress" && Number.isInteger(data.done) && Number.isInteger(data.total))
        state.set({ progress: { phase: "reviewing", done: Number(data.done), total: Number(data.total) } });
      else if (phase === "review") {
        state.set({ progress: { phase: "reviewing" } });
        host.record("arm_review", { ...data });
      }
    });
  }

  #sinceStop(): number | null {
    return this.#state.host.sinceStopMs?.() ?? null;
  }

  #refuse(why: string, text: string, quiet: boolean): ArmResult {
    this.#state.host.record("start_refused", { why, reason: text, mode: "real", sinceStopMs: this.#sinceStop() });
    if (!quiet) this.#state.host.log("warn", `⚠️ [실베팅 켜기] ${text}`);
    return { ok: false, reason: text };
  }

  async arm(options: ArmOptions): Promise<ArmResult> {
    const state = this.#state;
    const { host } = state;
    const quiet = options.quiet === true;
    if (!options.resume && !options.capRestart) this.#keepAlive.cancel();
    const live = host.live;
    if (host.feedHeld?.()) return this.#refuse("feed_held", codeMessage("live_feed_protection_held"), quiet);
    if (!live?.canOrder)
      return this.#refuse(
        "no_order_path",
        "이 빌드에서는 실주문 경로를 쓸 수 없습니다. (PC 연결 프로그램 업데이트 필요)",
        quiet,
      );
    if (host.vendorState() !== "open")
      return this.#refuse("vendor_not_open", "업체 창을 먼저 열고 로그인·멀티플레이 화면까지 들어가 주세요.", quiet);
    const typed = options.uid?.trim() ?? "";
    const uid = typed || readText(KEYS.vendorUid) || null;
    const uidProblem = uid === null ? null : siteLoginIdProblem(uid);
    if (uidProblem) return this.#refuse("uid_invalid", uidProblem, quiet);
    if (uid !== null) writeText(KEYS.vendorUid, uid);
    const rearm = state.view.armed || state.view.resuming || options.resume === true;
    const isRearm = rearm && host.realRunning();
    const caps =
      isRearm && state.view.caps ? { ...options.caps, dailyLossLimit: state.view.caps.dailyLossLimit } : options.caps;
    const problem = capsProblem(caps);
    if (problem) return this.#refuse("caps_invalid", problem, quiet);

    const generation = ++state.generation;
    this.#armPhase = { phase: null, attempts: 0 };
    state.set({ arming: true, progress: null });
    const started = Date.now();
    let newRun: string | null = null;
    try {
      let sessionId = host.sessionId();
      if (!isRearm) {
        const run = await host.startRealRun(caps);
        if ("reason" in run) return this.#refuse(run.code ?? "start_failed", run.reason, quiet || run.logged === true);
        sessionId = run.sessionId;
        newRun = sessionId;
      }
      host.record("arm_begin", {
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
          balance: state.view.balance,
          lossLimit: caps.lossLimit,
          balanceFloor: caps.balanceFloor,
          rejectStreak: 3,
          realProfit: isRearm ? state.ledger.realProfit : 0,
        })) as typeof reply;
        if (typeof reply?.bindingId !== "string" || reply.bindingId.length === 0)
          throw new Error("live_binding_required");
      } catch (failure) {
        const code = codeOf((failure as Error).message);
        host.record("arm_failed", {
          code,
          rearm: isRearm,
          stale: generation !== state.generation,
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
        generation !== state.generation ||
        host.sessionId() !== sessionId ||
        host.vendorState() !== "open" ||
        host.feedHeld?.() === true;
      if (stale) {
        await live.arm({ enabled: false }).catch(() => undefined);
        host.record("arm_stale", { rearm: isRearm });
        await this.#stopNewRun(newRun, generation);
        return this.#refuse("arm_stale", codeMessage("live_execution_changed"), quiet);
      }
      state.binding = { sessionId, bindingId: reply.bindingId };
      host.record("arm", {
        uid: uid ? `${uid.slice(0, 2)}***` : null,
        ...caps,
        balance: state.view.balance,
        ...(reply.arm ?? {}),
      });
      if (!isRearm) this.#newArming();
      writeJson(KEYS.realCaps, caps);
      this.#balance.armed();
      this.clearRearm();
      state.armedAt = Date.now();
      if (!isRearm) state.refusals = { count: 0, lastSentAt: state.armedAt, codes: new Map() };
      state.set({
        armed: true,
        resuming: false,
        caps,
        uid,
        sessionId,
        autoStopped: null,
        ...(uid && { needUid: false }),
      });
      this.#noteShown(sessionId, state.ledger.realProfit);
      this.#keepAlive.armed();
      state.publish();
      host.log(
        "alert",
        `🔴 [실베팅 시작] 로그인 아이디 ${uid ?? "자동 감지"} · 이번 실행 ${caps.perSession > 0 ? money(caps.perSession) : "없음"} · 동시 테이블 ${caps.maxTables}`,
        `↳ 한 판 최대 금액 ${money(roundExposure(caps, host.ladder?.() ?? []).exposure)}(한 판 한도 ${money(roundExposure(caps, []).ceiling)}) / 잔액 제한 없음 · 손실 상한 ${caps.lossLimit > 0 ? `−${money(caps.lossLimit)}` : "없음"} · 잔액 하한 ${caps.balanceFloor > 0 ? money(caps.balanceFloor) : "없음"} · 하루 손실 한도 ${caps.dailyLossLimit > 0 ? `−${money(caps.dailyLossLimit)}` : "없음"}`,
      );
      if (!quiet)
        host.log("alert", "🔴 실주문이 실제로 업체에 전송됩니다. 중지하려면 하단 ⏹ 실베팅 즉시 중지를 누르세요.");
      return { ok: true };
    } finally {
      if (generation === state.generation) state.set({ arming: false, progress: null });
    }
  }

  /**
   * A new arming, not a re-arm: the old list's recent orders are remembered as the previous run's, and the ledger,
   * the reports and the stop latch start again.
   */
  #newArming(): void {
    const state = this.#state;
    const now = Date.now();
    state.recent = state.ledger.orders
      .filter((order) => !order.cancel && RECENT_STATES.has(order.state) && now - order.at <= RECENT_MS)
      .slice(-RECENT_KEPT)
      .map((order) => ({ orderId: order.orderId, tableId: order.tableId, roundId: order.roundId, at: now }));
    if (state.recent.length > 0)
      state.host.record("arm_inherited", {
        orders: state.recent.length,
        tables: new Set(state.recent.map((order) => order.tableId)).size,
      });
    state.ledger = new RealLedger();
    this.#reporting.reset();
    this.#stops.unlatch();
  }

  /** A refused arming leaves no run of its own behind: the new run stops, unless a newer arming took it. */
  async #stopNewRun(runId: string | null, generation: number): Promise<void> {
    const state = this.#state;
    if (runId === null || generation !== state.generation || state.host.sessionId() !== runId) return;
    await state.host.stopRun(runId, "user_requested");
  }

  /** Switches real orders off. After a transient loss while the run goes on, the same run waits to arm again. */
  async disarm(reason: DisarmReason, options: { quiet?: boolean; midnight?: boolean } = {}): Promise<void> {
    const state = this.#state;
    const { host } = state;
    const wasArmed = state.view.armed;
    state.generation += 1;
    state.binding = null;
    state.set({ armed: false, arming: false, progress: null });
    this.#balance.stopAgeTicks();
    this.#keepAlive.disarmed();
    if (reason === "user") this.#keepAlive.cancel();
    await host.live?.arm({ enabled: false }).catch(() => undefined);
    if (!wasArmed) return;
    host.record("disarm", { reason });
    host.copyOff?.();
    host.log(
      "system",
      `⏹ [실베팅 중지] ${options.midnight ? "자정 정산으로" : disarmWhy(reason)} 실주문 전송을 즉시 해제했습니다. 이미 걸린 베팅은 결과까지 표시됩니다.`,
    );
    const sessionId = host.sessionId();
    const waits = REARM_REASONS.includes(reason) && host.realRunning() && sessionId !== null && state.view.caps;
    if (waits && sessionId && state.view.caps) {
      this.#rearm = { sessionId, caps: state.view.caps, failures: 0, busy: false };
      state.set({ resuming: true });
      host.record("auto_rearm_wait", { reason });
      host.log("system", `[이어받기] ${resumeText(reason)}`);
      this.#scheduleRearm();
    }
    if (!options.quiet && !SILENT_REASONS.includes(reason) && !(waits && reason !== "vendor_closed")) {
      host.alert("⏹ 실베팅 해제", `${disarmWhy(reason)} 실주문 전송이 해제되었습니다.\n${resumeText(reason)}`);
    }
  }

  /** Nothing waits to arm again. */
  clearRearm(): void {
    this.#rearm = null;
    if (this.#rearmTimer) clearTimeout(this.#rearmTimer);
    this.#rearmTimer = null;
    if (this.#state.view.resuming) this.#state.set({ resuming: false });
  }

  /**
   * A real run that was running when the page or the program started again: not armed, but waiting to arm the same
   * run with its limits and its real profit once the vendor window is open.
   */
  resumeRun(sessionId: string, caps: RealCaps, realProfit: number): void {
    const state = this.#state;
    state.ledger = new RealLedger();
    state.ledger.realProfit = realProfit;
    this.#noteShown(sessionId, realProfit);
    this.#rearm = { sessionId, caps, failures: 0, busy: false };
    state.set({ caps, sessionId, resuming: true });
    state.publish();
    state.host.record("auto_rearm_wait", { reason: "restart" });
    this.#scheduleRearm();
  }

  /** The run stopped or left real mode: nothing waits to arm again, and a live arming ends. */
  runEnded(): void {
    this.clearRearm();
    if (this.#state.view.armed) void this.disarm("stopped", { quiet: true });
  }

  #scheduleRearm(): void {
    const rearm = this.#rearm;
    if (!rearm || this.#rearmTimer) return;
    this.#rearmTimer = setTimeout(() => {
      this.#rearmTimer = null;
      void this.#tryRearm();
    }, rearmDelayMs(rearm.failures));
  }

  /** The vendor window, or its game link, came back: a waiting re-arm tries at once, on its ladder. */
  vendorChanged(): void {
    if (this.#rearm && !this.#rearm.busy) this.#scheduleRearm();
  }

  async #tryRearm(): Promise<void> {
    const state = this.#state;
    const { host } = state;
    const rearm = this.#rearm;
    if (!rearm || rearm.busy) return;
    if (!host.realRunning() || host.sessionId() !== rearm.sessionId || state.view.armed) {
      this.clearRearm();
      return;
    }
    // Not yet: the window is not open, or its game link is still down. Nothing counts as a failure then; the window's
    // return, or the link's, asks again (`vendorChanged`).
    if (host.vendorState() !== "open" || host.vendorDown?.() === true) return;
    rearm.busy = true;
    const result = await this.arm({ uid: null, caps: rearm.caps, resume: true, quiet: rearm.failures >= 2 });
    rearm.busy = false;
    if (result.ok) {
      host.record("restart_rearm", {});
      host.log("system", "[이어받기] 업체 창이 준비되어 이 실행의 한도로 실베팅을 다시 켰습니다.");
      return;
    }
    if (this.#rearm !== rearm) return;
    rearm.failures += 1;
    host.record("restart_rearm_failed", { reason: result.reason.slice(0, 120) });
    if (rearm.failures === REARM_ALERT_FAILURES) {
      host.log(
        "alert",
        "[이어받기] 한 시간째 실베팅을 다시 켜지 못했습니다 — 업체 창의 로그인과 바카라 방을 확인해 주세요. 준비되면 저절로 다시 켭니다.",
      );
    }
    this.#scheduleRearm();
  }

  /** The first time this page shows a run, its profit then is kept: what the page shows counts from it. */
  #noteShown(sessionId: string, profit: number): void {
    const stored = readJson(KEYS.realShownFrom) as { sessionId?: unknown; profit?: unknown } | null;
    if (stored?.sessionId === sessionId && Number.isFinite(Number(stored.profit))) {
      this.#state.set({ shownFrom: Number(stored.profit) });
      return;
    }
    writeJson(KEYS.realShownFrom, { sessionId, profit, at: Date.now() });
    this.#state.set({ shownFrom: profit });
  }
}
