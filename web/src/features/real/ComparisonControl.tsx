import { useLiveController, useReal, useReview } from "../../state/providers";
import { TID } from "../../ui/testIds";

/** "서버와 비교" of one order: reads the server's record against this PC's, and changes neither. */
export function ComparisonControl({ orderId, sessionId }: { orderId: string; sessionId: string }) {
  const live = useLiveController();
  const armed = useReal((state) => state.armed);
  const running = useReview((state) => state.comparison.running);
  const result = useReview((state) => state.comparison.results[orderId]);
  const supported = live.review.comparisonSupported;
  if (supported === false) return null;
  let hint: string | null = null;
  let code: string | undefined;
  let tip =
    "서버에 보고된 내용과 이 PC 기록을 비교만 합니다. 기록을 지우거나 주문을 다시 보내거나 재개를 허가하지 않습니다. 이 확인은 PC 연결 프로그램의 실베팅을 끄므로 실베팅 중에는 쓸 수 없습니다.";
  if (supported === null) {
    hint = "지원 확인 중";
    code = "support_pending";
    tip =
      "PC 연결 프로그램이 서버와 비교 명령을 지원하는지 아직 확인하지 못했습니다(연결 직후·호스트 교체 직후). 확인되면 버튼이 풀립니다.";
  } else if (armed) {
    hint = "중지 후 비교 가능";
    tip = "실베팅 중에는 서버와 비교할 수 없습니다 — 먼저 실베팅을 중지하세요(비교하면 실베팅이 꺼집니다).";
  }
  return (
    <span className="hb-real-compare" data-testid={TID.orderCompare} data-outcome={result?.outcome ?? ""}>
      <button
        type="button"
        title={tip}
        disabled={hint !== null || (running !== null && running !== orderId)}
        onClick={() => void live.review.reconcileOrder(orderId, sessionId)}
      >
        {running === orderId ? "비교 중…" : "서버와 비교"}
      </button>
      {hint && (
        <small className="hb-reconcile" data-code={code}>
          {hint}
        </small>
      )}
      {result && <small>{result.text}</small>}
    </span>
  );
}
