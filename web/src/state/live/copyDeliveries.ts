import type { ApiError } from "../../client/errors";
import { classifyCopyResult, codeOf, type TieCompanion, tieCompanionOf } from "../../domain/real";
import type { CopyLease } from "./copyLease";
import type { CopyParts, CopyPhase, Delivery } from "./copyTypes";

const PAGES = 5;
const PAGE_SIZE = 20;
const DEFER_MS = [400, 800, 1_600, 3_000];
/** After this many failed reads of the delivery list in a row the operator is told: copying has stalled. */
const POLL_FAILURES_WARNED = 5;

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

/**
 * The copy deliveries of the run: read in pages after the last one settled here, passed over when expired, resting,
 * quiet or already ordered, and handed one at a time to the host's copy path, whose answer is booked.
 */
export class CopyDeliveries {
  readonly #parts: CopyParts;
  readonly #lease: CopyLease;
  #sending = false;
  #watermark = 0;
  /** Failed reads of the delivery list in a row. */
  #pollFailures = 0;
  readonly #settled = new Set<number>();
  readonly #deferred = new Map<number, { until: number; attempt: number }>();

  constructor(parts: CopyParts, lease: CopyLease) {
    this.#parts = parts;
    this.#lease = lease;
  }

  /** Whether a copy is on its way to the host. */
  get sending(): boolean {
    return this.#sending;
  }

  /** A new run: its deliveries are read from the start. */
  resetForRun(): void {
    this.#watermark = 0;
    this.#settled.clear();
    this.#deferred.clear();
  }

  async poll(now: number): Promise<void> {
    const client = this.#parts.host.client();
    const sessionId = this.#parts.host.sessionId();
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
        this.#parts.diagnose("copy_error", "poll", { where: "poll", failures: this.#pollFailures, code });
        if (this.#pollFailures === POLL_FAILURES_WARNED)
          this.#parts.host.log("warn", `AI 복사 전달 목록을 다섯 번 연속으로 읽지 못했습니다. (${code})`);
        return;
      }
      this.#pollFailures = 0;
      // The run changed, or the lease went back (real play off, new orders blocked), while the list was read.
      if (this.#parts.host.sessionId() !== sessionId || !this.#lease.held) return;
      deliveries.push(...(reply?.items ?? []).flatMap((item) => deliveryOf(item) ?? []));
      if (reply?.hasMore !== true) break;
      after = Number(reply.nextAfterId) || deliveries.at(-1)?.id || after;
    }
    this.#parts.set({ seen: Math.max(this.#parts.view().seen, deliveries.length + this.#settled.size) });
    for (const delivery of deliveries.sort((a, b) => a.id - b.id)) {
      if (this.#settled.has(delivery.id)) continue;
      const deferred = this.#deferred.get(delivery.id);
      if (deferred && now < deferred.until) continue;
      if (delivery.state !== "reserved") {
        this.#settle(delivery.id);
        this.#skipped("not_reserved", delivery, { state: delivery.state });
        this.#parts.host.reviewSoon(3_000);
        continue;
      }
      const serverNow = now + this.#lease.clockOffsetMs;
      if (delivery.expiresAt !== null && delivery.expiresAt <= serverNow) {
        this.#settle(delivery.id, true);
        this.#skipped("expired", delivery, {
          lateMs: serverNow - delivery.expiresAt,
          clockOffsetS: Math.round(this.#lease.clockOffsetMs / 1_000),
        });
        this.#parts.host.log("info", `⏭ [AI 복사 · ${delivery.aiName}] 베팅 마감이 지나 건너뛰었습니다.`);
        continue;
      }
      if (this.#parts.host.resting() || this.#parts.host.quiet()) {
        this.#settle(delivery.id, true);
        if (this.#parts.host.resting() && delivery.roundId !== null)
          this.#parts.host.reserveRound?.(delivery.tableId, delivery.roundId);
        this.#skipped(this.#parts.host.resting() ? "rest" : "vendor_quiet", delivery);
        continue;
      }
      if (this.#parts.host.hasOrder(`copy-${delivery.id}`)) {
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
    this.#parts.diagnose("copy_local_skip", why, {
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
    if (skipped) this.#parts.set({ skipped: this.#parts.view().skipped + 1 });
  }

  async #send(delivery: Delivery, sessionId: string): Promise<void> {
    const copy = this.#parts.host.client()?.copy;
    if (!copy) return;
    this.#sending = true;
    let outcome: string;
    let tie: TieCompanion | null = null;
    let serverId: string | null = null;
    this.#parts.host.expect?.(delivery);
    try {
      const reply = await copy.send({ sessionId, deliveryId: delivery.id });
      outcome = reply.state;
      serverId = serverOrderIdOf(reply.order);
      if (reply.tieOrder !== undefined && reply.tieOrder !== null) {
        tie = tieCompanionOf(`copy-${delivery.id}`, reply.tieOrder);
        if (!tie) this.#parts.host.record("copy_tie_invalid", { deliveryId: delivery.id });
      }
    } catch (failure) {
      outcome = (failure as { code?: string }).code ?? (failure as Error).message ?? "unknown";
    } finally {
      this.#sending = false;
    }
    if (this.#parts.host.sessionId() !== sessionId) {
      this.#parts.host.log("warn", `🤖 [AI 복사 · ${delivery.aiName}] 실행이 바뀌어 결과를 적용하지 않았습니다.`);
      this.#skipped("session_changed", delivery);
      return;
    }
    const result = classifyCopyResult(outcome, this.#parts.host.caps?.() ?? null);
    this.#parts.host.log(
      result.kind === "relayed" || result.kind === "already" ? "info" : "warn",
      result.kind === "defer" ? `⏳ [AI 복사] ${result.text}` : `🤖 [AI 복사 · ${delivery.aiName}] ${result.text}`,
    );
    if (result.kind === "defer") {
      const attempt = (this.#deferred.get(delivery.id)?.attempt ?? 0) + 1;
      const until = Date.now() + (DEFER_MS[Math.min(attempt - 1, DEFER_MS.length - 1)] ?? 3_000);
      this.#deferred.set(delivery.id, { until, attempt });
      this.#parts.set({ deferredUntil: until, lastCode: outcome });
      this.#skipped("deferred", delivery, { code: outcome, attempt });
      return;
    }
    if (result.advance) this.#settle(delivery.id);
    if (result.state) this.#parts.host.book(delivery, result, tie, serverId);
    if (result.kind === "relayed") this.#parts.set({ relayed: this.#parts.view().relayed + 1 });
    if (result.state === "unknown") this.#parts.set({ unknown: this.#parts.view().unknown + 1 });
    // A delivery processed before is read back from the server's record at once; the others once it has settled.
    if (result.reconcile) this.#parts.host.reviewSoon(result.kind === "already" ? 0 : 3_000);
    // A halt, and a send refused because real play is off (the vendor window went away), turn real play off here too.
    if (result.kind === "latch" || codeOf(outcome) === "live_not_armed") this.#parts.host.halt(outcome);
    if (result.kind === "held") this.#parts.host.held();
    if (result.stop) {
      // A lease already given back (the halt or the lock turned real play off first) is not released twice.
      if (this.#lease.held) await this.#lease.release(sessionId);
      const phase: CopyPhase =
        result.kind === "resync" ? "resync_required" : result.kind === "integration" ? "integration_error" : "idle";
      this.#parts.set({ phase, reason: result.text, lastCode: outcome });
      this.#lease.holdOff(30_000);
    }
  }
}

/** The server's id of a copy's main order in the host's answer ({`order`: {`id`}}), when it is a usable one. */
function serverOrderIdOf(order: unknown): string | null {
  const id = (order as { id?: unknown } | null | undefined)?.id;
  return typeof id === "string" && /^[A-Za-z0-9_-]{1,64}$/.test(id) ? id : null;
}
