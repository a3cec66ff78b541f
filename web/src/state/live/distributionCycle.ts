import type { ApiError } from "../../client/errors";
import type { SessionController } from "../session";
import type { LiveStore } from "./liveStore";
import type { LocalRun } from "./localRun";
import { serverDistribution } from "./serverReply";

/** The operator's answer to a finished two-step cycle of the distribution room: go on (a win restarts, a loss spreads it) or stop. */
export class DistributionCycle {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  readonly #local: LocalRun;

  constructor(core: LiveStore, session: SessionController, local: LocalRun) {
    this.#core = core;
    this.#session = session;
    this.#local = local;
  }

  async answer(go: boolean): Promise<void> {
    const core = this.#core;
    if (!core.state.distribution.cycle) return;
    const client = this.#session.client;
    const sessionId = core.state.sessionId;
    if (core.serverRun && client && sessionId) {
      try {
        const reply = go ? await client.distributionContinue(sessionId) : await client.distributionStop(sessionId);
        if (sessionId !== core.state.sessionId) return;
        const type = (core.state.runStrategy ?? core.state.strategy).distributionType;
        core.set({ distribution: serverDistribution(reply, type) });
      } catch (failure) {
        const code = (failure as ApiError).code;
        core.log(
          "warn",
          go
            ? `서버에 1회차 묶음 확인을 반영하지 못했습니다. (${code})`
            : `서버에 1회차 묶음 취소를 반영하지 못했습니다. (${code})`,
        );
      }
      return;
    }
    const engine = this.#local.engine;
    if (engine) this.#local.apply(go ? engine.confirmCycle() : engine.cancelCycle());
  }
}
