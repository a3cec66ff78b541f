// The multiplay sidebar of Evolution's page as the video scripts read it: the one frame that holds the room list, its
// rows and each row's video element.
import { byRole, role, rowSelector, tableIdAttribute } from "../feed/markup";

export const TABLE_ID = /^evo_[A-Za-z0-9_-]{1,60}$/;
export const SESSION_ID = /^[0-9a-f-]{36}$/;
const SIDEBAR_PATH = /^\/frontend\/evo\/r\d+\/$/;
const rowsRead = 128;

export interface Sidebar {
  document: Document;
  view: Window;
  frame: HTMLIFrameElement;
}

function hashItems(hash: string): Map<string, string> {
  const items = new Map<string, string>();
  for (const item of hash.replace(/^#/, "").split("&")) {
    const [key = "", value = ""] = item.split("=");
    if (key) items.set(key, value);
  }
  return items;
}

/** The sidebar frame of `document`: same origin, its path and hash the multiplay sidebar's, no query or user. */
export function findSidebar(document: Document): Sidebar | null {
  const view = document.defaultView;
  if (!view) return null;
  for (const frame of document.querySelectorAll<HTMLIFrameElement>(".sidebar-container > iframe")) {
    try {
      const address = new URL(frame.src, view.location.href);
      const items = hashItems(address.hash);
      const wanted =
        address.origin === view.location.origin &&
        SIDEBAR_PATH.test(address.pathname) &&
        address.search === "" &&
        address.username === "" &&
        address.password === "" &&
        items.size === 2 &&
        items.get("app") === "baccarat.multiplay" &&
        items.get("mwLayout") === "sidebar";
      const inner = wanted ? frame.contentDocument : null;
      if (inner?.defaultView && inner.defaultView.location.origin === view.location.origin) {
        return { document: inner, view: inner.defaultView, frame };
      }
    } catch {
      // A frame that cannot be read is not the sidebar.
    }
  }
  return null;
}

export function tableIdOf(row: Element): string {
  return `evo_${row.getAttribute(tableIdAttribute) ?? ""}`;
}

export function rowsOf(document: Document): Element[] {
  return [...document.querySelectorAll(rowSelector)].slice(0, rowsRead);
}

/** The rows of a table; the caller wants exactly one. */
export function rowsOfTable(document: Document, tableId: string): Element[] {
  return rowsOf(document).filter((row) => tableIdOf(row) === tableId);
}

export function nameOf(row: Element): string {
  return (row.querySelector(byRole(role.tableName))?.textContent ?? "").trim();
}

export function videoOf(row: Element): HTMLVideoElement | null {
  return row.querySelector("video");
}

export function videoButtons(row: Element): Element[] {
  return [...row.querySelectorAll(byRole("video-button"))];
}

export function roomList(document: Document): HTMLElement | null {
  return document.querySelector<HTMLElement>(byRole("tablesList"));
}

const KOREAN = /코리(?:아|안)|한국|\bkorean?\b/i;
const SPEED_TITLE =
  /^(?:(?:(?:코리(?:아|안)|한국)\s*)?스피드\s*바카라|(?:Korean?\s+)?Speed\s+Baccarat(?:\s+\(Korean?\))?)(?:\s+[A-Za-z0-9]+)?$/i;

/** The title names a Speed Baccarat room, Korean or not. */
export function isSpeedTitle(title: string): boolean {
  return title.length >= 1 && [...title].length <= 60 && SPEED_TITLE.test(title.replace(/\s+/g, " ").trim());
}

export function mentionsKorea(title: string): boolean {
  return KOREAN.test(title);
}

/** Korean speed baccarat: a speed title that names Korea. */
export function isKoreanSpeed(title: string): boolean {
  return isSpeedTitle(title) && mentionsKorea(title);
}
