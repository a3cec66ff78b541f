/** The label and the log text of each reason for which a run stopped. */
export const STOP_REASONS: Readonly<Record<string, { label: string; text: string }>> = {
  user_requested: { label: "사용자 중지", text: "서버가 실행을 멈췄습니다." },
  stop_win: { label: "수익 상한 도달", text: "수익 상한에 도달해 서버가 자동 판단을 멈췄습니다." },
  stop_loss: { label: "손실 도달", text: "손실 도달로 서버가 자동 판단을 멈췄습니다." },
  loss_limit: {
    label: "실주문 손실 상한 도달",
    text: "실주문 손실 상한에 도달해 실행을 멈췄습니다. 자동으로 다시 시작하지 않습니다.",
  },
  balance_floor: {
    label: "실주문 잔액 하한 도달",
    text: "실주문 잔액 하한에 도달해 실행을 멈췄습니다. 자동으로 다시 시작하지 않습니다.",
  },
  arm_expired: {
    label: "업체 창 무응답 15분",
    text: "업체 창에서 15분 동안 아무 응답이 없어 실행을 멈췄습니다. 자동으로 다시 시작하지 않습니다.",
  },
  vendor_rejects: {
    label: "업체 연속 거절",
    text: "업체 거절이 연속되어 실행을 멈췄습니다. 자동으로 다시 시작하지 않습니다.",
  },
  remote_stop: { label: "휴대폰에서 멈춤", text: "휴대폰에서 «멈추기» 를 눌러 실행을 멈췄습니다." },
  daily_loss_limit: {
    label: "하루 손실 한도 도달",
    text: "오늘 손실이 하루 한도에 닿아 멈췄습니다. 내일 다시 켤 수 있습니다.",
  },
};

export function stopReasonLabel(reason: string | null | undefined): string {
  if (!reason) return "사유 없음";
  return STOP_REASONS[reason]?.label ?? reason;
}

export function stopReasonText(reason: string | null | undefined): string {
  return (reason && STOP_REASONS[reason]?.text) || "서버가 실행을 멈췄습니다.";
}

/** The labels of a virtual run's stop reasons on the server's session screens. */
export const SESSION_STOP_LABELS: Readonly<Record<string, string>> = {
  stop_loss: "손실 한도 도달",
  stop_win: "수익 목표 도달",
  max_rounds: "최대 회차 도달",
  insufficient_balance: "다음 금액을 낼 가상 잔액 부족",
  table_limit_changed: "관리자 테이블 상한 변경",
  session_timeout: "24시간 경과 자동 종료",
  invalid_snapshot: "저장된 설정 복원 실패",
  user_requested: "사용자 중지 요청",
  loss_limit: "실베팅 손실 상한 도달",
  balance_floor: "실베팅 잔액 하한 도달",
  arm_expired: "업체 창 무응답 15분",
  vendor_rejects: "업체 연속 거절",
};
