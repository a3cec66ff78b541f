// The sounds of a run that the dashboard hears in the engine's state: a click for each automatic bet, and the
// warning when a progression reaches the operator's alert step or the log says a table entered the danger step.
import { useEffect } from "react";
import type { Bet } from "../../domain/live";
import type { RealOrder } from "../../domain/real";
import type { LiveController } from "../../state/live/liveController";
import type { LogLine } from "../../state/live/logs";
import { playSound, primeSounds } from "../../ui/sounds";
import { notePicks } from "../../ui/speech";

export function newAutomaticBets(before: readonly Bet[], after: readonly Bet[]): Bet[] {
  if (before === after) return [];
  const known = new Set(before.map((bet) => bet.id));
  return after.filter((bet) => bet.origin === "auto" && !known.has(bet.id));
}

/** The log lines added since the last state: their ids only grow. */
export function newLogLines(before: readonly LogLine[], after: readonly LogLine[]): LogLine[] {
  if (before === after) return [];
  const last = before.at(-1)?.id ?? -1;
  return after.filter((line) => line.id > last);
}

/** Whether new log lines tell of a table at the danger step: an alert line naming «위험 알림». */
export const dangerLine = (lines: readonly LogLine[]): boolean =>
  lines.some((line) => line.tone === "alert" && line.text.includes("위험 알림"));

export function reachesAlertStep(bet: Bet, alertStep: number): boolean {
  return alertStep >= 1 && bet.system !== "paroli" && bet.step >= alertStep;
}

/**
 * The automatic real orders, not cancels, that the page reports as sent now and never did before: `heard` keeps the
 * ids already sounded, so that a later event of the same order or a list rebuilt with it stays silent.
 */
export function newlySentOrders(orders: readonly RealOrder[], heard: Set<string>): RealOrder[] {
  const fresh = orders.filter(
    (order) => order.state === "sent" && order.origin === "auto" && !order.cancel && !heard.has(order.orderId),
  );
  for (const order of fresh) heard.add(order.orderId);
  // The list keeps at most 200 orders; the ids kept here are bounded the same way.
  if (heard.size > 400) {
    const kept = new Set(orders.map((order) => order.orderId));
    for (const id of heard) if (!kept.has(id)) heard.delete(id);
  }
  return fresh;
}

export function useSoundTriggers(live: LiveController): void {
  useEffect(() => {
    primeSounds();
    const heard = new Set<string>();
    const stopReal = live.real.store.subscribe((next, previous) => {
      if (next.orders === previous.orders) return;
      const sent = newlySentOrders(next.orders, heard);
      if (sent.length === 0) return;
      playSound("bet");
      const { alertStep, system } = live.state.runStrategy ?? live.state.strategy;
      if (sent.some((order) => alertStep >= 1 && system !== "paroli" && order.step >= alertStep)) playSound("warning");
    });
    const stopRun = live.store.subscribe((next, previous) => {
      // New picks of the followed AIs click and are read aloud, in real play too.
      if (next.aiPicks !== previous.aiPicks) notePicks(next.aiPicks);
      if (next.runMode === "real") return;
      const placed = newAutomaticBets(previous.bets, next.bets);
      if (placed.length > 0) playSound("bet");
      const alertStep = (next.runStrategy ?? next.strategy).alertStep;
      // The server's log names the danger step itself; the same warning within 100 ms plays once.
      const danger = dangerLine(newLogLines(previous.logs, next.logs));
      if (danger || placed.some((bet) => reachesAlertStep(bet, alertStep))) playSound("warning");
    });
    return () => {
      stopReal();
      stopRun();
    };
  }, [live]);
}
