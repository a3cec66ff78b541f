import { useEffect, useState } from "react";
import { formatAmount } from "../../domain/format";
import {
  clearedMarker,
  feedHeld,
  feedModeName,
  feedStatusLine,
  isOrderState,
  ledgerRow,
  localHoldText,
  ORDER_STATE_LABELS,
  type OrderOrigin,
  type PriorOrder,
  priorReviewLine,
  readinessReasonText,
  seoulTime,
  shortRun,
} from "../../domain/real";
import { useCopy, useLive, useLiveController, useReal, useReview } from "../../state/providers";
import { KEYS, readJson, writeJson } from "../../state/storage";
import { confirm } from "../../ui/dialogs";
import { TID } from "../../ui/testIds";
import { failureGuide } from "../bottomBar/stopLine";
import { ComparisonControl } from "./ComparisonControl";

const SIDES: Record<string, string> = { P: "플레이어", B: "뱅커", T: "타이" };
const ORIGINS: Record<string, string> = { auto: "자동", manual: "수동", copy: "AI 복사", keepalive: "세션 유지" };
const PRIOR_CLEARED_EVENT = "qv-prior-cleared";

/** "🛡️ 새 주문 막기": the run's results-only lock, the local hold and the one-way registration. */
export function FeedProtectionPanel() {
  const live = useLiveController();
  const feed = useReview((state) => state.feed);
  const sessionId = useLive((state) => state.sessionId);
  const armed = useReal((state) => state.armed);
  const orders = useReal((state) => state.orders);
  const leaseHeld = useCopy((state) => ["active", "leasing", "renew_failed"].includes(state.phase));
  const supported = live.review.feedSupported;
  // The panel reads the run's lock once for each run it shows.
  useEffect(() => {
    if (sessionId && supported && !feed.read && !feed.busy && !feed.error) void live.review.refreshFeedProtection();
  }, [live, sessionId, supported, feed.read, feed.busy, feed.error]);
  if (!feed.localHold && !sessionId) return null;
  if (!feed.localHold && supported === false) return null;
  const on = feedHeld(feed.status);
  const inFlight = orders.filter(
    (order) => !order.restored && ["relay_submitted", "intent", "sent", "ack_timeout", "unknown"].includes(order.state),
  ).length;
  const folded = feed.status !== null && !on && !feed.localHold && !feed.error && feed.registration !== "unconfirmed";
  const tip = on
    ? `이번 실행에서 새 주문 막기를 끄거나 자동으로 다시 시작하는 기능은 없습니다. 새로 걸려면 새로 시작하세요 — 지난 실행의 결과 안 온 기록은 「지난 실행 · 확인 필요」에 그대로 남습니다.${feed.inFlightAtRegistration > 0 ? ` 등록 시점에 이미 나가 있던 요청 ${feed.inFlightAtRegistration}건은 취소되지 않았습니다.` : ""}`
    : "등록하면 이번 실행은 결과 확인 전용이 됩니다 — 새 베팅·복사 전송은 서버가 받지 않고, 이미 알려진 결과 안 온 베팅의 결과만 정산합니다. 되돌릴 수 없고, 이미 나간 요청은 취소되지 않으며, 자동으로 다시 시작하지 않습니다.";
  const line = feedStatusLine({
    status: feed.status,
    registration: feed.registration,
    error: feed.error,
    read: feed.read,
  });
  const ask = async () => {
    const lines = [
      "등록하면 이번 실행은 결과 확인 전용으로 바뀝니다. 새 수동 베팅·AI 복사 전송·새 주문은 서버가 받지 않고, 이미 알려진 결과 안 온 베팅의 결과만 한 번 정산합니다.",
      "되돌릴 수 없습니다 — 이번 실행에서 새 주문 막기를 끄거나 자동으로 다시 시작하는 기능은 없습니다. 새로 걸려면 새로 시작해야 합니다.",
      armed ? "실베팅은 이 화면에서 끕니다. 다시 켜지 않는 한 새 실주문은 나가지 않습니다." : "",
      leaseHeld ? "AI 실행권을 놓습니다. 새 전달을 집지 않습니다." : "",
      inFlight > 0
        ? `이미 나간 요청 ${inFlight}건(전송 확인 대기·전송됨)은 취소되지 않습니다. 업체가 받았는지는 업체 창과 아래 기록에서 확인합니다.`
        : "이미 발급된 주문 의도나 진행 중인 전송이 있다면 등록이 그것을 취소하지는 않습니다.",
      "중지·시간 경과를 이유로 결과 안 온 금액을 환불하지 않습니다.",
    ].filter(Boolean);
    const yes = await confirm({
      icon: "🛡️",
      title: "이번 실행의 새 주문을 막을까요?",
      msg: lines.join("\n"),
      color: "#f39c12",
      confirmLabel: "🛡️ 새 주문 막기",
      cancelLabel: "취소",
    });
    if (yes) await live.review.enableFeedProtection();
  };
  return (
    <section
      className="hb-real-review hb-feed-protect"
      data-testid={TID.feedProtectionPanel}
      data-on={on ? "1" : undefined}
      data-collapsed={folded ? "1" : undefined}
      title={folded ? `${line} ${tip}` : tip}
    >
      <header>
        <h3>🛡️ 새 주문 막기</h3>
        <span className="hb-real-badge" data-tone={on ? "on" : "off"}>
          {feedModeName(feed.status)}
        </span>
        {!on && !feed.localHold && feed.status && (
          <button type="button" data-testid={TID.feedProtectionEnable} disabled={feed.busy} onClick={() => void ask()}>
            🛡️ 새 주문 막기…
          </button>
        )}
        <button type="button" disabled={feed.busy} onClick={() => void live.review.refreshFeedProtection()}>
          {feed.busy ? "읽는 중…" : "다시 읽기"}
        </button>
      </header>
      {!folded && <p data-testid={TID.feedProtectionStatus}>{line}</p>}
      {feed.localHold && <p className="hb-real-review-hold">🔒 {localHoldText(feed.registration)}</p>}
      {on && (
        <p>
          끄기 · 자동 재시작 없음
          {feed.inFlightAtRegistration > 0 && ` · 이미 나간 요청 ${feed.inFlightAtRegistration}건 취소 안 됨`}
        </p>
      )}
      {feed.error && feed.status && (
        <p className="hb-real-review-error">마지막 요청 실패 — {feed.error} 표시된 상태는 마지막으로 읽은 값입니다.</p>
      )}
    </section>
  );
}

/** "🔎 서버 차단 사유 확인": reads what the server knows; an observation, never a permission. */
export function BlockingReasonPanel() {
  const live = useLiveController();
  const sessionId = useLive((state) => state.sessionId);
  const readiness = useReview((state) => state.readiness);
  if (!sessionId || live.session.client?.supports("executionReadiness") === false) return null;
  const result = readiness.result;
  return (
    <section
      className="hb-real-review hb-readiness"
      data-testid={TID.blockingReasonPanel}
      title="서버가 지금 알고 있는 차단 사유를 읽기만 합니다. 아무것도 바꾸지 않고, 허가를 만들지도 않습니다. 관찰일 뿐 실행·송신 허가가 아닙니다. 조회 뒤 상태가 바뀔 수 있습니다."
    >
      <header>
        <h3>🔎 서버 차단 사유 확인</h3>
        <button
          type="button"
          data-testid={TID.blockingReasonCheck}
          disabled={readiness.busy}
          onClick={() => void live.review.checkExecutionReadiness()}
        >
          {readiness.busy ? "읽는 중…" : result ? "다시 확인" : "서버 차단 사유 확인"}
        </button>
      </header>
      {readiness.error && <p className="hb-real-review-error">{readiness.error}</p>}
      {result && (
        <div
          className="hb-readiness-result"
          data-testid={TID.blockingReasonResult}
          data-passed={result.passed ? "1" : "0"}
        >
          <p>
            {result.passed
              ? "ℹ️ 서버 차단 사유 없음 — Windows 추가 확인 필요. 이 조회는 관찰일 뿐이며 실행·송신 허가나 잠금 해제가 아닙니다."
              : `⛔ 서버 차단 사유 ${result.reasons.length}건 — 아래 사유를 확인하세요. 조회 뒤 상태가 바뀔 수 있습니다.`}
          </p>
          {result.reasons.length > 0 && (
            <ul>
              {result.reasons.map((reason) => (
                <li key={reason}>{readinessReasonText(reason)}</li>
              ))}
            </ul>
          )}
          <p>
            결과 확인 필요 주문 — 이번 실행 {result.sessionOrders}건 · 계정 전체 {result.accountOrders}건(끝난 실행·다른
            기기 포함) · 관찰 시각 {result.observedAt ? seoulTime(result.observedAt) : "—"}
          </p>
        </div>
      )}
    </section>
  );
}

const readCleared = (): string[] => {
  const value = readJson(KEYS.priorCleared);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
};

/** The four stages of an earlier run's order, read from the server's row. */
function stagesOf(order: PriorOrder) {
  const side = order.side === "P" || order.side === "B" || order.side === "T" ? order.side : null;
  const row = ledgerRow({
    orderId: order.clientOrderId,
    tableId: order.tableId,
    tableName: order.tableId,
    roundId: order.roundId,
    side,
    amount: order.amount,
    cancel: order.cancel,
    state: isOrderState(order.status) ? order.status : "unknown",
    origin: order.origin in ORIGINS ? (order.origin as OrderOrigin) : "auto",
    at: 0,
    secondsLeft: null,
    step: 0,
  });
  return [row.request, row.delivery, row.ack, row.settle];
}

function PriorOrderRow({ order, sessionId }: { order: PriorOrder; sessionId: string }) {
  return (
    <li data-testid={TID.priorOrderRow} data-state={order.status}>
      {order.tableId} · 회차 {order.roundId ?? "—"} ·{" "}
      {order.cancel ? "취소" : `${SIDES[order.side ?? ""] ?? "—"} ${formatAmount(order.amount)}`} ·{" "}
      {ORIGINS[order.origin] ?? order.origin}
      {order.aiName && `(${order.aiName})`} · {order.clientOrderId} · {sessionId.slice(0, 8)} ·{" "}
      <strong>{isOrderState(order.status) ? ORDER_STATE_LABELS[order.status] : order.status}</strong>{" "}
      <span className="hb-real-orders-stages">
        {stagesOf(order).map((cell, index) => (
          <span key={["request", "delivery", "ack", "settle"][index]} data-tone={cell.tone} title={cell.tip}>
            {cell.label}
          </span>
        ))}
      </span>{" "}
      <ComparisonControl orderId={order.clientOrderId} sessionId={sessionId} />
    </li>
  );
}

/** "🕓 지난 실행 · 확인 필요": earlier runs' orders whose result is open; read only, nothing is sent again. */
export function PriorRunPanel() {
  const live = useLiveController();
  const prior = useReview((state) => state.prior);
  const [cleared, setCleared] = useState(readCleared);
  useEffect(() => {
    const reread = () => setCleared(readCleared());
    window.addEventListener(PRIOR_CLEARED_EVENT, reread);
    window.addEventListener("storage", reread);
    return () => {
      window.removeEventListener(PRIOR_CLEARED_EVENT, reread);
      window.removeEventListener("storage", reread);
    };
  }, []);
  const runs = prior.runs.filter((run) => !cleared.includes(run.sessionId));
  if (runs.length === 0 && !prior.scanning && !prior.error) return null;
  const orders = runs.reduce((sum, run) => sum + run.orders.length, 0);
  const supported = live.review.comparisonSupported;
  const scanLine = prior.scanning
    ? `지난 실행을 찾는 중… (실행 ${prior.scannedRuns}개 조회)`
    : `${prior.at ? `${seoulTime(prior.at)} 조회` : "아직 조회하지 않았습니다"} · ${
        prior.complete
          ? `실행 ${prior.scannedRuns}개 전부 조회`
          : `조회 범위: 최근 실행 ${prior.scannedRuns}개${prior.totalRuns !== null ? ` / 전체 ${prior.totalRuns}개` : ""} — 그 밖의 실행은 확인하지 못했습니다`
      }${prior.error ? ` · 실행 목록 조회 실패 (${prior.error})` : ""}`;
  return (
    <section
      className="hb-real-review hb-prior-sessions"
      data-testid={TID.priorRunPanel}
      data-highlight={orders > 0 || prior.error !== null || !prior.complete ? "on" : undefined}
    >
      <header>
        <h3>
          🕓 지난 실행 · 확인 필요 {orders}건 · 실행 {runs.length}개
        </h3>
        <button
          type="button"
          disabled={prior.scanning}
          aria-label="다시 조회 · 실행 목록과 서버 기록을 다시 읽습니다. 주문을 다시 보내지 않습니다."
          onClick={() => void live.review.refreshPriorSession()}
        >
          {prior.scanning ? "조회 중…" : "다시 조회"}
        </button>
      </header>
      <p className="hb-real-review-guide">
        앱을 다시 켜기 전 실행의 서버 기록에서 아직 결과가 확정되지 않은 주문입니다. 그 실행은 이어받지 않았고, 이
        주문을 자동으로 다시 보내지 않습니다. 새 실행의 금액 계산에는 넣지 않습니다 — 업체 창에서 해당 회차를 직접
        확인하고, 서버에 업체 증거가 붙으면 `다시 조회` 로 상태를 확인하세요.
      </p>
      <p>{scanLine}</p>
      {orders > 0 && supported === null && (
        <p>
          서버와 비교: 지원 확인 중 — PC 연결 프로그램의 기능 목록을 아직 받지 못했습니다. 잠시 뒤 다시 보이거나,
          구버전이면 미지원으로 바뀝니다.
        </p>
      )}
      {orders > 0 && supported === false && (
        <p>
          서버와 비교: 이 연결에서는 지원하지 않습니다(PC 연결 프로그램 업데이트 필요). 주문 결과는 업체 창의 내역과
          아래 기록으로 확인합니다.
        </p>
      )}
      {runs.map((run) => (
        <div key={run.sessionId} className="hb-real-review-run">
          <h4>
            지난 실행 {shortRun(run.sessionId)} · 확인 필요 {run.orders.length}건 (기록 {run.total}건)
          </h4>
          <p data-testid={TID.priorRunReview}>
            {priorReviewLine(run, prior.scanning ? null : prior.at, (code) => failureGuide(code)?.text ?? null)}
          </p>
          <ul>
            {run.orders.map((order) => (
              <PriorOrderRow key={order.id} order={order} sessionId={run.sessionId} />
            ))}
          </ul>
        </div>
      ))}
      {orders > 0 && (
        <>
          <p className="hb-real-review-guide">
            여기서 할 수 있는 것은 조회·서버와 비교(읽기만)뿐입니다. 이 기록을 지우거나 지난 실행을 다시 실행하는 기능은
            없으며, 비교 결과가 일치해도 정산 확인이나 재개 허가가 아닙니다. 프로그램을 껐다 켜도 이 기록과 잠금은
            그대로입니다.
          </p>
          <p className="hb-real-review-guide">
            해결되지 않으면 운영자에게 앱 버전, PC 연결 프로그램 버전, 현황판에 보인 오류 코드(예:
            live_execution_changed), 주문의 테이블·회차만 알려 주세요. 재설치나 앱 데이터 삭제는 이 기록을 정리하지
            못하며 안내하지 않습니다.
          </p>
        </>
      )}
    </section>
  );
}

/** The "기록 지우기" of the status board: the prior runs that need checking now are marked cleared. */
export function markPriorCleared(sessionIds: readonly string[]): void {
  writeJson(KEYS.priorCleared, clearedMarker(readJson(KEYS.priorCleared), sessionIds));
  window.dispatchEvent(new Event(PRIOR_CLEARED_EVENT));
}
