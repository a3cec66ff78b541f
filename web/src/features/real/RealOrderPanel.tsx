import { PHASE_LABELS, type TablePhase } from "../../domain/feed";
import { formatAmount, formatSigned } from "../../domain/format";
import {
  clampChip,
  clampCountText,
  type HeldAck,
  issueCounts,
  issueText,
  ledgerRow,
  ORDER_STATE_LABELS,
  type RealOrder,
  rejectDigest,
} from "../../domain/real";
import { useLive, useLiveController, useReal, useReview } from "../../state/providers";
import { InfoTip } from "../../ui/InfoTip";
import { TID } from "../../ui/testIds";
import { ComparisonControl } from "./ComparisonControl";
import { CopyPanel } from "./CopyPanel";
import "./real.css";

/** A reported status in words: an order state by its label, a local refusal as not sent. */
const reportStatusLabel = (status: string): string =>
  status === "local_rejected" ? "전송 안 됨" : ((ORDER_STATE_LABELS as Record<string, string>)[status] ?? status);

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

const SHOWN_ORDERS = 50;
const seconds = (value: number | null) => (value === null ? "—" : `${value}초`);

function Legend({ sent, listed }: { sent: number; listed: number }) {
  return (
    <InfoTip label="실베팅 주문 기록 설명">
      <p>이 패널의 금액은 모두 실제 계정 금액입니다.</p>
      <p>
        한 주문은 요청 기록 → 전달 확인 → 수락 보고 → 정산 증거 순서로 나아갑니다. 업체 수락은 정산이 아닙니다 — 결과는
        정산 증거가 와야 확정됩니다.
      </p>
      <p>건너뛴 주문은 업체까지 가지 않아 돈이 나가지 않았습니다.</p>
      <p>각 줄에는 전송 때 마감까지 남은 초, 회차 단계, 누가 걸었는지와 단계가 나옵니다.</p>
      {sent > listed && <p>아래 목록은 마지막 {listed}건입니다. 전송 수는 이번 실행 누적입니다.</p>}
    </InfoTip>
  );
}

/** The orders that did not go out or that the vendor refused: the counts, the reasons and the last five. */
function NotSent({ orders }: { orders: readonly RealOrder[] }) {
  const vendorRejects = useReal((state) => state.vendorRejectCount);
  const skipped = useReal((state) => state.skipCount);
  const digest = rejectDigest(orders);
  const count = digest.groups.reduce((sum, group) => sum + group.count, 0);
  if (count === 0 && vendorRejects === 0 && skipped === 0) return null;
  return (
    <div className="hb-real-orders-notsent hb-real-rejects" data-testid={TID.realNotSent}>
      <strong>
        보내지 않은 주문 <b className="hb-real-rejects-count">{count}</b>건
      </strong>
      <InfoTip label="보내지 않은 주문 설명">
        <p>건너뛴 주문은 업체까지 가지 않아 돈이 나가지 않았습니다.</p>
        <p>
          사유별 집계는 마지막 {digest.sample}건 표본이고, 업체 거절·건너뜀 수는 이번 실행 누적입니다. 평균은 전송
          시점에 마감까지 남아 있던 시간입니다.
        </p>
      </InfoTip>
      <span>
        {" "}
        업체 거절 {vendorRejects}건 · 건너뜀 {skipped}건
      </span>
      <ul>
        {digest.groups.map((group) => (
          <li key={group.code} data-code={group.code}>
            <b>{group.label}</b> {group.count}건{group.text && ` · ${group.text}`}
            {group.averageSeconds !== null && ` · 평균 ${group.averageSeconds}초`}
          </li>
        ))}
      </ul>
      {(digest.refusedSeconds !== null || digest.sentSeconds !== null) && (
        <p>
          남은 시간 평균 · 거절 {seconds(digest.refusedSeconds)} / 접수 {seconds(digest.sentSeconds)}
        </p>
      )}
      {digest.last.length > 0 && (
        <ol className="hb-real-orders-lastrefusals">
          {digest.last.map((entry) => (
            <li key={entry.orderId}>
              {entry.table} · {seconds(entry.secondsLeft)} · {entry.code}
            </li>
          ))}
        </ol>
      )}
    </div>
  );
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
  const clamped = useReal((state) => state.clampedCount);
  const caps = useReal((state) => state.caps);
  const unmatched = useReal((state) => state.unmatchedAckCount);
  const spotMismatches = useReal((state) => state.spotMismatchCount);
  const notice = useReal((state) => state.lastNotice);
  const review = useReview((state) => state.ledgerReview);
  const sessionId = useLive((state) => state.sessionId);
  const confirmEach = useReal((state) => state.confirmEach);
  if (!armed && orders.length === 0) return null;
  const restored = orders.filter((order) => order.restored).length;
  const shown = [...orders].reverse().slice(0, SHOWN_ORDERS);
  const issues = issueText(issueCounts(orders));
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
        <label className="hb-real-orders-confirm">
          <input
            type="checkbox"
            data-testid={TID.realConfirmEach}
            checked={confirmEach}
            onChange={(event) => live.real.setConfirmEach(event.target.checked)}
          />{" "}
          수동 베팅마다 확인
        </label>
        <Legend sent={sent} listed={Math.min(orders.length, SHOWN_ORDERS)} />
      </header>
      {clamped > 0 && caps && (
        <p
          className="hb-real-orders-note"
          data-tone="warn"
          title="엔진 판단 금액이 한 번에 걸 수 있는 최대(금액표 꼭대기 · AI 따라가기는 1,000만원)를 넘어 줄여서 보냈습니다. 가상 기록(참고)은 판단 금액 그대로 굴러가므로 두 손익은 어긋납니다."
        >
          ⚠️ {clampCountText(clamped)} — 한 번에 최대 {formatAmount(caps.perBet)}원으로 줄여 보냈습니다.
        </p>
      )}
      {(issues || unmatched > 0 || spotMismatches > 0) && (
        <p
          className="hb-real-orders-note"
          data-testid={TID.realIssues}
          title="금액이 다르면 업체가 접수한 금액으로 실베팅 손익을 계산합니다. 미매칭 접수는 손익에 넣지 않습니다. 지난 회차·중복 전송은 보내기 전에 막은 것입니다."
        >
          {issues}
          {[
            issues,
            unmatched > 0 && `미매칭 접수 ${unmatched}건`,
            spotMismatches > 0 && `스팟 불일치 ${spotMismatches}건`,
          ]
            .filter(Boolean)
            .join(" · ")}
        </p>
      )}
      {unconfirmedCount > 0 && (
        <p
          className="hb-real-orders-note"
          title="업체 연결로는 나갔지만 업체 확인이 오지 않았습니다. 거절이 아니므로 쓴 돈으로 세고 손실 상한에도 넣습니다. 업체 화면에서 잔액을 직접 확인하세요."
        >
          ⏳ 확인 안 됨 {unconfirmedCount}건 · {formatAmount(unconfirmedTotal)}원
        </p>
      )}
      {notice && (
        <p className="hb-real-orders-note">
          업체 안내<span> · {notice}</span>
        </p>
      )}
      <NotSent orders={orders} />
      {held.length > 0 && (
        <p
          className="hb-real-orders-note"
          data-testid={TID.realReportFailures}
          title="서버에 상태를 알리는 호출만 다시 보냅니다. 연결이 돌아오면 한 번은 저절로 보냅니다. 주문 자체는 절대 다시 보내지 않습니다."
        >
          서버 보고 실패 {held.length}건
        </p>
      )}
      {held.length > 0 && (
        <ul
          className="hb-real-orders-held"
          title="서버에 상태를 알리는 호출만 다시 보냅니다. 연결이 돌아오면 한 번은 저절로 보냅니다. 주문 자체는 절대 다시 보내지 않습니다."
        >
          {held.map((entry) => (
            <li key={entry.orderId}>
              {orders.find((order) => order.orderId === entry.orderId)?.tableName ?? entry.orderId} ·{" "}
              {reportStatusLabel(entry.report.status)} · {entry.attempts}회 시도 — {entry.why}{" "}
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
                <time>[{clock.format(order.at)}]</time>{" "}
                <span className="hb-real-orders-what">
                  {order.tableName}{" "}
                  {order.cancel || order.side === null ? "취소" : `${SIDES[order.side]} ${formatAmount(order.amount)}`}{" "}
                  <span className="hb-real-orders-meta">
                    {order.secondsLeft === null
                      ? "—"
                      : `${order.secondsLeft < 0 ? "−" : ""}${Math.abs(order.secondsLeft)}초`}
                    {order.phase && ` · ${PHASE_LABELS[order.phase as TablePhase] ?? order.phase}`} ·{" "}
                    {ORIGINS[order.origin]}
                    {order.aiName && `(${order.aiName})`} · {order.step}단계
                  </span>
                </span>{" "}
                <strong>{ORDER_STATE_LABELS[order.state]}</strong>
                <span className="hb-real-orders-stages">
                  {[row.request, row.delivery, row.ack, row.settle].map((cell, index) => (
                    <span key={["request", "delivery", "ack", "settle"][index]} data-tone={cell.tone} title={cell.tip}>
                      {cell.label}
                    </span>
                  ))}
                </span>
                <span className="hb-real-orders-extra">
                  {sessionId && (order.state === "ack_timeout" || order.state === "unknown") && (
                    <ComparisonControl orderId={order.orderId} sessionId={sessionId} />
                  )}
                  {order.ackedAmount !== undefined && order.ackedAmount !== order.amount && (
                    <span className="hb-real-chip">업체 접수 {formatAmount(order.ackedAmount)}</span>
                  )}
                  {order.clampedFrom !== undefined && (
                    <span className="hb-real-chip">{clampChip(order.clampedFrom, order.amount)}</span>
                  )}
                </span>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
