import { useEffect } from "react";
import { formatAmount } from "../../../domain/format";
import { playSound } from "../../../ui/sounds";
import { onWindowEvent, WINDOW_EVENTS } from "../../../ui/windowEvents";

const EFFECT_MS = 800;
const PIECES = 30;
const COLOURS = 6;

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

function cardOf(tableId: string): HTMLElement | null {
  const card = document.getElementById(`table-${tableId}`);
  if (card && getComputedStyle(card).position === "static") card.style.position = "relative";
  return card;
}

/** Thirty pieces fly from the card's centre, each no farther than the card's half size allows. */
export function confetti(card: HTMLElement, random: () => number = Math.random): HTMLElement[] {
  const reachX = Math.max(0, card.clientWidth / 2 - 8);
  const reachY = Math.max(0, card.clientHeight / 2 - 8);
  const pieces: HTMLElement[] = [];
  for (let index = 0; index < PIECES; index += 1) {
    const angle = random() * Math.PI * 2;
    const distance = 40 + random() * 90;
    const piece = document.createElement("span");
    piece.className = "hb-confetti";
    piece.style.width = `${6 + Math.round(random() * 6)}px`;
    piece.style.height = `${4 + Math.round(random() * 4)}px`;
    piece.style.background = `var(--hb-confetti-${1 + Math.floor(random() * COLOURS)})`;
    piece.style.setProperty(
      "--end-x",
      `${Math.round(Math.max(-reachX, Math.min(reachX, Math.cos(angle) * distance)))}px`,
    );
    piece.style.setProperty(
      "--end-y",
      `${Math.round(Math.max(-reachY, Math.min(reachY, Math.sin(angle) * distance)))}px`,
    );
    pieces.push(piece);
  }
  card.append(...pieces);
  return pieces;
}

/** Draws the win and loss effects on the cards, and plays the cash sound for a win. */
export function ResultEffects() {
  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const later = (work: () => void) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        work();
      }, EFFECT_MS);
      timers.add(timer);
    };
    const offWin = onWindowEvent(WINDOW_EVENTS.playWinEffect, ({ tableId }) => {
      playSound("cash");
      if (reducedMotion()) return;
      const card = cardOf(tableId);
      if (!card) return;
      const pieces = confetti(card);
      later(() => {
        for (const piece of pieces) piece.remove();
      });
    });
    const offLoss = onWindowEvent(WINDOW_EVENTS.playLossEffect, ({ tableId, delta }) => {
      const card = cardOf(tableId);
      if (!card) return;
      const flash = document.createElement("div");
      flash.className = "hb-loss-flash";
      flash.dataset.testid = "loss-effect";
      flash.textContent = delta ? `−${formatAmount(Math.abs(delta))}` : "미적중";
      card.append(flash);
      later(() => flash.remove());
    });
    return () => {
      offWin();
      offLoss();
      for (const timer of timers) clearTimeout(timer);
    };
  }, []);
  return null;
}
