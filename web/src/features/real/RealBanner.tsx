import { formatSigned } from "../../domain/format";
import {
  COPY_PHASES,
  copyDetail,
  copyMatters,
  copyPhaseOf,
  feedHeld,
  followExposure,
  isForToday,
  money,
  realSplit,
  roundExposure,
  todayChip,
} from "../../domain/real";
import { ruleLabels } from "../../domain/strategy";
import { useCopy, useCopyOpenCounts, useLive, useReal, useReview } from "../../state/providers";
import { TID } from "../../ui/testIds";
import { useOperatorStop } from "../dashboard/top/operatorStop";
import "./real.css";

/** The red band under the title bar while real play is armed: the limits in force, the real result, a stop. */
export function RealBanner() {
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
  const blocked = useReal((state) => state.ordersBlocked);
  const shownFrom = useReal((state) => state.shownFrom);
  const loginExpired = useReal((state) => state.loginExpired);
  const strategy = useLive((state) => state.runStrategy ?? state.strategy);
  const orders = useReal((state) => state.orders);
  const age = useReal((state) => state.balanceAge);
  const copy = useCopy((state) => state);
  const copyOpen = useCopyOpenCounts();
  const today = useReal((state) => state.today);
  const feed = useReview((state) => state.feed);
  const wins = useReal((state) => state.wins);
  const serverFigures = useReal((state) => state.serverFigures);
  // The page-wide stop: one stop per latch, real betting off first (waited on for a while, its failure ignored,
  // an arming within a virtual run as well), the busy text for at most 4 s.
  const { busy: stopping, stop } = useOperatorStop({ disarm: true, endFollows: false });
  // Only the round each table is in matters here, not every change of a table.
  const rounds = useLive((state) =>
    state.tables.map((table) => `${table.id}\u0000${table.roundId ?? ""}`).join("\u0001"),
  );
  const tables = rounds.split("\u0001").map((row) => {
    const [id = "", roundId = ""] = row.split("\u0000");
    return { id, roundId: roundId || null };
  });
  if (!caps || (!armed && !resuming && !stopped)) return null;
  const lossShare =
    caps.lossLimit > 0 && profit < 0 ? Math.min(100, Math.round((-profit / caps.lossLimit) * 100)) : null;
  // What one round can cost: the followed AIs' largest stakes when only they bet, else the ladder of the room mode.
  const exposure = roundExposure(caps, strategy.roomMode === "distribution" ? [] : strategy.ladder);
  const stakes = copy.followedMaxBets;
  const roundCost =
    stakes.length > 0 && ruleLabels(strategy).length === 0
      ? followExposure(caps, stakes, exposure.basis).exposure
      : exposure.exposure;
  const split = realSplit(orders, profit, unconfirmed, {
    currentRound: (tableId) => tables.find((table) => table.id === tableId)?.roundId ?? null,
    wins,
    server: serverFigures,
  });
  const todayShown = today !== null && isForToday(today, Date.now());
  const open = split.open > 0 || split.unconfirmed > 0;
  return (
    <section
      className="hb-real-banner"
      data-testid={TID.realBanner}
      data-state={armed ? "armed" : resuming ? "resuming" : "stopped"}
      aria-label="실베팅 배너"
    >
      <strong className="hb-real-banner-head">
        <span className="hb-real-dot" aria-hidden="true">
          ●
        </span>{" "}
        {armed ? "실베팅 중" : resuming ? "실베팅 다시 켜는 중" : "실베팅 자동 중지"}
      </strong>
      {caps.perSession > 0 && <span className="hb-real-chip">이번 실행 {money(caps.perSession)}</span>}
      <span className="hb-real-chip">한 판 최대 금액 {money(roundCost)}</span>
      <span className="hb-real-chip">손실 상한 {caps.lossLimit > 0 ? `−${money(caps.lossLimit)}` : "없음"}</span>
      {todayShown && today ? (
        <span className="hb-real-chip" data-testid={TID.realBannerToday}>
          {todayChip(today)}
        </span>
      ) : (
        <span className="hb-real-chip">하루 한도 {caps.dailyLossLimit > 0 ? money(caps.dailyLossLimit) : "없음"}</span>
      )}
      {uid && <span className="hb-real-chip">아이디 {uid}</span>}
      <span className="hb-real-profit" data-testid={TID.realBannerProfit} data-profit={profit}>
        실베팅 손익 <b>{formatSigned(profit - shownFrom)}원</b>
        {lossShare !== null && ` · 손실 상한까지 ${lossShare}%`}
      </span>
      {shownFrom !== 0 && (
        <span className="hb-real-chip" data-testid={TID.realBannerGuard}>
          손실 계산 {formatSigned(profit)}
        </span>
      )}
      {open && (
        <span className="hb-real-chip" data-testid={TID.realBannerSplit} data-basis={split.basis}>
          정산 {formatSigned(split.settled)}원 · 열린 {money(split.open)} · 확인 안 됨 {money(split.unconfirmed)}
        </span>
      )}
      {age?.level === "degraded" && (
        <span className="hb-real-chip" data-testid={TID.realBannerBalanceAge} data-level="degraded">
          잔액 갱신 지연 · 임시 한도 적용
        </span>
      )}
      {age?.level === "stale" && (
        <span className="hb-real-chip" data-testid={TID.realBannerBalanceAge}>
          ⏳ 잔액 {age.text.replace(/ 전$/, "")} 전
        </span>
      )}
      {streak > 0 && <span className="hb-real-chip">업체 거절 연속 {streak}</span>}
      {copyMatters(copy, copyOpen) && (
        <span
          className="hb-real-chip"
          data-testid={TID.realBannerCopy}
          data-tone={COPY_PHASES[copyPhaseOf(copy.phase)][2]}
        >
          🤖 {COPY_PHASES[copyPhaseOf(copy.phase)][1]}
        </span>
      )}
      {(feed.localHold || feedHeld(feed.status)) && (
        <span className="hb-real-chip" data-testid={TID.realBannerFeed}>
          🛡️ 새 주문 막는 중
        </span>
      )}
      {clamped > 0 && <span className="hb-real-chip">⚠️ 상한 축소 {clamped}건</span>}
      {blocked ? (
        <span className="hb-real-chip" data-testid={TID.realBannerBlocked}>
          {blocked}
        </span>
      ) : (
        loginExpired &&
        streak > 0 && (
          <span className="hb-real-chip" data-testid={TID.realBannerLogin}>
            🔑 업체 로그인이 풀렸습니다 — 업체 창에서 다시 로그인하면 그대로 이어집니다
          </span>
        )
      )}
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
          하루 한도는 오늘(자정부터) 실베팅 손익을 모두 합친 값으로 서버가 지킵니다. 닿으면 서버가 멈춥니다.
          {todayShown && " «오늘» 은 서버가 센 오늘 손익입니다."}
        </p>
        <p>
          손실 계산은 업체가 확인해 준 실제 손익입니다. 아직 결과가 없는 돈도 손실로 잡습니다. 손실 상한은 이 값을
          봅니다.
        </p>
        <p>손실 계산은 앱을 다시 켜기 전 것까지 이번 실행 전체로 셉니다. 위 «실베팅 손익» 은 켠 뒤부터입니다.</p>
        {open && (
          <p>정산 · 열린 · 확인 안 됨 은 그 손익 안에서 확정된 몫과 아직 움직일 수 있는 몫을 갈라 적은 것입니다.</p>
        )}
        <p>
          {(age?.level === "stale" || age?.level === "degraded") &&
            "잔액 하한·한 판 최대 금액 한도가 보는 잔액도 이 값입니다. 업체 창이 잔액을 다시 읽어 주면 사라집니다. "}
          업체가 잔액 부족으로 거절하거나 업체 창이 15분 동안 아무 응답이 없으면 PC 연결 프로그램이 실주문을 끊습니다.
          업체 창이 다시 응답하면 이 실행의 한도로 저절로 다시 켭니다. 업체 로그인이 풀려 거절되는 동안은 끊지 않고
          기다립니다 — 다시 로그인하면 그대로 이어집니다. 정상적으로 도는 실행은 시간 때문에 끊기지 않습니다.
        </p>
        {copyMatters(copy, copyOpen) && (
          <p>
            {copyDetail(copy)}
            {copy.phase === "idle" && copy.reason ? ` — ${copy.reason}` : ""}
            {!copy.nativeCapabilityVerified &&
              " 서버가 이 설치본의 업체 전송 능력을 아직 확인해 주지 않았습니다. 어떤 상태도 업체 전송 성공으로 읽지 마세요 — 업체가 받았다는 표시는 `업체 확인` 하나뿐입니다."}
          </p>
        )}
        {(feed.localHold || feedHeld(feed.status)) && (
          <p>
            새 주문을 막는 중에는 서버가 새 주문·복사 전송을 받지 않습니다. 이미 나간 요청은 취소되지 않았으며 결과는
            기록에서 확인합니다.
          </p>
        )}
        {clamped > 0 && (
          <p>
            상한 축소는 엔진 판단 금액이 한 번에 걸 수 있는 최대를 넘어 줄여서 보낸 주문 수입니다. 가상 기록(참고)은
            판단 금액 그대로 굴러갑니다.
          </p>
        )}
      </details>
      {/* Real betting goes off first, so that no order leaves while the run stops; an arming within a virtual run
          (asked from the phone) is turned off as well. */}
      <button
        type="button"
        className="hb-real-banner-stop"
        data-testid={TID.realBannerStop}
        aria-busy={stopping ? "true" : undefined}
        onClick={() => void stop()}
      >
        {stopping ? "중지 요청 중…" : "⏹ 즉시 중지"}
      </button>
    </section>
  );
}
