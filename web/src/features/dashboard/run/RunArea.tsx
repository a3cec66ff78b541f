import { useEffect, useRef, useState } from "react";
import { useStore as useZustandStore } from "zustand";
import { formatAmount, formatDuration, formatSignedWon } from "../../../domain/format";
import { stopReasonText } from "../../../domain/run/stopReasons";
import { hasRules, ladderReady, ruleLabels, usesPatterns } from "../../../domain/strategy";
import { copyExecution, followPace } from "../../../state/ai/liveLinks";
import { useLive, useLiveController, useReal } from "../../../state/providers";
import { dashActions, useDashUi } from "../../../ui/dashboardUi";
import { InfoTip } from "../../../ui/InfoTip";
import { TID } from "../../../ui/testIds";
import { PhoneNudge } from "../../phone/PhoneNudge";
import { PanelBoundary } from "../../shell/boundaries";
import { useSpeedBoard } from "../../speedBoard/SpeedBoard";
import { realTotals } from "../top/realStats";
import { ACTION_LABELS, checklist, checklistIntro, type StepAction } from "./checklist";
import { PACE_NOTE, paceLines, REST_NOTES, sourceChip } from "./runBand";
import "./run.css";

const POINTED_MS = 2_500;

/** Above the grid: the checklist before a run, the band during one, the summary after. */
export function RunArea() {
  const run = useLive((state) => state.run);
  const summary = useLive((state) => state.runSummary);
  if (summary) return <RunSummary />;
  if (run === "running") return <RunBand />;
  return <StartChecklist />;
}

function useChecklist() {
  const live = useLiveController();
  const vendorState = useLive((state) => state.vendorState);
  const tables = useLive((state) => state.tables.length);
  const strategy = useLive((state) => state.strategy);
  const stopConfirm = useLive((state) => state.stopConfirm);
  // Read in this page life: a balance restored from storage does not say the operator is logged in now.
  const balanceRead = useLive((state) => state.realBalance !== null);
  const feed = useLive((state) => state.connection);
  const speedBoard = useSpeedBoard();
  const vendorAvailable = live.live !== null;
  return {
    vendorAvailable,
    ...checklist({
      vendorAvailable,
      vendorState,
      canFocus: vendorAvailable,
      balanceRead,
      feed,
      tables,
      patternsNeeded: usesPatterns(strategy) && !hasRules(strategy),
      ladderActive: ladderReady(strategy),
      stopPending: stopConfirm !== null && stopConfirm.phase !== "confirmed",
      speed: speedBoard?.state ?? null,
    }),
  };
}

export function useChecklistReady(): boolean {
  return useChecklist().ready;
}

function StartChecklist() {
  const live = useLiveController();
  const vendorUrl = useLive((state) => state.vendorUrl);
  const { steps, ready, vendorAvailable } = useChecklist();
  const pointStart = useDashUi((state) => state.pointStart);
  const [pointed, setPointed] = useState(false);
  const ref = useRef<HTMLElement>(null);

  useEffect(() => {
    if (pointStart === 0 || !ref.current) return;
    ref.current.scrollIntoView({ block: "nearest" });
    const target =
      ref.current.querySelector<HTMLButtonElement>("button:not(:disabled)") ??
      document.querySelector<HTMLButtonElement>(`[data-testid="${TID.bottomVirtualStart}"]`) ??
      ref.current;
    target.focus();
    setPointed(true);
    const timer = setTimeout(() => setPointed(false), POINTED_MS);
    return () => clearTimeout(timer);
  }, [pointStart]);

  const act = (action: StepAction) => {
    if (action === "open_vendor") {
      if (/^https:\/\//i.test(vendorUrl.trim())) void live.openVendor();
      else dashActions.openSettings("connect");
    } else if (action === "focus_vendor") {
      void live.live?.focus();
    } else if (action === "pick_pattern") {
      dashActions.openSettings("patterns");
    } else {
      dashActions.openSettings("steps");
    }
  };

  return (
    <section
      ref={ref}
      tabIndex={-1}
      className="hb-start"
      data-testid={TID.startChecklist}
      data-ready={ready ? "true" : undefined}
      data-pointed={pointed ? "true" : undefined}
      aria-label="시작 준비"
    >
      <h2 className="hb-start-title">
        시작 준비{" "}
        <InfoTip label="시작 준비 설명">
          {["앱을 켤 때마다 이 순서로 시작합니다.", ...checklistIntro(vendorAvailable)].join(" ")}
        </InfoTip>
      </h2>
      <ol className="hb-start-steps">
        {steps.map((step, index) => (
          <li
            key={step.key}
            className="hb-start-step"
            data-done={step.done ? "true" : undefined}
            data-testid={TID.startStep(step.key)}
          >
            <span className="hb-start-mark" aria-hidden="true">
              {step.done ? "✓" : index + 1}
            </span>
            <span className="hb-start-body">
              <span className="hb-start-label">{step.label}</span>
              {step.line && <span className="hb-start-line">{step.line}</span>}
            </span>
            {step.action && (
              <button
                type="button"
                className="hb-start-action"
                data-testid={TID.startAction(step.action)}
                onClick={() => act(step.action as StepAction)}
              >
                {ACTION_LABELS[step.action]}
              </button>
            )}
          </li>
        ))}
      </ol>
    </section>
  );
}

const BAND_TICK_MS = 15_000;

function useBandClock(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), BAND_TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

const clock = (at: number) =>
  new Date(at).toLocaleTimeString("ko-KR", {
    hour: "2-digit",
    minute: "2-digit",
    hour12: false,
    timeZone: "Asia/Seoul",
  });

function RunBand() {
  const live = useLiveController();
  const runMode = useLive((state) => state.runMode);
  const running = useLive((state) => state.run === "running");
  const strategy = useLive((state) => state.runStrategy ?? state.strategy);
  const bets = useLive((state) => state.bets);
  const runStart = useLive((state) => state.runStartedAt ?? 0);
  const paces = useZustandStore(followPace, (state) => state.paces);
  const leaseActive = useZustandStore(copyExecution, (state) => state.view?.phase === "active");
  const now = useBandClock(running);
  const real = runMode === "real";
  const followed = paces.map((pace) => pace.name);
  const copyActive = real ? leaseActive : followed.length > 0;
  const chip = running ? sourceChip({ copyActive, followed, patterns: ruleLabels(strategy) }) : null;
  const noSource = running && usesPatterns(strategy) && !hasRules(strategy) && followed.length === 0;
  const restEndsAt = live.real.restEndsAt;
  const pace = running ? paceLines(paces, bets, runStart, now) : null;
  return (
    <section className="hb-start hb-run-band" data-mode={real ? "real" : "virtual"} aria-label="실행 상태">
      {/* The title's own dot is the band's dot, coloured by the mode. */}
      <strong className="hb-run-title">
        <span className="hb-run-dot">●</span> {real ? "실베팅 중" : "가상 실행 중"}
      </strong>
      {noSource ? (
        <span className="hb-run-warn">⚠️ 따라가는 AI 없음 — AI를 다시 골라 주세요</span>
      ) : chip ? (
        <button
          type="button"
          className="hb-run-source"
          data-tone={chip.tone}
          data-testid={TID.runSource}
          aria-label={`지금 거는 것: ${chip.label}. ${chip.detail}`}
          title={chip.detail}
          onClick={() => dashActions.openSettings("logs")}
        >
          {chip.label}
        </button>
      ) : (
        <span className="hb-run-hint">멈추려면 아래 «■ 즉시 중지»</span>
      )}
      {restEndsAt !== null && (
        <span className="hb-run-rest" data-testid={TID.runRest}>
          ⏸ 쉬는 중 · {clock(restEndsAt)} 다시 걸기 <InfoTip label="쉬는 중 설명">{REST_NOTES.join(" ")}</InfoTip>
        </span>
      )}
      {pace && (
        <span className="hb-run-pace" data-state={pace.just ? "just" : undefined} data-testid={TID.runPace}>
          {pace.headline} <InfoTip label="AI 간격 설명">{[...pace.lines, PACE_NOTE].join("\n")}</InfoTip>
        </span>
      )}
    </section>
  );
}

function RunSummary() {
  const live = useLiveController();
  const summary = useLive((state) => state.runSummary);
  const ledger = useLive((state) => state.ledger);
  const orders = useReal((state) => state.orders);
  const orderCount = useReal((state) => state.sessionOrderCount);
  const refused = useReal((state) => state.refusedCount);
  const unconfirmedCount = useReal((state) => state.unconfirmedCount);
  const unconfirmedTotal = useReal((state) => state.unconfirmedTotal);
  const realProfit = useReal((state) => state.realProfit);
  const realStaked = useReal((state) => state.sessionTotal);
  if (!summary) return null;
  const real = summary.mode === "real";
  // A real run's head figures are what the vendor confirmed, not the server's book of the run.
  const profit = real ? realProfit : summary.profit;
  const settled = orders.filter((order) => !order.cancel && order.settled);
  const count = (outcome: string) => settled.filter((order) => order.settled === outcome).length;
  const outcomes = real ? [count("won"), count("lost"), count("push")] : [summary.wins, summary.losses, summary.pushes];
  const acked = orders.filter((order) => !order.cancel && order.state === "acked");
  const ackedTotal = acked.reduce((sum, order) => sum + (order.ackedAmount ?? order.amount), 0);
  const open = realTotals(orders);
  const waitingResult = orders.filter((order) => !order.cancel && order.state === "acked" && !order.settled);
  const inFlight = orders.filter(
    (order) => !order.cancel && ["intent", "relay_submitted", "sent"].includes(order.state),
  );
  const sum = (list: typeof orders) => list.reduce((total, order) => total + (order.ackedAmount ?? order.amount), 0);
  const openParts = [
    unconfirmedCount > 0 && `확인 안 됨 ${unconfirmedCount}건 · ${formatAmount(unconfirmedTotal)}원`,
    waitingResult.length > 0 && `결과 대기 ${waitingResult.length}건 · ${formatAmount(sum(waitingResult))}원`,
    inFlight.length > 0 && `전송 중 ${inFlight.length}건 · ${formatAmount(sum(inFlight))}원`,
  ].filter(Boolean);
  const tone = profit > 0 ? "win" : profit < 0 ? "lose" : undefined;
  const step = summary.highestStep > 0 ? `${summary.highestStep}단계` : "-";
  const uptime = formatDuration(summary.durationMs);
  const facts = real
    ? `실주문 합계 ${formatAmount(realStaked)}원 · 업체 접수 ${formatAmount(ackedTotal)}원 · 최고 단계 ${step} · 가동 시간 ${uptime}`
    : `총 베팅 ${formatAmount(summary.staked)}원 · 최고 단계 ${step} · 가동 시간 ${uptime}`;
  return (
    <section
      className="hb-sum"
      data-testid={TID.runSummary}
      data-tone={tone}
      data-mode={real ? "real" : "virtual"}
      data-profit={profit}
      aria-label="실행 요약"
    >
      <header className="hb-sum-head">
        <h2 className="hb-sum-title">{real ? "🔴 실베팅 종료" : "⏹ 가상베팅 종료"}</h2>
        <InfoTip label="실행 요약 설명" title="실행 요약">
          {`${
            real
              ? "머리 숫자는 업체가 확인해 준 실제 판돈과 정산 손익입니다. 가상 기록(참고)의 결과는 기록 탭에서 봅니다. 중지 뒤에도 남은 결과가 올 때까지 이 금액은 갱신되고, 다 오면 멈춥니다."
              : "중지 시점의 가상 기록 결과입니다. 종료 잔액은 기록 탭에도 남고, 상단 입력칸은 다음 실행의 시작 잔액입니다."
          } ${facts}`}
        </InfoTip>
        <span className="hb-sum-actions">
          <button type="button" data-testid={TID.runSummaryLogs} onClick={() => dashActions.openSettings("logs")}>
            현황판 열기
          </button>
          <button type="button" data-testid={TID.runSummaryHistory} onClick={() => dashActions.openSettings("history")}>
            기록 보기
          </button>
          <button
            type="button"
            className="hb-sum-close"
            data-testid={TID.runSummaryClose}
            aria-label="요약 닫기"
            onClick={() => live.dismissRunSummary()}
          >
            ✕
          </button>
        </span>
      </header>
      <dl className="hb-sum-grid">
        <Figure
          label={real ? "실주문 합계" : "총 베팅"}
          value={`${formatAmount(real ? realStaked : summary.staked)}원`}
        />
        {real && <Figure label="업체 접수" value={`${formatAmount(ackedTotal)}원`} />}
        <Figure label={real ? "실베팅 손익(정산)" : "손익"} value={formatSignedWon(profit)} tone={tone} />
        {!real && (
          <Figure label="종료 잔액" value={`${formatAmount(ledger.balance)}원`} testId={TID.virtualLastFinal} />
        )}
        <Figure label="적중 · 미적중 · 무" value={outcomes.join(" · ")} />
        <Figure label="최고 단계" value={step} />
        <Figure label="가동 시간" value={uptime} />
      </dl>
      {real && (
        <div className="hb-sum-real" data-testid={TID.runSummaryReal}>
          <p className="hb-sum-note" data-testid={TID.runSummaryVirtual}>
            ↳ 가상(참고) 총 베팅 {formatAmount(summary.staked)} · 손익 {formatSignedWon(summary.profit)}
          </p>
          <p className="hb-sum-note" data-tone="stop" data-testid={TID.runSummaryStopReason}>
            ⛔ {stopReasonText(summary.reason)}
          </p>
          <p className="hb-sum-note">
            실주문 {orderCount}건 · 업체 접수 {acked.length}건 {formatAmount(ackedTotal)}원
            {refused > 0 ? ` · 업체 거절 ${refused}건` : ""}
          </p>
          {open.openCount > 0 && (
            <p className="hb-sum-note" data-testid={TID.runSummaryUnsettled}>
              ⏸ 결과 안 온 주문 {open.openCount}건 · {formatAmount(open.openAmount)}원 — {openParts.join(" · ")}{" "}
              <InfoTip label="결과 안 온 주문 설명">
                확인 안 됨은 업체 확인이 오지 않은 주문, 결과 대기는 회차 결과가 아직 오지 않은 주문, 전송 중은 업체
                확인을 기다리는 주문입니다. 결과가 오는 동안 이 숫자는 계속 바뀌고, 다 오면 멈춥니다. 늦게 오는 결과는
                현황판에서 이어서 봅니다.
              </InfoTip>
            </p>
          )}
        </div>
      )}
      {summary.pendingBets && ledger.pending > 0 && (
        <p className="hb-sum-note">
          ⏸ 정산 대기 중{" "}
          <InfoTip label="정산 대기 설명">
            {real
              ? "걸려 있던 베팅이 정산되면 상단 지표가 0 으로 초기화됩니다."
              : "걸려 있던 베팅이 정산되면 이 카드의 손익·적중이 갱신되고 상단 지표가 0 으로 초기화됩니다."}
          </InfoTip>
        </p>
      )}
      {!real && (
        <PanelBoundary panel="phone_nudge">
          <PhoneNudge />
        </PanelBoundary>
      )}
    </section>
  );
}

function Figure({ label, value, tone, testId }: { label: string; value: string; tone?: string; testId?: string }) {
  return (
    <div className="hb-sum-fig">
      <dt>{label}</dt>
      <dd className="hb-num" data-tone={tone} data-testid={testId}>
        {value}
      </dd>
    </div>
  );
}
