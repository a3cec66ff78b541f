import type { ApiError } from "../../client/errors";
import { DEFAULT_CAPS, storedCaps } from "../../domain/real";
import type { RunMode } from "../../domain/run";
import { usageTrail } from "../../domain/usageTrail";
import type { SessionController } from "../session";
import type { LiveStore } from "./liveStore";
import type { LiveUpload } from "./liveUpload";
import type { RealPlay } from "./realPlay";
import type { RunStart } from "./runStart";
import {
  betFrom,
  ledgerFrom,
  serverBadges,
  serverDistribution,
  type TableRunState,
  tableStateFrom,
} from "./serverReply";
import type { ServerStrategy } from "./serverStrategy";
import type { StopConfirmations } from "./stopConfirmation";

const RESUME_SNAPSHOTS = 3;
const RESUME_SNAPSHOT_GAP_MS = 2_000;

interface RunSnapshot {
  session?: Record<string, unknown>;
  tables?: unknown;
  pendingBets?: unknown;
  distribution?: unknown;
}

export interface ResumeParts {
  real(): RealPlay;
  start: RunStart;
  upload: LiveUpload;
  strategy: ServerStrategy;
  confirmations: StopConfirmations;
}

/** At sign-in, once per page: the server's strategy, and the run it still has running taken over or stopped. */
export class RunResume {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  readonly #parts: ResumeParts;
  #resumed = false;

  constructor(core: LiveStore, session: SessionController, parts: ResumeParts) {
    this.#core = core;
    this.#session = session;
    this.#parts = parts;
  }

  async resume(): Promise<void> {
    const client = this.#session.client;
    if (!client || this.#resumed) return;
    this.#resumed = true;
    await this.#parts.strategy.adopt();
    let current: Record<string, unknown> | null;
    try {
      current = (await client.liveCurrent()) as Record<string, unknown> | null;
    } catch (failure) {
      const error = failure as ApiError;
      if (!error.isAuth) {
        this.#core.log(
          "warn",
          `지난 실행을 조회하지 못했습니다. (${error.code}) 실행 중이던 것이 있으면 서버에 남아 있을 수 있습니다 — 「지난 실행 · 확인 필요」와 다시 조회로 확인하세요.`,
        );
      }
      return;
    }
    if (!current || typeof current.id !== "string" || current.state !== "running") return;
    const { confirmations } = this.#parts;
    const pending = await confirmations.stored();
    if (pending?.sessionId === current.id) {
      usageTrail.record("restart_stop_pending");
      this.#core.log("warn", "앱을 끄기 전에 멈추라고 한 실행이라 이어받지 않고 멈춥니다.");
      await confirmations.bootStop(current.id);
      return;
    }
    for (let attempt = 0; attempt < RESUME_SNAPSHOTS; attempt += 1) {
      try {
        const snapshot = (await client.liveSnapshot(current.id)) as RunSnapshot | null;
        this.#parts.real().noteToday(snapshot?.session?.realToday);
        if (snapshot?.session?.state === "running") {
          this.#resumeRun(current.id, snapshot);
          return;
        }
      } catch {
        // Tried again below.
      }
      await new Promise((resolve) => setTimeout(resolve, RESUME_SNAPSHOT_GAP_MS));
    }
    await confirmations.bootStop(current.id);
  }

  #resumeRun(sessionId: string, snapshot: RunSnapshot): void {
    const core = this.#core;
    const strategy = core.state.strategy;
    const session = snapshot.session ?? {};
    // A run with real caps or a real state is a real run, even when one of the two did not come.
    const runMode: RunMode = session.realCaps || session.real ? "real" : "virtual";
    this.#parts.start.begin("server", strategy, ledgerFrom(session.ledger, core.state.ledger), sessionId, runMode);
    this.#parts.upload.reset(Number(session.lastEventSeq) || 0);
    core.journal.startSession(sessionId);
    // The run goes on where the server has it: each table's step and stop, the bets still waiting, the groups.
    const tableStates: Record<string, TableRunState> = {};
    for (const table of Array.isArray(snapshot.tables) ? (snapshot.tables as Record<string, unknown>[]) : []) {
      if (typeof table.tableId === "string") tableStates[table.tableId] = tableStateFrom(table, Date.now());
    }
    const pending = Array.isArray(snapshot.pendingBets) ? (snapshot.pendingBets as Record<string, unknown>[]) : [];
    core.set({
      tableStates,
      bets: pending.flatMap((item) => betFrom(item, strategy) ?? []),
      distribution: serverDistribution(snapshot.distribution, strategy.distributionType),
      roomBadges: serverBadges(snapshot.tables),
    });
    const afterReopen = this.#session.state.afterAutoReopen;
    usageTrail.record(afterReopen ? "auto_reopen_resume" : "restart_resume");
    const kind = runMode === "real" ? "실베팅" : "가상";
    core.log(
      "system",
      afterReopen
        ? `연결이 잠시 끊겼다가 다시 이어졌습니다. ${kind} 실행을 그대로 이어갑니다.`
        : `앱을 다시 켜서 돌던 ${kind} 실행을 그대로 이어갑니다.`,
    );
    const real = this.#parts.real();
    const caps = runMode === "real" ? (storedCaps(session.realCaps) ?? real.storedCaps() ?? { ...DEFAULT_CAPS }) : null;
    if (caps) {
      const figures = (session.real ?? {}) as { realProfit?: unknown };
      const realProfit = Number.isFinite(Number(figures.realProfit)) ? Number(figures.realProfit) : 0;
      real.resumeRun(sessionId, caps, realProfit);
      core.log(
        "alert",
        "🔴 업체 창이 열리면 이 실행의 한도로 실베팅을 다시 켭니다. 멈추려면 하단 ⏹ 실베팅 즉시 중지를 누르세요.",
      );
    }
  }
}
