// The sounds of a run that the dashboard hears in the engine's state: a click for each automatic bet, and the
// warning when a progression reaches the operator's alert step.
import { useEffect } from "react";
import type { Bet } from "../../domain/live";
import type { LiveController } from "../../state/live/liveController";
import { playSound, primeSounds } from "../../ui/sounds";
import { notePicks } from "../../ui/speech";

export function newAutomaticBets(before: readonly Bet[], after: readonly Bet[]): Bet[] {
  if (before === after) return [];
  const known = new Set(before.map((bet) => bet.id));
  return after.filter((bet) => bet.origin === "auto" && !known.has(bet.id));
}

export function reachesAlertStep(bet: Bet, alertStep: number): boolean {
  return alertStep >= 1 && bet.system !== "paroli" && bet.step >= alertStep;
}

export function useSoundTriggers(live: LiveController): void {
  useEffect(() => {
    primeSounds();
    return live.store.subscribe((next, previous) => {
      // New picks of the followed AIs click and are read aloud, in real play too.
      if (next.aiPicks !== previous.aiPicks) notePicks(next.aiPicks);
      if (next.runMode === "real") return;
      const placed = newAutomaticBets(previous.bets, next.bets);
      if (placed.length === 0) return;
      playSound("bet");
      const alertStep = (next.runStrategy ?? next.strategy).alertStep;
      if (placed.some((bet) => reachesAlertStep(bet, alertStep))) playSound("warning");
    });
  }, [live]);
}
