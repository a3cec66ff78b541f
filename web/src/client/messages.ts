/** The operator's text for each error code that the server, the connection host or this client gives. */
export const ERROR_TEXTS: Readonly<Record<string, string>> = {
  alerts_not_linked: "텔레그램 알림이 연결되어 있지 않습니다.",
  alerts_chat_gone: "텔레그램에서 봇이 막혀 연결이 끊겼습니다. 다시 연결해 주세요.",
  alerts_send_failed: "보내지 못했습니다. 잠시 뒤 다시 눌러 주세요.",
  invalid_connection_code: "연결 코드가 맞지 않거나 교체된 코드입니다 — 관리자에게 현재 연결 코드를 확인하세요.",
  order_evidence_conflict:
    "이 주문의 업체 접수 금액이 서버 기록과 다릅니다. 기록을 덮어쓰지 않았습니다 — 업체 화면에서 실제 접수 금액을 확인해 주세요.",
  invalid_self_credential:
    "이 기기의 접속 정보를 서버가 더 이상 인정하지 않습니다(관리자 해제·정지·기기 인증 만료). 계정의 현재 연결 코드를 다시 입력하면 접속할 수 있습니다.",
  authentication_required: "이 기기에 서버가 인정하는 접속 정보가 없습니다. 계정의 현재 연결 코드를 입력해 접속하세요.",
  network: "서버에 연결할 수 없습니다. 네트워크 상태를 확인한 뒤 다시 시도하세요. 연결 코드가 거절된 것이 아닙니다.",
  ambiguous_credentials: "인증 정보가 중복되었습니다. 페이지를 새로 고친 뒤 다시 시도해 주세요.",
  stale_version: "다른 곳에서 먼저 저장되었습니다. 최신 값을 불러온 뒤 다시 저장해 주세요.",
  rule_archived: "보관된 규칙은 수정할 수 없습니다.",
  pattern_rule_limit_reached: "활성 규칙은 최대 100개입니다. 사용하지 않는 규칙을 보관해 주세요.",
  idempotency_conflict: "같은 요청 키로 다른 내용을 보냈습니다. 적용 요약을 다시 확인한 뒤 새로 시작해 주세요.",
  preflight_failed: "시작 조건이 바뀌었습니다. 준비 검사를 다시 실행해 주세요.",
  session_active: "이미 진행 중인 가상 실행이 있습니다.",
  validation_error: "입력값을 확인해 주세요.",
  rate_limited: "요청이 너무 많습니다. 잠시 후 다시 시도해 주세요.",
  request_too_large: "요청 내용이 너무 큽니다.",
  storage_busy: "서버 저장소: 잠시 사용 중입니다. 곧 다시 시도해 주세요.",
  csrf_invalid: "보안 토큰이 만료되었습니다. 다시 시도해 주세요.",
  not_found: "요청한 항목을 찾을 수 없습니다.",
  offline: "연결 프로그램이 서버에 닿지 못했습니다. 저장된 접속 정보는 유지됩니다.",
  network_unavailable: "연결 프로그램이 서버에 닿지 못했습니다. 네트워크를 확인해 주세요.",
  network_timeout: "서버 응답이 15초를 넘겨 중단했습니다. 잠시 후 다시 시도해 주세요.",
  logout_pending: "이전 로그아웃이 서버에서 확인되지 않았습니다. 로그아웃을 먼저 완료해야 합니다.",
  not_linked: "이 PC 에 등록된 접속 정보가 없습니다. 연결 코드로 접속해 주세요.",
  revoked:
    "관리자가 이 기기의 연결을 해제했습니다. 저장된 접속 정보는 삭제되었으며, 계정의 현재 연결 코드를 다시 입력하면 접속할 수 있습니다(관리자가 코드를 교체했다면 교체된 코드).",
  session_expired: "이 기기의 접속이 만료되었습니다. 계정의 현재 연결 코드로 다시 접속해 주세요.",
  credential_exists: "이미 등록된 접속 정보가 있습니다. 먼저 접속을 종료한 뒤 연결 코드를 입력해 주세요.",
  state_load_failed:
    "접속 정보 파일을 읽을 수 없어 연결을 막았습니다. 파일 접근 권한을 확인하고 앱을 다시 시작해 주세요.",
  state_delete_failed: "접속 정보 파일을 정리하지 못했습니다. 앱을 다시 시작한 뒤 다시 시도해 주세요.",
  state_save_failed: "접속 정보를 저장하지 못했습니다. 디스크 상태를 확인해 주세요.",
  corrupt_state: "저장된 접속 정보가 손상되어 사용할 수 없습니다. 계정의 현재 연결 코드로 다시 접속해 주세요.",
  invalid_payload: "연결 프로그램이 요청 형식을 거절했습니다. 앱 버전을 확인해 주세요.",
  unsupported_command: "연결 프로그램이 이 기능을 지원하지 않습니다. 앱과 연결 프로그램 버전을 맞춰 주세요.",
  invalid_response: "서버 응답을 해석하지 못했습니다.",
  draft_too_large: "초안이 너무 커서 저장할 수 없습니다.",
  draft_limit: "저장할 수 있는 초안 수를 넘었습니다.",
  invalid_draft: "저장된 초안을 읽을 수 없습니다.",
  bridge_closed: "연결 프로그램이 종료되었습니다. 앱을 다시 시작해 주세요.",
  bridge_protocol: "연결 프로그램의 응답 형식이 맞지 않습니다. 버전을 확인하고 앱을 다시 시작해 주세요.",
  bridge_timeout: "연결 프로그램이 응답하지 않습니다. 잠시 후 다시 시도해 주세요.",
  bridge_request_too_large: "요청 내용이 너무 큽니다. 입력을 줄인 뒤 다시 시도해 주세요.",
  host_update_required: "PC 연결 프로그램을 최신 버전으로 업데이트해야 쓸 수 있는 기능입니다.",
  session_key_not_found:
    "조회 시점에 시작 결과를 확인하지 못했습니다. 시작 요청이 늦게 반영될 수 있으므로 잠시 후 다시 확인하세요.",
  edge_blocked:
    "서버 앞단에서 요청이 막혔거나 서버가 제대로 답하지 않았습니다. 연결 코드가 거절된 것은 아닙니다. 잠시 후 다시 시도해 주세요.",
  expired: "이 기기의 접속 정보 기간이 끝나 저장된 접속 정보를 지웠습니다. 계정의 현재 연결 코드를 다시 입력해 주세요.",
};

export const UNREACHABLE_TEXT = "서버에 연결할 수 없습니다. 네트워크 상태를 확인해 주세요.";
export const ACTION_FAILED_TEXT = "요청을 처리하지 못했습니다.";
export const failedWithStatus = (status: number) => `요청을 처리하지 못했습니다. (${status})`;
