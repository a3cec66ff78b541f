import { useState } from "react";
import { CHIP_AMOUNTS } from "../../domain/baccarat";
import { formatAmount } from "../../domain/format";
import { SERVER_STATE_LABELS, stopConfirmationText } from "../../domain/run";
import { useLive, useLiveController } from "../../state/providers";
import { alert } from "../../ui/dialogs";
import { getSoundOn, playSound, setSoundOn } from "../../ui/sounds";
import { TID } from "../../ui/testIds";
import { useChecklistReady } from "./run/RunArea";
import { requestVirtualStart, useStartPending } from "./run/startRequest";
import { requestStop, stopRequesting } from "./top/runStatus";
import "./bottombar.css";

const CHIP_LABELS: Readonly<Record<number, [string, string]>> = {
  1000: ["1K", "1k"],
  5000: ["5K", "5k"],
  10000: ["10K", "10k"],
  25000: ["25K", "25k"],
  125000: ["125K", "125k"],
  500000: ["500K", "500k"],
  1250000: ["1.25M", "1-25m"],
  5000000: ["5M", "5m"],
};

/** The dashboard's tool strip as far as a virtual run needs it: start, stop, reset, chips and sound. */
export function PlainBottomBar() {
  const live = useLiveController();
  const run = useLive((state) => state.run);
  const chip = useLive((state) => state.chip);
  const stopConfirm = useLive((state) => state.stopConfirm);
  const bets = useLive((state) => state.bets);
  const pending = useStartPending();
  const ready = useChecklistReady();
  const [sound, setSound] = useState(getSoundOn);
  const [stopping, setStopping] = useState(false);
  const running = run === "running";
  const requesting = stopRequesting(stopConfirm, Date.now());
  const canUndo = bets.some((bet) => bet.origin === "manual" && bet.outcome === "pending");

  const stop = async () => {
    setStopping(true);
    await requestStop({ requesting, stop: () => live.stop("user_requested") });
    setStopping(false);
  };
  const resetAll = () => {
    if (!running) {
      alert.warn("⚠️ 알림", "자동 베팅이 시작되지 않았습니다.");
      return;
    }
    void live.resetSteps();
    alert.info(
      "🔄 전체 단계 초기화 예약",
      "현재 진행 중인 베팅이 끝난 후 파롤리를 제외한\n모든 테이블의 단계와 실시간 손익이 초기화 됩니다.",
      6_000,
    );
  };

  return (
    <footer className="hb-bottombar" data-testid={TID.bottomBar}>
      <div className="hb-bottom-left">
        {running ? (
          <button
            type="button"
            className="hb-bottom-stop"
            data-testid={TID.bottomStop}
            disabled={stopping || requesting}
            aria-busy={stopping ? "true" : undefined}
            onClick={() => void stop()}
          >
            {stopping ? "⏳ 가상베팅 중지 요청 중…" : "⏹ 가상베팅 즉시 중지"}
          </button>
        ) : (
          <button
            type="button"
            className="hb-bottom-virtual"
            data-testid={TID.bottomVirtualStart}
            data-guide={ready ? "on" : undefined}
            disabled={pending}
            onClick={() => void requestVirtualStart(live)}
          >
            {pending ? "가상베팅 시작 중…" : "▶ 가상베팅 시작"}
          </button>
        )}
        <button
          type="button"
          className="hb-bottom-reset"
          data-testid={TID.bottomResetAll}
          aria-disabled={!running}
          onClick={resetAll}
        >
          <span className="hb-bottom-reset-long">🔄 전체 단계 초기화</span>
          <span className="hb-bottom-reset-short">초기화</span>
        </button>
        {stopConfirm && stopConfirm.phase !== "confirmed" && (
          <span
            className="hb-bottom-stopline"
            data-testid={TID.stopConfirm}
            data-phase={stopConfirm.phase === "requested" ? undefined : "error"}
          >
            {stopConfirmationText(stopConfirm) ??
              `서버의 중지 완료를 기다리는 중입니다. (${SERVER_STATE_LABELS[stopConfirm.serverState ?? ""] ?? "확인 중"})`}
            {stopConfirm.phase !== "requested" && (
              <button type="button" data-testid={TID.stopConfirmRetry} onClick={() => void live.confirmStop()}>
                다시 확인
              </button>
            )}
          </span>
        )}
      </div>
      <div className="hb-chip-rack" role="radiogroup" aria-label="칩" data-testid={TID.chipRack}>
        <button
          type="button"
          className="hb-chip-undo"
          data-testid={TID.chipUndo}
          data-can={canUndo ? "true" : undefined}
          aria-label={canUndo ? "마지막 수동 베팅 취소" : "마지막 수동 베팅 취소 · 취소할 수동 베팅이 없습니다"}
          onClick={() => void live.cancelLastManual()}
        >
          ↶
        </button>
        {CHIP_AMOUNTS.map((amount) => {
          const [label, key] = CHIP_LABELS[amount] ?? [formatAmount(amount), "10k"];
          return (
            // biome-ignore lint/a11y/useSemanticElements: a button group read as one choice, as radios are, without native inputs
            <button
              key={amount}
              type="button"
              role="radio"
              className="hb-chip"
              data-chip={key}
              data-testid={TID.chip(amount)}
              aria-checked={chip === amount}
              aria-label={`${label} 칩 (${formatAmount(amount)}원)`}
              onClick={() => {
                live.setChip(amount);
                playSound("bet", { immediate: true });
              }}
            >
              <span className="hb-chip-label">{label}</span>
            </button>
          );
        })}
      </div>
      <div className="hb-bottom-right">
        <button
          type="button"
          className="hb-bottom-sound"
          data-testid={TID.soundToggle}
          data-on={sound ? "true" : undefined}
          aria-label={sound ? "사운드 끄기" : "사운드 켜기"}
          aria-pressed={sound}
          onClick={() => {
            setSoundOn(!sound);
            setSound(!sound);
          }}
        >
          <span className="hb-bottom-sound-icon" aria-hidden="true">
            {sound ? "🔊" : "🔇"}
          </span>
          <span className="hb-bottom-sound-label">소리</span>
        </button>
      </div>
    </footer>
  );
}
