import type { NativeClient } from "../../client/nativeClient";
import { type RunTargets, runTargets, sameTargets } from "../../domain/run";
import type { StopCauseRecord } from "./liveState";
import type { LiveStore } from "./liveStore";

const TARGETS_DELAY_MS = 300;

export interface TargetSyncHost {
  client(): NativeClient | null;
  stop(reason: string, cause: StopCauseRecord): Promise<void>;
}

/** Tells the server which tables of a recorded run it may decide on. */
export class RunTargetSync {
  readonly #core: LiveStore;
  readonly #host: TargetSyncHost;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #sent: RunTargets | null = { mode: "all" };
  #sending = false;

  constructor(core: LiveStore, host: TargetSyncHost) {
    this.#core = core;
    this.#host = host;
  }

  /** The server was told of no table to decide on: it is offered no round to bet. */
  get noneSent(): boolean {
    return this.#sent?.mode === "none";
  }

  /** A new server run starts with every table. */
  reset(): void {
    this.#sent = { mode: "all" };
  }

  /** The server is told which tables it may decide on, 300 ms after the tables or the filters change. */
  schedule(): void {
    if (!this.#core.serverRun || this.#core.state.run !== "running") return;
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => void this.sync(), TARGETS_DELAY_MS);
  }

  /** Sends the run's targets when they changed; false when the server did not take them (the run then stops). */
  async sync(): Promise<boolean> {
    const client = this.#host.client();
    const sessionId = this.#core.state.sessionId;
    this.#timer = null;
    if (!client || !sessionId) return false;
    if (this.#sending) {
      // One at a time: the change waits for the send on its way.
      this.schedule();
      return true;
    }
    const known = [...this.#core.tables.keys()];
    const targets = runTargets(known, known.filter(this.#core.shown), this.#core.state.targets);
    if (sameTargets(this.#sent, targets)) return true;
    this.#sending = true;
    try {
      if (targets.mode === "none") {
        const reply = (await client.liveTargetsNone(sessionId)) as { targetMode?: string };
        if (reply?.targetMode !== "none") throw { code: "targets_mismatch" };
      } else {
        await client.liveTargets(sessionId, targets.mode === "all" ? known.sort() : targets.tableIds);
      }
      this.#sent = targets;
      return sessionId === this.#core.state.sessionId;
    } catch (failure) {
      if (sessionId !== this.#core.state.sessionId) return false;
      const code = (failure as { code?: string })?.code ?? "unknown";
      this.#core.log("alert", `실행 대상을 확인하지 못해 중지합니다. (${code})`);
      await this.#host.stop("user_requested", { cause: "targets_failed", code });
      return false;
    } finally {
      this.#sending = false;
    }
  }
}
