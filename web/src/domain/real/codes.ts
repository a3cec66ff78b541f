// The vocabulary of real orders: their states and labels, the refusal codes with their texts, and the groups that
// decide how a refused order counts and what is reported for it.

export const ORDER_STATE_LABELS = {
  intent: "전송 중",
  relay_submitted: "전송 확인 대기",
  sent: "전송됨",
  send_failed: "거절: 전송 실패",
  no_socket: "거절: 업체 연결 없음",
  no_round: "거절: 회차 없음",
  no_uid: "거절: 아이디 없음",
  locked: "거절: 마감 임박",
  stale_round: "거절: 지난 회차",
  already_sent: "거절: 이미 전송함",
  ack_timeout: "업체 응답 없음",
  rejected: "거절",
  cancelled: "취소됨",
  acked: "업체 확인",
  failed: "업체 거절",
  unknown: "결과 확인 필요",
} as const;
export type OrderState = keyof typeof ORDER_STATE_LABELS;
export const isOrderState = (value: unknown): value is OrderState =>
  typeof value === "string" && Object.hasOwn(ORDER_STATE_LABELS, value);

/** The states of an order that the vendor page could not send: it never reached the vendor. */
export const PAGE_FAILURE_STATES: ReadonlySet<string> = new Set([
  "send_failed",
  "no_socket",
  "no_round",
  "no_uid",
  "locked",
  "stale_round",
  "already_sent",
]);
/** The states of an order that did not go out, or that the vendor refused. */
export const REFUSED_STATES: ReadonlySet<string> = new Set([...PAGE_FAILURE_STATES, "rejected", "failed"]);

/** The long text and the short label of each code; an empty label where a code has none. */
const CODES: Record<string, [message: string, label: string]> = {
  live_not_armed: ["실베팅이 꺼져 있어 주문을 보내지 않았습니다.", "실베팅 꺼짐"],
  copy_not_created: ["서버에 주문이 만들어지지 않아 업체로 나가지 않은 복사입니다.", "서버 주문 없음"],
  live_invalid_order: ["주문 형식이 맞지 않아 보내지 않았습니다. (금액은 100원 단위)", ""],
  live_vendor_closed: ["업체 창이 닫혀 주문을 보내지 못했습니다.", ""],
  live_rate_limited: ["전송 속도 제한(초당 5건 · 분당 300건)에 걸려 이번 주문을 건너뜁니다.", "전송 속도 제한"],
  live_cap_per_bet: ["한 번에 걸 수 있는 최대를 넘어 주문을 보내지 않았습니다.", "한 번에 최대"],
  live_cap_per_session: ["이번 실행 총액 상한에 도달해 주문을 보내지 않았습니다.", "이번 실행 상한"],
  live_cap_tables: ["동시 테이블 상한에 도달해 주문을 보내지 않았습니다.", "동시 테이블 상한"],
  live_cap_exposure: ["한 판 최대 금액 한도(잔액의 10%)를 넘어 이 주문은 보내지 않았습니다.", "한 판 최대 금액 상한"],
  live_queue_full: ["전송 큐가 가득 차 이번 주문을 건너뜁니다. (앞선 주문이 아직 나가는 중)", "대기열 가득"],
  live_bet_window_closed: ["베팅 마감 안에 나갈 수 없어 이번 주문을 건너뜁니다.", "마감 뒤 전송"],
  bridge_deadline_exceeded: ["PC 연결이 밀려 이번 주문을 보내지 못했습니다. 돈은 나가지 않았습니다.", "통로 밀림"],
  live_arm_expired: ["업체 창에서 15분 동안 아무 응답이 없어 실베팅이 해제되었습니다.", ""],
  live_loss_limit: ["손실 상한에 닿아 실베팅이 해제되었습니다.", ""],
  live_balance_floor: ["잔액 하한에 닿아 실베팅이 해제되었습니다.", ""],
  live_vendor_rejects: ["업체 거절이 연속되어 실베팅이 해제되었습니다.", ""],
  real_cap_exceeded: [
    "서버 상한(이번 실행·일일)에 도달해 주문을 보내지 않았습니다.",
    "서버 상한(테이블·이번 실행·일일)",
  ],
  live_binding_required: [
    "실행 연결 정보가 없어 보내지 않았습니다. PC 연결 프로그램과 화면의 버전이 맞는지 확인하세요.",
    "실행 연결 없음",
  ],
  live_binding_mismatch: ["이전 실행의 요청이라 폐기했습니다. 다시 보내지 않습니다.", ""],
  live_execution_changed: ["켜는 중 연결·서버 기록 상태가 바뀌어 이 결과를 버렸습니다.", "실행 바뀜"],
  live_execution_context_invalid: ["서버 확인이 불완전해 실행을 시작하지 않았습니다.", ""],
  live_execution_context_expired: ["서버 확인 기한이 지나 실행을 시작하지 않았습니다.", ""],
  live_execution_context_blocked: ["실행 가능한 Windows 연결이 아니라 실베팅을 켜지 않았습니다.", ""],
  live_execution_reconciliation_required: ["이전 주문 확인이 끝나지 않았습니다. 잠시 뒤 다시 켜 주세요.", ""],
  live_execution_orders_settling: ["이전 주문 결과를 기다렸지만 오지 않았습니다. 잠시 뒤 다시 켜 주세요.", ""],
  resume_review_required: [
    "이전 실주문 중 업체 접수 기록이 서버에 없는 건이 있어 실베팅을 열 수 없습니다. 업체 화면에서 그 회차를 확인한 뒤 관리자에게 알려 주세요.",
    "",
  ],
  resume_review_mismatch: ["이전 주문 내역이 변경됐습니다. 관리자에게 재개 내역 재확인을 요청해 주세요.", ""],
  resume_review_ineligible: [
    "아직 확인되지 않은 주문이 있어 재개할 수 없습니다. 관리자에게 주문 확인을 요청해 주세요.",
    "",
  ],
  live_execution_history_full: [
    "이 PC의 실행 기록 보관 한도에 도달했습니다. 관리자에게 문의해 주세요. 기존 기록은 유지됩니다.",
    "",
  ],
  live_cap_per_day: ["오늘 사용액이 일일 상한에 도달해 주문을 보내지 않았습니다.", "일일 상한"],
  live_round_already_dispatched: ["이 회차에는 이미 주문을 보냈습니다. 중복 전송하지 않습니다.", "같은 회차 중복"],
  live_order_id_taken: [
    "이 주문 번호는 이미 보내 기록을 정리한 주문의 번호입니다. 이 주문만 보내지 않았고, 다른 주문은 그대로 보냅니다.",
    "이미 쓴 주문 번호",
  ],
  live_execution_storage_unavailable: [
    "이 PC 의 기록 저장소: 저장하거나 잠글 수 없어 실행을 중단했습니다. 저장 폴더를 지우지 마세요.",
    "",
  ],
  live_feed_protection_held: ["새 주문 막기로 이 프로그램의 실행이 잠겨 있습니다. 결과 확인만 할 수 있습니다.", ""],
  client_too_old: ["새 버전을 설치해야 실베팅을 켤 수 있습니다.", ""],
  copy_table_excluded: ["부가 베팅이 붙는 테이블(메가·대박 바카라)은 실주문에서 뺍니다. 가상 기록만 남습니다.", ""],
  table_excluded: ["부가 베팅이 붙는 테이블(메가·대박 바카라)은 실주문에서 뺍니다. 가상 기록만 남습니다.", ""],
  real_order_replay_conflict: [
    "같은 주문 번호로 다른 내용을 보냈습니다. 새 번호로 다시 보내지 않습니다 — 업체 화면에서 이 회차를 직접 확인하세요.",
    "",
  ],
  live_record_unavailable: ["서버 기록이 안 돼 보내지 않았습니다.", "서버 기록 안 됨"],
  stale_round: ["결과가 이미 나와 보내지 않았습니다.", "지난 회차"],
  daily_loss_limit: ["오늘 손실이 하루 한도에 닿아 내일 다시 켤 수 있습니다.", ""],
  mode_not_ready_for_real: ["이 방식은 아직 실베팅에서 쓸 수 없습니다. 멀티 방으로 바꾸거나 가상베팅으로 쓰세요.", ""],
  evo_demo_off: [
    "Evolution 데모 자동 베팅이 꺼져 있습니다 — 업체 창 «데모» 메뉴에서 켜 주세요.",
    "데모 자동 베팅 꺼짐",
  ],
  evo_busy: ["업체 창이 다른 동작 중이라 이번 주문을 건너뜁니다.", "업체 창 바쁨"],
  evo_room_unavailable: ["업체 창에서 그 방을 찾지 못해 이번 주문을 건너뜁니다.", "방 없음"],
  evo_betting_closed: ["베팅 시간이 끝나 가 이번 주문을 건너뜁니다.", "마감"],
  evo_amount_unsupported: [
    "에볼루션은 1만원부터, 칩으로 만들 수 있는 금액만 걸립니다 — 이번 판은 건너뜁니다. 금액표를 1만원 단위로 맞춰 주세요.",
    "칩으로 못 만드는 금액",
  ],
  evo_insufficient_points: ["데모 포인트가 모자라 이번 주문을 건너뜁니다.", "데모 포인트 부족"],
  evo_cancel_unsupported: ["Evolution 방은 되돌리기를 지원하지 않습니다.", "되돌리기 없음"],
  evo_input_unavailable: ["업체 창의 칩 · 베팅 자리를 누르지 못해 건너뜁니다.", "업체 창 확인"],
  evo_input_unknown: ["누른 결과를 확인하지 못했습니다 — 업체 화면에서 이 회차를 확인하세요.", "결과 확인 필요"],
  evo_not_accepted: ["업체 화면에 칩이 놓이지 않았습니다.", "칩 안 놓임"],
  evo_partial: ["칩이 일부만 놓였습니다.", "일부만 놓임"],
  evo_rules_unsupported: [
    "이 방은 배당 규칙이 달라(라이트닝 · 노커미션 등) 자동 베팅을 걸지 않습니다.",
    "배당 다른 방",
  ],
  evo_session_expired: [
    "에볼루션이 로그아웃됐습니다 — 업체 창에서 다시 들어가면 이어집니다. 돈은 나가지 않았습니다.",
    "로그인 풀림",
  ],
  spd_amount_unsupported: [
    "SPEED 바카라는 1만원부터, 5천원 단위로만 걸립니다 — 이번 판은 건너뜁니다. 금액표를 맞춰 주세요.",
    "칩으로 못 만드는 금액",
  ],
  spd_money_low: ["보유금액이 모자라 걸리지 않았습니다.", "보유금액 부족"],
  spd_pending_busy: ["사이트 화면에 걸다 만 금액이 남아 있어 이번 판은 건너뜁니다.", "걸다 만 금액"],
  spd_no_area: ["사이트 화면에서 베팅 칸을 찾지 못해 건너뜁니다.", "칸 없음"],
  spd_no_chip: ["사이트 화면에서 칩을 찾지 못해 건너뜁니다.", "칩 없음"],
  spd_no_submit: ["사이트 화면의 «배팅하기» 를 누를 수 없어 건너뜁니다.", "배팅 단추 없음"],
  spd_click_ignored: [
    "사이트 화면이 누름에 반응하지 않습니다 — 로그인이 풀렸는지 업체 창을 확인해 주세요. 돈은 나가지 않았습니다.",
    "화면 반응 없음",
  ],
  spd_invalid_order: ["주문 내용이 맞지 않아 보내지 않았습니다.", "주문 내용 오류"],
  spd_nothing_to_cancel: ["취소할 베팅이 없습니다.", "취소할 베팅 없음"],
  spd_table_limit: ["테이블 배팅 한도를 넘어 걸리지 않았습니다.", "테이블 한도"],
  spd_limit_over: ["배팅 한도를 넘어 걸리지 않았습니다.", "한도 초과"],
  spd_limit_under: ["사이트 최소 금액보다 작아 걸리지 않았습니다.", "최소 금액 미만"],
  spd_tie_limit: ["타이 배팅 한도를 넘어 걸리지 않았습니다.", "타이 한도"],
  spd_bet_turn: ["방에 들어온 뒤 다음 판부터 걸 수 있습니다.", "다음 판부터"],
  spd_mixed_sides: ["플레이어와 뱅커를 같이 걸 수 없습니다.", "양쪽 같이 불가"],
  spd_bet_count: ["사이트 베팅 횟수를 넘어 걸리지 않았습니다.", "횟수 초과"],
  spd_last_game: ["슈의 마지막 판이라 걸리지 않았습니다.", "슈 마지막 판"],
  spd_closed: ["베팅 시간이 끝나 걸리지 않았습니다.", "마감"],
  spd_chip: ["사이트 화면에서 칩이 선택되지 않았습니다.", "칩 선택 안 됨"],
  spd_network: ["사이트 통신이 불안정해 걸리지 않았습니다.", "통신 불안정"],
  spd_maintenance: ["사이트 점검 중입니다.", "사이트 점검"],
  spd_bet_error: ["사이트가 오류로 거절했습니다.", "사이트 오류"],
  spd_message: ["사이트 안내가 떠 걸리지 않았습니다.", "사이트 안내"],
  "1039": ["", "업체 로그인 풀림"],
};

/**
 * The code of a refusal: a host answer carries details after the first "|" (for example
 * "copy_dispatch_unknown|…"), and the code is what comes before it.
 */
export const codeOf = (refusal: string): string => refusal.split("|", 1)[0]?.trim() ?? "";

/** The long text of a code, or the fallback that names it. */
export function codeMessage(refusal: string): string {
  const code = codeOf(refusal);
  const message = CODES[code]?.[0];
  return message ? message : `실주문을 보내지 못했습니다. (${code})`;
}

/** Whether the code is one of real play's own, with a text of its own for the operator. */
export const isRealPlayCode = (refusal: string): boolean => Boolean(CODES[codeOf(refusal)]?.[0]);

/**
 * What the operator reads when the server refuses to start a real run: the daily loss limit names its amount; another
 * code takes the server's text when that is Korean and does not just repeat the code, else the code's own text.
 */
export function startRefusalText(refusal: string, serverText: string | null, dailyLossLimit: number): string {
  const code = codeOf(refusal);
  if (code === "daily_loss_limit") {
    const limit = dailyLossLimit > 0 ? ` ${dailyLossLimit.toLocaleString("ko-KR")}원` : "";
    return `오늘 손실이 하루 한도${limit}에 닿아 멈췄습니다. 내일 다시 켤 수 있습니다.`;
  }
  if (serverText && /[가-힣]/.test(serverText) && !serverText.includes(code)) return serverText;
  return codeMessage(code);
}

/**
 * The page's facts about one send, for logs and the note reported with its status: the code, then each fact present
 * in a fixed order, at most 200 characters.
 */
export function sendSummary(fields: Record<string, unknown>): string {
  const parts: string[] = [];
  const number = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? Math.round(value) : null);
  const add = (name: string, value: unknown, round = false) => {
    if (value === undefined || value === null || value === "") return;
    const shown = round ? number(value) : value;
    if (shown !== null && (typeof shown === "string" || typeof shown === "number")) parts.push(`${name}:${shown}`);
  };
  if (typeof fields.code === "string" && fields.code) parts.push(fields.code);
  add("stage", fields.stage);
  if (typeof fields.sendError === "string" && fields.sendError)
    parts.push(`err:${fields.sendError.replaceAll("=", ":").slice(0, 48)}`);
  add("noSocket", fields.noSocket);
  add("sockets", fields.socketCount);
  add("open", fields.open);
  add("frames", fields.frames);
  add("readyState", fields.readyState);
  add("closeCode", fields.lastCloseCode);
  if (fields.closedSinceSend === true) parts.push("closed_since_send");
  add("sinceSendMs", fields.sinceSendMs, true);
  add("phase", fields.phase);
  add("openRound", fields.openRound);
  add("msToClose", fields.msToClose, true);
  add("prevAmount", fields.prevAmount, true);
  return parts.join(" ").slice(0, 200);
}

const REPLAY_FIELDS: Readonly<Record<string, string>> = {
  sessionId: "실행 번호",
  tableId: "테이블",
  roundId: "회차",
  side: "베팅 면",
  amount: "금액",
  cancel: "취소 여부",
};

/** The server refused an order id it already holds for another order: which of its fields differed. */
export function replayConflictText(paths: readonly (string | number)[]): string {
  const fields = [
    ...new Set(
      paths.map(
        (path) =>
          String(path)
            .split(/[.[\]]/)
            .filter(Boolean)
            .at(-1) ?? "",
      ),
    ),
  ]
    .filter(Boolean)
    .map((name) => REPLAY_FIELDS[name] ?? name);
  if (fields.length === 0) return codeMessage("real_order_replay_conflict");
  return `같은 주문 번호로 ${fields.join(" · ")}이(가) 다른 주문을 보냈습니다. 새 번호로 다시 보내지 않습니다 — 업체 화면에서 이 회차를 직접 확인하세요.`;
}

export const codeLabel = (refusal: string): string => CODES[codeOf(refusal)]?.[1] ?? "";

const group = (...codes: string[]): ReadonlySet<string> => new Set(codes);

export const EVOLUTION_SKIP_CODES = group(
  "evo_demo_off",
  "evo_busy",
  "evo_room_unavailable",
  "evo_betting_closed",
  "evo_amount_unsupported",
  "evo_insufficient_points",
  "evo_cancel_unsupported",
  "evo_input_unavailable",
  "evo_rules_unsupported",
  "evo_session_expired",
);
export const isVendorSkip = (code: string): boolean => EVOLUTION_SKIP_CODES.has(code) || code.startsWith("spd_");

export const CAP_CODES = group(
  "live_cap_per_bet",
  "live_cap_per_session",
  "live_cap_per_day",
  "live_cap_tables",
  "live_cap_exposure",
  "live_rate_limited",
  "live_queue_full",
  "live_bet_window_closed",
  "live_round_already_dispatched",
  "real_cap_exceeded",
);
export const RECORD_CODES = group("live_record_unavailable", "stale_round");
export const LOCAL_REFUSAL_CODES = group(
  "live_order_id_taken",
  "live_cap_per_bet",
  "live_cap_per_session",
  "live_cap_per_day",
  "live_round_already_dispatched",
  "live_cap_tables",
  "live_cap_exposure",
  "live_not_armed",
  "live_invalid_order",
  "live_vendor_closed",
  "live_rate_limited",
  "live_loss_limit",
  "live_balance_floor",
  "live_arm_expired",
  "live_vendor_rejects",
  "live_queue_full",
  "live_bet_window_closed",
  "client_too_old",
  "copy_table_excluded",
  "bridge_deadline_exceeded",
);
export const EXECUTION_CODES = group(
  "live_binding_required",
  "live_binding_mismatch",
  "live_feed_protection_held",
  "live_execution_changed",
  "live_execution_reconciliation_required",
  "live_execution_orders_settling",
  "live_execution_storage_unavailable",
  "live_execution_history_full",
  "live_execution_context_invalid",
  "live_execution_context_expired",
  "copy_native_required",
  "bridge_session_closed",
  ...EVOLUTION_SKIP_CODES,
);
/** The order may have gone out: nothing proves it did not. */
export const DISPATCH_UNKNOWN_CODES = group("copy_dispatch_unknown", "live_dispatch_unknown", "bridge_outcome_unknown");

export const isDispatchUnknown = (refusal: string): boolean => DISPATCH_UNKNOWN_CODES.has(codeOf(refusal));
export const isSkipCode = (refusal: string): boolean => CAP_CODES.has(codeOf(refusal));

/**
 * What is reported for a refused order: "local_rejected" when it provably did not leave or its code says so, and
 * "unknown" where it may have gone out. The code is read before the first "|", so that a detail after it never
 * turns an outcome-unknown refusal into a rejection.
 */
export function refusalReport(refusal: string, provenLocal: boolean): "local_rejected" | "unknown" {
  const code = codeOf(refusal);
  if (DISPATCH_UNKNOWN_CODES.has(code)) return provenLocal ? "local_rejected" : "unknown";
  if (provenLocal || EXECUTION_CODES.has(code)) return "local_rejected";
  if (LOCAL_REFUSAL_CODES.has(code) || code.startsWith("live_cap_") || isVendorSkip(code)) return "local_rejected";
  return "unknown";
}

/** A vendor code that means the site's login expired. */
export function isSessionExpiry(code: string, text = ""): boolean {
  return code === "1039" || code === "evo_session_expired" || /session\s+expired/i.test(text);
}

export const ORIGIN_LABELS = {
  auto: "자동 판단",
  manual: "수동 클릭",
  copy: "AI 복사",
  keepalive: "세션 유지",
} as const;
export type OrderOrigin = keyof typeof ORIGIN_LABELS;

const RESYNC_REASONS: Record<string, string> = {
  copy_lease_mismatch: "다른 기기·다른 실베팅 켜기가 AI 복사 실행을 가져갔습니다",
  copy_claim_required: "서버가 이 전달을 아직 우리 것으로 보지 않습니다",
  copy_order_link_conflict: "이 전달이 이미 다른 주문에 묶여 있습니다",
  copy_device_mismatch: "이 기기가 서버 기록의 기기와 다릅니다",
};

/** Why copying has to be set right with the server again, and what to do, with the code last. */
export function copyResyncText(code: string): string {
  const reason = RESYNC_REASONS[code] ?? "실행 정보가 서버와 어긋났습니다";
  return `${reason} — 다시 시도하지 않고 서버와 다시 맞춥니다. 실베팅을 다시 켜세요. (${code})`;
}

/**
 * The text of an order skipped at a limit: the server's cap by the field it names (the last part of its path, in any
 * case), and the caps of this PC with the amounts in force.
 */
export function capRefusalText(
  refusal: string,
  caps: { perBet: number; perSession: number; maxTables: number } | null,
  field?: string | null,
): string {
  const code = codeOf(refusal);
  const won = (amount: number) => `${amount.toLocaleString("ko-KR")}원`;
  const named = code === "real_cap_exceeded" ? (field ?? "").split(/[./]/).at(-1)?.toLowerCase() : null;
  const kind =
    code === "live_cap_per_bet" || named === "perbet"
      ? "perBet"
      : code === "live_cap_per_session" || named === "persession"
        ? "perSession"
        : code === "live_cap_per_day" || named === "perday"
          ? "perDay"
          : code === "live_cap_tables" || named === "maxtables"
            ? "maxTables"
            : null;
  if (kind === "perBet")
    return caps ? `한 번에 최대(${won(caps.perBet)})를 넘어 이 주문은 건너뜁니다.` : codeMessage("live_cap_per_bet");
  if (kind === "perSession")
    return caps && caps.perSession > 0
      ? `이번 실행 총액 상한(${won(caps.perSession)})에 도달해 이 주문은 건너뜁니다.`
      : "이번 실행 총액 상한에 도달해 이 주문은 건너뜁니다.";
  if (kind === "perDay") return "일일 누적 상한에 도달해 오늘은 더 주문하지 않습니다.";
  if (kind === "maxTables") return caps ? `동시 ${caps.maxTables}개 상한 · 건너뜀` : codeMessage("live_cap_tables");
  if (code === "real_cap_exceeded") return "서버 상한(이번 실행·일일)에 도달해 이 주문은 건너뜁니다.";
  if (code === "live_rate_limited") return "전송 속도 제한(초당 5건 · 분당 300건)에 걸려 이 주문은 건너뜁니다.";
  if (code === "live_cap_exposure")
    return caps
      ? `한 판 최대 금액 한도를 넘어 이 주문은 건너뜁니다. (동시 테이블 ${caps.maxTables} × 한 번에 최대 ${won(caps.perBet)})`
      : codeMessage(code);
  if (code === "live_queue_full")
    return "전송 큐가 가득 차 이 주문은 건너뜁니다. (200ms 간격으로 앞선 주문이 나가는 중)";
  if (code === "live_bet_window_closed") return "베팅 마감 안에 나갈 수 없어 이 주문은 건너뜁니다.";
  return codeMessage(code);
}
