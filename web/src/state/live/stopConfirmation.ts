import type { ApiError } from "../../client/errors";
import {
  newStopConfirmation,
  type PendingStop,
  pollStop,
  readPendingStop,
  STOP_POLL_MS,
  type StopConfirmation,
  stopConfirmationText,
} from "../../domain/run";
import { usageTrail } from "../../domain/usageTrail";
import { readDurable, writeDurable } from "../durable";
import type { SessionController } from "../session";
import { KEYS, readJson, removeKey, writeJson } from "../storage";
import type { LiveStore } from "./liveStore";

const pendingOf = (confirmation: StopConfirmation): PendingStop => ({
  sessionId: confirmation.sessionId,
  reason: confirmation.reason,
  at: confirmation.requestedAt,
});

/**
 * A server run's stop until the server confirms it: kept on disk from the press on, polled, asked again by the
 * operator, and taken up again after a restart of the page.
 */
export class StopConfirmations {
  readonly #core: LiveStore;
  readonly #session: SessionController;

  constructor(core: LiveStore, session: SessionController) {
    this.#core = core;
    this.#session = session;
  }

  /** At page start, a stop that was asked and never confirmed shows as asked again. */
  showStored(): void {
    const pending = readPendingStop(readJson(KEYS.pendingStop), Date.now());
    if (pending) this.#show(pending);
    else void this.stored().then((kept) => kept && !this.#core.state.stopConfirm && this.#show(kept));
  }

  set(confirmation: StopConfirmation | null): void {
    this.#core.set({ stopConfirm: confirmation });
    const pending = confirmation && confirmation.phase !== "confirmed" ? pendingOf(confirmation) : null;
    if (pending) writeJson(KEYS.pendingStop, pending);
    else removeKey(KEYS.pendingStop);
    void writeDurable(KEYS.pendingStop, pending);
  }

  /**
   * A stop the operator asked for is on disk before it shows as asked and before the server hears of it: the page
   * store alone loses it to a kill right after the press, and the restart would then take the run over again.
   */
  async ask(confirmation: StopConfirmation): Promise<void> {
    const pending = pendingOf(confirmation);
    writeJson(KEYS.pendingStop, pending);
    if (!(await writeDurable(KEYS.pendingStop, pending))) this.#core.record("pending_stop_not_durable", {});
    this.#core.set({ stopConfirm: confirmation });
  }

  /** The stored stop not yet confirmed: the page store's copy, else the one on disk. */
  async stored(): Promise<PendingStop | null> {
    const now = Date.now();
    const local = readPendingStop(readJson(KEYS.pendingStop), now);
    if (local) return local;
    const kept = readPendingStop(await readDurable(KEYS.pendingStop), now);
    // The page store lost it in a crash: it holds the copy again, as the other parts of the page read it there.
    if (kept) writeJson(KEYS.pendingStop, kept);
    return kept;
  }

  #show(pending: PendingStop): void {
    this.#core.set({
      stopConfirm: { ...newStopConfirmation(pending.sessionId, pending.reason, pending.at, 0), phase: "requested" },
    });
  }

  /** Asks the server how the stop stands every few seconds, while the stop's operation is the one in force. */
  async poll(operation: number): Promise<void> {
    const client = this.#session.client;
    while (client && operation === this.#core.operation) {
      const confirmation = this.#core.state.stopConfirm;
      if (confirmation?.phase !== "requested") return;
      await new Promise((resolve) => setTimeout(resolve, STOP_POLL_MS));
      let next: StopConfirmation;
      try {
        const run = (await client.liveGet(confirmation.sessionId)) as { state?: string };
        next = pollStop(confirmation, { state: String(run?.state ?? "") }, Date.now());
      } catch (failure) {
        next = pollStop(confirmation, { code: (failure as ApiError).code }, Date.now());
      }
      if (operation !== this.#core.operation) return;
      this.set(next);
      const text = stopConfirmationText(next);
      if (text) this.#core.log(next.phase === "confirmed" ? "info" : "warn", text);
    }
  }

  /** The operator's check again of an unconfirmed stop: resend the stop when the server still ran, then poll. */
  async confirm(): Promise<void> {
    const client = this.#session.client;
    const confirmation = this.#core.state.stopConfirm;
    if (!client || !confirmation || confirmation.phase === "confirmed") return;
    const operation = this.#core.nextOperation();
    if (confirmation.serverState === null || confirmation.serverState === "running") {
      try {
        await client.liveStop(confirmation.sessionId, confirmation.reason);
        usageTrail.record("stop_resent");
      } catch {
        usageTrail.record("stop_resend_failed");
      }
    }
    this.set({ ...confirmation, phase: "requested", requestedAt: Date.now(), operation });
    await this.poll(operation);
  }

  /** A run the page will not take over after its restart is stopped on the server, and followed until it is. */
  async bootStop(sessionId: string): Promise<void> {
    const client = this.#session.client;
    if (!client) return;
    usageTrail.record("boot_stop");
    const operation = this.#core.nextOperation();
    const confirmation = newStopConfirmation(sessionId, "user_requested", Date.now(), operation);
    await this.ask(confirmation);
    try {
      const reply = (await client.liveStop(sessionId, "user_requested")) as { state?: string };
      if (reply?.state === "stopped") {
        this.set({ ...confirmation, phase: "confirmed", serverState: "stopped" });
        this.#core.log("info", "이전에 실행 중이던 것을 정리했습니다. 다시 시작하려면 ▶ 가상베팅 시작을 누르세요.");
        return;
      }
      this.#core.log(
        "warn",
        `지난 실행의 중지를 요청했습니다(상태 ${reply?.state ?? "알 수 없음"}). 서버의 완료 확인 전에는 새로 시작하지 않습니다.`,
      );
    } catch (failure) {
      this.#core.log(
        "warn",
        `지난 실행의 중지 요청이 확인되지 않았습니다. (${(failure as ApiError).code}) 완료가 확인되기 전에는 새로 시작할 수 없습니다 — 하단의 「다시 확인」을 누르세요. 지난 기록은 따로 조회합니다.`,
      );
    }
    await this.poll(operation);
  }
}
