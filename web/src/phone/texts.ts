// The phone page's words: failure codes, the states it shows as chips, and its formats.

export type Tone = "neutral" | "ok" | "info" | "warn" | "danger";

export const ERROR_TEXTS: Readonly<Record<string, string>> = {
  native_missing:
    "이 화면은 Android 앱 안에서만 동작합니다. 브라우저나 잘못 만들어진 앱에서는 접속과 실행을 할 수 없습니다.",
  server_not_configured:
    "이 앱 빌드에는 접속할 서버 주소가 들어 있지 않습니다(빌드 시 지정). 화면에서 서버를 고를 수 없으며, 올바르게 빌드된 앱이 필요합니다.",
  authentication_required: "접속이 필요합니다. 연결 코드로 먼저 접속해 주세요.",
  not_connected: "접속이 필요합니다. 연결 코드로 먼저 접속해 주세요.",
  logout_pending:
    "로그아웃이 서버에서 확인되지 않았습니다. 다른 기능을 쓰기 전에 「접속 종료」를 다시 눌러 확인해야 합니다.",
  recovery_required:
    "응답을 받지 못한 시작·중지 요청이 남아 있습니다. 「상태 확인」으로 서버 결과를 먼저 조회합니다(자동으로 다시 보내지 않습니다).",
  native_bridge_failed: "앱 내부 연결에 실패했습니다. 요청이 서버에 닿았는지 알 수 없습니다.",
  native_operation_failed: "앱이 요청을 처리하지 못했습니다. 저장된 상태를 자동으로 초기화하지 않습니다.",
  server_request_failed: "서버 요청이 실패했습니다. 요청이 반영됐는지 알 수 없으므로 「상태 확인」으로 조회합니다.",
  unsupported_command: "이 앱 버전은 해당 기능을 지원하지 않습니다.",
  validation_error: "입력값이 서버 규칙과 맞지 않습니다.",
  preflight_failed: "시작 전 검사에서 막혔습니다. 사유를 확인한 뒤 다시 시도하세요.",
  invalid_response: "앱 응답이 예상한 형식과 다릅니다. 성공으로 읽지 않습니다.",
  recovery_authentication_required:
    "이 기기의 접속 정보가 무효라 미확인 요청을 조회하지 못했습니다. 기록은 이 기기에 그대로 보존됩니다. 같은 계정의 새 연결 코드로 「기록 보존하며 다시 접속」을 하면 조회를 이어갑니다.",
  enrollment_recovery_required:
    "서버가 연결 코드를 받았지만 이 기기에 저장하지 못했습니다. 서버 등록 정리를 시도했으며, 관리자에게 이 기기의 등록 상태 확인이 필요합니다. 코드는 다시 쓸 수 없습니다.",
  recovery_owner_unknown:
    "이전 기록에 서버가 확인한 사용자 번호가 없어 새 코드의 사용자를 이전 사용자로 간주할 수 없습니다. 기록은 보존되며 관리자 지원이 필요합니다.",
  recovery_owner_mismatch:
    "새 연결 코드의 사용자가 이 기기의 이전 사용자와 다릅니다. 이전 기록을 다른 사용자의 접속 정보로 조회하지 않으며, 새 등록은 정리를 시도했습니다(정리 실패 시 관리자 확인 필요). 같은 계정의 코드를 받아 주세요.",
  invalid_input: "앱이 보낸 조회 조건이 서버 형식과 맞지 않습니다. 화면 오류이므로 문의할 때 알려 주세요.",
  stale_version:
    "규칙 또는 계정이 다른 곳에서 바뀌었습니다. 최신 값을 다시 조회했습니다 — 확인한 뒤 다시 시작을 누르세요(자동으로 다시 시작하지 않습니다).",
  stale_rule_version:
    "규칙이 다른 곳에서 바뀌었습니다. 최신 규칙을 다시 조회했습니다 — 확인한 뒤 다시 시작을 누르세요.",
  stale_account_version:
    "계정 한도가 다른 곳에서 바뀌었습니다. 최신 한도를 다시 조회했습니다 — 확인한 뒤 다시 시작을 누르세요.",
  credential_cleanup_required:
    "지난 다시 접속에서 받은 새 접속 정보의 정리가 끝나지 않았습니다. 새 접속·다시 접속·접속 종료 전에 「접속 정보 정리」를 먼저 눌러 서버가 지웠는지 확인해야 합니다. 이 기기의 기존 접속 정보·소유자·미확인 요청 기록은 그대로입니다. 실행 조회·중지는 계속 할 수 있습니다.",
  reauthentication_not_allowed:
    "저장된 접속 정보가 아직 유효하다고 앱이 판단해 다시 접속을 받지 않았습니다. 「상태 확인」 뒤에도 계속되면 문의해 주세요.",
};

/** A failure's text: the table's, or the local check's own message, or one that names the code. */
export function errorText(code: string, message?: string, kind?: string): string {
  if (kind === "validation" && message) return message;
  return ERROR_TEXTS[code] ?? `처리하지 못했습니다. (${code})`;
}

export interface Chip {
  label: string;
  tone: Tone;
  detail?: string;
}

export type AppLink = "checking" | "not_linked" | "linked" | "offline" | "logout_pending";
export const APP_LINK: Readonly<Record<AppLink, Chip>> = {
  checking: { label: "접속 확인 중", tone: "neutral", detail: "저장된 접속 정보를 서버에서 확인하고 있습니다." },
  not_linked: {
    label: "접속 안 됨",
    tone: "neutral",
    detail: "연결 코드로 접속하면 결과 수신 상태와 기록을 볼 수 있습니다.",
  },
  linked: {
    label: "앱 접속됨",
    tone: "ok",
    detail: "서버가 이 기기의 접속을 확인했습니다. 업체 연결은 별도로 확인합니다.",
  },
  offline: {
    label: "서버 연결 실패",
    tone: "warn",
    detail: "접속 정보는 유지되지만 서버에 닿지 못했습니다. 로그아웃된 것이 아닙니다.",
  },
  logout_pending: {
    label: "로그아웃 미완료",
    tone: "warn",
    detail: "서버에서 로그아웃이 확인될 때까지 다른 기능을 쓸 수 없습니다.",
  },
};

export type VendorLink = "unknown" | "unsupported" | "closed";
export const VENDOR_LINK: Readonly<Record<VendorLink, Chip>> = {
  unknown: {
    label: "업체 연결 확인 안 됨",
    tone: "neutral",
    detail: "앱 접속과 별개입니다. 업체 데모 계정 연결 상태는 아직 확인되지 않았습니다.",
  },
  unsupported: {
    label: "업체 연결 미지원",
    tone: "neutral",
    detail: "이 기기에서는 업체 데모 창을 열 수 없습니다. 실행 판단은 서버 기록으로만 확인합니다.",
  },
  closed: { label: "업체 창 닫힘", tone: "neutral", detail: "업체 데모 창이 닫혀 있습니다." },
};

export type HostState = "checking" | "ready" | "missing" | "invalid" | "server_not_configured";
export const HOST_STATE: Readonly<Record<HostState, Chip>> = {
  missing: { label: "앱 연결 없음", tone: "danger", detail: ERROR_TEXTS.native_missing },
  checking: { label: "앱 확인 중", tone: "neutral", detail: "Android 앱이 지원하는 기능을 확인하는 중입니다." },
  ready: {
    label: "앱 확인됨",
    tone: "ok",
    detail: "앱이 지원하는 기능을 확인했습니다. 서버 접속·실행 가능 여부는 각각 따로 확인합니다.",
  },
  invalid: {
    label: "앱 응답 확인 실패",
    tone: "warn",
    detail: "앱이 알 수 없는 형식의 상태를 돌려주었습니다. 앱 버전과 화면 버전이 맞는지 확인이 필요합니다.",
  },
  server_not_configured: { label: "서버 주소 미설정", tone: "danger", detail: ERROR_TEXTS.server_not_configured },
};

export type ConnectPhase = "idle" | "checking" | "logout_pending" | "connecting" | "reconnecting" | "cleanup";
export const CONNECT_PHASE: Readonly<Record<ConnectPhase, Chip>> = {
  idle: { label: "입력 대기", tone: "neutral", detail: "연결 코드를 넣고 「접속」을 누르세요." },
  checking: {
    label: "접속 확인 중",
    tone: "info",
    detail: "저장된 접속 정보를 서버에서 확인하는 중입니다. 확인이 끝나기 전에는 새 접속을 보내지 않습니다.",
  },
  logout_pending: {
    label: "로그아웃 미완료",
    tone: "warn",
    detail: "서버가 로그아웃을 확인할 때까지 접속·다시 접속·정리를 보내지 않습니다.",
  },
  connecting: {
    label: "접속 중",
    tone: "info",
    detail: "연결 코드를 서버에 보내 확인하는 중입니다. 응답이 올 때까지 다른 제출은 잠깁니다.",
  },
  reconnecting: {
    label: "다시 접속 중",
    tone: "info",
    detail: "기존 기록을 보존한 채 다시 접속 응답을 기다리는 중입니다. 다른 제출은 잠깁니다.",
  },
  cleanup: {
    label: "접속 정보 정리 중",
    tone: "info",
    detail: "새 접속 정보를 서버가 지웠는지 확인하는 중입니다. 다른 제출은 잠깁니다.",
  },
};

export type ExecPhase =
  | "capability_unknown"
  | "unsupported"
  | "stop_unconfirmed"
  | "result_unknown"
  | "blocked"
  | "start_requested"
  | "stop_requested"
  | "running"
  | "idle";

export const EXEC_PHASE: Readonly<
  Record<ExecPhase, Chip & { start: boolean; stop: boolean; check: boolean; detail: string }>
> = {
  capability_unknown: {
    label: "지원 확인 중",
    tone: "neutral",
    start: false,
    stop: false,
    check: true,
    detail: "이 기기의 실행 지원 여부를 아직 확인하지 못했습니다. 확인 전에는 시작할 수 없습니다.",
  },
  unsupported: {
    label: "이 기기에서 시작 미지원",
    tone: "neutral",
    start: false,
    stop: false,
    check: false,
    detail:
      "이 앱 버전에서는 시작을 지원하지 않습니다. 기록과 상태 확인만 할 수 있으며, 서버가 확인한 실행 중인 실행의 중지는 중지 지원이 확인될 때만 열립니다.",
  },
  stop_unconfirmed: {
    label: "중지 완료 미확인",
    tone: "warn",
    start: false,
    stop: false,
    check: true,
    detail: "중지를 요청했지만 서버의 완료 확인을 받지 못했습니다. 확인될 때까지 새로 시작하지 않습니다.",
  },
  result_unknown: {
    label: "결과 미확인",
    tone: "warn",
    start: false,
    stop: false,
    check: true,
    detail:
      "시작 요청의 응답을 받지 못했습니다. 실행됐을 수도 있습니다 — 서버에서 확인하기 전에는 시작도 중지도 보내지 않습니다.",
  },
  blocked: {
    label: "차단",
    tone: "danger",
    start: false,
    stop: false,
    check: true,
    detail: "서버가 시작을 막는 사유가 있습니다. 사유를 해결한 뒤 다시 확인하세요.",
  },
  start_requested: {
    label: "시작 요청 중",
    tone: "info",
    start: false,
    stop: false,
    check: false,
    detail: "서버 응답을 기다리는 중입니다. 아직 실행 중이 아닙니다.",
  },
  stop_requested: {
    label: "중지 요청 중",
    tone: "warn",
    start: false,
    stop: false,
    check: false,
    detail: "서버가 중지를 반영하는 중입니다. 완료가 확인되면 상태가 바뀝니다.",
  },
  running: {
    label: "실행 중",
    tone: "ok",
    start: false,
    stop: true,
    check: false,
    detail: "서버가 가상 정산을 기록하고 있습니다. 실제 주문은 없습니다.",
  },
  idle: {
    label: "대기",
    tone: "neutral",
    start: true,
    stop: false,
    check: false,
    detail: "시작할 수 있습니다. 시작 전 조건이 저장되어 있어야 합니다.",
  },
};

export const RUN_STATES: Readonly<Record<string, Chip>> = {
  idle: { label: "실행 없음", tone: "neutral" },
  waiting_round: { label: "새 결과 대기", tone: "info" },
  running: { label: "가상 정산 진행 중", tone: "ok" },
  stop_requested: { label: "중지 요청됨", tone: "warn" },
  stopping: { label: "중지 처리 중", tone: "warn" },
  stopped: { label: "중지 완료", tone: "neutral" },
  failed: { label: "실패로 종료", tone: "danger" },
};

const SEOUL = "Asia/Seoul";
const TIME = new Intl.DateTimeFormat("ko-KR", {
  timeZone: SEOUL,
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  hour12: false,
});

export function formatTime(value: string | null | undefined): string {
  if (!value) return "—";
  const at = Date.parse(value);
  return Number.isFinite(at) ? TIME.format(at) : "—";
}

export function relativeTime(value: string | number | null | undefined, now: number): string {
  if (value === null || value === undefined) return "기록 없음";
  const at = typeof value === "number" ? value : Date.parse(value);
  if (!Number.isFinite(at)) return "기록 없음";
  const seconds = Math.max(0, (now - at) / 1_000);
  if (seconds < 10) return "방금";
  if (seconds < 60) return `${Math.floor(seconds)}초 전`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}분 전`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}시간 전`;
  return `${Math.round(hours / 24)}일 전`;
}

const GROUPING = new Intl.NumberFormat("ko-KR");
export const won = (amount: number) => `${GROUPING.format(Math.round(amount))}원`;
export function signedWon(amount: number): string {
  const rounded = Math.round(amount);
  if (rounded === 0) return "0원";
  return `${rounded > 0 ? "+" : "−"}${GROUPING.format(Math.abs(rounded))}원`;
}
export const profitWord = (amount: number) => (amount > 0 ? "이익" : amount < 0 ? "손실" : "변동 없음");
export const OUTCOME_WORDS = { P: "플레이어", B: "뱅커", T: "타이" } as const;

/** Connect failures as the error box shows them. */
export function connectFailure(
  code: string,
  status: number,
  retryAfterSec: number | null,
): { title: string; text: string; next: string; tone: Tone } {
  if (code === "code_format") {
    return {
      title: "연결 코드 형식이 아닙니다",
      text: "연결 코드는 connect_ 로 시작합니다. 공백 없이 그대로 붙여 넣어 주세요.",
      next: "코드를 다시 확인해 주세요.",
      tone: "warn",
    };
  }
  if (code === "invalid_connection_code") {
    return {
      title: "연결 코드를 쓸 수 없습니다",
      text: "올바르지 않거나 이미 사용했거나 만료된 코드입니다. 서버는 이 셋을 구분해 알려 주지 않습니다.",
      next: "관리자에게 새 연결 코드를 요청해 주세요. 이전 코드는 새 코드를 발급하면 무효가 됩니다.",
      tone: "warn",
    };
  }
  if (code === "credential_cleanup_required") {
    return {
      title: "접속 정보 정리가 먼저입니다",
      text: "지난 다시 접속의 접속 정보 정리가 끝나지 않아 새 접속을 받지 않았습니다. 연결 코드는 소비되지 않았습니다.",
      next: "아래 「접속 정보 정리」를 누른 뒤 다시 접속하세요.",
      tone: "danger",
    };
  }
  if (code === "rate_limited" || status === 429) {
    return {
      title: "잠시 후 다시 시도해 주세요",
      text: "접속 시도가 너무 잦습니다.",
      next: retryAfterSec ? `${retryAfterSec}초 후 다시 시도할 수 있습니다.` : "잠시 후 다시 시도해 주세요.",
      tone: "warn",
    };
  }
  if (status === 0) {
    return {
      title: "서버에 연결할 수 없습니다",
      text: "이 기기가 서버에 닿지 못했습니다. 연결 코드가 거절된 것이 아니며 코드는 아직 쓰이지 않았습니다.",
      next: "네트워크(모바일 데이터·Wi-Fi)를 확인한 뒤 같은 코드로 다시 시도해 주세요.",
      tone: "danger",
    };
  }
  return {
    title: "서버가 요청을 처리하지 못했습니다",
    text: `응답 코드 ${status}. 연결 코드가 거절된 것인지는 알 수 없습니다.`,
    next: "잠시 후 다시 시도하고, 반복되면 아래 문의 번호를 관리자에게 알려 주세요.",
    tone: "danger",
  };
}

/** A host failure as an HTTP-like status for the connect form. */
export function statusOfFailure(code: string, kind: string): number {
  if (kind === "missing_host" || code === "native_bridge_failed") return 0;
  if (code === "invalid_self_credential" || code === "authentication_required") return 401;
  if (code === "rate_limited") return 429;
  if (code === "server_request_failed") return 502;
  return 400;
}
