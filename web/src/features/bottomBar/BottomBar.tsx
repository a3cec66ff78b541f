import { lazy, Suspense, useEffect, useRef, useState } from "react";
import { CHIP_AMOUNTS, type ChipAmount } from "../../domain/baccarat";
import { formatAmount } from "../../domain/format";
import { hasRules, ladderReady, usesPatterns } from "../../domain/strategy";
import { isSiblingEdition } from "../../state/edition";
import { orderIdOf } from "../../state/live/realPlay";
import { useLive, useLiveController, useReal, useReview } from "../../state/providers";
import { dashActions, useDashUi } from "../../ui/dashboardUi";
import { alert } from "../../ui/dialogs";
import { InfoTip } from "../../ui/InfoTip";
import { getSoundOn, playSound, setSoundOn } from "../../ui/sounds";
import { TID } from "../../ui/testIds";
import { useAi } from "../ai/aiContext";
import { useChecklistReady } from "../dashboard/run/RunArea";
import { requestVirtualStart, useStartPending } from "../dashboard/run/startRequest";
import { useOperatorStop } from "../dashboard/top/operatorStop";
import { stopRequesting } from "../dashboard/top/runStatus";
import { useHostCanOrder } from "./hostCanOrder";
import { failureGuide, stopLine } from "./stopLine";
import "../dashboard/bottombar.css";
import "./bottomBar.css";

// The arming dialog is its own piece, fetched the first time the operator opens it.
const RealArmHost = lazy(() => import("./RealArmHost").then((module) => ({ default: module.RealArmHost })));

/** Each chip's colour key (`data-chip`) and its label. */
const CHIP_FACES: Readonly<Record<ChipAmount, { key: string; label: string }>> = {
  1000: { key: "1k", label: "1K" },
  5000: { key: "5k", label: "5K" },
  10000: { key: "10k", label: "10K" },
  25000: { key: "25k", label: "25K" },
  125000: { key: "125k", label: "125K" },
  500000: { key: "500k", label: "500K" },
  1250000: { key: "1-25m", label: "1.25M" },
  5000000: { key: "5m", label: "5M" },
};

/** The dashboard's tool strip: start and stop, the reset of all steps, the chips, the AI chat and the sound. */
/** Real play is not offered in the roulette edition nor for a roulette room chosen alone. */
function useNoRealPlay(): boolean {
  const live = useLiveController();
  useLive((state) => state.targets.join());
  useLive((state) => state.tables.length);
  return isSiblingEdition() || live.rouletteRun;
}

/** The speed board brings its own chips, so the bar leaves its rack out while the board is shown. */
export function BottomBar({ chips = true }: { chips?: boolean }) {
  const [arming, setArming] = useState(false);
  // Another part of the dashboard (the first-run guide) may ask for the arming dialog.
  const armRequest = useDashUi((state) => state.armRequest);
  const seenRequest = useRef(armRequest);
  useEffect(() => {
    if (armRequest === seenRequest.current) return;
    seenRequest.current = armRequest;
    setArming(true);
  }, [armRequest]);
  // The engine asks for the site login id when the vendor page could not place an armed order without it.
  const needUid = useReal((state) => state.needUid);
  useEffect(() => {
    if (needUid) setArming(true);
  }, [needUid]);
  const chatOpen = useDashUi((state) => state.railOpen && state.railTab === "chat");
  return (
    <footer className="hb-bottombar" data-testid={TID.bottomBar}>
      <div className="hb-bottom-left">
        <StartGroup onArm={() => setArming(true)} />
      </div>
      <div className="hb-bottom-mid">{chips && <ChipRack />}</div>
      <div className="hb-bottom-right">
        <button
          type="button"
          className="hb-bottom-ai"
          data-testid={TID.aiChatOpen}
          aria-pressed={chatOpen}
          onClick={() => dashActions.toggleRailTab("chat")}
        >
          <span className="hb-bottom-icon" data-ico="emoji" aria-hidden="true">
            💬
          </span>
          <span className="hb-bottom-label">AI 대화</span>
        </button>
        <SoundToggle />
      </div>
      {arming && (
        <Suspense fallback={null}>
          <RealArmHost onClose={() => setArming(false)} />
        </Suspense>
      )}
    </footer>
  );
}

/**
 * A label led by a symbol that the system draws as text rather than as a colour emoji (▶, ⏹): the symbol takes the
 * symbol face, so that it sits in the label's own colour.
 */
function Glyph({ mark, text }: { mark: string; text: string }) {
  return (
    <>
      <span data-ico="text">{mark}</span> {text}
    </>
  );
}

function StartGroup({ onArm }: { onArm: () => void }) {
  const live = useLiveController();
  const run = useLive((state) => state.run);
  const runMode = useLive((state) => state.runMode);
  const strategy = useLive((state) => state.strategy);
  const confirmation = useLive((state) => state.stopConfirm);
  const starting = useLive((state) => state.starting);
  const startPending = useStartPending() || starting;
  const hostCanOrder = useHostCanOrder();
  const ready = useChecklistReady();
  const armed = useReal((state) => state.armed);
  const arming = useReal((state) => state.arming);
  const capNote = useReal((state) => state.lastCapNote);
  const maxTables = useReal((state) => state.caps?.maxTables ?? 0);
  const heldLocally = useReview((state) => state.feed.localHold);
  const followCount = useAi((state) => Object.keys(state.follows).length);
  // The operator's stop ends the follows too, so that no AI goes on copying into a stopped run.
  const { busy: stopping, stop } = useOperatorStop({ disarm: runMode === "real", endFollows: true });
  const running = run === "running";
  const stopPending = confirmation !== null && confirmation.phase !== "confirmed";
  const requesting = stopRequesting(confirmation, Date.now());

  const resetAll = () => {
    if (!running) {
      alert.warn("⚠️ 알림", "자동 베팅이 시작되지 않았습니다.");
      return;
    }
    live.resetSteps();
    const lines = [
      "현재 진행 중인 베팅이 끝난 후 파롤리를 제외한",
      runMode === "real" ? "모든 테이블의 단계가 초기화됩니다." : "모든 테이블의 단계와 실시간 손익이 초기화 됩니다.",
    ];
    if (followCount > 0) lines.push("AI 따라가기도 1단계부터 다시 겁니다.");
    alert.info("🔄 전체 단계 초기화 예약", lines.join("\n"), 6_000);
  };

  const noRealPlay = useNoRealPlay();
  const nudge = running
    ? null
    : usesPatterns(strategy) && !hasRules(strategy)
      ? { text: "⚙️ 설정하기 (서식 0개)", tab: "patterns" as const }
      : !ladderReady(strategy)
        ? { text: "⚙️ 설정하기 (활성 금액표 없음)", tab: "steps" as const }
        : null;

  return (
    <>
      {running && runMode === "real" ? (
        <>
          <button
            type="button"
            className="hb-bottom-stop hb-bottom-real"
            disabled={stopping}
            aria-busy={stopping ? "true" : undefined}
            data-testid={TID.bottomRealStop}
            onClick={() => void stop()}
          >
            {stopping ? "⏳ 실베팅 중지 요청 중…" : <Glyph mark="⏹" text="실베팅 즉시 중지" />}
          </button>
          {/* Real play that went off during a real run (the vendor, a limit) is turned back on through the dialog. */}
          {!armed && hostCanOrder && (
            <button
              type="button"
              className="hb-bottom-real"
              // New orders held on this PC refuse any arming, as they lock the real start.
              disabled={stopping || arming || heldLocally}
              data-testid={TID.bottomRealRearm}
              onClick={onArm}
            >
              <Glyph mark="▶" text="실베팅 다시 켜기" />
            </button>
          )}
          {capNote && (
            <details className="hb-bottom-cap-note" data-testid={TID.bottomCapNote}>
              <summary>
                {capNote.startsWith("동시 테이블") ? `동시 ${maxTables}개 제한` : "일부 주문 제한"} · 상세
              </summary>
              <p>{capNote}</p>
            </details>
          )}
        </>
      ) : running ? (
        <button
          type="button"
          className="hb-bottom-stop"
          disabled={stopping || requesting}
          aria-busy={stopping ? "true" : undefined}
          data-testid={TID.bottomStop}
          onClick={() => void stop()}
        >
          {stopping ? "⏳ 가상베팅 중지 요청 중…" : <Glyph mark="⏹" text="가상베팅 즉시 중지" />}
        </button>
      ) : (
        <>
          {/* The roulette edition and roulette runs offer no real play. */}
          {noRealPlay ? null : hostCanOrder ? (
            <button
              type="button"
              className="hb-bottom-real"
              disabled={startPending || stopPending || heldLocally}
              data-testid={TID.bottomRealStart}
              onClick={() => {
                if (!startPending) onArm();
              }}
            >
              <Glyph mark="▶" text="실베팅 시작" />
            </button>
          ) : (
            <button
              type="button"
              className="hb-bottom-real"
              disabled
              aria-label="🔒 실베팅 시작 (잠김: 승인 전 · 주문 전송 없음)"
              data-testid={TID.bottomRealStartLocked}
            >
              🔒 실베팅 시작
            </button>
          )}
          <button
            type="button"
            className="hb-bottom-virtual"
            data-guide={ready ? "on" : undefined}
            disabled={startPending || stopPending}
            data-testid={TID.bottomVirtualStart}
            onClick={() => void requestVirtualStart(live)}
          >
            {startPending ? "가상베팅 시작 중…" : <Glyph mark="▶" text="가상베팅 시작" />}
          </button>
        </>
      )}
      {nudge && (
        <button
          type="button"
          className="hb-bottom-nudge"
          data-testid={TID.setupNudge}
          onClick={() => dashActions.openSettings(nudge.tab)}
        >
          {nudge.text}
        </button>
      )}
      <button
        type="button"
        className="hb-bottom-reset"
        // Marked unusable while idle, it still answers a press with the reason.
        aria-disabled={!running}
        aria-label="🔄 전체 단계 초기화"
        data-testid={TID.bottomResetAll}
        onClick={resetAll}
      >
        <span className="hb-bottom-reset-long">🔄 전체 단계 초기화</span>
        <span className="hb-bottom-reset-short">초기화</span>
      </button>
      {!running && hostCanOrder && heldLocally && !(confirmation && stopLine(confirmation)) && (
        <p className="hb-bottom-locked" data-testid={TID.bottomRealLocked}>
          🔒 실베팅 잠김 — 관리자에게 알려 주세요{" "}
          <InfoTip label="실베팅 잠김 설명">
            새 주문 막기로 이 프로그램의 실베팅이 잠겼습니다. 앱 안에는 푸는 단추가 없습니다. 이미 나간 주문은 취소되지
            않았습니다 — 결과는 현황판 탭에서 확인합니다. 가상베팅은 그대로 됩니다.
          </InfoTip>
        </p>
      )}
      {confirmation && <StopConfirmLine />}
    </>
  );
}

function StopConfirmLine() {
  const live = useLiveController();
  const confirmation = useLive((state) => state.stopConfirm);
  const line = confirmation ? stopLine(confirmation) : null;
  if (!confirmation || !line) return null;
  const guide = confirmation.phase === "error" ? failureGuide(confirmation.code) : null;
  return (
    <div className="hb-bottom-stopline" data-phase={confirmation.phase} data-testid={TID.stopConfirm} role="status">
      <span>{line.text}</span>
      {guide && (
        <span className="hb-bottom-stopline-guide" data-testid={TID.stopConfirmGuide}>
          {` ${guide.text} ${guide.next}`}
        </span>
      )}
      {line.meta && (
        <span className="hb-bottom-stopline-meta" data-testid={TID.stopConfirmMeta}>
          {line.meta}
        </span>
      )}
      {line.retry && (
        <button type="button" data-testid={TID.stopConfirmRetry} onClick={() => void live.confirmStop()}>
          다시 확인
        </button>
      )}
    </div>
  );
}

function ChipRack() {
  const live = useLiveController();
  const chip = useLive((state) => state.chip);
  const real = useLive((state) => state.runMode === "real");
  const newest = useLive(
    (state) => state.bets.findLast((bet) => bet.origin === "manual" && bet.outcome === "pending")?.id ?? null,
  );
  // In a real run only a bet whose order went out, and was not cancelled yet, can be taken back at the vendor.
  const realSent = useReal((state) => {
    if (newest === null) return false;
    const order = state.orders.find((entry) => entry.orderId === orderIdOf(newest));
    const cancelled = state.orders.some((entry) => entry.orderId === orderIdOf(newest, "c-"));
    return order?.state === "sent" && !order.cancel && !cancelled;
  });
  const canUndo = newest !== null && (!real || realSent);
  return (
    <div className="hb-chip-rack" data-testid={TID.chipRack}>
      <span className="hb-chip-set" role="radiogroup" aria-label="칩">
        {CHIP_AMOUNTS.map((amount) => {
          const { key, label } = CHIP_FACES[amount];
          return (
            // biome-ignore lint/a11y/useSemanticElements: a pill button of a radio group, drawn as the group's look asks
            <button
              key={key}
              type="button"
              role="radio"
              className="hb-chip"
              data-chip={key}
              aria-checked={chip === amount}
              aria-label={`${label} 칩 (${formatAmount(amount)}원)`}
              data-testid={TID.chip(amount)}
              onClick={() => {
                live.setChip(amount);
                playSound("bet", { immediate: true });
              }}
            >
              <span className="hb-chip-label">{label}</span>
            </button>
          );
        })}
      </span>
      <button
        type="button"
        className="hb-chip-undo"
        data-can={canUndo ? "true" : undefined}
        disabled={!canUndo}
        aria-label={canUndo ? "마지막 수동 베팅 취소" : "마지막 수동 베팅 취소 · 취소할 수동 베팅이 없습니다"}
        data-testid={TID.chipUndo}
        onClick={() => void live.cancelLastManual()}
      >
        ↶
      </button>
    </div>
  );
}

function SoundToggle() {
  const [on, setOn] = useState(getSoundOn);
  return (
    <button
      type="button"
      className="hb-bottom-sound"
      data-on={on ? "true" : undefined}
      aria-pressed={on}
      aria-label={on ? "사운드 끄기" : "사운드 켜기"}
      data-testid={TID.soundToggle}
      onClick={() => {
        setSoundOn(!on);
        setOn(!on);
      }}
    >
      <span className="hb-bottom-sound-icon" data-ico="emoji" aria-hidden="true">
        {on ? "🔊" : "🔇"}
      </span>
      <span className="hb-bottom-sound-label">소리</span>
    </button>
  );
}
