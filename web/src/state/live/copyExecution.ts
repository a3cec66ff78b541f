// AI copy execution: while real play is armed on a server run and AIs are followed, a short lease on the copy right
// is held with the server, the copy deliveries are read, and each one goes to the host's copy path, which claims it
// and sends it. This page never builds a copy order itself; it only books what the host answered.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ApiError } from "../../client/errors";
import { ThrottledRecorder } from "../../domain/feed";
import { FEED_RUN_LOCKED_TEXT } from "../../domain/real";
import { followPace } from "../ai/liveLinks";
import { KEYS, readText, writeText } from "../storage";
import { CopyDeliveries } from "./copyDeliveries";
import { CopyLease } from "./copyLease";
import { type CopyHost, type CopyParts, type CopyPhase, type CopyView, emptyView } from "./copyTypes";

export { deliveryOf } from "./copyDeliveries";
export type { CopyHost, CopyPhase, CopyView, Delivery } from "./copyTypes";

const TICK_MS = 500;
const RENEW_AT_S = 10;
const FOLLOWS_EVERY_MS = 15_000;
const POLL_EVERY_MS = 1_500;
const RUN_ID = /^[0-9a-f]{32}$/;

/** The newest AI-only time among the follows reply's own and its records', or null. */
function aiOnlyAtOf(reply: Record<string, unknown> | null, records: readonly Record<string, unknown>[]): string | null {
  const times = [reply?.aiOnlyAt, ...records.map((record) => record.aiOnlyAt)].filter(
    (value): value is string => typeof value === "string" && Number.isFinite(Date.parse(value)),
  );
  return times.sort((a, b) => Date.parse(b) - Date.parse(a))[0] ?? null;
}

/**
 * Whether and when copying runs: the conditions it needs, the followed AIs read for them, and the half-second tick
 * that takes the lease, renews it and reads the deliveries. The lease and the deliveries are parts of their own.
 */
export class CopyExecution {
  readonly store: StoreApi<CopyView> = createStore<CopyView>(emptyView);
  readonly #host: CopyHost;
  readonly #lease: CopyLease;
  readonly #deliveries: CopyDeliveries;
  #timer: ReturnType<typeof setInterval> | null = null;
  #busy = false;
  #followsAt = 0;
  #polledAt = 0;
  #runId: string | null = null;
  /** The flow's diagnostics: each key at most once a minute, the repeats counted into its next record. */
  readonly #minutely = new ThrottledRecorder(60_000);
  /** A failed read of the followed AIs is recorded at most once in ten minutes. */
  readonly #tenMinutely = new ThrottledRecorder(600_000);

  constructor(host: CopyHost) {
    this.#host = host;
    const parts: CopyParts = {
      host,
      view: () => this.view,
      set: (patch) => this.#set(patch),
      diagnose: (kind, key, data) => this.#diagnose(kind, key, data),
    };
    this.#lease = new CopyLease(parts);
    this.#deliveries = new CopyDeliveries(parts, this.#lease);
    // The followed AIs' stakes come with their pace, whenever the league or the follows change.
    const stakes = () => followPace.getState().paces.map((pace) => pace.maxBet);
    this.store.setState({ followedMaxBets: stakes() });
    followPace.subscribe(() => this.store.setState({ followedMaxBets: stakes() }));
  }

  get view(): CopyView {
    return this.store.getState();
  }

  /** A diagnostic of the copy flow, held back while its key was recorded within the recorder's window. */
  #diagnose(kind: string, key: string, data: Record<string, unknown>, recorder = this.#minutely): void {
    const passed = recorder.pass(`${kind}|${key}`, data, Date.now());
    if (passed) this.#host.record(kind, passed);
  }

  #set(patch: Partial<CopyView>): void {
    const before = this.view.phase;
    this.store.setState(patch);
    if (patch.phase && patch.phase !== before)
      this.#diagnose("copy_state", `${before}|${patch.phase}`, {
        phase: patch.phase,
        from: before,
        ...(patch.lastCode && { code: patch.lastCode }),
        ...(patch.phase !== "active" && patch.phase !== "leasing" && patch.reason && { why: patch.reason }),
      });
  }

  start(): void {
    if (!this.#timer) this.#timer = setInterval(() => void this.tick(Date.now()), TICK_MS);
    // Leaving the page gives a held lease back.
    if (typeof window !== "undefined") window.addEventListener("pagehide", () => this.#lease.leave());
  }

  stop(): void {
    if (this.#timer) clearInterval(this.#timer);
    this.#timer = null;
  }

  /** Why copying cannot run now, or null when it can. */
  #ineligible(): { phase: CopyPhase; reason: string } | null {
    const host = this.#host;
    const client = host.client();
    if (!client?.copy) {
      const detail = client?.copySupportDetail;
      const missing = detail?.loaded
        ? detail.missing.length
          ? `빠짐: ${detail.missing.join(", ")}`
          : "있음"
        : "아직 안 읽음";
      return {
        phase: "unsupported_host",
        reason: `이 설치본은 AI 복사 실행을 지원하지 않습니다. PC 연결 프로그램을 업데이트하세요. (전송 함수 ${detail?.send ? "있음" : "없음"} · 호스트 명령 ${missing} · 서버 API ${client?.supports("realOrders") ? "있음" : "없음"})`,
      };
    }
    const sessionId = host.sessionId();
    if (!sessionId || !RUN_ID.test(sessionId) || !host.serverRunning())
      return { phase: "idle", reason: "서버 기록이 열려 있을 때만 AI 복사 실행이 켜집니다." };
    // The run's lock of new orders comes before the arming: it turns real play off and keeps it off, so the copy
    // rests under the lock's words rather than under those of a plain disarm.
    if (host.feedHeld()) return { phase: "idle", reason: FEED_RUN_LOCKED_TEXT };
    if (!host.armed()) return { phase: "idle", reason: "실베팅이 켜져 있을 때만 AI 복사 실행이 켜집니다." };
    if (!host.hasLogin())
      return {
        phase: "idle",
        reason: "사이트 로그인 아이디가 없어 AI 따라가기를 걸 수 없습니다. 실베팅 켜기 창에서 넣어 주세요.",
      };
    if (!host.vendorOpen()) return { phase: "idle", reason: "업체 창이 열려 있어야 AI 복사 실행이 켜집니다." };
    if (this.view.followedCount === 0)
      return { phase: "idle", reason: "따라가는 AI 가 없습니다. AI 레일에서 팔로우하면 켜집니다." };
    return null;
  }

  /** Every half second: eligibility, the lease and the deliveries. */
  async tick(now: number): Promise<void> {
    if (this.#busy) return;
    const sessionId = this.#host.sessionId();
    if (sessionId !== this.#runId) {
      this.#runId = sessionId;
      this.#deliveries.resetForRun();
      this.#lease.resetForRun();
    }
    this.#busy = true;
    try {
      let why = this.#ineligible();
      // The followed AIs are read only while everything else would let copying run.
      if (
        (why === null || this.view.followedCount === 0) &&
        this.#host.armed() &&
        now - this.#followsAt >= FOLLOWS_EVERY_MS
      ) {
        await this.#readFollows(now);
        why = this.#ineligible();
      }
      if (why) {
        if (this.#lease.engaged) await this.#lease.release();
        if (this.view.phase !== why.phase || this.view.reason !== why.reason) this.#set({ ...why });
        return;
      }
      if (!this.#lease.held) {
        if (this.#lease.mayAcquire(now)) await this.#lease.acquire(now);
        return;
      }
      const left = this.#lease.secondsLeft(now);
      this.#set({ leaseSecondsLeft: left === null ? null : Math.max(0, Math.floor(left)) });
      if (left !== null && left <= 0) {
        this.#lease.expired(now);
        return;
      }
      if (left !== null && left <= RENEW_AT_S) await this.#lease.acquire(now);
      // Deliveries are read only under a lease in good standing: not while its renewal is failing.
      if (
        this.#lease.held &&
        this.view.phase === "active" &&
        !this.#deliveries.sending &&
        now - this.#polledAt >= POLL_EVERY_MS
      ) {
        this.#polledAt = now;
        await this.#deliveries.poll(now);
      }
    } finally {
      this.#busy = false;
    }
  }

  async #readFollows(now: number): Promise<void> {
    this.#followsAt = now;
    const client = this.#host.client();
    if (!client) return;
    try {
      const reply = (await client.aiFollows()) as Record<string, unknown> | unknown[] | null;
      const listed = Array.isArray(reply) ? reply : (reply?.follows ?? reply?.items ?? []);
      const records = (Array.isArray(listed) ? listed : []).filter(
        (item): item is Record<string, unknown> =>
          typeof item === "object" && item !== null && (item as { active?: unknown }).active !== false,
      );
      writeText(KEYS.aiFollowCount, String(records.length));
      this.#set({
        followedCount: records.length,
        followedNames: records.map((item) => {
          const name = item.aiName ?? item.name;
          return typeof name === "string" && name ? name : "AI";
        }),
      });
      this.#aiOnly(aiOnlyAtOf(Array.isArray(reply) ? null : reply, records));
    } catch (failure) {
      const code = (failure as ApiError).code ?? "unknown";
      this.#diagnose("copy_error", "follows", { where: "follows", code }, this.#tenMinutely);
    }
  }

  /** A follow started as AI-only after the last one seen here switches the operator's own patterns off. */
  #aiOnly(at: string | null): void {
    if (at === null) return;
    const seen = Date.parse(readText(KEYS.aiOnlySeen) ?? "");
    if (Number.isFinite(seen) && seen >= Date.parse(at)) return;
    writeText(KEYS.aiOnlySeen, at);
    this.#host.patternsOff();
  }

  /** An AI lease is held for this run. */
  get leaseHeld(): boolean {
    return this.#lease.held;
  }

  /** Real play went off or the run ended: the lease goes back and copying goes idle. */
  async disarmed(text = "실베팅이 꺼져 AI 복사 실행을 껐습니다."): Promise<void> {
    // Copying rests at once; the release may wait behind an ask still on its way, and a lease asked for and not
    // answered yet goes back too, once the server has answered the ask.
    const engaged = this.#lease.engaged;
    this.#set({ phase: "idle", reason: text, leaseSecondsLeft: null });
    if (engaged) await this.#lease.release();
  }

  /** The operator's check: reads what the server sees of the lease and changes nothing. */
  checkLease(): Promise<string> {
    return this.#lease.checkLease();
  }

  /** The operator's retry of a lost or refused lease: the ladder starts again. */
  retryLease(): void {
    this.#lease.retryLease();
  }
}
