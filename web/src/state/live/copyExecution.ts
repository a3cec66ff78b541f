// AI copy execution: while real play is armed on a server run and AIs are followed, a short lease on the copy right
// is held with the server, the copy deliveries are read, and each one goes to the host's copy path, which claims it
// and sends it. This page never builds a copy order itself; it only books what the host answered.
import { createStore, type StoreApi } from "zustand/vanilla";
import { type ApiError, isDeviceCode } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import { ThrottledRecorder } from "../../domain/feed";
import {
  type CopyResult,
  classifyCopyResult,
  codeOf,
  FEED_RUN_LOCKED_TEXT,
  type TieCompanion,
  tieCompanionOf,
} from "../../domain/real";
import { KEYS, readText, writeText } from "../storage";

export type CopyPhase =
  | "idle"
  | "leasing"
  | "active"
  | "renew_failed"
  | "lost"
  | "server_disabled"
  | "resync_required"
  | "integration_error"
  | "revision_conflict"
  | "unsupported_host";

export interface CopyView {
  phase: CopyPhase;
  reason: string | null;
  nativeCapabilityVerified: boolean;
  generation: number;
  expiresAt: string | null;
  leaseSecondsLeft: number | null;
  followedCount: number;
  followedNames: string[];
  seen: number;
  relayed: number;
  skipped: number;
  unknown: number;
  deferredUntil: number | null;
  lastCode: string | null;
}

export interface Delivery {
  id: number;
  state: string;
  tableId: string;
  roundId: string | null;
  side: "P" | "B";
  amount: number;
  tieAmount: number;
  aiId: string;
  aiName: string;
  expiresAt: number | null;
}

export interface CopyHost {
  client(): NativeClient | null;
  sessionId(): string | null;
  serverRunning(): boolean;
  armed(): boolean;
  /** A login name is known, or the tables are of a vendor that needs none. */
  hasLogin(): boolean;
  vendorOpen(): boolean;
  feedHeld(): boolean;
  resting(): boolean;
  /** A delivery skipped during the rest keeps its table's round for the copy: no keep-alive bet goes there. */
  reserveRound?(tableId: string, roundId: string): void;
  /** A quiet period of the vendor's site: nothing is sent. */
  quiet(): boolean;
  /** Switches the operator's own patterns off, giving the names of those that were on. */
  /** Turns the operator's patterns off and logs which. */
  patternsOff(): string[];
  hasOrder(orderId: string): boolean;
  /** Books what the host answered for a delivery (and its tie companion) in the real-order ledger. */
  /** `serverId`: the server's id of the main order, when the host's answer names it. */
  book(delivery: Delivery, result: CopyResult, tie: TieCompanion | null, serverId: string | null): void;
  /** The copy of this delivery is about to be sent: the vendor's word on it may come before the host's answer. */
  expect?(delivery: Delivery): void;
  /** The limits of the arming in force, for the texts of copies skipped at a limit. */
  caps?(): { perBet: number; perSession: number; maxTables: number } | null;
  /** A stop code of real play, or the lock of the run, came back from a copy send. */
  halt(code: string): void;
  held(): void;
  reviewSoon(): void;
  log(tone: "info" | "warn" | "alert", text: string): void;
  record(kind: string, data: Record<string, unknown>): void;
}

const TICK_MS = 500;
const LEASE_SECONDS = 30;
const RENEW_AT_S = 10;
const FOLLOWS_EVERY_MS = 15_000;
const POLL_EVERY_MS = 1_500;
const PAGES = 5;
const PAGE_SIZE = 20;
const RETRY_MS = [5_000, 10_000, 20_000, 30_000];
const DEFER_MS = [400, 800, 1_600, 3_000];
/** After this many failed reads of the delivery list in a row the operator is told: copying has stalled. */
const POLL_FAILURES_WARNED = 5;
const RUN_ID = /^[0-9a-f]{32}$/;
/** How long a release may go unanswered before the operator is told. */
const RELEASE_WAIT_MS = 10_000;

const REVISION_REQUIRED_TEXT =
  "이번 실행은 조건부 변경만 받는데 조건 없이 보냈습니다 — 서버의 현재 상태를 새로 읽어 저절로 다시 잡습니다. 옛 요청을 다시 보내지 않습니다. 바로 하려면 다시 켜기를 누르세요.";
const REVISION_CONFLICT_TEXT =
  "다른 변경이 먼저 적용되어 이 요청은 거절됐습니다(해제 응답이 늦게 도착했거나 다른 요청이 앞섰습니다) — 서버의 현재 상태를 새로 읽어 저절로 다시 잡습니다. 옛 요청을 다시 보내지 않습니다. 바로 하려면 다시 켜기를 누르세요.";

const isRevisionCode = (code: string) =>
  code === "copy_lease_revision_required" || code === "copy_lease_revision_conflict";

/** The newest AI-only time among the follows reply's own and its records', or null. */
function aiOnlyAtOf(reply: Record<string, unknown> | null, records: readonly Record<string, unknown>[]): string | null {
  const times = [reply?.aiOnlyAt, ...records.map((record) => record.aiOnlyAt)].filter(
    (value): value is string => typeof value === "string" && Number.isFinite(Date.parse(value)),
  );
  return times.sort((a, b) => Date.parse(b) - Date.parse(a))[0] ?? null;
}

const emptyView = (): CopyView => ({
  phase: "idle",
  reason: null,
  nativeCapabilityVerified: false,
  generation: 0,
  expiresAt: null,
  leaseSecondsLeft: null,
  followedCount: 0,
  followedNames: [],
  seen: 0,
  relayed: 0,
  skipped: 0,
  unknown: 0,
  deferredUntil: null,
  lastCode: null,
});

/** An item of `live.copyDeliveries`, or null when it is not one. */
export function deliveryOf(item: unknown): Delivery | null {
  if (typeof item !== "object" || item === null) return null;
  const fields = item as Record<string, unknown>;
  const id = Number(fields.id);
  if (!Number.isSafeInteger(id) || id <= 0 || typeof fields.tableId !== "string") return null;
  if (fields.side !== "P" && fields.side !== "B") return null;
  const expires = Date.parse(String(fields.expiresAt ?? ""));
  return {
    id,
    state: String(fields.state ?? ""),
    tableId: fields.tableId,
    roundId: typeof fields.roundId === "string" ? fields.roundId : null,
    side: fields.side,
    amount: Number(fields.amount) || 0,
    tieAmount: Number(fields.tieAmount) || 0,
    aiId: String(fields.aiId ?? ""),
    aiName: typeof fields.aiName === "string" && fields.aiName ? fields.aiName : "AI",
    expiresAt: Number.isFinite(expires) ? expires : null,
  };
}

export class CopyExecution {
  readonly store: StoreApi<CopyView> = createStore<CopyView>(emptyView);
  readonly #host: CopyHost;
  #timer: ReturnType<typeof setInterval> | null = null;
  #held = false;
  #leaseGeneration = 0;
  #expiresAtMs: number | null = null;
  #clockOffsetMs = 0;
  #busy = false;
  #sending = false;
  #followsAt = 0;
  #polledAt = 0;
  #watermark = 0;
  /** Failed reads of the delivery list in a row. */
  #pollFailures = 0;
  #retryAt = 0;
  #retries = 0;
  /** The lease's revision as the server last told it, for conditional changes. */
  #revision: number | null = null;
  /** The connection host turned out not to pass conditional changes: the plain form is used from then on. */
  #conditionalOff = false;
  /** A release that has not been answered; under plain changes nothing is taken again until it is. */
  #releasePending: Promise<void> | null = null;
  readonly #settled = new Set<number>();
  readonly #deferred = new Map<number, { until: number; attempt: number }>();
  #runId: string | null = null;
  /** The flow's diagnostics: each key at most once a minute, the repeats counted into its next record. */
  readonly #minutely = new ThrottledRecorder(60_000);
  /** A failed read of the followed AIs is recorded at most once in ten minutes. */
  readonly #tenMinutely = new ThrottledRecorder(600_000);

  constructor(host: CopyHost) {
    this.#host = host;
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

  /** 5, 10, 20 and then 30 s by attempt. */
  #retryDelay(): number {
    const delay = RETRY_MS[Math.min(this.#retries, RETRY_MS.length - 1)] ?? 30_000;
    this.#retries += 1;
    return delay;
  }

  start(): void {
    if (!this.#timer) this.#timer = setInterval(() => void this.tick(Date.now()), TICK_MS);
    // Leaving the page gives a held lease back.
    if (typeof window !== "undefined")
      window.addEventListener("pagehide", () => {
        if (this.#held) void this.#release();
      });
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
    if (!host.armed()) return { phase: "idle", reason: "실베팅이 켜져 있을 때만 AI 복사 실행이 켜집니다." };
    if (!host.hasLogin())
      return {
        phase: "idle",
        reason: "사이트 로그인 아이디가 없어 AI 따라가기를 걸 수 없습니다. 실베팅 켜기 창에서 넣어 주세요.",
      };
    if (host.feedHeld()) return { phase: "idle", reason: FEED_RUN_LOCKED_TEXT };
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
      this.#watermark = 0;
      this.#settled.clear();
      this.#deferred.clear();
      this.#held = false;
      this.#retries = 0;
      this.#revision = null;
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
        if (this.#held) await this.#release();
        if (this.view.phase !== why.phase || this.view.reason !== why.reason) this.#set({ ...why });
        return;
      }
      if (!this.#held) {
        if (now >= this.#retryAt && this.#releasePending === null) await this.#acquire(now);
        return;
      }
      const left = this.#expiresAtMs === null ? null : (this.#expiresAtMs - (now + this.#clockOffsetMs)) / 1_000;
      this.#set({ leaseSecondsLeft: left === null ? null : Math.max(0, Math.floor(left)) });
      if (left !== null && left <= 0) {
        this.#held = false;
        this.#set({ phase: "lost", reason: "AI 실행권 유효시간이 지났습니다." });
        this.#retryAt = now + this.#retryDelay();
        return;
      }
      if (left !== null && left <= RENEW_AT_S) await this.#acquire(now);
      if (this.#held && !this.#sending && now - this.#polledAt >= POLL_EVERY_MS) {
        this.#polledAt = now;
        await this.#poll(now);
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

  /** Whether lease changes go out conditionally: the host passes them and the server asks for them. */
  #conditional(): boolean {
    return !this.#conditionalOff && this.#host.client()?.supports("conditionalCopyLease") === true;
  }

  async #acquire(now: number): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    if (!client || !sessionId) return;
    const wasLost = ["lost", "server_disabled", "resync_required", "integration_error", "revision_conflict"].includes(
      this.view.phase,
    );
    if (!this.#held) this.#set({ phase: "leasing" });
    const conditional = this.#conditional();
    try {
      // With conditional changes a new lease is asked against the revision read just before.
      if (conditional && !this.#held) {
        const read = (await client.call("live.copyExecution.get", { id: sessionId })) as Record<string, unknown>;
        this.#revision = Number.isSafeInteger(read?.revision) ? (read.revision as number) : null;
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
      // A lease taken for a run or a connection that is no longer current goes back at once.
      if (this.#host.sessionId() !== sessionId || this.#host.client() !== client) {
        await this.#release(sessionId);
        if (this.view.phase === "leasing") this.#set({ phase: "idle", reason: null });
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
        this.#set({ phase: "server_disabled", reason: "서버에서 AI 복사 실행이 꺼져 있습니다." });
      } else if (this.#held && generation > this.#leaseGeneration && !delayedOurs) {
        this.#held = false;
        this.#set({ phase: "resync_required", reason: "다른 기기나 실행이 AI 실행권을 가져갔습니다." });
      } else if (reply?.enabled === true) {
        if (this.#held && generation > this.#leaseGeneration)
          this.#host.log("info", "AI 복사 실행이 통신 지연으로 잠깐 끊겼다가 다시 이어졌습니다.");
        this.#held = true;
        this.#leaseGeneration = generation;
        const expires = Date.parse(String(reply.expiresAt ?? ""));
        this.#expiresAtMs = Number.isFinite(expires) ? expires : null;
        this.#retries = 0;
        this.#set({
          phase: "active",
          reason: null,
          generation,
          expiresAt: typeof reply.expiresAt === "string" ? reply.expiresAt : null,
          nativeCapabilityVerified: reply.nativeCapabilityVerified === true,
        });
        if (wasLost) this.#host.log("info", "AI 복사 실행이 끊겼다가 다시 이어졌습니다.");
        return;
      } else {
        this.#held = false;
        this.#set({ phase: "idle", reason: "서버가 AI 실행권을 내주지 않았습니다." });
      }
    } catch (failure) {
      this.#leaseFailed(failure as ApiError, now);
      return;
    }
    this.#retryAt = now + this.#retryDelay();
  }

  #leaseFailed(error: ApiError, now: number): void {
    const code = error.code ?? "unknown";
    const left = this.view.leaseSecondsLeft ?? 0;
    const task = this.#held ? "renew" : "acquire";
    this.#diagnose("copy_error", `lease_task|${task}`, { where: "lease_task", task, code });
    let next: { phase: CopyPhase; reason: string };
    if (error.status === 409 && code === "feed_resync_required") {
      this.#host.held();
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
    this.#set({ ...next, lastCode: code });
    this.#retryAt = now + this.#retryDelay();
  }

  /**
   * Gives the lease back, once; a failure is only told. A release unanswered for 10 s is told once: under conditional
   * changes it is forgotten (a late one cannot end a newer lease); otherwise nothing is taken again until it answers.
   */
  async #release(sessionId = this.#host.sessionId()): Promise<void> {
    this.#held = false;
    const client = this.#host.client();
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
          this.#diagnose("copy_error", "cleanup_release", { where: "cleanup_release", code });
          if (isRevisionCode(code)) {
            this.#revision = null;
            this.#host.log(
              "warn",
              `AI 복사 실행 해제 요청이 서버에서 거절됐습니다 — 다른 변경이 먼저 적용됐습니다. 다시 보내지 않습니다. 서버 유효시간(최대 60초)이 지나면 정리됩니다. (${code})`,
            );
          } else
            this.#host.log(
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
      this.#host.log(
        "warn",
        "AI 복사 실행 해제 요청이 10초 넘게 응답이 없습니다. 이번 실행은 조건부 변경을 쓰므로 다음 취득은 서버의 현재 변경 번호를 새로 읽어 그 조건으로 나갑니다. 늦게 도착한 해제는 서버가 거절해 새 AI 실행권을 끄지 못하며, 두 요청이 엇갈리면 자동으로 다시 보내지 않고 화면에서 확인을 요청합니다.",
      );
      return;
    }
    this.#releasePending = call.finally(() => {
      this.#releasePending = null;
    });
    this.#host.log(
      "warn",
      "AI 복사 실행 해제 요청이 10초 넘게 응답이 없습니다. 그 요청의 응답이 올 때까지 이번 실행에서는 다시 켜지 않습니다. 계속 응답이 없으면 새로 시작하세요. 서버 유효시간(최대 60초)이 지나면 서버 쪽은 정리됩니다.",
    );
    try {
      const read = (await client.call("live.copyExecution.get", { id: sessionId })) as Record<string, unknown>;
      if (this.#releasePending !== null)
        this.#set({
          reason: `해제 응답 대기 중 — 서버가 지금 보는 AI 실행권은 ${read?.enabled === true ? "켜짐" : "꺼짐"}입니다. 해제 요청의 응답이 오기 전에는 다시 켜지 않습니다.`,
        });
    } catch {
      // The waiting release is told already; the read only adds what the server sees.
    }
  }

  /** An AI lease is held for this run. */
  get leaseHeld(): boolean {
    return this.#held;
  }

  /** Real play went off or the run ended: the lease goes back and copying goes idle. */
  async disarmed(text = "실베팅이 꺼져 AI 복사 실행을 껐습니다."): Promise<void> {
    if (this.#held) await this.#release();
    this.#set({ phase: "idle", reason: text, leaseSecondsLeft: null });
  }

  /** The operator's check: reads what the server sees of the lease and changes nothing. */
  async checkLease(): Promise<string> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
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
    this.#set({ reason: text });
    return text;
  }

  /** The operator's retry of a lost or refused lease: the ladder starts again. */
  retryLease(): void {
    this.#retries = 0;
    this.#retryAt = 0;
  }

  async #poll(now: number): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    if (!client || !sessionId) return;
    const deliveries: Delivery[] = [];
    let after = this.#watermark;
    for (let page = 0; page < PAGES; page += 1) {
      let reply: { items?: unknown[]; hasMore?: unknown; nextAfterId?: unknown; nativeCapabilityVerified?: unknown };
      try {
        reply = (await client.call("live.copyDeliveries", {
          id: sessionId,
          afterId: after,
          pageSize: PAGE_SIZE,
        })) as typeof reply;
      } catch (failure) {
        const code = (failure as ApiError).code ?? "unknown";
        this.#pollFailures += 1;
        this.#diagnose("copy_error", "poll", { where: "poll", failures: this.#pollFailures, code });
        if (this.#pollFailures === POLL_FAILURES_WARNED)
          this.#host.log("warn", `AI 복사 전달 목록을 다섯 번 연속으로 읽지 못했습니다. (${code})`);
        return;
      }
      this.#pollFailures = 0;
      if (this.#host.sessionId() !== sessionId) return;
      deliveries.push(...(reply?.items ?? []).flatMap((item) => deliveryOf(item) ?? []));
      if (reply?.hasMore !== true) break;
      after = Number(reply.nextAfterId) || deliveries.at(-1)?.id || after;
    }
    this.#set({ seen: Math.max(this.view.seen, deliveries.length + this.#settled.size) });
    for (const delivery of deliveries.sort((a, b) => a.id - b.id)) {
      if (this.#settled.has(delivery.id)) continue;
      const deferred = this.#deferred.get(delivery.id);
      if (deferred && now < deferred.until) continue;
      if (delivery.state !== "reserved") {
        this.#settle(delivery.id);
        this.#skipped("not_reserved", delivery, { state: delivery.state });
        this.#host.reviewSoon();
        continue;
      }
      const serverNow = now + this.#clockOffsetMs;
      if (delivery.expiresAt !== null && delivery.expiresAt <= serverNow) {
        this.#settle(delivery.id, true);
        this.#skipped("expired", delivery, {
          lateMs: serverNow - delivery.expiresAt,
          clockOffsetS: Math.round(this.#clockOffsetMs / 1_000),
        });
        this.#host.log("info", `⏭ [AI 복사 · ${delivery.aiName}] 베팅 마감이 지나 건너뛰었습니다.`);
        continue;
      }
      if (this.#host.resting() || this.#host.quiet()) {
        this.#settle(delivery.id, true);
        if (this.#host.resting() && delivery.roundId !== null)
          this.#host.reserveRound?.(delivery.tableId, delivery.roundId);
        this.#skipped(this.#host.resting() ? "rest" : "vendor_quiet", delivery);
        continue;
      }
      if (this.#host.hasOrder(`copy-${delivery.id}`)) {
        this.#settle(delivery.id);
        this.#skipped("already_ordered", delivery);
        continue;
      }
      await this.#send(delivery, sessionId);
      break;
    }
    // The next read starts after the leading run of deliveries already settled here.
    for (const delivery of deliveries) {
      if (!this.#settled.has(delivery.id)) break;
      this.#watermark = Math.max(this.#watermark, delivery.id);
    }
  }

  /** Why a delivery was passed over here, with the delivery, its AI and its table. */
  #skipped(why: string, delivery: Delivery, facts: Record<string, unknown> = {}): void {
    this.#diagnose("copy_local_skip", why, {
      why,
      deliveryId: delivery.id,
      aiId: delivery.aiId,
      tableId: delivery.tableId,
      ...facts,
    });
  }

  #settle(id: number, skipped = false): void {
    this.#settled.add(id);
    this.#deferred.delete(id);
    if (skipped) this.#set({ skipped: this.view.skipped + 1 });
  }

  async #send(delivery: Delivery, sessionId: string): Promise<void> {
    const copy = this.#host.client()?.copy;
    if (!copy) return;
    this.#sending = true;
    let outcome: string;
    let tie: TieCompanion | null = null;
    let serverId: string | null = null;
    this.#host.expect?.(delivery);
    try {
      const reply = await copy.send({ sessionId, deliveryId: delivery.id });
      outcome = reply.state;
      serverId = serverOrderIdOf(reply.order);
      if (reply.tieOrder !== undefined && reply.tieOrder !== null) {
        tie = tieCompanionOf(`copy-${delivery.id}`, reply.tieOrder);
        if (!tie) this.#host.record("copy_tie_invalid", { deliveryId: delivery.id });
      }
    } catch (failure) {
      outcome = (failure as { code?: string }).code ?? (failure as Error).message ?? "unknown";
    } finally {
      this.#sending = false;
    }
    if (this.#host.sessionId() !== sessionId) {
      this.#host.log("warn", `🤖 [AI 복사 · ${delivery.aiName}] 실행이 바뀌어 결과를 적용하지 않았습니다.`);
      this.#skipped("session_changed", delivery);
      return;
    }
    const result = classifyCopyResult(outcome, this.#host.caps?.() ?? null);
    this.#host.log(
      result.kind === "relayed" || result.kind === "already" ? "info" : "warn",
      result.kind === "defer" ? `⏳ [AI 복사] ${result.text}` : `🤖 [AI 복사 · ${delivery.aiName}] ${result.text}`,
    );
    if (result.kind === "defer") {
      const attempt = (this.#deferred.get(delivery.id)?.attempt ?? 0) + 1;
      const until = Date.now() + (DEFER_MS[Math.min(attempt - 1, DEFER_MS.length - 1)] ?? 3_000);
      this.#deferred.set(delivery.id, { until, attempt });
      this.#set({ deferredUntil: until, lastCode: outcome });
      this.#skipped("deferred", delivery, { code: outcome, attempt });
      return;
    }
    if (result.advance) this.#settle(delivery.id);
    if (result.state) this.#host.book(delivery, result, tie, serverId);
    if (result.kind === "relayed") this.#set({ relayed: this.view.relayed + 1 });
    if (result.state === "unknown") this.#set({ unknown: this.view.unknown + 1 });
    if (result.reconcile) this.#host.reviewSoon();
    // A halt, and a send refused because real play is off (the vendor window went away), turn real play off here too.
    if (result.kind === "latch" || codeOf(outcome) === "live_not_armed") this.#host.halt(outcome);
    if (result.kind === "held") this.#host.held();
    if (result.stop) {
      await this.#release(sessionId);
      const phase: CopyPhase =
        result.kind === "resync" ? "resync_required" : result.kind === "integration" ? "integration_error" : "idle";
      this.#set({ phase, reason: result.text, lastCode: outcome });
      this.#retryAt = Date.now() + 30_000;
    }
  }
}

/** The server's id of a copy's main order in the host's answer ({`order`: {`id`}}), when it is a usable one. */
function serverOrderIdOf(order: unknown): string | null {
  const id = (order as { id?: unknown } | null | undefined)?.id;
  return typeof id === "string" && /^[A-Za-z0-9_-]{1,64}$/.test(id) ? id : null;
}
