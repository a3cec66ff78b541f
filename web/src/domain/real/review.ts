// The server's side of real play as the status board reads it: the results-only lock of a run ("새 주문 막기"), the
// blocking reasons the server knows, one order compared with the execution store on this PC, and the orders of
// earlier runs whose result is still open. Pure rules and texts; the live engine does the asking.

/** The server's results-only lock of a run. */
export interface FeedStatus {
  sessionId: string;
  enabled: boolean;
  mode: string | null;
  enabledAt: string | null;
  canResumeAutomatically: boolean;
  newExposureBlocked: boolean;
}

export type Registration = "confirmed" | "failed" | "unconfirmed" | null;

/** A reply of the server read as the lock of `sessionId`; one without its run or a true/false `enabled` is none. */
export function feedStatusOf(reply: unknown, sessionId: string): FeedStatus | null {
  if (typeof reply !== "object" || reply === null) return null;
  const fields = reply as Record<string, unknown>;
  if (fields.sessionId !== sessionId || typeof fields.enabled !== "boolean") return null;
  return {
    sessionId,
    enabled: fields.enabled,
    mode: typeof fields.mode === "string" ? fields.mode : null,
    enabledAt: typeof fields.enabledAt === "string" ? fields.enabledAt : null,
    canResumeAutomatically: fields.canResumeAutomatically === true,
    newExposureBlocked: fields.newExposureBlocked === true,
  };
}

/** The lock holds new orders when it is on in its one known mode. */
export const feedHeld = (status: FeedStatus | null): boolean =>
  status?.enabled === true && status.mode === "settlement_only";

export const FEED_LOCK_TEXT =
  "새 주문 막기로 이 프로그램의 실행이 잠겼습니다 — 새 주문·복사 전송을 보내지 않고 실베팅을 다시 켜지 않습니다. 잠금 해제 기능은 없습니다(프로그램 재시작은 안전한 재개 절차가 아닙니다). 이미 넘어간 요청은 취소되지 않았습니다.";
export const FEED_UNCONFIRMED_TEXT =
  "서버 등록 결과를 확인하지 못했습니다(응답 없음). 이 프로그램의 실행은 이미 잠겼을 수 있습니다. `다시 읽기` 로 서버가 보는 상태를 확인하세요 — 서버가 아직 기존 방식이어도 잠금은 풀리지 않습니다.";
export const FEED_RUN_LOCKED_TEXT =
  "이번 실행은 새 주문을 막는 중이라 새 베팅·복사 전송을 서버가 받지 않습니다. 새로 걸려면 새로 시작하세요.";

/** The log line of a registration that the server confirmed. */
export function registrationText(result: { disarmed: boolean; leaseReleased: boolean; inFlightOrders: number }) {
  return [
    "🛡️ [새 주문 막기] 이번 실행을 결과 확인 전용으로 등록했습니다. 새 베팅·복사 전송은 서버가 받지 않습니다.",
    result.disarmed ? "실베팅을 껐습니다." : "",
    result.leaseReleased ? "AI 실행권을 놓았습니다." : "",
    result.inFlightOrders > 0
      ? `이미 나간 요청 ${result.inFlightOrders}건은 취소되지 않았습니다 — 결과를 기록에서 확인하세요.`
      : "",
  ]
    .filter(Boolean)
    .join(" ");
}

const REGISTRATION_LABELS = {
  confirmed: "서버 등록 확인됨",
  failed: "서버 등록 거절됨",
  unconfirmed: "서버 등록 결과 미확인",
} as const;

export const localHoldText = (registration: Registration): string =>
  `이 프로그램의 실행이 잠겼습니다(${registration ? REGISTRATION_LABELS[registration] : "서버 등록 여부 미확인"}) — 잠금은 서버 등록 결과와 무관하게 풀리지 않고, 해제 기능이 없습니다.`;

export function feedModeName(status: FeedStatus | null): string {
  if (!status) return "상태 미확인";
  if (status.mode === "legacy_unverified") return "기존 방식";
  if (status.mode === "settlement_only") return "새 주문 막기";
  return `알 수 없는 상태(${status.mode || "빈 값"})`;
}

const SEOUL_TIME = new Intl.DateTimeFormat("ko-KR", {
  timeZone: "Asia/Seoul",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hour12: false,
});
export const seoulTime = (at: number | string): string => {
  const time = typeof at === "number" ? at : Date.parse(at);
  return Number.isFinite(time) ? SEOUL_TIME.format(time) : "—";
};

/** The status line of the lock, from what was read and what the last registration gave. */
export function feedStatusLine(view: {
  status: FeedStatus | null;
  registration: Registration;
  error: string | null;
  read: boolean;
}): string {
  const { status } = view;
  if (view.error && !status) return `보호 상태를 읽지 못했습니다 — ${view.error}`;
  if (!status)
    return view.read ? "보호 상태를 아직 읽지 않았습니다." : "서버가 새 주문 막기를 지원하는지 확인하는 중입니다.";
  if (view.registration === "unconfirmed" && !status.enabled) return FEED_UNCONFIRMED_TEXT;
  if (status.enabled && status.mode === "settlement_only") {
    const since = status.enabledAt ? ` · ${seoulTime(status.enabledAt)} 부터` : "";
    return `이번 실행은 새 주문을 막는 중입니다${since}. 새 베팅·복사 전송은 서버가 받지 않고, 이미 알려진 결과 안 온 베팅의 결과만 정산합니다.`;
  }
  if (status.enabled)
    return `보호 상태를 해석할 수 없습니다(${feedModeName(status)}). 새 베팅을 보내기 전에 서버 상태를 다시 읽으세요.`;
  return "기존 방식(새 주문 막기 없음)입니다. 공급자 회차 순서가 의심될 때 아래에서 이번 실행의 새 주문을 막을 수 있습니다.";
}

/** The failure guide of a connection or storage code: what happened and what to do, or null. */
export function failureGuide(code: string | number): { text: string; next: string } | null {
  if (
    code === 0 ||
    ["bridge_session_closed", "network_error", "fetch_failed", "offline", "disconnected"].includes(String(code))
  )
    return {
      text: "인터넷이나 앱 연결이 잠시 끊겼습니다. 연결 코드 문제는 아닙니다.",
      next: "인터넷을 확인한 뒤 「다시 확인」을 누르세요.",
    };
  const known: Record<string, { text: string; next: string }> = {
    feed_device_mismatch: {
      text: "다른 PC 에서 하던 실행이라 이 PC 에서는 볼 수 없습니다.",
      next: "그 PC 에서 확인하거나 관리자에게 알리세요.",
    },
    live_execution_storage_unavailable: {
      text: "이 PC 에 기록을 남기지 못하고 있습니다.",
      next: "관리자에게 알리세요. 앱 폴더는 지우지 마세요(기록이 사라집니다).",
    },
    storage_busy: { text: "서버가 잠시 바쁩니다.", next: "잠시 뒤 같은 화면에서 다시 해 보세요." },
  };
  return known[String(code)] ?? null;
}

const FEED_ERRORS: Record<string, string> = {
  feed_device_mismatch: "이번 실행은 다른 기기에 묶여 있어 이 기기에서 조회·등록할 수 없습니다.",
  feed_protection_cannot_disable: "보호는 해제할 수 없습니다(일방향).",
  not_found: "서버에서 이번 실행을 찾지 못했습니다.",
  host_update_required: "PC 연결 프로그램 업데이트가 필요합니다.",
  storage_busy: "서버 저장소: 잠시 사용 중입니다. 잠시 후 다시 읽으세요.",
  network_error: "서버에 연결하지 못했습니다. 네트워크를 확인한 뒤 다시 읽으세요.",
};

/** The text of a failed read or registration of the lock. */
export function feedErrorText(code: string): string {
  const known = FEED_ERRORS[code];
  if (known) return known;
  const guide = failureGuide(code);
  return guide ? `${guide.text} (${code})` : `요청하지 못했습니다. (${code})`;
}

// Blocking reasons ---------------------------------------------------------------------------------------------------

export interface Readiness {
  passed: boolean;
  reasons: string[];
  sessionOrders: number;
  accountOrders: number;
  observedAt: string | null;
}

/** The server's readiness reply: passed only with its checks passed, observation only, a bound arm, no reasons. */
export function readinessOf(reply: unknown): Readiness {
  const fields = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const reasons = Array.isArray(fields.reasons) ? fields.reasons.filter((item) => typeof item === "string") : [];
  const count = (value: unknown) => (Number.isSafeInteger(value) && Number(value) >= 0 ? Number(value) : 0);
  return {
    passed:
      fields.serverChecksPassed === true &&
      fields.authority === "observation_only" &&
      fields.requiresBoundNativeArm === true &&
      reasons.length === 0,
    reasons,
    sessionOrders: count(fields.unresolvedSessionOrderCount),
    accountOrders: count(fields.unresolvedAccountOrderCount),
    observedAt: typeof fields.observedAt === "string" ? fields.observedAt : null,
  };
}

const READINESS_REASONS: Record<string, string> = {
  feed_protected: "이번 실행은 결과 확인만 가능합니다(새 주문 막기).",
  session_not_running: "끝난 실행입니다.",
  source_not_bridge: "Windows 연결 실행이 아닙니다.",
  unresolved_account_orders: "이 계정에 결과 확인이 필요한 주문이 남아 있습니다(끝난 실행·다른 기기 포함).",
  client_too_old: "새 버전을 설치해야 실베팅을 켤 수 있습니다.",
};
export const readinessReasonText = (code: string): string =>
  READINESS_REASONS[code] ?? `서버가 알린 차단 사유: ${code}`;

const READINESS_ERRORS: Record<string, string> = {
  feed_device_mismatch: "이번 실행은 다른 기기에 묶여 있어 조회할 수 없습니다.",
  not_found: "이번 실행을 서버에서 찾지 못했습니다.",
  host_update_required: "PC 연결 프로그램 업데이트가 필요합니다.",
};
export function readinessErrorText(code: string, message: string | null): string {
  return READINESS_ERRORS[code] ?? (message ? `${message} (${code})` : `조회하지 못했습니다. (${code})`);
}

// One order compared with the server ---------------------------------------------------------------------------------

export type ComparisonOutcome = "matched" | "conflict" | "unlinked" | "failed";

/** The host's verdict: a match counts only as an observation. */
export function comparisonOutcome(reply: unknown): ComparisonOutcome {
  const fields = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  if (fields.verdict === "matched_report_only" && fields.authority === "observation_only") return "matched";
  if (fields.verdict === "conflict") return "conflict";
  if (fields.verdict === "unlinked_local_record") return "unlinked";
  return "failed";
}

export const COMPARISON_LABELS: Record<ComparisonOutcome, string> = {
  matched: "보고 내용 일치",
  conflict: "내용 불일치",
  unlinked: "서버 주문 미연결",
  failed: "조회 실패",
};

const COMPARISON_EXPLANATIONS: Record<Exclude<ComparisonOutcome, "failed">, string> = {
  matched:
    "이 주문의 이 PC 기록과 서버에 보고된 내용(묶인 기기·주문 내용)이 일치합니다. 결과 확인 필요 상태는 그대로이며, 정산 완료·환불·재개 허가가 아닙니다. 기록은 지워지지 않았습니다.",
  conflict:
    "이 PC 기록과 서버 보고의 묶인 기기·주문 내용·응답 형식이 맞지 않아 확인할 수 없습니다. 업체 화면에서 이 회차를 직접 확인하세요. 기록은 지워지지 않았습니다.",
  unlinked:
    "이번 실행에 묶인 것은 확인했지만 이 PC 기록에 서버 주문 번호가 없어 주문을 서버와 비교할 수 없습니다. 서버 주문 목록(서버와 다시 비교)과 업체 화면으로 확인하세요.",
};

const COMPARISON_FAILURES: Record<string, string> = {
  live_reconciliation_invalid_request: "요청 형식이 맞지 않습니다(화면·프로그램 버전 확인).",
  live_execution_changed: "기다리는 동안 실행 상태가 바뀌어 이 결과를 버렸습니다. 다시 확인하세요.",
  bridge_session_closed: "PC 연결 프로그램과의 연결이 닫혀 있습니다. 연결 뒤 다시 확인하세요.",
  feed_device_mismatch: "이 주문의 실행은 다른 기기에 묶여 있어 이 기기에서 서버와 비교할 수 없습니다.",
  not_found: "서버에서 이 주문을 찾지 못했습니다 — 미송신 증거가 아닙니다.",
  live_execution_storage_unavailable: "이 PC 의 기록 저장소: 열 수 없습니다. 저장 폴더를 지우지 마세요.",
  host_update_required: "PC 연결 프로그램 업데이트가 필요합니다(구버전은 서버와 비교 명령을 모릅니다).",
  unsupported:
    "이 연결에서는 서버와 비교를 부를 수 없습니다(브라우저·구버전 프로그램). 서버 주문 목록으로만 확인합니다.",
};

/** "<outcome> — <explanation>" of a comparison; a failure names its code's text. */
export function comparisonText(outcome: ComparisonOutcome, code: string | null = null): string {
  if (outcome !== "failed") return `${COMPARISON_LABELS[outcome]} — ${COMPARISON_EXPLANATIONS[outcome]}`;
  const known = code ? COMPARISON_FAILURES[code] : undefined;
  const base = "서버와 비교를 마치지 못했습니다. 미송신 증거도, 해제 성공도 아닙니다.";
  return `${COMPARISON_LABELS.failed} — ${known ?? (code ? `${base} (${code})` : base)}`;
}

/** The short log wording of an outcome. */
export const COMPARISON_LOG: Record<Exclude<ComparisonOutcome, "failed">, string> = {
  matched: "보고 내용 일치(정산 완료·재개 허가 아님)",
  conflict: "내용 불일치",
  unlinked: "서버 주문 미연결",
};

// Earlier runs -------------------------------------------------------------------------------------------------------

/** The states of a server row whose result is still open. */
export const UNCERTAIN_STATES: ReadonlySet<string> = new Set([
  "intent",
  "sent",
  "relay_submitted",
  "ack_timeout",
  "unknown",
]);

export interface PriorOrder {
  id: string;
  clientOrderId: string;
  tableId: string;
  roundId: string | null;
  side: string | null;
  amount: number;
  cancel: boolean;
  origin: string;
  /** The AI a copy order follows, when the server names it. */
  aiName: string | null;
  status: string;
}

export interface PriorRun {
  sessionId: string;
  orders: PriorOrder[];
  total: number;
  truncated: boolean;
  error: string | null;
  /** The run was still running when this page started (and has been stopped since), or had already ended. */
  atStart?: "cleared" | "ended";
}

/** Whether a run of the list was still running when the page started at `pageStartedAt`. */
export function priorAtStart(item: { state?: unknown; endedAt?: unknown }, pageStartedAt: number): "cleared" | "ended" {
  if (item.state === "running") return "cleared";
  const ended = typeof item.endedAt === "string" ? Date.parse(item.endedAt) : Number.NaN;
  return Number.isFinite(ended) && ended >= pageStartedAt ? "cleared" : "ended";
}

/** A server row of `live.realOrders` as an earlier run's order, or null when it is not one. */
export function priorOrderOf(row: unknown): PriorOrder | null {
  if (typeof row !== "object" || row === null) return null;
  const fields = row as Record<string, unknown>;
  if (typeof fields.id !== "string" || typeof fields.clientOrderId !== "string" || typeof fields.tableId !== "string")
    return null;
  return {
    id: fields.id,
    clientOrderId: fields.clientOrderId,
    tableId: fields.tableId,
    roundId: typeof fields.roundId === "string" ? fields.roundId : null,
    side: typeof fields.side === "string" ? fields.side : null,
    amount: Number(fields.amount) || 0,
    cancel: fields.cancel === true,
    origin: typeof fields.origin === "string" ? fields.origin : "auto",
    aiName: typeof fields.aiName === "string" && fields.aiName !== "" ? fields.aiName : null,
    status: String(fields.status ?? ""),
  };
}

export const shortRun = (sessionId: string): string => `${sessionId.slice(0, 8)}…`;

export const priorWarning = (runs: number, orders: number): string =>
  `지난 실행 ${runs}개에 결과 확인이 필요한 주문 ${orders}건이 있습니다. 실행은 이어받지 않았고 자동으로 다시 보내지 않습니다 — 현황판의 「지난 실행 · 확인 필요」를 보세요.`;

/** The prior-cleared marker after clearing `ids`: each moved to the end, at most the last 200 kept. */
export function clearedMarker(stored: unknown, ids: readonly string[]): string[] {
  const list = Array.isArray(stored) ? stored.filter((item): item is string => typeof item === "string") : [];
  return [...list.filter((id) => !ids.includes(id)), ...ids].slice(-200);
}

/**
 * The head line of an earlier run's review: whether the start of this page cleared it or found it ended, then the
 * server read (running, its time, or its failure with the code), and whether the read stopped short.
 */
export function priorReviewLine(
  run: PriorRun,
  readAt: number | null,
  failureText: (code: string) => string | null = () => null,
): string {
  const head =
    run.atStart === "cleared" ? "앱 시작 시 실행 중이던 것을 정리했습니다" : "앱 시작 시 이미 끝나 있던 실행입니다";
  let read = readAt === null ? " · 서버 기록 조회 중…" : ` · ${seoulTime(readAt)} 조회`;
  if (readAt !== null && run.error) {
    const text = failureText(run.error);
    read += ` · 조회 실패${text ? ` — ${text}` : ""} (${run.error})`;
  }
  const cut = run.truncated ? ` · 조회 미완료 — 서버 기록 ${run.total}행까지만 읽었고 그 뒤는 확인하지 못했습니다` : "";
  return `${head}${read}${cut}`;
}
