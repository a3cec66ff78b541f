import { type ApiError, isDeviceCode } from "../../client/errors";
import { FEED_RUN_LOCKED_TEXT } from "../../domain/real";
import type { CopyParts, CopyPhase } from "./copyTypes";

const LEASE_SECONDS = 30;
const RETRY_MS = [5_000, 10_000, 20_000, 30_000];
/** How long a release may go unanswered before the operator is told. */
const RELEASE_WAIT_MS = 10_000;

const REVISION_REQUIRED_TEXT =
  "이번 실행은 조건부 변경만 받는데 조건 없이 보냈습니다 — 서버의 현재 상태를 새로 읽어 저절로 다시 잡습니다. 옛 요청을 다시 보내지 않습니다. 바로 하려면 다시 켜기를 누르세요.";
const REVISION_CONFLICT_TEXT =
  "다른 변경이 먼저 적용되어 이 요청은 거절됐습니다(해제 응답이 늦게 도착했거나 다른 요청이 앞섰습니다) — 서버의 현재 상태를 새로 읽어 저절로 다시 잡습니다. 옛 요청을 다시 보내지 않습니다. 바로 하려면 다시 켜기를 누르세요.";

const isRevisionCode = (code: string) =>
  code === "copy_lease_revision_required" || code === "copy_lease_revision_conflict";

/**
 * The lease on the copy right for the run: taken and renewed with the server (conditionally where the host passes
 * it), given back once, retried on a ladder after a failure, and read for the operator's check.
 */
export class CopyLease {
  readonly #parts: CopyParts;
  #held = false;
  #leaseGeneration = 0;
  #expiresAtMs: number | null = null;
  #clockOffsetMs = 0;
  #retryAt = 0;
  #retries = 0;
  /** The lease's revision as the server last told it, for conditional changes. */
  #revision: number | null = null;
  /** The connection host turned out not to pass conditional changes: the plain form is used from then on. */
  #conditionalOff = false;
  /** A release that has not been answered; under plain changes nothing is taken again until it is. */
  #releasePending: Promise<void> | null = null;
  /** Counts the releases: a renewal answered after one was sent is not taken as the lease. */
  #releases = 0;
  /** The lease task running now: acquiring, renewing and giving back run one at a time, in the order asked. */
  #task: Promise<unknown> = Promise.resolve();
  /** Lease asks queued or on their way; a release asked meanwhile has to wait for their answers. */
  #asking = 0;
  /** The server granted a lease that was asked for before a release: the release waiting behind it gives it back. */
  #grantedAfterRelease = false;

  constructor(parts: CopyParts) {
    this.#parts = parts;
  }

  get held(): boolean {
    return this.#held;
  }

  /** A lease is held, or asked for and not answered yet: either one needs a release to end it. */
  get engaged(): boolean {
    return this.#held || this.#asking > 0;
  }

  /** The server's clock less this page's, from the last lease reply. */
  get clockOffsetMs(): number {
    return this.#clockOffsetMs;
  }

  /** A new run: nothing is held for it yet and the ladder starts again. */
  resetForRun(): void {
    this.#held = false;
    this.#retries = 0;
    this.#revision = null;
  }

  /** Whether a lease may be asked for now: the ladder's wait is over and no release is unanswered. */
  mayAcquire(now: number): boolean {
    return now >= this.#retryAt && this.#releasePending === null;
  }

  /** The seconds the held lease has left by the server's clock, or null when the server named no end. */
  secondsLeft(now: number): number | null {
    return this.#expiresAtMs === null ? null : (this.#expiresAtMs - (now + this.#clockOffsetMs)) / 1_000;
  }

  /** The lease ran out before it was renewed. */
  expired(now: number): void {
    this.#held = false;
    this.#parts.set({ phase: "lost", reason: "AI 실행권 유효시간이 지났습니다." });
    this.#retryAt = now + this.#retryDelay();
  }

  /** No lease is asked for again before ms have passed. */
  holdOff(ms: number): void {
    this.#retryAt = Date.now() + ms;
  }

  /** 5, 10, 20 and then 30 s by attempt. */
  #retryDelay(): number {
    const delay = RETRY_MS[Math.min(this.#retries, RETRY_MS.length - 1)] ?? 30_000;
    this.#retries += 1;
    return delay;
  }

  /** Whether lease changes go out conditionally: the host passes them and the server asks for them. */
  #conditional(): boolean {
    return !this.#conditionalOff && this.#parts.host.client()?.supports("conditionalCopyLease") === true;
  }

  /** Runs a lease task after the one running now, whatever became of that one. */
  #serial(task: () => Promise<void>): Promise<void> {
    const run = this.#task.then(task, task);
    this.#task = run.catch(() => undefined);
    return run;
  }

  /**
   * Takes or renews the lease, after any lease task still running; nothing when it was given back meanwhile or a
   * release is still unanswered.
   */
  acquire(now: number): Promise<void> {
    const releases = this.#releases;
    this.#asking += 1;
    return this.#serial(async () => {
      try {
        // Nothing is asked for when it was given back meanwhile, nor while that release waits for its answer.
        if (this.#releases === releases && this.#releasePending === null) await this.#acquire(now, releases);
      } finally {
        this.#asking -= 1;
      }
    });
  }

  async #acquire(now: number, releases: number): Promise<void> {
    const client = this.#parts.host.client();
    const sessionId = this.#parts.host.sessionId();
    if (!client || !sessionId) return;
    const renewing = this.#held;
    const wasLost = ["lost", "server_disabled", "resync_required", "integration_error", "revision_conflict"].includes(
      this.#parts.view().phase,
    );
    if (!this.#held) this.#parts.set({ phase: "leasing" });
    const conditional = this.#conditional();
    try {
      // With conditional changes a new lease is asked against the revision read just before.
      if (conditional && !this.#held) {
        const read = (await client.call("live.copyExecution.get", { id: sessionId })) as Record<string, unknown>;
        this.#revision = Number.isSafeInteger(read?.revision) ? (read.revision as number) : null;
        // Given back while the revision was read: no lease is asked for after a release.
        if (this.#releases !== releases) return;
      }
      const expected = conditional ? this.#revision : null;
      const reply = (await client.call("live.copyExecution.set", {
        id: sessionId,
        body: {
          enabled: true,
          protocolVersion: 1,
          armed: true,
          leaseSeconds: LEASE_SECONDS,
          ...(expected !== null && { expectedRevision: expected }),
        },
      })) as Record<string, unknown>;
      // The lease was given back while this was on its way (real play went off, new orders were blocked): the
      // answer is not taken; a lease it grants goes back with the release waiting behind this task.
      if (this.#releases !== releases) {
        if (reply?.enabled === true && reply?.featureEnabled !== false) this.#grantedAfterRelease = true;
        return;
      }
      // A lease taken for a run or a connection that is no longer current goes back at once.
      if (this.#parts.host.sessionId() !== sessionId || this.#parts.host.client() !== client) {
        this.#held = false;
        this.#releases += 1;
        await this.#release(sessionId);
        if (this.#parts.view().phase === "leasing") this.#parts.set({ phase: "idle", reason: null });
        return;
      }
      const serverTime = Date.parse(String(reply?.serverTime ?? ""));
      if (Number.isFinite(serverTime)) this.#clockOffsetMs = serverTime - Date.now();
      const generation = Number(reply?.generation) || 0;
      const revision = Number.isSafeInteger(reply?.revision) ? (reply.revision as number) : null;
      // A newer generation is ours only when it is exactly the change we asked for.
      const delayedOurs = expected !== null && revision === expected + 1;
      if (revision !== null) this.#revision = revision;
      if (reply?.featureEnabled === false) {
        this.#held = false;
        this.#parts.set({ phase: "server_disabled", reason: "서버에서 AI 복사 실행이 꺼져 있습니다." });
      } else if (this.#held && generation > this.#leaseGeneration && !delayedOurs) {
        this.#held = false;
        this.#parts.set({ phase: "resync_required", reason: "다른 기기나 실행이 AI 실행권을 가져갔습니다." });
      } else if (reply?.enabled === true) {
        if (this.#held && generation > this.#leaseGeneration)
          this.#parts.host.log("info", "AI 복사 실행이 통신 지연으로 잠깐 끊겼다가 다시 이어졌습니다.");
        this.#held = true;
        this.#leaseGeneration = generation;
        const expires = Date.parse(String(reply.expiresAt ?? ""));
        this.#expiresAtMs = Number.isFinite(expires) ? expires : null;
        this.#retries = 0;
        this.#parts.set({
          phase: "active",
          reason: null,
          generation,
          expiresAt: typeof reply.expiresAt === "string" ? reply.expiresAt : null,
          nativeCapabilityVerified: reply.nativeCapabilityVerified === true,
        });
        if (wasLost) this.#parts.host.log("info", "AI 복사 실행이 끊겼다가 다시 이어졌습니다.");
        return;
      } else {
        this.#held = false;
        this.#parts.set({ phase: "idle", reason: "서버가 AI 실행권을 내주지 않았습니다." });
      }
    } catch (failure) {
      this.#leaseFailed(failure as ApiError, now, renewing, this.#releases !== releases);
      return;
    }
    this.#retryAt = now + this.#retryDelay();
  }

  /** `afterRelease`: the lease was given back while this ask was on its way, so only what it tells is kept. */
  #leaseFailed(error: ApiError, now: number, renewing: boolean, afterRelease: boolean): void {
    const code = error.code ?? "unknown";
    const left = this.#parts.view().leaseSecondsLeft ?? 0;
    const task = renewing ? "renew" : "acquire";
    this.#parts.diagnose("copy_error", `lease_task|${task}`, { where: "lease_task", task, code });
    if (afterRelease) {
      if (error.status === 409 && code === "feed_resync_required") this.#parts.host.held();
      return;
    }
    let next: { phase: CopyPhase; reason: string };
    if (error.status === 409 && code === "feed_resync_required") {
      this.#parts.host.held();
      next = { phase: "idle", reason: FEED_RUN_LOCKED_TEXT };
    } else if (error.status === 409 && code === "copy_lease_revision_exhausted") {
      next = {
        phase: "resync_required",
        reason: "이번 실행의 변경 번호가 한계에 닿았습니다. 중지하고 새로 시작해야 합니다.",
      };
    } else if (error.status === 409 && isRevisionCode(code)) {
      // The next try reads the server's current revision again.
      this.#revision = null;
      next = {
        phase: "revision_conflict",
        reason: code === "copy_lease_revision_required" ? REVISION_REQUIRED_TEXT : REVISION_CONFLICT_TEXT,
      };
    } else if (code === "invalid_payload" && this.#conditional()) {
      this.#conditionalOff = true;
      this.#revision = null;
      next = {
        phase: "integration_error",
        reason:
          "이 PC 연결 프로그램은 조건부 AI 실행권 변경을 전달하지 못합니다 — 예전 방식으로 내려갑니다. 다시 시도하세요. (invalid_payload)",
      };
    } else if (error.status === 409) {
      next = { phase: "server_disabled", reason: "서버에서 AI 복사 실행이 꺼져 있습니다." };
    } else if (error.status === 400 || code === "unsupported_command") {
      next = { phase: "integration_error", reason: `AI 복사 실행 요청이 서버 계약과 어긋났습니다. (${code})` };
    } else if (error.status === 401 || error.status === 403 || isDeviceCode(code)) {
      next = { phase: "resync_required", reason: `서버가 이 기기의 AI 실행권을 받지 않습니다. (${code})` };
    } else if (this.#held && left > 0) {
      next = {
        phase: "renew_failed",
        reason: `AI 복사 실행 갱신에 실패했습니다 — 남은 ${left}초 안에서만 다시 시도합니다. (${code})`,
      };
    } else {
      this.#held = false;
      next = { phase: "lost", reason: `AI 복사 실행이 끊겼습니다. (${code})` };
    }
    if (next.phase !== "renew_failed") this.#held = false;
    this.#parts.set({ ...next, lastCode: code });
    this.#retryAt = now + this.#retryDelay();
  }

  /**
   * Gives the lease back, once; a failure is only told. A release unanswered for 10 s is told once: under conditional
   * changes it is forgotten (a late one cannot end a newer lease); otherwise nothing is taken again until it answers.
   */
  release(sessionId = this.#parts.host.sessionId()): Promise<void> {
    // At once, so that a renewal on its way is not taken as the lease; the release itself goes out after it.
    const held = this.#held;
    this.#held = false;
    this.#releases += 1;
    if (!held && this.#asking === 0) return Promise.resolve();
    return this.#serial(async () => {
      // A first ask answered after the release has granted nothing to give back unless the server said so.
      if (!held && !this.#grantedAfterRelease) return;
      this.#grantedAfterRelease = false;
      await this.#release(sessionId);
    });
  }

  /** The page goes away: the release goes out now, since nothing waiting behind an ask would run any more. */
  leave(): void {
    if (!this.engaged) return;
    this.#held = false;
    this.#releases += 1;
    void this.#release(this.#parts.host.sessionId());
  }

  async #release(sessionId: string | null): Promise<void> {
    const client = this.#parts.host.client();
    if (!client || !sessionId) return;
    const conditional = this.#conditional();
    const expected = conditional ? this.#revision : null;
    let answered = false;
    const call = client
      .call("live.copyExecution.set", {
        id: sessionId,
        body: {
          enabled: false,
          protocolVersion: 1,
          armed: false,
          ...(expected !== null && { expectedRevision: expected }),
        },
      })
      .then(
        (reply) => {
          const revision = (reply as Record<string, unknown> | null)?.revision;
          if (Number.isSafeInteger(revision)) this.#revision = revision as number;
        },
        (failure) => {
          const code = (failure as ApiError).code ?? "unknown";
          this.#parts.diagnose("copy_error", "cleanup_release", { where: "cleanup_release", code });
          if (isRevisionCode(code)) {
            this.#revision = null;
            this.#parts.host.log(
              "warn",
              `AI 복사 실행 해제 요청이 서버에서 거절됐습니다 — 다른 변경이 먼저 적용됐습니다. 다시 보내지 않습니다. 서버 유효시간(최대 60초)이 지나면 정리됩니다. (${code})`,
            );
          } else
            this.#parts.host.log(
              "warn",
              `AI 복사 실행 해제를 서버에 알리지 못했습니다. 서버 유효시간(최대 60초)이 지나면 정리됩니다. (${code})`,
            );
        },
      )
      .finally(() => {
        answered = true;
      });
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([call, new Promise<void>((resolve) => (timer = setTimeout(resolve, RELEASE_WAIT_MS)))]);
    clearTimeout(timer);
    if (answered) return;
    if (conditional) {
      this.#revision = null;
      this.#parts.host.log(
        "warn",
        "AI 복사 실행 해제 요청이 10초 넘게 응답이 없습니다. 이번 실행은 조건부 변경을 쓰므로 다음 취득은 서버의 현재 변경 번호를 새로 읽어 그 조건으로 나갑니다. 늦게 도착한 해제는 서버가 거절해 새 AI 실행권을 끄지 못하며, 두 요청이 엇갈리면 자동으로 다시 보내지 않고 화면에서 확인을 요청합니다.",
      );
      return;
    }
    this.#releasePending = call.finally(() => {
      this.#releasePending = null;
    });
    this.#parts.host.log(
      "warn",
      "AI 복사 실행 해제 요청이 10초 넘게 응답이 없습니다. 그 요청의 응답이 올 때까지 이번 실행에서는 다시 켜지 않습니다. 계속 응답이 없으면 새로 시작하세요. 서버 유효시간(최대 60초)이 지나면 서버 쪽은 정리됩니다.",
    );
    try {
      const read = (await client.call("live.copyExecution.get", { id: sessionId })) as Record<string, unknown>;
      if (this.#releasePending !== null)
        this.#parts.set({
          reason: `해제 응답 대기 중 — 서버가 지금 보는 AI 실행권은 ${read?.enabled === true ? "켜짐" : "꺼짐"}입니다. 해제 요청의 응답이 오기 전에는 다시 켜지 않습니다.`,
        });
    } catch {
      // The waiting release is told already; the read only adds what the server sees.
    }
  }

  /** The operator's check: reads what the server sees of the lease and changes nothing. */
  async checkLease(): Promise<string> {
    const client = this.#parts.host.client();
    const sessionId = this.#parts.host.sessionId();
    let text: string;
    if (!client || !sessionId) text = "서버 상태를 읽지 못했습니다.";
    else {
      try {
        const reply = (await client.call("live.copyExecution.get", { id: sessionId })) as Record<string, unknown>;
        const view =
          reply?.enabled === true
            ? `서버가 지금 보는 AI 실행권: 켜짐${typeof reply.expiresAt === "string" ? ` (만료 ${reply.expiresAt})` : ""}`
            : reply?.enabled === false
              ? "서버가 지금 보는 AI 실행권: 꺼짐"
              : "서버 상태를 읽지 못했습니다.";
        text = `${view} — 해제 응답이 늦었거나 다른 요청이 앞섰습니다. 자동으로 다시 보내지 않습니다. 계속하려면 다시 켜세요.`;
      } catch (failure) {
        text = `서버 상태를 읽지 못했습니다. (${(failure as ApiError).code ?? "unknown"}) 자동으로 다시 보내지 않습니다.`;
      }
    }
    this.#parts.set({ reason: text });
    return text;
  }

  /** The operator's retry of a lost or refused lease: the ladder starts again. */
  retryLease(): void {
    this.#retries = 0;
    this.#retryAt = 0;
  }
}
