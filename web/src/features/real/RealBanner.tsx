import { formatSigned } from "../../domain/format";
import { money } from "../../domain/real";
import { useLive, useLiveController, useReal } from "../../state/providers";
import { TID } from "../../ui/testIds";
import "./real.css";

/** The red band under the title bar while real play is armed: the limits in force, the real result, a stop. */
export function RealBanner() {
  const live = useLiveController();
  const armed = useReal((state) => state.armed);
  const resuming = useReal((state) => state.resuming);
  const caps = useReal((state) => state.caps);
  const uid = useReal((state) => state.uid);
  const profit = useReal((state) => state.realProfit);
  const used = useReal((state) => state.sessionTotal);
  const unconfirmed = useReal((state) => state.unconfirmedTotal);
  const streak = useReal((state) => state.rejectStreak);
  const clamped = useReal((state) => state.clampedCount);
  const stopped = useReal((state) => state.autoStopped);
  const running = useLive((state) => state.run === "running" && state.runMode === "real");
  if (!caps || (!armed && !resuming && !stopped)) return null;
  const lossShare =
    caps.lossLimit > 0 && profit < 0 ? Math.min(100, Math.round((-profit / caps.lossLimit) * 100)) : null;
  return (
    <section
      className="hb-real-banner"
      data-testid={TID.realBanner}
      data-state={armed ? "armed" : resuming ? "resuming" : "stopped"}
      aria-label="실베팅 배너"
    >
      <strong className="hb-real-banner-head">
        ● {armed ? "실베팅 중" : resuming ? "실베팅 다시 켜는 중" : "실베팅 자동 중지"}
      </strong>
      <span className="hb-real-chip">이번 실행 {caps.perSession > 0 ? money(caps.perSession) : "없음"}</span>
      <span className="hb-real-chip">손실 상한 {caps.lossLimit > 0 ? `−${money(caps.lossLimit)}` : "없음"}</span>
      <span className="hb-real-chip">하루 한도 {caps.dailyLossLimit > 0 ? money(caps.dailyLossLimit) : "없음"}</span>
      {uid && <span className="hb-real-chip">아이디 {uid}</span>}
      <span className="hb-real-profit" data-testid={TID.realBannerProfit} data-profit={profit}>
        실베팅 손익 <b>{formatSigned(profit)}원</b>
        {lossShare !== null && ` · 손실 상한까지 ${lossShare}%`}
      </span>
      {unconfirmed > 0 && <span className="hb-real-chip">확인 안 됨 {money(unconfirmed)}</span>}
      {streak > 0 && <span className="hb-real-chip">업체 거절 연속 {streak}</span>}
      {clamped > 0 && <span className="hb-real-chip">⚠️ 상한 축소 {clamped}건</span>}
      {stopped && <span className="hb-real-stopped">{stopped}</span>}
      <details className="hb-real-banner-more">
        <summary>실베팅 배너 설명</summary>
        <p>
          이번 실행 상한 {caps.perSession > 0 ? money(caps.perSession) : "없음"} · 사용 {money(used)} · 아이디{" "}
          {uid ?? "자동 감지"}
        </p>
        <p>
          한 판 최대 금액 = 동시 테이블 × 금액표 꼭대기. 손실 상한에 닿으면 실베팅이 자동으로 중지되고 스스로 다시
          켜지지 않습니다.
        </p>
        <p>
          손실 계산은 업체가 확인해 준 실제 손익입니다. 아직 결과가 없는 돈도 손실로 잡습니다. 손실 상한은 이 값을
          봅니다.
        </p>
        <p>
          업체가 잔액 부족으로 거절하거나 업체 창이 15분 동안 아무 응답이 없으면 PC 연결 프로그램이 실주문을 끊습니다.
          업체 창이 다시 응답하면 이 실행의 한도로 저절로 다시 켭니다. 업체 로그인이 풀려 거절되는 동안은 끊지 않고
          기다립니다 — 다시 로그인하면 그대로 이어집니다. 정상적으로 도는 실행은 시간 때문에 끊기지 않습니다.
        </p>
      </details>
      {running && (
        <button
          type="button"
          className="hb-real-banner-stop"
          data-testid={TID.realBannerStop}
          onClick={() => void live.stop("user_requested")}
        >
          ⏹ 즉시 중지
        </button>
      )}
    </section>
  );
}
