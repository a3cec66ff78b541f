// The second vendor's speed game: its rooms' bead roads, read from the lobby or from the room on screen, and the move
// to another room that the interface asks for.

import { SPEED } from "../../../practice/site/vocabulary";
import { type FeedMemory, newTableMemory, type PageEvent, scanRow, TABLES_RETELL_MS } from "./observer";

const maxBeads = 120;
const roomNumber = /^\d{1,6}$/;
const roadName = /^[A-Za-z0-9 _-]{1,20}$/;

/** The room that the page shows on its own, or null in the lobby. */
function currentRoom(path: string): string | null {
  return /^\/room\/(\d{1,6})\/?$/.exec(path)?.[1] ?? null;
}

const speedRound = { roundAttribute: SPEED.round, timerSelector: `[${SPEED.seconds}]` };

/**
 * The room on screen as a table: its name in the table list, told again at the list's pace, and its round events as
 * a multiplay row's. The lobby tells no rounds: there the player is in no room.
 */
function scanCurrentRoom(document: Document, memory: FeedMemory, at: string, number: string): PageEvent[] {
  const room = document.querySelector(`[${SPEED.room}="${number}"]`);
  if (!room) return [];
  const tableId = `spd_${number}`;
  const name = room.querySelector("h1, h2, h3")?.textContent?.trim().slice(0, 60) ?? "";
  let table = memory.tables.get(tableId);
  let changed = false;
  if (!table) {
    if (!name) return [];
    table = newTableMemory(name, "baccarat");
    memory.tables.set(tableId, table);
    changed = true;
  } else if (name && name !== table.name) {
    table.name = name;
    changed = true;
  }
  const events: PageEvent[] = [];
  const now = Date.parse(at);
  if (changed || memory.tablesToldAt === null || !(now - memory.tablesToldAt < TABLES_RETELL_MS)) {
    memory.tablesToldAt = now;
    const tables = [...memory.tables].map(([id, each]) => ({
      id,
      name: each.name,
      provider: "speed",
      gameType: each.game,
    }));
    events.push({ kind: "tables", tables });
  }
  events.push(...scanRow(room, tableId, table, at, speedRound));
  return events;
}

/** A road event for each room whose shoe or beads changed since it was last told, and the round of the room shown. */
export function scanSpeedDocument(document: Document, memory: FeedMemory, at: string, path: string): PageEvent[] {
  const current = currentRoom(path);
  const events: PageEvent[] = current === null ? [] : scanCurrentRoom(document, memory, at, current);
  const source = current === null ? "lobby" : "room";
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
