// Brings a room's row of the virtual room list onto the page: the list renders only the rows near its scroll
// position, so the walk scrolls it a screen at a time until the row is there or every position was tried.

import { byRole, rowSelector, tableIdAttribute } from "../feed/markup";

export interface MountReply {
  moved: boolean;
  reason: string;
}

const stepMs = 40;
const maxSteps = 200;

export const rowOf = (document: Document, tableId: string): Element | undefined =>
  [...document.querySelectorAll(rowSelector)].find((row) => `evo_${row.getAttribute(tableIdAttribute)}` === tableId);

export class RoomMount {
  private timer: ReturnType<typeof setTimeout> | undefined;

  /** Starts the walk and says whether the list moved; null ends a walk under way. */
  mount(tableId: string | null, document?: Document, list?: Element): MountReply {
    this.stop();
    if (tableId === null) return { moved: false, reason: "ended" };
    if (!document || !list?.isConnected) return { moved: false, reason: "no_list" };
    if (rowOf(document, tableId)) return { moved: false, reason: "mounted" };
    const limit = Math.max(0, list.scrollHeight - list.clientHeight);
    const step = Math.max(1, list.clientHeight);
    const start = list.scrollTop;
    // Downward from here to the end, then from the top back to where the walk began.
    const positions: number[] = [];
    for (let at = start + step; at < limit + step && positions.length < maxSteps; at += step) {
      positions.push(Math.min(at, limit));
    }
    for (let at = 0; at < start && positions.length < maxSteps; at += step) positions.push(at);
    const first = positions.shift();
    if (first === undefined) return { moved: false, reason: "unknown" };
    list.scrollTop = first;
    const next = () => {
      this.timer = undefined;
      if (!list.isConnected) return;
      const row = rowOf(document, tableId);
      if (row) {
        row.scrollIntoView?.({ block: "nearest" });
        return;
      }
      const position = positions.shift();
      if (position === undefined) return;
      list.scrollTop = position;
      this.timer = setTimeout(next, stepMs);
    };
    this.timer = setTimeout(next, stepMs);
    return { moved: true, reason: "scrolling" };
  }

  stop(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }
}

/** The room list of the first same-origin document that shows one. */
export function findList(documents: Document[]): { document: Document; list: Element } | null {
  for (const document of documents) {
    const list = document.querySelector(byRole("tablesList"));
    if (list?.isConnected) return { document, list };
  }
  return null;
}
