import { formatAmount, formatSigned } from "../../domain/format";
import { type HeldAck, ledgerRow, ORDER_STATE_LABELS } from "../../domain/real";
import { useLive, useLiveController, useReal, useReview } from "../../state/providers";
import { TID } from "../../ui/testIds";
import { ComparisonControl } from "./ComparisonControl";
import { CopyPanel } from "./CopyPanel";
import "./real.css";

const SIDES = { P: "플레이어", B: "뱅커", T: "타이" } as const;
const ORIGINS = { auto: "자동", manual: "수동", copy: "AI 복사", keepalive: "세션 유지" } as const;
const clock = new Intl.DateTimeFormat("ko-KR", {
  timeZone: "Asia/Seoul",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hour12: false,
});

/** A held acknowledgement: table, round, amount, accepted or refused, how many orders it could be. */
function heldAckLine(ack: HeldAck, tableName?: string): string {
  return [
    tableName ?? ack.tableId,
    ack.roundId ? `회차 ${ack.roundId}` : null,
    ack.amount !== null ? `${formatAmount(ack.amount)}원` : null,
    ack.status === "acked" ? "업체 접수" : "업체 거절",
    `후보 ${ack.candidates.length}건`,
    ack.unresolvable ? "해소 불가" : null,
  ]
    .filter(Boolean)
    .join(" · ");
}

/** The record of real orders on the status board: the counts, the held reports and the last 50 orders. */
export function RealOrderPanel() {
  const live = useLiveController();
  const armed = useReal((state) => state.armed);
  const orders = useReal((state) => state.orders);
  const sent = useReal((state) => state.sessionOrderCount);
  const acked = useReal((state) => state.ackedCount);
  const refused = useReal((state) => state.refusedCount);
  const skipped = useReal((state) => state.skipCount);
  const unconfirmedCount = useReal((state) => state.unconfirmedCount);
  const unconfirmedTotal = useReal((state) => state.unconfirmedTotal);
  const profit = useReal((state) => state.realProfit);
  const held = useReal((state) => state.heldReports);
  const heldAcks = useReal((state) => state.heldAcks);
  const review = useReview((state) => state.ledgerReview);
  const sessionId = useLive((state) => state.sessionId);
  if (!armed && orders.length === 0) return null;
  const restored = orders.filter((order) => order.restored).length;
  const shown = [...orders].reverse().slice(0, 50);
  return (
    <section className="hb-real-orders" data-testid={TID.realOrderPanel} data-profit={profit}>
      <header>
        <h3>🔴 실베팅 주문 기록</h3>
        <span>전송 {sent}</span>
        <span title="이 패널의 금액은 실제 계정 금액입니다.">실제 계정 금액</span>
        <span>
          접수 {acked} · 거절 {refused}
          {skipped > 0 && ` · 건너뜀 ${skipped}`}
        </span>
        <span>실베팅 손익 {formatSigned(profit)}원</span>
      </header>
      {unconfirmedCount > 0 && (
        <p
          className="hb-real-orders-note"
          title="업체 연결로는 나갔지만 업체 확인이 오지 않았습니다. 거절이 아니므로 쓴 돈으로 세고 손실 상한에도 넣습니다. 업체 화면에서 잔액을 직접 확인하세요."
        >
          ⏳ 확인 안 됨 {unconfirmedCount}건 · {formatAmount(unconfirmedTotal)}원
        </p>
      )}
      {held.length > 0 && (
        <ul
          className="hb-real-orders-held"
          title="서버에 상태를 알리는 호출만 다시 보냅니다. 연결이 돌아오면 한 번은 저절로 보냅니다. 주문 자체는 절대 다시 보내지 않습니다."
        >
          {held.map((entry) => (
            <li key={entry.orderId}>
              {entry.orderId} · {entry.report.status} · {entry.attempts}회 시도 — {entry.why}{" "}
              <button type="button" onClick={() => live.real.resendReport(entry.orderId)}>
                다시 보고
              </button>
            </li>
          ))}
        </ul>
      )}
      {heldAcks.length > 0 && (
        <div
          className="hb-real-orders-held"
          data-testid={TID.realHeldAcks}
          title="같은 테이블·회차에 후보가 둘 이상이라 어느 주문의 접수인지 확정할 수 없습니다. 임의로 고르면 남의 돈을 옮기게 되므로 붙이지 않고 보류합니다 — 돈은 한 원도 움직이지 않았고, 서버에도 아무것도 보고하지 않았습니다."
        >
          <strong>확인 보류된 업체 접수 {heldAcks.length}건</strong>
          <ul>
            {heldAcks.map((ack) => (
              <li key={`${ack.tableId}-${ack.roundId}-${ack.at}`}>
                {heldAckLine(ack, orders.find((order) => order.tableId === ack.tableId)?.tableName)} · 후보{" "}
                {ack.candidates.join(" · ")}
              </li>
            ))}
          </ul>
        </div>
      )}
      {sessionId && (
        <p className="hb-real-orders-review" data-testid={TID.realLedgerReview}>
          {review.at !== null &&
            `복구 ${review.restored}건 · 충돌 ${review.conflicts}건 · ${clock.format(review.at)} 비교 `}
          <button
            type="button"
            disabled={review.running}
            title={
              review.conflicts > 0
                ? "업체 접수 금액이 우리 기록과 서버 기록에서 다릅니다. 어느 값도 지우거나 덮어쓰지 않았습니다 — 업체 화면에서 직접 확인해야 끝납니다."
                : undefined
            }
            onClick={() => void live.review.reconcileRealOrders()}
          >
            {review.running ? "비교 중…" : "서버와 다시 비교"}
          </button>
          {restored > 0 && (
            <span title="이 기기·이번 실행에서 보낸 기록이 아니라 서버 기록에서 되살린 줄입니다. 이번 실행의 금액 계산에는 넣지 않습니다.">
              {" "}
              서버 기록에서 복구 {restored}건
            </span>
          )}
        </p>
      )}
      <CopyPanel />
      {shown.length === 0 ? (
        <p className="hb-real-orders-empty">아직 전송한 실베팅 주문이 없습니다.</p>
      ) : (
        <ol className="hb-real-orders-list">
          {shown.map((order) => {
            const row = ledgerRow(order);
            return (
              <li
                key={order.orderId}
                data-testid={TID.realOrderRow}
                data-state={order.state}
                data-order={order.orderId}
              >
                <time>[{clock.format(order.at)}]</time> {order.tableName}{" "}
                {order.cancel || order.side === null ? "취소" : `${SIDES[order.side]} ${formatAmount(order.amount)}`}{" "}
                <span className="hb-real-orders-meta">
                  {order.secondsLeft === null
                    ? "—"
                    : `${order.secondsLeft < 0 ? "−" : ""}${Math.abs(order.secondsLeft)}초`}{" "}
                  · {ORIGINS[order.origin]} · {order.step}단계
                </span>{" "}
                <strong>{ORDER_STATE_LABELS[order.state]}</strong>
                <span className="hb-real-orders-stages">
                  {[row.request, row.delivery, row.ack, row.settle].map((cell, index) => (
                    <span key={["request", "delivery", "ack", "settle"][index]} data-tone={cell.tone} title={cell.tip}>
                      {cell.label}
                    </span>
                  ))}
                </span>
                {sessionId && (order.state === "ack_timeout" || order.state === "unknown") && (
                  <ComparisonControl orderId={order.orderId} sessionId={sessionId} />
                )}
                {order.clampedFrom !== undefined && (
                  <span className="hb-real-chip">
                    {formatAmount(order.clampedFrom)}→{formatAmount(order.amount)} 상한
                  </span>
                )}
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
