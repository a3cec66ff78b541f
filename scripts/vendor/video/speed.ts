// The second vendor's speed game as the video source reads it: a room "spd_<n>" is the one room element of that
// number, and its video the room's own player.
import { SPEED } from "../../../practice/site/vocabulary";
import type { SourcePage } from "./source";

const SPEED_TABLE_ID = /^spd_(\d{1,6})$/;

export function speedPage(view: Window): SourcePage {
  return {
    tableRule: SPEED_TABLE_ID,
    locate: (tableId) => {
      const number = SPEED_TABLE_ID.exec(tableId)?.[1];
      if (number === undefined) return null;
      const rooms = view.document.querySelectorAll(`[${SPEED.room}="${number}"]`);
      const row = rooms.length === 1 ? rooms[0] : undefined;
      return row ? { row, video: row.querySelector("video"), realm: view } : null;
    },
  };
}
