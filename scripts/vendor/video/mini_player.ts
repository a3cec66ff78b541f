// `__quorvaneEvolutionVideo`: lists the sidebar's Speed Baccarat rooms with the facts of their videos, scrolls one
// room into view, and walks the room list toward the rooms whose cameras are wanted. It only reads the page and moves
// the scroll positions of the vendor's own lists: it never clicks, resizes a frame or reads a media source.
import { readMedia } from "./media";
import {
  findSidebar,
  isKoreanSpeed,
  isSpeedTitle,
  mentionsKorea,
  nameOf,
  roomList,
  rowsOf,
  type Sidebar,
  TABLE_ID,
  tableIdOf,
  videoButtons,
  videoOf,
} from "./sidebar";

type Reason =
  | "video_rooms_observed"
  | "video_view_unavailable"
  | "video_view_busy"
  | "invalid_request"
  | "video_table_focused"
  | "video_table_offscreen"
  | "video_table_unavailable"
  | "video_seek_more";

interface View {
  available: boolean;
  rooms: unknown[];
  focused: boolean;
  reason: Reason;
}

interface Request {
  action: "list" | "focus" | "reveal";
  tableId?: string;
  mode?: "search" | "nudge";
  shown?: string[];
}

interface VideoWindow extends Window {
  __quorvaneEvolutionVideo?: (request: unknown) => View;
  __quorvaneEvolutionViewBusy?: boolean;
  __quorvaneEvolutionSweeping?: boolean;
  __quorvaneEvolutionVideoSettled?: boolean;
}

/** A walk over the room list: "seek" looks for a first Korean Speed row, "count" notes where all of them sit. */
interface Walk {
  kind: "seek" | "count";
  steps: number;
  at: number;
  startTop: number;
  seen: Map<string, { top: number; height: number }>;
}

type Publish = (event: Record<string, unknown>) => void;

const roomsMax = 20;
const walkStepsMax = 36;
const walkStaleMs = 15_000;
// A list counted this recently is not walked again for the few rows in sight.
const recountAfterMs = 10 * 60_000;
const emptyListMemoryMs = 30 * 60_000;
const noticeEveryMs = 10 * 60_000;
const ancestorsScrolled = 24;
const topSlackPx = 2;
const headerPx = 32;

const refusal = (reason: Reason): View => ({ available: false, rooms: [], focused: false, reason });

function readRequest(value: unknown): Request | null {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const request = value as Record<string, unknown>;
  const keys = Object.keys(request);
  if (!keys.every((key) => ["action", "tableId", "mode", "shown"].includes(key))) return null;
  const { action, tableId, mode, shown } = request;
  if (action !== "list" && action !== "focus" && action !== "reveal") return null;
  if (action === "focus" ? typeof tableId !== "string" || !TABLE_ID.test(tableId) : tableId !== undefined) return null;
  if (action !== "reveal" && (mode !== undefined || shown !== undefined)) return null;
  if (mode !== undefined && mode !== "search" && mode !== "nudge") return null;
  if (shown !== undefined) {
    const ids = shown as unknown[];
    if (!Array.isArray(ids) || ids.length > 3 || !ids.every((id) => typeof id === "string" && TABLE_ID.test(id))) {
      return null;
    }
  }
  return request as unknown as Request;
}

function isDisplayed(node: Element): boolean {
  const box = node.getBoundingClientRect();
  return node.isConnected && box.width > 0 && box.height > 0;
}

function scrollingAncestors(node: Element): HTMLElement[] {
  const found: HTMLElement[] = [];
  for (let at = node.parentElement; at && found.length < ancestorsScrolled; at = at.parentElement) {
    if (at.scrollHeight > at.clientHeight + 1) found.push(at);
  }
  return found;
}

class MiniPlayer {
  private lastFocused: string | null = null;
  private walk: Walk | null = null;
  private countedAt = Number.NEGATIVE_INFINITY;
  private emptyUntil = 0;
  private readonly noticed = new Map<string, number>();

  constructor(
    private readonly view: VideoWindow,
    private readonly publish: Publish | null,
    private readonly find: (document: Document) => Sidebar | null,
  ) {}

  answer(value: unknown): View {
    const request = readRequest(value);
    if (!request) return refusal("invalid_request");
    const sidebar = this.find(this.view.document);
    if (!sidebar) {
      this.notice(request.action, "no_sidebar");
      return refusal("video_view_unavailable");
    }
    try {
      if (request.action === "list") return this.list(sidebar);
      if (request.action === "focus") return this.focus(sidebar, request.tableId ?? "");
      return this.reveal(sidebar, request);
    } catch {
      return refusal("video_view_unavailable");
    }
  }

  private busy(): boolean {
    return this.view.__quorvaneEvolutionViewBusy === true;
  }

  private notice(stage: string, reason: string): void {
    if (!this.publish || this.view.top !== this.view) return;
    const key = `${stage}|${reason}`;
    const now = Date.now();
    const last = this.noticed.get(key);
    if (last !== undefined && now - last < noticeEveryMs) return;
    this.noticed.set(key, now);
    this.publish({ kind: "video_state", source: "view", stage, reason, count: 1 });
  }

  /** The connected rows with a unique well-formed id and a Speed Baccarat title. */
  private speedRows(sidebar: Sidebar): { row: Element; tableId: string; name: string }[] {
    const rows = rowsOf(sidebar.document).filter((row) => row.isConnected);
    const counts = new Map<string, number>();
    for (const row of rows) counts.set(tableIdOf(row), (counts.get(tableIdOf(row)) ?? 0) + 1);
    return rows
      .map((row) => ({ row, tableId: tableIdOf(row), name: nameOf(row) }))
      .filter(({ tableId, name }) => TABLE_ID.test(tableId) && counts.get(tableId) === 1 && isSpeedTitle(name));
  }

  private list(sidebar: Sidebar): View {
    if (this.walking(Date.now()) || this.view.__quorvaneEvolutionSweeping === true) return refusal("video_view_busy");
    const now = Date.now();
    const rooms = this.speedRows(sidebar).map(({ row, tableId, name }, index) => {
      const video = videoOf(row);
      const media = video ? readMedia(video, now) : null;
      const playing =
        media?.status === "playing" ? 0 : media && !media.paused && !media.ended && !media.errorCode ? 1 : 2;
      const korea = mentionsKorea(name);
      const rank = [
        tableId === this.lastFocused ? 0 : 1,
        korea && isSpeedTitle(name) ? 0 : 1,
        playing,
        korea ? 0 : 1,
        index,
      ];
      return { room: { tableId, name, media }, rank };
    });
    rooms.sort((left, right) => {
      for (let index = 0; index < left.rank.length; index += 1) {
        const difference = (left.rank[index] ?? 0) - (right.rank[index] ?? 0);
        if (difference !== 0) return difference;
      }
      return 0;
    });
    if (rooms.length === 0) return refusal("video_view_unavailable");
    return {
      available: true,
      rooms: rooms.slice(0, roomsMax).map(({ room }) => room),
      focused: false,
      reason: "video_rooms_observed",
    };
  }

  private focus(sidebar: Sidebar, tableId: string): View {
    if (this.busy()) return refusal("video_view_busy");
    const matches = this.speedRows(sidebar).filter((entry) => entry.tableId === tableId && isDisplayed(entry.row));
    const found = matches.length === 1 ? matches[0] : undefined;
    if (!found) return refusal("video_table_unavailable");
    const container = sidebar.frame.parentElement;
    const boxes = [...scrollingAncestors(found.row), ...(container ? [container] : [])];
    const before = boxes.map((box) => box.scrollTop);
    for (const box of boxes) {
      const offset = found.row.getBoundingClientRect().top - box.getBoundingClientRect().top;
      box.scrollTop += offset;
    }
    const row = found.row.getBoundingClientRect();
    const list = roomList(sidebar.document)?.getBoundingClientRect();
    const inside =
      list !== undefined &&
      Math.abs(row.top - list.top) <= topSlackPx &&
      row.top + headerPx <= list.bottom &&
      row.top + headerPx <= sidebar.view.innerHeight;
    if (!inside) {
      boxes.forEach((box, index) => {
        box.scrollTop = before[index] ?? box.scrollTop;
      });
      return { available: true, rooms: [], focused: false, reason: "video_table_offscreen" };
    }
    this.lastFocused = tableId;
    return { available: true, rooms: [], focused: true, reason: "video_table_focused" };
  }

  private walking(now: number): boolean {
    if (this.walk && now - this.walk.at > walkStaleMs) this.walk = null;
    return this.walk !== null;
  }

  private reveal(sidebar: Sidebar, request: Request): View {
    if (this.busy()) return refusal("video_view_busy");
    const list = roomList(sidebar.document);
    if (!list || list.scrollHeight <= list.clientHeight + 1) return refusal("video_table_unavailable");
    const placed: View = { available: true, rooms: [], focused: true, reason: "video_table_focused" };
    if (request.mode === "nudge") {
      this.walk = null;
      return this.nudge(sidebar, list, request.shown ?? []) ?? placed;
    }
    const now = Date.now();
    this.walking(now);
    const korean = () => this.speedRows(sidebar).filter(({ name }) => isKoreanSpeed(name));
    if (this.walk?.kind === "count") return this.count(list, korean(), now);
    const mounted = korean();
    if (mounted.length > 0 && mounted.length <= 2 && now - this.countedAt >= recountAfterMs) {
      // Few rows in sight: count the whole list from the top before choosing where to park it.
      this.walk = { kind: "count", steps: 0, at: now, startTop: list.scrollTop, seen: new Map() };
      list.scrollTop = 0;
      return this.count(list, korean(), now);
    }
    if (mounted.length > 0) {
      this.walk = null;
      this.placeFirst(list, mounted);
      return placed;
    }
    if (!this.walk && now < this.emptyUntil) return refusal("video_table_unavailable");
    this.walk ??= { kind: "seek", steps: 0, at: now, startTop: list.scrollTop, seen: new Map() };
    if (this.atEnd(list) || this.walk.steps >= walkStepsMax) {
      list.scrollTop = this.walk.startTop;
      this.walk = null;
      this.emptyUntil = now + emptyListMemoryMs;
      return refusal("video_table_unavailable");
    }
    return this.step(list, now);
  }

  private atEnd(list: HTMLElement): boolean {
    return list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
  }

  private step(list: HTMLElement, now: number): View {
    const walk = this.walk;
    list.scrollTop += Math.max(120, Math.round(list.clientHeight * 0.9));
    if (walk) {
      walk.steps += 1;
      walk.at = now;
    }
    return { available: true, rooms: [], focused: false, reason: "video_seek_more" };
  }

  /** One step of the counting walk: notes where each Korean Speed row sits, and parks the list at the end. */
  private count(list: HTMLElement, mounted: { row: Element; tableId: string }[], now: number): View {
    const walk = this.walk;
    if (!walk) return refusal("video_table_unavailable");
    const top = list.getBoundingClientRect().top;
    for (const { row, tableId } of mounted) {
      const box = row.getBoundingClientRect();
      walk.seen.set(tableId, { top: list.scrollTop + box.top - top, height: box.height });
    }
    if (!this.atEnd(list) && walk.steps < walkStepsMax) return this.step(list, now);
    this.walk = null;
    this.countedAt = now;
    const spots = [...walk.seen.values()].sort((left, right) => left.top - right.top);
    if (spots.length === 0) {
      list.scrollTop = walk.startTop;
      this.emptyUntil = now + emptyListMemoryMs;
      return refusal("video_table_unavailable");
    }
    // The start that fits the most of them in one list height.
    let best = spots[0]?.top ?? 0;
    let bestCount = 0;
    for (const start of spots) {
      const fitting = spots.filter(
        (spot) => spot.top >= start.top && spot.top + spot.height <= start.top + list.clientHeight,
      ).length;
      if (fitting > bestCount) {
        best = start.top;
        bestCount = fitting;
      }
    }
    list.scrollTop = Math.min(best, list.scrollHeight - list.clientHeight);
    return { available: true, rooms: [], focused: true, reason: "video_table_focused" };
  }

  /** Moves the first Korean Speed row to the top of the list, or, when it is in sight, just far enough for the next
   * row's camera button. */
  private placeFirst(list: HTMLElement, mounted: { row: Element }[]): void {
    const bounds = list.getBoundingClientRect();
    const inside = (node: Element) => {
      const box = node.getBoundingClientRect();
      return box.top >= bounds.top && box.bottom <= bounds.bottom;
    };
    const first = mounted[0];
    if (!first) return;
    const firstButton = videoButtons(first.row)[0];
    if (!firstButton || !inside(firstButton)) {
      list.scrollTop += first.row.getBoundingClientRect().top - bounds.top;
      return;
    }
    const next = mounted.map(({ row }) => videoButtons(row)[0]).find((button) => button && !inside(button));
    if (!next) return;
    const box = next.getBoundingClientRect();
    const room = first.row.getBoundingClientRect().top - bounds.top;
    list.scrollTop += Math.min(room, box.bottom - bounds.bottom + headerPx);
  }

  /** Moves the list just far enough that the first shown row without a video has its camera button inside it; when
   * the shown rows lie together and fit, aligns the first of them with the top of the list. */
  private nudge(sidebar: Sidebar, list: HTMLElement, shown: string[]): View | null {
    const rows = new Map(rowsOf(sidebar.document).map((row) => [tableIdOf(row), row]));
    const bounds = list.getBoundingClientRect();
    const present = shown.map((id) => rows.get(id)).filter((row): row is Element => row !== undefined);
    const wanted = present.find((row) => videoOf(row) === null);
    if (!wanted) return null;
    const boxes = present.map((row) => row.getBoundingClientRect()).sort((left, right) => left.top - right.top);
    const first = boxes[0];
    const last = boxes.at(-1);
    const together = boxes.every((box, index) => index === 0 || box.top - (boxes[index - 1]?.bottom ?? box.top) <= 1);
    if (first && last && present.length === shown.length && together && last.bottom - first.top <= bounds.height) {
      list.scrollTop += first.top - bounds.top;
      return null;
    }
    const button = videoButtons(wanted)[0];
    if (!button) return refusal("video_table_unavailable");
    const box = button.getBoundingClientRect();
    if (box.top < bounds.top) list.scrollTop -= bounds.top - box.top + headerPx;
    else if (box.bottom > bounds.bottom) list.scrollTop += box.bottom - bounds.bottom + headerPx;
    return null;
  }
}

const SETTLE_POLL_MS = 500;
const SETTLE_STEADY_MS = 2_000;
const SETTLE_LIMIT_MS = 10_000;

// The room video view counts as settled once the sidebar's room list has kept the same rows for 2 s, or 10 s after
// the start whatever the page shows, so that a page without a sidebar does not hold up what waits for the video.
function watchSettled(page: VideoWindow, find: (document: Document) => Sidebar | null): void {
  const started = Date.now();
  let rows = "";
  let since = started;
  const timer = setInterval(() => {
    const now = Date.now();
    const sidebar = find(page.document);
    const seen = sidebar ? rowsOf(sidebar.document).map(tableIdOf).join(",") : "";
    if (seen !== rows) {
      rows = seen;
      since = now;
    }
    if ((seen !== "" && now - since >= SETTLE_STEADY_MS) || now - started >= SETTLE_LIMIT_MS) {
      page.__quorvaneEvolutionVideoSettled = true;
      clearInterval(timer);
    }
  }, SETTLE_POLL_MS);
}

export function installMiniPlayer(
  view: Window,
  publish: Publish | null,
  find: (document: Document) => Sidebar | null = findSidebar,
): void {
  const page = view as VideoWindow;
  if (Object.hasOwn(page, "__quorvaneEvolutionVideo")) return;
  const player = new MiniPlayer(page, publish, find);
  Object.defineProperty(page, "__quorvaneEvolutionVideo", {
    value: (request: unknown) => player.answer(request),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  watchSettled(page, find);
}
