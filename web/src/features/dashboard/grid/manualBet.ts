import { useEffect, useRef, useState } from "react";
import type { Side } from "../../../domain/baccarat";
import { clampToCap, money } from "../../../domain/real";
import type { LiveController } from "../../../state/live/liveController";
import { useLive, useLiveController } from "../../../state/providers";
import { ALERT_COLORS, answerConfirm, confirm } from "../../../ui/dialogs";
import { playSound } from "../../../ui/sounds";
import { LOCK_TEXTS } from "./cardModel";

const REFUSAL_MS = 2_500;

/** A room in a group, or any room while the distribution runs, takes no manual bet. */
export function useDistributionLock(tableId: string): boolean {
  const group = useLive((state) => state.roomBadges[tableId] ?? null);
  const cycle = useLive((state) => state.distribution.active || state.distribution.cycle !== null);
  return group !== null || cycle;
}

const LAPSE_CHECK_MS = 250;
const CLOSE_LOCK_MS = 3_000;
export const LAPSED_TEXT = "확인하는 사이 이 회차의 베팅이 마감되어 실주문을 보내지 않았습니다.";

/** The table's round that a press is meant for, while its bets are open and more than 3 s are left; else null. */
export function openRoundOf(live: LiveController, tableId: string, now = Date.now()): string | null {
  const table = live.state.tables.find((each) => each.id === tableId);
  if (!table?.roundId || (table.phase !== "betting" && table.phase !== "closing_soon")) return null;
  if (table.betsCloseAt !== null && table.betsCloseAt - now < CLOSE_LOCK_MS) return null;
  return table.roundId;
}

/**
 * With each manual bet of an armed run to be confirmed, asks before the order goes out; the refusal when the
 * operator cancels, else null (also when no round takes bets at the press, which the engine then refuses). The question is about the round open at the press (`roundId`): it lapses, answered
 * "no", as soon as that round's betting closes, so that a late yes never sends the order into the next round.
 */
export async function confirmRealManual(
  live: LiveController,
  tableId: string,
  side: Side,
  roundId: string | null = openRoundOf(live, tableId),
): Promise<string | null> {
  const real = live.real.view;
  if (!real.armed || !real.confirmEach || !real.caps) return null;
  // A press on locked cells asks nothing: the engine refuses it with the lock's own text.
  if (roundId === null) return null;
  const name = live.state.tables.find((table) => table.id === tableId)?.name ?? tableId;
  const amount = clampToCap(live.state.chip, real.caps.perBet).amount;
  let lapsed = false;
  const watch = setInterval(() => {
    if (lapsed || openRoundOf(live, tableId) === roundId) return;
    lapsed = true;
    answerConfirm(false);
  }, LAPSE_CHECK_MS);
  let ok = false;
  try {
    ok = await confirm({
      icon: "🔴",
      title: "실주문 확인",
      msg: `실주문 ${money(amount)} · ${side === "P" ? "플레이어" : "뱅커"} · ${name}\n실제 업체 계정으로 주문이 전송됩니다.`,
      color: ALERT_COLORS.block,
      confirmLabel: "실주문 전송",
      cancelLabel: "취소",
    });
  } finally {
    clearInterval(watch);
  }
  // A yes given in the last moment of the round still counts only while that round is open.
  if (ok && openRoundOf(live, tableId) !== roundId) lapsed = true;
  if (lapsed) {
    live.log("warn", `⌛ [실주문 확인 만료] [${name}] ${LAPSED_TEXT}`, null, tableId);
    return LAPSED_TEXT;
  }
  if (ok) return null;
  live.log("warn", `↩️ [실주문 취소] [${name}] 확인 창에서 취소했습니다.`, null, tableId);
  return "실주문을 취소했습니다.";
}

/**
 * A press on a table's player or banker spot, wherever it is drawn (the card's cells, the video overlay): the same
 * locks, the same sound, and the refusal text kept for 2.5 s.
 */
export function useManualBet(
  tableId: string,
  distLocked: boolean,
): { refusal: string | null; bet(side: Side): Promise<void>; showRefusal(text: string): void } {
  const live = useLiveController();
  const [refusal, setRefusal] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const showRefusal = (text: string) => {
    if (timer.current) clearTimeout(timer.current);
    setRefusal(text);
    timer.current = setTimeout(() => setRefusal(null), REFUSAL_MS);
  };
  const bet = async (side: Side) => {
    if (distLocked) {
      live.log("warn", `🔒 [수동 베팅 제한] ${LOCK_TEXTS.distribution}`, null, tableId);
      showRefusal(LOCK_TEXTS.distribution);
      return;
    }
    // The press is for the round open now: a confirmation that outlives it sends nothing.
    const roundId = openRoundOf(live, tableId);
    const cancelled = await confirmRealManual(live, tableId, side, roundId);
    if (cancelled) {
      showRefusal(cancelled);
      return;
    }
    const result = await live.placeManualBet(tableId, side, roundId ?? undefined);
    if (timer.current) clearTimeout(timer.current);
    if (result.ok) {
      setRefusal(null);
      playSound("bet", { immediate: true });
      return;
    }
    showRefusal(result.reason || "베팅할 수 없습니다.");
  };
  return { refusal, bet, showRefusal };
}
