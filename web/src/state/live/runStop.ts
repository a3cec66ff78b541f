import type { ApiError } from "../../client/errors";
import { newStopConfirmation, realStopLines, virtualStopLines } from "../../domain/run";
import type { SessionController } from "../session";
import type { StopCauseRecord } from "./liveState";
import type { LiveStore } from "./liveStore";
import type { RealPlay } from "./realPlay";
import type { StopConfirmations } from "./stopConfirmation";

export interface RunStopHost {
  real(): RealPlay;
  confirmations: StopConfirmations;
  /** The run's timers end: uploads, snapshots, the local restart. */
  stopTimers(): void;
  /** Stops a run this page decides. */
  stopLocal(reason: string): void;
  /** Uploads go on after the stop, while the run's last bets settle. */
  keepUploading(): void;
}

/** The end of a run: the stop the operator or a rule asks, the server's word on it, the summary and the stop lines. */
export class RunStop {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  readonly #host: RunStopHost;
  #stoppedAt: number | null = null;
  #stopCause: StopCauseRecord | null = null;

  constructor(core: LiveStore, session: SessionController, host: RunStopHost) {
    this.#core = core;
    this.#session = session;
    this.#host = host;
  }

  /** How long ago the last run stopped, for the start records; null before any stop. */
  sinceStopMs(): number | null {
    return this.#stoppedAt === null ? null : Date.now() - this.#stoppedAt;
  }

  /** Stops the run; `cause` says what made the page stop it, for the run journal. */
  async stop(reason = "user_requested", cause: StopCauseRecord | null = null): Promise<void> {
    if (this.#core.state.run !== "running") return;
    // No real order starts once a stop is asked: the arming ends before the run does.
    if (this.#core.state.runMode === "real")
      await this.#host.real().disarm(reason === "user_requested" ? "user" : "stopped", { quiet: true });
    this.#stopCause = cause;
    if (this.#core.serverRun) {
      await this.#stopOnServer(reason);
      return;
    }
    this.#host.stopLocal(reason);
  }

  async #stopOnServer(reason: string): Promise<void> {
    const client = this.#session.client;
    const sessionId = this.#core.state.sessionId;
    if (!client || !sessionId) return;
    const confirmations = this.#host.confirmations;
    const operation = this.#core.nextOperation();
    const confirmation = newStopConfirmation(sessionId, reason, Date.now(), operation);
    await confirmations.ask(confirmation);
    let took = false;
    let confirmed = false;
    try {
      const reply = (await client.liveStop(sessionId, reason)) as { state?: string };
      took = true;
      confirmed = reply?.state === "stopped";
      if (confirmed) confirmations.set({ ...confirmation, phase: "confirmed", serverState: "stopped" });
    } catch (failure) {
      this.#core.log("warn", `서버에 멈춤을 알리지 못했습니다. (${(failure as ApiError).code})`);
    }
    // The run keeps uploading results of bets already placed; only new decisions end here.
    this.finish(reason, took, confirmed);
    this.#host.keepUploading();
    if (!confirmed) void confirmations.poll(operation);
  }

  /** The run ends here: its summary, its record and its stop lines. */
  finish(reason: string, serverTookStop: boolean, confirmed: boolean): void {
    const core = this.#core;
    const { ledger, bets, runStartedAt, runMode } = core.state;
    const pendingBets = bets.some((bet) => bet.outcome === "pending");
    this.#host.stopTimers();
    core.set({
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
    if (runMode === "real") this.#host.real().runEnded();
    core.record("stop", { reason, mode: runMode ?? "virtual", ...this.#stopCause });
    this.#stopCause = null;
    core.log("system", "🔄 [초기화] 오토 베팅 중지 - 모든 상태 원점 초기화");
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
    core.log("system", lines.text, lines.sub);
  }

  /** The bets of a stopped virtual run settle after its stop: its summary follows the ledger until they have. */
  followSummary(): void {
    const { run, runSummary: summary, ledger, bets } = this.#core.state;
    if (run !== "stopped" || summary?.mode !== "virtual") return;
    const { totalStaked: staked, profit, wins, losses, pushes } = ledger;
    const pendingBets = bets.some((bet) => bet.outcome === "pending");
    this.#core.set({ runSummary: { ...summary, staked, profit, wins, losses, pushes, pendingBets } });
  }

  /** What the vendor took of this real run and what of it has not settled yet, for its stop line. */
  #openRealOrders() {
    const view = this.#host.real().view;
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
}
