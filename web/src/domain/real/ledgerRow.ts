// The four columns by which the screens explain one real order: its request, its delivery, the vendor's answer and
// the settlement evidence.
import { formatAmount } from "../format";
import { PAGE_FAILURE_STATES } from "./codes";
import type { RealOrder } from "./ledger";

export type RowTone = "neutral" | "pending" | "error";
export interface RowCell {
  code: string;
  label: string;
  tone: RowTone;
  tip: string;
}
export interface LedgerRow {
  request: RowCell;
  delivery: RowCell;
  ack: RowCell;
  settle: RowCell;
}

const ORIGINS = { auto: "자동", manual: "수동", copy: "AI 복사", keepalive: "세션 유지" } as const;
const NO_ACK: RowCell = {
  code: "none",
  label: "—",
  tone: "neutral",
  tip: "업체의 접수·거절 응답이 기록되지 않았습니다. 접수된 것도, 거절된 것도 아닙니다.",
};
const SETTLE: RowCell = {
  code: "none",
  label: "—",
  tone: "neutral",
  tip: "이 화면은 주문 단위 정산을 알지 못합니다. 손익은 위 지표의 실베팅 손익(정산)만 봅니다. 업체 접수·보고 일치는 정산 증거가 아닙니다.",
};
const TO_CHECK = { won: "확인 필요 · 적중", lost: "확인 필요 · 미적중", push: "확인 필요 · 무승부" } as const;
const NOT_SENT_LABELLED: ReadonlySet<string> = new Set([...PAGE_FAILURE_STATES, "rejected"]);
const OBSERVED = "업체 연결로 나간 것을 확인했습니다.";

export function ledgerRow(order: RealOrder & { restored?: boolean }): LedgerRow {
  const origin = ORIGINS[order.origin];
  const request: RowCell = order.restored
    ? {
        code: "restored",
        label: `서버 기록 복구 · ${origin}`,
        tone: "neutral",
        tip: "이 기기·이번 실행에서 보낸 기록이 아니라 서버 기록에서 되살린 줄입니다.",
      }
    : {
        code: order.origin,
        label: origin,
        tone: "neutral",
        tip: "이 프로그램이 주문을 만들었다는 기록입니다. 업체에 닿았다는 뜻은 아닙니다.",
      };
  const cells = (delivery: RowCell, ack: RowCell = NO_ACK): LedgerRow => ({
    request,
    delivery,
    ack,
    settle: unconfirmedSettle(order) ?? SETTLE,
  });
  switch (order.state) {
    case "intent":
      return cells({ code: "waiting", label: "대기", tone: "pending", tip: "아직 전송 통로에 넘기지 않았습니다." });
    case "relay_submitted":
      return cells({
        code: "relay",
        label: "전달 확인 대기",
        tone: "pending",
        tip: "업체 창의 전송 통로에 넘겼습니다. 전송·접수·정산 어느 것도 아직 아닙니다.",
      });
    case "sent":
      return cells({
        code: "observed",
        label: order.cancel ? "취소 전송 확인" : "전송 확인",
        tone: "neutral",
        tip: "업체 연결로 나간 것을 확인했습니다. 업체가 받았다는 뜻은 아닙니다.",
      });
    case "acked": {
      const acked = order.ackedAmount ?? order.amount;
      return cells(
        { code: "observed", label: "전송 확인", tone: "neutral", tip: OBSERVED },
        {
          code: "acked",
          label: acked !== order.amount ? `업체 접수 ${formatAmount(acked)}원` : "업체 접수",
          tone: "neutral",
          tip: "업체가 주문을 접수했다고 답한 상태입니다. 정산·손익 확정이 아닙니다.",
        },
      );
    }
    case "ack_timeout":
      return cells({
        code: "no_response",
        label: "전송 확인 · 응답 없음",
        tone: "pending",
        tip: "업체 연결로는 나갔지만 업체 확인이 오지 않았습니다. 거절이 아니고 돈이 나갔을 수 있습니다.",
      });
    case "unknown":
      return cells({
        code: "unknown",
        label: "전달 불명",
        tone: "pending",
        tip: "보냈는지 아닌지 알 수 없습니다. 실패가 아니므로 환급하지 않습니다.",
      });
    case "failed":
      return cells(
        {
          code: "observed",
          label: "전송 확인",
          tone: "neutral",
          tip: "업체까지 닿았습니다(업체가 거절로 답했습니다).",
        },
        {
          code: "rejected",
          label: `업체 거절${order.rejectCode ? ` ${order.rejectCode}` : ""}`,
          tone: "error",
          tip: `업체가 주문을 거절했습니다.${order.note ? ` ${order.note}` : ""} 돈은 나가지 않았습니다.`,
        },
      );
    case "cancelled":
      return cells({ code: "cancelled", label: "취소됨", tone: "neutral", tip: "이 주문은 취소됐습니다." });
    default:
      return cells({
        code: "not_sent",
        label: NOT_SENT_LABELLED.has(order.state) ? "전송 안 됨" : `전송 안 됨 · ${order.state}`,
        tone: "error",
        tip: "업체까지 가지 않았습니다. 돈은 나가지 않았습니다.",
      });
  }
}

/**
 * The round of an order whose stake the vendor never confirmed has ended: the stake may have been there, so its
 * result is something for the operator to check on the vendor's page, not a settlement.
 */
function unconfirmedSettle(order: RealOrder): RowCell | undefined {
  if ((order.state !== "ack_timeout" && order.state !== "unknown") || !order.settled) return undefined;
  return {
    code: "check",
    label: TO_CHECK[order.settled],
    tone: "pending",
    tip: "업체가 이 주문의 칩을 받았는지 확인하지 못한 채 회차가 끝났습니다. 받았다면 결과가 업체 잔액에 들어왔을 수 있으니 업체 화면의 베팅 내역에서 직접 확인하세요. 손익에는 넣지 않았습니다.",
  };
}
