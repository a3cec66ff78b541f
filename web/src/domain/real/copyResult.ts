// What a copy order's send result means: the order's state, whether it holds its exposure, what is reported, whether
// the server's record is read, whether the delivery list moves on, and whether copying stops. The rows are tried in
// the order of this table.

import type { OrderState } from "./codes";
import { capRefusalText, codeMessage, codeOf, copyResyncText, EVOLUTION_SKIP_CODES, isDispatchUnknown } from "./codes";

export type CopyKind =
  "relayed" | "already" | "ineligible" | "defer" | "unknown" | "resync" | "integration" | "reject" | "latch" | "held";

export interface CopyResult {
  kind: CopyKind;
  state: OrderState | null;
  holdsExposure: boolean;
  report: "unknown" | "local_rejected" | null;
  reconcile: boolean;
  advance: boolean;
  stop: boolean;
  text: string;
}

const RESYNC = new Set([
  "copy_lease_mismatch",
  "copy_claim_required",
  "copy_order_link_conflict",
  "copy_device_mismatch",
]);
const WIRING = new Set(["copy_native_required", "copy_invalid_request", "bridge_session_closed"]);
const HALTS = new Set(["live_loss_limit", "live_balance_floor", "live_arm_expired", "live_vendor_rejects"]);
const CAPS = new Set([
  "live_cap_per_bet",
  "live_cap_per_session",
  "live_cap_tables",
  "live_cap_exposure",
  "live_rate_limited",
  "live_invalid_order",
  "live_vendor_closed",
]);

const row = (
  kind: CopyKind,
  state: OrderState | null,
  text: string,
  flags: Partial<Pick<CopyResult, "holdsExposure" | "reconcile" | "advance" | "stop" | "report">> = {},
): CopyResult => ({
  kind,
  state,
  text,
  holdsExposure: flags.holdsExposure ?? false,
  report: flags.report ?? null,
  reconcile: flags.reconcile ?? false,
  advance: flags.advance ?? true,
  stop: flags.stop ?? false,
});

const rejected = (text: string, flags: Parameters<typeof row>[3] = {}) =>
  row("reject", "rejected", text, { report: "local_rejected", ...flags });

/**
 * The meaning of a copy send's result: its state on success, else the code of its failure. The caps in force, when
 * known, name the limit a skipped copy met; no code is shown as it stands.
 */
export function classifyCopyResult(
  result: string,
  caps: { perBet: number; perSession: number; maxTables: number } | null = null,
): CopyResult {
  const code = codeOf(result);
  if (code === "relay_submitted")
    return row(
      "relayed",
      "relay_submitted",
      "전송 확인 대기 — 업체 창 중계에 넘겼습니다. 업체가 받았다는 확인은 아직 없습니다.",
      {
        holdsExposure: true,
      },
    );
  if (code === "already_processed")
    return row("already", "unknown", "이미 처리됨 · 서버 기록 확인 중", { holdsExposure: true, reconcile: true });
  if (code === "copy_delivery_ineligible")
    return row("ineligible", null, "이미 처리된 전달입니다 — 실패가 아니라 서버 기록으로 상태를 확인합니다.", {
      reconcile: true,
    });
  if (code === "copy_busy") return row("defer", null, "대기 — 다른 복사 전송이 진행 중입니다", { advance: false });
  if (code === "live_queue_full") return row("defer", null, "대기 — 전송 큐가 가득 찼습니다", { advance: false });
  if (isDispatchUnknown(code))
    return row("unknown", "unknown", "결과 확인 필요 — 전송됐을 수 있습니다. 환급하지 않고 다시 보내지도 않습니다.", {
      holdsExposure: true,
      report: "unknown",
      reconcile: true,
    });
  if (RESYNC.has(code)) return row("resync", null, copyResyncText(code), { advance: false, stop: true });
  if (code === "copy_invalid_response")
    return row("integration", "rejected", "연결 오류 — 응답을 이해하지 못했습니다. 서버 기록으로 확인합니다.", {
      reconcile: true,
    });
  if (WIRING.has(code))
    return row("integration", null, "연동 오류 — 이 경로는 있어서는 안 됩니다. AI 복사 실행을 멈춥니다.", {
      advance: false,
      stop: true,
    });
  if (code === "live_not_armed") return rejected("실베팅이 꺼져 있습니다 — AI 복사 실행을 끕니다.", { stop: true });
  if (HALTS.has(code))
    return row("latch", "rejected", "안전 한도에 걸려 멈췄습니다 — 자동으로 다시 시작하지 않습니다.", {
      report: "local_rejected",
      stop: true,
    });
  if (code === "live_bet_window_closed")
    return rejected("거절: 베팅 마감 안에 나갈 수 없어 보내지 않았습니다.", { reconcile: true });
  if (EVOLUTION_SKIP_CODES.has(code) || code.startsWith("evo_")) return rejected(`거절: ${codeMessage(code)}`);
  if (CAPS.has(code)) return rejected(`거절: ${capRefusalText(code, caps)}`);
  if (code === "live_feed_protection_held")
    return row(
      "held",
      "unknown",
      "새 주문 막기로 이 프로그램의 실행이 잠겼습니다 — 새 주문·복사 전송을 보내지 않습니다. 잠금 해제 기능은 없습니다.",
      { holdsExposure: true, report: "local_rejected", reconcile: true, stop: true },
    );
  if (code === "copy_table_excluded") return rejected("메가 바카라는 실주문에서 뺍니다 — 가상 기록만 남습니다.");
  if (code === "client_too_old")
    return rejected("새 버전을 설치해야 실베팅을 켤 수 있습니다 — AI 복사 실행을 멈춥니다.", { stop: true });
  return rejected(`거절: ${codeMessage(code)}`);
}

/** The copy phases with their label, the rail's short label and the tone. */
export const COPY_PHASES = {
  unsupported_host: ["지원 안 함", "AI 안 걸림", "off"],
  server_disabled: ["서버에서 꺼짐", "AI 다시 잡는 중", "off"],
  idle: ["대기", "AI 안 걸림", "off"],
  leasing: ["켜는 중", "AI 켜는 중", "pending"],
  active: ["켜짐", "AI 따라가는 중", "on"],
  renew_failed: ["갱신 실패", "AI 다시 잡는 중", "warn"],
  lost: ["끊김", "AI 다시 잡는 중", "warn"],
  resync_required: ["서버와 다시 맞춤 필요", "AI 다시 잡는 중", "error"],
  integration_error: ["연동 오류", "AI 다시 잡는 중", "error"],
  revision_conflict: ["변경 충돌 · 확인 필요", "AI 다시 잡는 중", "error"],
} as const;
export type CopyPhaseName = keyof typeof COPY_PHASES;

/** A phase as read from a copy record: missing is idle, unknown is an integration error. */
export const copyPhaseOf = (phase: unknown): CopyPhaseName =>
  phase === undefined || phase === null
    ? "idle"
    : typeof phase === "string" && phase in COPY_PHASES
      ? (phase as CopyPhaseName)
      : "integration_error";

/** What keeps the copy state up besides the copy record: held acceptances, failed reports, the review's findings. */
export interface CopyOpenCounts {
  held: number;
  failed: number;
  restored: number;
  conflicts: number;
}

/**
 * Whether the copy state is worth showing: anything but a quiet idle with nothing followed, seen, held, failed,
 * restored or in conflict.
 */
export function copyMatters(
  view: { phase: string; followedCount: number; seen: number; unknown: number },
  open: CopyOpenCounts,
): boolean {
  const quiet = view.phase === "idle" || view.phase === "unsupported_host" || view.phase === "server_disabled";
  const counted = [view.followedCount, view.seen, view.unknown, open.held, open.failed, open.restored, open.conflicts];
  return !quiet || counted.some((count) => count > 0);
}

/** "AI 복사 실행 <label>", the lease's seconds and generation when known, then the counts above 0. */
export function copyDetail(view: {
  phase: string;
  leaseSecondsLeft: number | null;
  generation: number;
  seen: number;
  relayed: number;
  skipped: number;
  unknown: number;
}): string {
  const parts = [`AI 복사 실행 ${COPY_PHASES[copyPhaseOf(view.phase)][0]}`];
  if (view.leaseSecondsLeft !== null)
    parts.push(`AI 실행권 ${Math.max(0, Math.floor(view.leaseSecondsLeft))}초 남음 · 세대 ${view.generation}`);
  parts.push(`받은 전달 ${view.seen}`);
  if (view.relayed > 0) parts.push(`업체 창에 전달 ${view.relayed}`);
  if (view.skipped > 0) parts.push(`건너뜀 ${view.skipped}`);
  if (view.unknown > 0) parts.push(`확인 필요 ${view.unknown}`);
  return parts.join(" · ");
}

export interface TieCompanion {
  orderId: string;
  amount: number;
  serverId: string;
}

/**
 * The Tie companion the host reports for a copy order, only when it is one: the order id followed by "-t", on "T",
 * with the server's order id and a positive whole amount. Anything else is not taken, so that a companion can never
 * be booked as the order itself.
 */
export function tieCompanionOf(orderId: string, value: unknown): TieCompanion | null {
  const fields = (value ?? {}) as Record<string, unknown>;
  if (fields.clientOrderId !== `${orderId}-t` || fields.side !== "T") return null;
  if (typeof fields.id !== "string" || fields.id.length === 0) return null;
  const amount = fields.amount;
  if (typeof amount !== "number" || !Number.isSafeInteger(amount) || amount <= 0) return null;
  return { orderId: fields.clientOrderId, amount, serverId: fields.id };
}
