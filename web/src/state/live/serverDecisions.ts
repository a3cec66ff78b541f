import { restartChangedLine, serverRestartScheduled, stopReasonText } from "../../domain/run";
import type { SessionController } from "../session";
import type { LiveStore } from "./liveStore";
import { appendLog } from "./logs";
import { playEffect } from "./pageEvents";
import type { RealPlay } from "./realPlay";
import type { RealReview } from "./realReview";
import { betFrom, ledgerFrom, readEventsReply, serverBadges, serverDistribution } from "./serverReply";

const SNAPSHOT_MS = 3_000;
const MAX_BETS = 1_000;

export interface DecisionsHost {
  real(): RealPlay;
  review(): RealReview;
  /** The run ends here: its summary, its records and its stop lines. */
  finish(reason: string, serverTookStop: boolean, confirmed: boolean): void;
  /** A stopped virtual run's summary follows its ledger while its last bets settle. */
  followSummary(): void;
  /** Uploads go on (after a stop, while the run's last bets settle; after a restart, for the run again). */
  keepUploading(): void;
}

/**
 * What the server decided and settled on the run it records: the replies to the uploads, its snapshots every 3 s,
 * and the stops and restarts it made.
 */
export class ServerDecisions {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  readonly #host: DecisionsHost;
  #snapshotTimer: ReturnType<typeof setInterval> | null = null;
  /** The run's real state as the server's last snapshot gave it. */
  #serverReal: { keepAlive?: unknown } | null = null;

  constructor(core: LiveStore, session: SessionController, host: DecisionsHost) {
    this.#core = core;
    this.#session = session;
    this.#host = host;
  }

  /** The keep-alive settings of the run's real state, as the server's last snapshot gave them. */
  get keepAliveSettings(): unknown {
    return this.#serverReal?.keepAlive ?? null;
  }

  startSnapshots(): void {
    this.#snapshotTimer = setInterval(() => void this.#snapshotTick(), SNAPSHOT_MS);
  }

  stopSnapshots(): void {
    if (this.#snapshotTimer) clearInterval(this.#snapshotTimer);
    this.#snapshotTimer = null;
  }

  /** The server's reply to an upload: the bets it placed (real ones go out), what it settled, the run's new state. */
  applyReply(reply: Record<string, unknown>): void {
    const core = this.#core;
    const real = this.#host.real();
    const strategy = core.state.runStrategy ?? core.state.strategy;
    // The run's lock of new orders, when the reply brings it, holds the orders and copies from this reply on.
    this.#host.review().applyFeedStatus(reply?.feedProtection);
    if (core.state.runMode === "real" && core.state.run === "running" && Array.isArray(reply?.placedBets)) {
      for (const item of reply.placedBets as Record<string, unknown>[]) {
        const bet = betFrom(item, strategy);
        if (!bet) continue;
        const { id: betId, tableId, roundId, side, amount, origin, step } = bet;
        void real.placeBet({ betId, tableId, roundId, side, amount, origin, step });
      }
    }
    const read = readEventsReply(reply, core.state, strategy, (id) => core.tables.get(id)?.name ?? id);
    if (read.serverTime !== null)
      this.#session.store.setState({ serverClock: { server: read.serverTime, local: Date.now() } });
    const resultFlash = { ...core.state.resultFlash };
    // In a real run the virtual book is for reference only: the effects follow what the vendor settled.
    const effects = core.state.runMode === "real" ? realSettlements(reply?.realSettled) : read.effects;
    for (const { tableId, tone, delta } of effects) {
      resultFlash[tableId] = { tone, delta, at: Date.now() };
      if (tone !== "tie") playEffect(tableId, delta);
    }
    const bets = read.bets.slice(-MAX_BETS);
    core.set({
      bets,
      ledger: read.ledger,
      logs: appendLog(core.state.logs, read.lines),
      tableStates: read.tableStates,
      resultFlash,
      ...(Array.isArray(reply?.tables) && { roomBadges: serverBadges(reply.tables) }),
    });
    this.#host.followSummary();
    // The followed AIs' picks the server handed this run, for the pick announcer.
    if (Array.isArray(reply?.aiPicks) && reply.aiPicks.length > 0) core.set({ aiPicks: reply.aiPicks });
    this.#applyServerState(read.state, read.stopReason);
  }

  /** A run the server stopped stops here; one it restarted runs again. */
  #applyServerState(state: string, reason: string | null, restartAt: number | null = null): void {
    const core = this.#core;
    const real = this.#host.real();
    if (state === "stopped" && core.state.run === "running") {
      const why = reason ?? "user_requested";
      const realRun = core.state.runMode === "real";
      core.log("system", stopReasonText(why));
      // The server's stop ends the arming as the strategy's, before the run ends and with it any order.
      if (realRun) void real.disarm("strategy_stop", { quiet: true });
      this.#host.finish(why, true, true);
      // The restart follows the restart time saved now, which the operator may have changed while the run ran.
      const savedMinutes = core.state.strategy.restartAfterMinutes;
      // A real run stopped at its profit cap arms again with the same limits and rests until its restart time.
      if (realRun && why === "stop_win") real.capStopped(savedMinutes);
      else if (!realRun && serverRestartScheduled("virtual", why)) real.virtualCapStopped(savedMinutes);
      this.#host.keepUploading();
      // The server restarts a run it stopped at its profit cap or loss stop: the snapshot tells when it did.
      if (serverRestartScheduled(core.state.runMode ?? "virtual", why)) {
        const runMinutes = core.state.runStrategy?.restartAfterMinutes ?? savedMinutes;
        const changed = restartChangedLine(core.state.runMode ?? "virtual", savedMinutes, runMinutes);
        if (changed) core.log("info", changed);
        this.startSnapshots();
      }
    } else if (state === "running" && core.state.run === "stopped" && core.state.stopConfirm?.phase !== "requested") {
      core.set({ run: "running", runSummary: null, runStartedAt: Date.now(), restartAt: null });
      core.log(
        "system",
        "🚀 [자동 재시작] 재시작 타임 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을 재개합니다.",
      );
      real.virtualRestarted(core.state.strategy.restartAfterMinutes);
      this.#host.keepUploading();
      if (!this.#snapshotTimer) this.startSnapshots();
    }
    if (state === "stopped" && core.state.run === "stopped" && restartAt !== null) core.set({ restartAt });
  }

  /**
   * Reads today's real result again from the snapshot of the run this page holds, for the arming dialog: after a run
   * stops the snapshots are no longer polled, while the results of its last orders still come in.
   */
  async refreshRealToday(): Promise<void> {
    const client = this.#session.client;
    const sessionId = this.#core.state.sessionId;
    if (!client || !sessionId || this.#core.state.mode !== "server") return;
    try {
      const snapshot = (await client.liveSnapshot(sessionId)) as { session?: Record<string, unknown> } | null;
      if (sessionId === this.#core.state.sessionId) this.#host.real().noteToday(snapshot?.session?.realToday);
    } catch {
      // The figure held stays; the next snapshot brings a new one.
    }
  }

  async #snapshotTick(): Promise<void> {
    const core = this.#core;
    const client = this.#session.client;
    const sessionId = core.state.sessionId;
    if (!client || !sessionId || core.state.mode !== "server") return;
    try {
      const snapshot = (await client.liveSnapshot(sessionId)) as {
        session?: Record<string, unknown>;
        tables?: unknown;
        distribution?: unknown;
      };
      if (sessionId !== core.state.sessionId || !snapshot?.session) return;
      const type = (core.state.runStrategy ?? core.state.strategy).distributionType;
      this.#host.review().applyFeedStatus(snapshot.session.feedProtection);
      const real = snapshot.session.real;
      this.#serverReal = typeof real === "object" && real !== null ? (real as { keepAlive?: unknown }) : null;
      this.#host.real().noteServerFigures(real);
      this.#host.real().noteToday(snapshot.session.realToday);
      core.set({
        ledger: ledgerFrom(snapshot.session.ledger, core.state.ledger),
        distribution: serverDistribution(snapshot.distribution, type),
        roomBadges: serverBadges(snapshot.tables),
      });
      const restartAt = Date.parse(String(snapshot.session.restartAt ?? ""));
      if (snapshot.session.state === "stopped" && core.state.run === "stopped" && !Number.isFinite(restartAt)) {
        // Stopped for good: nothing more to watch for.
        this.stopSnapshots();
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
