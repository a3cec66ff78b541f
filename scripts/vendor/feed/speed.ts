// The second vendor's speed game: its rooms' bead roads, read from the lobby or from the room on screen, and the move
// to another room that the interface asks for.

import { SPEED } from "../../../practice/site/vocabulary";
import type { FeedMemory, PageEvent } from "./observer";

const maxBeads = 120;
const roomNumber = /^\d{1,6}$/;
const roadName = /^[A-Za-z0-9 _-]{1,20}$/;

/** The room that the page shows on its own, or null in the lobby. */
export function currentRoom(path: string): string | null {
  return /^\/room\/(\d{1,6})\/?$/.exec(path)?.[1] ?? null;
}

/** A road event for each room whose shoe or beads changed since it was last told. */
export function scanSpeedDocument(document: Document, memory: FeedMemory, at: string, path: string): PageEvent[] {
  const events: PageEvent[] = [];
  const source = currentRoom(path) === null ? "lobby" : "room";
  for (const room of document.querySelectorAll(`[${SPEED.room}]`)) {
    const number = room.getAttribute(SPEED.room) ?? "";
    const shoe = Number(room.getAttribute(SPEED.shoe));
    if (!roomNumber.test(number) || !Number.isSafeInteger(shoe) || shoe < 1) continue;
    const all = [...room.querySelectorAll(`[${SPEED.bead}]`)].map((bead) => bead.getAttribute(SPEED.bead) ?? "");
    if (all.length === 0 || !all.every((bead) => bead === "P" || bead === "B" || bead === "T")) continue;
    const beads = all.slice(-maxBeads);
    const tableId = `spd_${number}`;
    const signature = `${shoe}:${all.join("")}`;
    if (memory.roads.get(tableId) === signature) continue;
    memory.roads.set(tableId, signature);
    const event: PageEvent = { kind: "road", tableId, shoe, from: all.length - beads.length + 1, beads, source, at };
    const name = room.querySelector("h1, h2, h3")?.textContent?.trim() ?? "";
    if (roadName.test(name)) event.name = name;
    events.push(event);
  }
  return events;
}

export interface MoveAnswer {
  moved: boolean;
  why: string;
  page: "room" | "lobby";
}

/** Goes to room `idx` by the page's own link to it. */
export function enterSpeedRoom(document: Document, path: string, idx: unknown, go: (href: string) => void): MoveAnswer {
  const current = currentRoom(path);
  const page = current === null ? "lobby" : "room";
  if (typeof idx !== "string" || !roomNumber.test(idx)) return { moved: false, why: "bad_idx", page };
  if (current === idx) return { moved: false, why: "same", page };
  const link = document.querySelector<HTMLAnchorElement>(`[${SPEED.room}="${idx}"] a[href]`);
  if (!link) return { moved: false, why: "no_room", page };
  go(link.href);
  return { moved: true, why: "moving", page };
}
