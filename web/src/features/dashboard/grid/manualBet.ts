import { useEffect, useRef, useState } from "react";
import type { Side } from "../../../domain/baccarat";
import { useLive, useLiveController } from "../../../state/providers";
import { playSound } from "../../../ui/sounds";
import { LOCK_TEXTS } from "./cardModel";

const REFUSAL_MS = 2_500;

/** A room in a group, or any room while the distribution runs, takes no manual bet. */
export function useDistributionLock(tableId: string): boolean {
  const group = useLive((state) => state.roomBadges[tableId] ?? null);
  const cycle = useLive((state) => state.distribution.active || state.distribution.cycle !== null);
  return group !== null || cycle;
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
    const result = await live.placeManualBet(tableId, side);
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
