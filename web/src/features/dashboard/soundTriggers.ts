// The sounds of a run that the dashboard hears in the engine's state: a click for each automatic bet, and the
// warning when a progression reaches the operator's alert step or the log says a table entered the danger step. In
// real play the click and the warning follow the real orders that go out, not the server's virtual book.
import { useEffect } from "react";
import type { Bet } from "../../domain/live";
import type { RealOrder } from "../../domain/real/ledger";
import type { LiveStrategy } from "../../domain/strategy";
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

export function reachesAlertStep(bet: Pick<Bet, "system" | "step">, alertStep: number): boolean {
  return alertStep >= 1 && bet.system !== "paroli" && bet.step >= alertStep;
}

/** The states of a real order that went out, or may have. */
const OUT: ReadonlySet<string> = new Set(["sent", "relay_submitted", "acked", "ack_timeout", "unknown"]);

/**
 * The automatic real orders of this page that are out for the first time; each is marked in `heard`, so that a
 * later state of the same order (accepted, settled) plays nothing. Cancels, copies, manual orders and orders brought
 * back from the server's record are not heard.
 */
export function newlySentOrders(heard: Set<string>, orders: readonly RealOrder[]): RealOrder[] {
  const sent: RealOrder[] = [];
  for (const order of orders) {
    if (heard.has(order.orderId) || !OUT.has(order.state)) continue;
    heard.add(order.orderId);
    if (order.origin === "auto" && !order.cancel && !order.restored) sent.push(order);
  }
  return sent;
}

/** The sounds of real orders that went out: a click, and the warning when one is at the alert step. */
export function realOrderSounds(sent: readonly RealOrder[], strategy: LiveStrategy): ("bet" | "warning")[] {
  if (sent.length === 0) return [];
  const warn = sent.some((order) =>
    reachesAlertStep({ system: strategy.system, step: order.step }, strategy.alertStep),
  );
  return warn ? ["bet", "warning"] : ["bet"];
}

export function useSoundTriggers(live: LiveController): void {
  useEffect(() => {
    primeSounds();
    // The orders already out when the screen mounts were heard by the screen before it.
    const heard = new Set<string>();
    newlySentOrders(heard, live.real.view.orders);
    const offReal = live.real.store.subscribe((next, previous) => {
      if (next.orders === previous.orders) return;
      const sent = newlySentOrders(heard, next.orders);
      for (const name of realOrderSounds(sent, live.state.runStrategy ?? live.state.strategy)) playSound(name);
    });
    const offRun = live.store.subscribe((next, previous) => {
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
      offReal();
      offRun();
    };
  }, [live]);
}
