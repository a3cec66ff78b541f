// Small helpers shared by the practice pages' scripts.
import { cardFace } from "../../../web/src/domain/baccarat";

export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Record<string, string> = {},
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

export const won = (amount: number): string => amount.toLocaleString("en-US");

export function cardText(code: string): string {
  const face = cardFace(code);
  return `${face.rank}${face.suit}`;
}

/** The hours, minutes and seconds of a time at UTC+09:00, as the game clock shows them. */
export function gameClock(epochMs: number): string {
  return new Date(epochMs + 9 * 3_600_000).toISOString().slice(11, 19);
}

/** Korean wall time of day with its half-day word, as the game history shows it: "오후 3:04:05". */
export function historyClock(epochMs: number): string {
  const [hours = 0, minutes = "00", seconds = "00"] = gameClock(epochMs)
    .split(":")
    .map((part, index) => (index === 0 ? Number(part) : part)) as [number, string, string];
  const half = hours < 12 ? "오전" : "오후";
  return `${half} ${hours % 12 === 0 ? 12 : hours % 12}:${minutes}:${seconds}`;
}

export interface Socket {
  send(message: unknown): void;
}

/** A socket to the page's own server that reconnects after a second when it drops. */
export function connect(path: string, onMessage: (message: Record<string, unknown>) => void): Socket {
  let socket: WebSocket | null = null;
  const open = () => {
    socket = new WebSocket(`wss://${location.host}${path}`);
    socket.addEventListener("message", (event) => onMessage(JSON.parse(String(event.data)) as Record<string, unknown>));
    socket.addEventListener("close", () => setTimeout(open, 1_000));
  };
  open();
  return {
    send(message) {
      if (socket?.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    },
  };
}

/** The banner that says, on every practice page, that it is one. */
export function practiceBanner(text: string): HTMLElement {
  return element("div", { class: "practice-banner", "data-practice": "banner" }, text);
}
