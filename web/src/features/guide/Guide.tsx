import { useEffect, useRef } from "react";
import { formatAmount } from "../../domain/format";
import { setPatterns, setPresets } from "../../domain/strategy";
import { useLive, useLiveController, useReal, useStore } from "../../state/providers";
import { dashActions, useDashUi } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { useAi } from "../ai/aiContext";
import { useVisibleTables } from "../settings/useVisibleTables";
import { useWorkingBalance } from "../settings/useWorkingBalance";
import {
  finishesNow,
  GUIDE_PATTERNS,
  type GuideFacts,
  guideLadders,
  guidePattern,
  guidePreset,
  guideShown,
  patternButtonText,
  presetExposureLine,
  stateLine,
  topStepsLine,
  withGuidePreset,
} from "./guideModel";
import "./onboarding.css";

function useGuideFacts(): GuideFacts {
  const done = useDashUi((state) => state.guideDone);
  const step = useDashUi((state) => state.guideStep);
  const running = useLive((state) => state.run === "running");
  const runMode = useLive((state) => state.runMode);
  const summaryShown = useLive((state) => state.runSummary !== null);
  const native = useStore((state) => state.native.available);
  const realArmed = useReal((state) => state.armed);
  const realMode = running && runMode === "real";
  return {
    done,
    step,
    realArmed,
    realMode,
    running,
    nativeVirtual: native && runMode !== "real",
    summaryShown,
  };
}

/** The first-run guide above the grid: what decides the bets, which ladder, and that a virtual run moves no money. */
export function Guide() {
  const facts = useGuideFacts();
  const running = facts.running;
  const wasRunning = useRef(running);

  useEffect(() => {
    if (finishesNow(facts)) dashActions.finishGuide();
  });
  // The first virtual run shows the last step; a run that stops finishes the guide.
  useEffect(() => {
    if (running && !wasRunning.current) dashActions.setGuideStep(4);
    if (!running && wasRunning.current) dashActions.finishGuide();
    wasRunning.current = running;
  }, [running]);

  if (!guideShown(facts)) return null;
  return (
    <section className="hb-onb" aria-label="처음 안내" data-step={facts.step} data-testid={TID.onboarding}>
      {facts.step === 2 && <ChooseDecider />}
      {facts.step === 3 && <ChooseLadder />}
      {facts.step === 4 && <PracticeNote />}
      <footer className="hb-onb-foot">
        {!running && <StateLine />}
        <button
          type="button"
          className="hb-onb-skip"
          data-testid={TID.onboardingSkip}
          onClick={dashActions.finishGuide}
        >
          건너뛰기
        </button>
      </footer>
    </section>
  );
}

/** Whether an AI is followed now. */
const useFollowing = (): boolean => useAi((state) => Object.keys(state.follows).length > 0);

function StateLine() {
  const strategy = useLive((state) => state.strategy);
  const aiChosen = useDashUi((state) => state.guideAi);
  const following = useFollowing();
  return <span className="hb-onb-state">{stateLine(strategy, aiChosen, following)}</span>;
}

function ChooseDecider() {
  const live = useLiveController();
  const addPattern = (index: number) => {
    const chosen = GUIDE_PATTERNS[index];
    if (!chosen) return;
    const strategy = live.state.strategy;
    live.setStrategy(setPatterns(strategy, [...strategy.patterns, guidePattern(chosen, Date.now())]));
    live.log("system", `[서식 관리] 기본 서식 "${chosen.name}" 을 추가하고 활성화했습니다.`);
    dashActions.setGuideStep(3);
  };
  return (
    <>
      <h2 className="hb-onb-title">
        <span className="hb-onb-count">안내 1/2</span> 어떻게 걸까요?
      </h2>
      <p className="hb-onb-text">
        AI 따라가기: Top 10 에서 AI 하나를 골라 그 AI 가 거는 방 · 쪽 · 단계를 따라 겁니다. 금액은 다음 단계에서 고르는
        내 금액표입니다.
      </p>
      <p className="hb-onb-text">
        내 서식: “최근 결과가 이런 모양이면 다음에 여기에 건다”는 조건입니다. 서식도 AI 도 없으면 자동 판단이 한 건도
        나오지 않습니다. 나중에 서식 관리 탭에서 바꿀 수 있습니다.
      </p>
      <div className="hb-onb-buttons">
        <button
          type="button"
          className="is-primary"
          data-testid={TID.onboardingAi}
          onClick={() => {
            dashActions.chooseGuideAi();
            dashActions.openRailTab("top10");
            dashActions.setGuideStep(3);
          }}
        >
          🤖 AI 따라가기
        </button>
        <span className="hb-onb-or">또는 내 서식</span>
        {GUIDE_PATTERNS.map((pattern, index) => (
          <button
            key={pattern.key}
            type="button"
            title={pattern.name}
            data-testid={TID.onboardingPattern(pattern.key)}
            onClick={() => addPattern(index)}
          >
            {patternButtonText(pattern.sequence)}
          </button>
        ))}
        <button type="button" onClick={() => dashActions.openSettings("patterns")}>
          직접 만들기
        </button>
        <button type="button" data-testid={TID.onboardingNext} onClick={() => dashActions.setGuideStep(3)}>
          다음
        </button>
      </div>
    </>
  );
}

function ChooseLadder() {
  const live = useLiveController();
  const strategy = useLive((state) => state.strategy);
  const aiChosen = useDashUi((state) => state.guideAi);
  const following = useFollowing();
  const tables = useVisibleTables();
  const bankroll = useWorkingBalance();
  const ladders = guideLadders();
  const first = ladders[0];
  const evolution = tables.some((table) => table.id.startsWith("evo_"));
  const hasPattern = strategy.patterns.some((pattern) => pattern.active) || strategy.entries.length > 0;
  const chosen = (name: string) => strategy.stepPresets.some((preset) => preset.active && preset.name === name);
  const choose = (index: number) => {
    const ladder = ladders[index];
    if (!ladder) return;
    const current = live.state.strategy;
    live.setStrategy(setPresets(current, withGuidePreset(current.stepPresets, guidePreset(ladder, Date.now()))));
    live.log("system", `[단계 설정 변경] 기본 금액표 "${ladder.name}" 을 추가하고 활성화했습니다.`);
  };
  // What the start still needs is told in the warn colour; the note that the followed AI bets this ladder too, in the
  // success colour.
  const status: { text: string; testId?: string; tone?: "ai" }[] = [];
  if (!hasPattern && !aiChosen) status.push({ text: "서식을 먼저 고르세요 · ← 이전" });
  if (aiChosen) {
    status.push(
      following
        ? { text: "🤖 AI 도 이 금액표로 겁니다", testId: TID.onboardingAiLadder, tone: "ai" }
        : { text: "🤖 왼쪽 Top 10 에서 «따라가기» 를 누르세요", testId: TID.onboardingAiNeed },
    );
  }
  if (evolution) status.push({ text: "에볼루션은 1만원부터 · «1만 시작» 을 고르세요" });
  return (
    <>
      <h2 className="hb-onb-title">
        <span className="hb-onb-count">안내 2/2</span> 금액 사다리를 고르세요.
      </h2>
      {first && (
        <p className="hb-onb-text">
          고르면 바로 활성화됩니다. 「{first.name.replace(/\s*\(.*\)$/, "")}」은 미적중이 이어지면{" "}
          {formatAmount(first.amounts[0] ?? 0)}원에서 {formatAmount(first.amounts.at(-1) ?? 0)}원까지 올라갑니다. 테이블
          여러 개가 같은 단계면 그만큼 곱해집니다. 아래 줄이 지금 화면 기준으로 한 회차에 거는 금액입니다.
        </p>
      )}
      {status.map((line) => (
        <p key={line.text} className="hb-onb-status" data-tone={line.tone} data-testid={line.testId}>
          {line.text}
        </p>
      ))}
      <div className="hb-onb-buttons">
        <button type="button" data-testid={TID.onboardingBack} onClick={() => dashActions.setGuideStep(2)}>
          ← 이전
        </button>
        {ladders.map((ladder, index) => (
          <button
            key={ladder.key}
            type="button"
            data-testid={TID.onboardingLadder(ladder.key)}
            className={chosen(ladder.name) ? "is-done" : undefined}
            aria-pressed={chosen(ladder.name)}
            onClick={() => choose(index)}
          >
            {ladder.name}
          </button>
        ))}
        <button type="button" onClick={() => dashActions.openSettings("steps")}>
          직접 만들기
        </button>
        <button
          type="button"
          className="is-primary"
          data-testid={TID.onboardingDone}
          onClick={() => {
            dashActions.finishGuide();
            dashActions.pointAtStart();
          }}
        >
          설정 마치고 시작하기
        </button>
        <button type="button" onClick={() => dashActions.openSettings("help")}>
          시작 · 중지 순서 보기
        </button>
      </div>
      <ul className="hb-onb-exposure" data-testid={TID.onboardingExposure}>
        {tables.length === 0 ? (
          <>
            <li>{topStepsLine(ladders)}</li>
            <li>테이블이 들어오면 한 판 최대 금액을 알려 드립니다.</li>
          </>
        ) : (
          ladders.map((ladder) => (
            <li key={ladder.key}>{presetExposureLine(ladder.name, ladder.amounts, tables.length, bankroll)}</li>
          ))
        )}
      </ul>
    </>
  );
}

function PracticeNote() {
  return (
    <>
      <h2 className="hb-onb-title">
        <span className="hb-onb-count">안내 마지막</span> 지금은 연습입니다. 돈이 나가지 않습니다.
      </h2>
      <p className="hb-onb-text">
        가상베팅은 판단과 금액만 계산해 보는 연습입니다. 업체에 주문이 한 건도 나가지 않으므로 업체 잔액도 움직이지
        않습니다. 실제로 걸려면 실베팅을 켜야 합니다. AI 따라가기도 마찬가지입니다 — 실베팅이 꺼져 있으면 복사만
        세어지고 업체로는 나가지 않습니다. 아래 버튼은 켜 주지 않고, 상한과 업체 계정을 확인하는 창을 열 뿐입니다.
      </p>
      <div className="hb-onb-buttons">
        <button type="button" data-testid={TID.onboardingArmReal} onClick={dashActions.requestRealArm}>
          실베팅 켜기
        </button>
        <button type="button" data-testid={TID.onboardingStayVirtual} onClick={dashActions.finishGuide}>
          연습만 하기
        </button>
      </div>
    </>
  );
}
