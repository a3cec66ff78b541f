// The "Native demo input" script: evaluated on demand in the vendor window's top document with one request naming an
// action. It finds every control of the multiplay page itself and answers a point to press, a reading, or null; the
// reason of a null answer reaches diagnostics through a rate-limited page event.

import { type MissEntry, reportScriptMiss } from "../common/script_miss";
import { byRole, role, rowSelector, tableIdAttribute } from "../feed/markup";
import { readAmount, readSeconds, readWallet } from "../feed/reading";
import { collectDocuments, isClickable, isShown, type PageDocument, type Point, target } from "./documents";

export interface Request {
  action?: unknown;
  tableId?: unknown;
  side?: unknown;
  amount?: unknown;
  name?: unknown;
  clock?: unknown;
  intentAt?: unknown;
}

interface ScrollMemory {
  box: Element;
  top: number;
}

interface InputWindow extends Window {
  __quorvaneEvoSpotScroll?: ScrollMemory[];
  __qvDemoTargetMisses?: Record<string, MissEntry>;
  __quorvaneEvolutionMount?: (tableId: string | null, document?: Document, list?: Element) => unknown;
  __quorvaneEvolutionSettings?: { resolve?: (request: unknown, documents: unknown, point: unknown) => unknown };
}

const spots = ["Player", "Banker", "Tie", "PlayerPair", "BankerPair"] as const;
const tableIdPattern = /^evo_[A-Za-z0-9_-]{1,60}$/;
const clockPattern = /^([01]\d|2[0-3]):[0-5]\d:[0-5]\d$/;
const reasonPattern = /^[a-z_]{1,24}$/;
const actionPattern = /^[a-z_]{1,24}$/;
const rowsScanned = 128;
const chipsRead = 24;
const nameMax = 80;
const scrollMemoryMax = 8;
const scrollAncestors = 24;
const spotBandPx = 6;
const spotBandSlackPx = 12;
const reasonMax = 40;
const intentAgeMaxMs = 1_500;
const playerChip = 10_000;
const playerSeconds = 8;
const openSecondsMin = 3;
const openSecondsMax = 300;
const countMax = 9;
const closeTitles = ["게임 세부정보", "베팅결과", "게임 기록"];
const closeCandidatesMax = 6_000;
const closeAncestors = 6;
const settingsActions = new Set([
  "settings_probe",
  "settings_menu",
  "settings_open",
  "settings_toggle",
  "settings_close",
  "settings_back",
  "settings_quality_open",
  "settings_quality_custom",
  "settings_quality_pick",
]);

type Answer = Point | Record<string, unknown> | null;

class Miss {
  constructor(readonly reason: string) {}
}

const counted = (count: number): string => String(Math.min(count, countMax));
const text = (node: Element | null | undefined): string => node?.textContent?.trim() ?? "";
const within = (node: ParentNode, name: string): Element | null => node.querySelector(byRole(name));
const amountOf = (node: ParentNode, name: string): number | null => readAmount(text(within(node, name)));

function isEvolutionPage(view: Window, domains: readonly string[]): boolean {
  const { protocol, hostname, pathname } = view.location;
  if (protocol !== "https:") return false;
  const host = hostname.toLowerCase().replace(/\.+$/, "");
  const onDomain = domains.some((domain) => host === domain || host.endsWith(`.${domain}`));
  return onDomain || pathname.toLowerCase().startsWith("/frontend/evo/");
}

const qualifies = (document: Document): boolean =>
  document.querySelector(byRole(role.selectedChip)) !== null && document.querySelector(rowSelector) !== null;

const menuOpen = (document: Document): boolean => text(within(document, "menu-container")) !== "";

function rowsOf(document: Document, tableId: string, limit = rowsScanned): Element[] {
  const rows = [...document.querySelectorAll(rowSelector)].slice(0, limit);
  return rows.filter((row) => `evo_${row.getAttribute(tableIdAttribute)}` === tableId);
}

function singleRoom(document: Document, tableId: string): Element | null {
  const rows = rowsOf(document, tableId);
  return rows.length === 1 ? (rows[0] ?? null) : null;
}

function chipItems(document: Document, limit = chipsRead): Element[] {
  return [...document.querySelectorAll(byRole("revolver-chip-item"))].slice(0, limit);
}

/** The one stake that a spot shows, or null. */
function spotStake(room: Element, side: string): number | null {
  const spot = within(room, `bet-spot-${side}`);
  if (!spot) return null;
  const values = spot.querySelectorAll(byRole("chip-value"));
  return values.length === 1 ? readAmount(text(values[0])) : null;
}

function countdown(room: Element): number | null {
  return readSeconds(text(within(room, "timer")));
}

function cardsOf(room: Element): number {
  return room.querySelectorAll(byRole(role.card)).length;
}

function isOpenForBets(room: Element, minimum: number): boolean {
  const seconds = countdown(room);
  return seconds !== null && seconds >= minimum && seconds <= openSecondsMax && cardsOf(room) === 0;
}

function walletOf(documents: PageDocument[]): number | null {
  for (const { document } of documents) {
    const balance = within(document, role.footerBalance) ?? within(document, role.headerBalance);
    const titles = [...document.querySelectorAll(byRole(role.balanceTitle))];
    const titled = titles.find((title) => text(title) === "잔고" || text(title) === "잔액");
    if (balance) {
      const value = within(balance, role.balanceValue);
      return readWallet(text(value ?? balance));
    }
    if (titled) return readWallet(text(within(document, role.balanceValue)));
  }
  return null;
}

function scrollBoxes(node: Element): Element[] {
  const boxes: Element[] = [];
  let at = node.parentElement;
  for (let depth = 0; at && depth < scrollAncestors; depth += 1, at = at.parentElement) {
    const style = node.ownerDocument.defaultView?.getComputedStyle(at);
    const scrolls = style && (style.overflowY === "auto" || style.overflowY === "scroll");
    if (scrolls && at.scrollHeight > at.clientHeight + 1) boxes.push(at);
  }
  return boxes;
}

function remember(view: InputWindow, box: Element): void {
  const memory = view.__quorvaneEvoSpotScroll ?? [];
  if (!view.__quorvaneEvoSpotScroll) {
    Object.defineProperty(view, "__quorvaneEvoSpotScroll", { value: memory, enumerable: false, configurable: true });
  }
  if (memory.some((entry) => entry.box === box) || memory.length >= scrollMemoryMax) return;
  memory.push({ box, top: box.scrollTop });
}

/** Scrolls the spot into the visible band of each box that holds it, remembering where each box stood. */
function scrollIntoBand(at: PageDocument, spot: Element): void {
  const view = at.view as InputWindow;
  const boxes = scrollBoxes(spot);
  const page = at.document.scrollingElement;
  if (page && page.scrollHeight > view.innerHeight + 1) boxes.push(page);
  for (const box of boxes) {
    const own = spot.getBoundingClientRect();
    const band =
      box === page
        ? { top: 0, bottom: view.innerHeight }
        : (() => {
            const rect = box.getBoundingClientRect();
            return { top: Math.max(rect.top, 0), bottom: Math.min(rect.bottom, view.innerHeight) };
          })();
    const values = [own.top, own.bottom, band.top, band.bottom, box.scrollTop];
    if (!values.every(Number.isFinite) || band.bottom - band.top < own.height + spotBandSlackPx) continue;
    let delta = 0;
    if (own.top - band.top < spotBandPx) delta = own.top - band.top - spotBandPx;
    else if (band.bottom - own.bottom < spotBandPx) delta = spotBandPx - (band.bottom - own.bottom);
    if (delta === 0) continue;
    const limit = Math.max(0, box.scrollHeight - box.clientHeight);
    remember(view, box);
    box.scrollTop = Math.min(limit, Math.max(0, box.scrollTop + delta));
  }
}

function clipped(spot: Element): boolean {
  const own = spot.getBoundingClientRect();
  let at = spot.parentElement;
  for (let depth = 0; at && depth < scrollAncestors; depth += 1, at = at.parentElement) {
    const style = spot.ownerDocument.defaultView?.getComputedStyle(at);
    if (!style || style.overflowY === "visible") continue;
    const box = at.getBoundingClientRect();
    if (own.top < box.top || own.bottom > box.bottom || own.left < box.left || own.right > box.right) return true;
  }
  return false;
}

/** Why the side's spot gives no point, or "ok". */
function spotState(at: PageDocument, room: Element | null, side: string): string {
  if (!room) return "no_room";
  if (!isOpenForBets(room, openSecondsMin)) return "closed";
  const spot = within(room, `bet-spot-${side}`);
  if (!spot) return "no_spot";
  if (!isShown(spot)) return "hidden";
  if (clipped(spot)) return "clipped";
  const box = spot.getBoundingClientRect();
  if (box.left < 0 || box.top < 0 || box.right > at.view.innerWidth || box.bottom > at.view.innerHeight) {
    return "offscreen";
  }
  const hit = at.document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  if (hit && (hit === spot || spot.contains(hit))) return "ok";
  if (hit?.closest('[data-role*="revolver"], [data-role*="chip-stack"]')) return "covered_chips";
  return "covered";
}

function probeReading(documents: PageDocument[], at: PageDocument, tableId: string, side: unknown): Answer {
  const document = at.document;
  const room = singleRoom(document, tableId);
  const selected = within(document, role.selectedChip);
  const items = chipItems(document);
  const chips = items.map((item) => readAmount(text(within(item, "chip-value")))).filter((value) => (value ?? 0) > 0);
  // Read in the chips' own document: a reading neither projects a point nor scrolls the sidebar to reach one.
  const revolver = items.some((item) => isClickable(at, item));
  const reading: Record<string, unknown> = {
    action: "evo_probe",
    found: room !== null,
    menuOpen: menuOpen(document),
    selected: selected ? (amountOf(selected, "chip-value") ?? readAmount(text(selected))) : null,
    chips,
    revolver,
    seconds: room ? countdown(room) : null,
    cards: room ? cardsOf(room) : 0,
    min: room ? amountOf(room, "table-limit-min-amount") : null,
    max: room ? amountOf(room, "table-limit-max-amount") : null,
    player: room ? spotStake(room, "Player") : null,
    banker: room ? spotStake(room, "Banker") : null,
    wallet: walletOf(documents),
    name: room
      ? text(within(room, role.tableName))
          .replace(/\p{Cc}/gu, "")
          .slice(0, nameMax) || null
      : null,
  };
  if (side === "Player" || side === "Banker") reading.spot = spotState(at, room, side);
  const clock = room ? text(within(room, "game-time")) : "";
  if (clockPattern.test(clock)) reading.clock = clock;
  return reading;
}

function chipPoint(top: Document, at: PageDocument, amount: unknown, action: string, limit?: number): Answer {
  if (typeof amount !== "number" || !Number.isSafeInteger(amount) || amount <= 0) throw new Miss("bad_amount");
  const points = chipItems(at.document, limit)
    .filter((item) => readAmount(text(within(item, "chip-value"))) === amount)
    .map((item) => target(top, at, item, action))
    .filter((point) => point !== null);
  if (points.length !== 1) throw new Miss(`chips_${counted(points.length)}`);
  return points[0] ?? null;
}

function restore(documents: PageDocument[]): Answer {
  let restored = 0;
  for (const { view } of documents) {
    const memory = (view as InputWindow).__quorvaneEvoSpotScroll;
    if (!memory) continue;
    for (const entry of [...memory].reverse()) {
      if (!entry.box.isConnected) continue;
      entry.box.scrollTop = entry.top;
      restored += 1;
    }
    memory.length = 0;
  }
  for (const { view } of documents) {
    try {
      (view as InputWindow).__quorvaneEvolutionMount?.(null);
    } catch {
      // The mount's own end is best effort.
    }
  }
  return { action: "evo_restore", restored };
}

function mount(at: PageDocument, tableId: string): Answer {
  const answer = (moved: boolean, reason: string) => ({ action: "evo_mount", moved, reason });
  if (menuOpen(at.document)) return answer(false, "menu_open");
  if (rowsOf(at.document, tableId).length > 0) return answer(false, "mounted");
  const list = [...at.document.querySelectorAll(byRole("tablesList"))].find(
    (candidate) => candidate.isConnected && candidate.scrollHeight - candidate.clientHeight > 4,
  );
  if (!list) return answer(false, "no_list");
  const view = at.view as InputWindow;
  const mountRoom = view.__quorvaneEvolutionMount ?? (at.view.top as InputWindow | null)?.__quorvaneEvolutionMount;
  if (!mountRoom) return answer(false, "no_observer");
  const before = list.scrollTop;
  const reply = mountRoom(tableId, at.document, list) as { moved?: unknown; reason?: unknown } | null;
  const reason = typeof reply?.reason === "string" && reasonPattern.test(reply.reason) ? reply.reason : "other";
  if (reply?.moved !== true) return answer(false, reason);
  if (list.scrollTop === before) return answer(false, "same_place");
  const memory = view.__quorvaneEvoSpotScroll;
  if (!memory?.some((entry) => entry.box === list)) {
    remember(view, list);
    const kept = view.__quorvaneEvoSpotScroll?.find((entry) => entry.box === list);
    if (kept) kept.top = before;
  }
  return answer(true, reason);
}

function player(top: Document, documents: PageDocument[], at: PageDocument, request: Request): Answer {
  const intentAt = typeof request.intentAt === "number" ? request.intentAt : Number.NaN;
  const age = Date.now() - intentAt;
  if (!(age >= 0 && age <= intentAgeMaxMs)) throw new Miss("intent_age");
  const selected = within(at.document, role.selectedChip);
  if (!selected || (amountOf(selected, "chip-value") ?? readAmount(text(selected))) !== playerChip) {
    throw new Miss("chip");
  }
  const wallet = walletOf(documents);
  if (wallet === null || wallet < playerChip) throw new Miss("wallet");
  const rows = [...at.document.querySelectorAll(rowSelector)].filter(
    (row) => row.getAttribute(tableIdAttribute) === request.tableId,
  );
  const room = rows.length === 1 ? rows[0] : undefined;
  if (!room) throw new Miss(`rows_${counted(rows.length)}`);
  if (text(within(room, "game-time")) !== request.clock) throw new Miss("clock");
  const seconds = countdown(room);
  if (seconds === null || seconds < playerSeconds || seconds > openSecondsMax) throw new Miss("timer");
  if (amountOf(room, "table-limit-min-amount") !== playerChip) throw new Miss("min");
  if (cardsOf(room) > 0) throw new Miss("closed");
  const taken = spots.some((spot) => {
    const values = within(room, `bet-spot-${spot}`)?.querySelectorAll(byRole("chip-value")) ?? [];
    return values.length !== 1 || readAmount(text(values[0])) !== 0;
  });
  if (taken) throw new Miss("spots_taken");
  const spot = within(room, "bet-spot-Player");
  return spot ? target(top, at, spot, "player") : null;
}

function closeMenu(top: Document, at: PageDocument): Answer {
  const view = at.view;
  const titles = [...at.document.querySelectorAll("h1, h2, h3, span, div, p")]
    .slice(0, closeCandidatesMax)
    .filter(
      (node) => closeTitles.includes(text(node)) && ![...node.children].some((child) => text(child) === text(node)),
    );
  for (const title of titles) {
    let row: Element | null = title;
    for (let depth = 0; row && depth <= closeAncestors; depth += 1, row = row.parentElement) {
      const box = row.getBoundingClientRect();
      const isRow =
        box.width >= 200 &&
        box.width <= view.innerWidth &&
        box.height >= 16 &&
        box.height <= 80 &&
        box.top >= 0 &&
        box.bottom <= view.innerHeight;
      if (!isRow) continue;
      const centre = box.top + box.height / 2;
      const points: Point[] = [];
      for (const candidate of row.querySelectorAll("button, [role=button], [data-role], svg")) {
        const own = candidate.getBoundingClientRect();
        const fits =
          own.width >= 12 &&
          own.width <= 64 &&
          own.height >= 12 &&
          own.height <= 64 &&
          Math.abs(own.top + own.height / 2 - centre) <= Math.max(16, box.height / 2) &&
          own.left >= box.right - 64 &&
          own.right <= box.right + 8;
        const point = fits ? target(top, at, candidate, "close_menu") : null;
        if (point && !points.some((seen) => Math.abs(seen.x - point.x) <= 1 && Math.abs(seen.y - point.y) <= 1)) {
          points.push(point);
        }
      }
      if (points.length > 1) throw new Miss("close_ambiguous");
      if (points.length === 1) return points[0] ?? null;
    }
  }
  throw new Miss("no_title");
}

function history(top: Document, at: PageDocument): Answer {
  const menu = within(at.document, "menu-screen-menu");
  const links = menu ? [...menu.querySelectorAll("*")].filter((node) => text(node) === "게임 기록") : [];
  for (const link of [...links].reverse()) {
    const point = target(top, at, link, "history");
    if (point) return point;
  }
  throw new Miss(links.length > 0 ? "no_target" : "no_history_link");
}

function receiptTime(entry: Element, day: Date): number | null {
  const match = /(오전|오후)\s*(\d{1,2}):([0-5]\d):([0-5]\d)/.exec(entry.textContent ?? "");
  if (!match) return null;
  const hours = Number(match[2]);
  if (hours < 1 || hours > 12) return null;
  const on = new Date(day);
  on.setHours((hours % 12) + (match[1] === "오후" ? 12 : 0), Number(match[3]), Number(match[4]), 0);
  return on.getTime();
}

function receipt(top: Document, at: PageDocument, request: Request): Answer {
  const screen = within(at.document, "menu-screen-history");
  const name = typeof request.name === "string" ? request.name.replace(/\s/g, "") : "";
  const intentAt = typeof request.intentAt === "number" ? request.intentAt : Number.NaN;
  const today = new Date();
  const day = new Date(intentAt);
  const sameDay = day.toDateString() === today.toDateString();
  const points = (screen ? [...screen.querySelectorAll(byRole("history-item"))] : [])
    .filter((entry) => name !== "" && (entry.textContent ?? "").replace(/\s/g, "").includes(name))
    .filter((entry) => {
      const at = receiptTime(entry, today);
      return sameDay && at !== null && at >= intentAt - 5_000 && at <= intentAt + 90_000;
    })
    .map((entry) => target(top, at, entry, "receipt"))
    .filter((point) => point !== null);
  if (points.length !== 1) throw new Miss(`receipts_${counted(points.length)}`);
  return points[0] ?? null;
}

function camera(top: Document, at: PageDocument, tableId: string, action: string): Answer {
  const rows = rowsOf(at.document, tableId);
  const room = rows.length === 1 ? rows[0] : undefined;
  if (!room) throw new Miss(`rows_${counted(rows.length)}`);
  const hasVideo = room.querySelector("video") !== null;
  if (action === "camera" && hasVideo) throw new Miss("video_present");
  if (action === "camera_close" && !hasVideo) throw new Miss("video_absent");
  const buttons = room.querySelectorAll(byRole("video-button"));
  if (buttons.length !== 1) throw new Miss(`buttons_${counted(buttons.length)}`);
  return buttons[0] ? target(top, at, buttons[0], action) : null;
}

function spotPoint(top: Document, at: PageDocument, request: Request, tableId: string): Answer {
  const room = singleRoom(at.document, tableId);
  if (!room) throw new Miss("no_room");
  if (request.side !== "Player" && request.side !== "Banker") throw new Miss("bad_side");
  if (!isOpenForBets(room, openSecondsMin)) throw new Miss("closed");
  const spot = within(room, `bet-spot-${request.side}`);
  if (spot) scrollIntoBand(at, spot);
  const point = spot ? target(top, at, spot, "evo_spot") : null;
  if (!point) throw new Miss(`spot_${spotState(at, room, request.side)}`);
  return point;
}

/** The branch of one action in one qualifying document; undefined passes on to the next document. */
function branch(top: Document, documents: PageDocument[], at: PageDocument, request: Request): Answer | undefined {
  const action = request.action;
  const tableId = typeof request.tableId === "string" ? request.tableId : "";
  const needsTable = ["camera", "camera_close", "evo_mount", "evo_probe", "evo_chip", "evo_spot"];
  if (
    typeof action === "string" &&
    needsTable.includes(action) &&
    action !== "evo_chip" &&
    !tableIdPattern.test(tableId)
  ) {
    throw new Miss("bad_table");
  }
  const closed = !menuOpen(at.document);
  switch (action) {
    case "evo_mount":
      return mount(at, tableId);
    case "evo_probe":
      return probeReading(documents, at, tableId, request.side);
    case "history":
      return history(top, at);
    case "receipt":
      return receipt(top, at, request);
    case "close_menu":
      return closed ? undefined : closeMenu(top, at);
  }
  if (!closed) throw new Miss("menu_open");
  switch (action) {
    case "camera":
    case "camera_close":
      return camera(top, at, tableId, action);
    case "evo_chip":
      return chipPoint(top, at, request.amount, action, chipsRead);
    case "select_chip":
      return chipPoint(top, at, request.amount, action);
    case "evo_spot":
      return spotPoint(top, at, request, tableId);
    case "open_chip": {
      const selected = within(at.document, role.selectedChip);
      return selected ? target(top, at, selected, action) : null;
    }
    case "menu": {
      const button = within(at.document, "menu-button");
      return button ? target(top, at, button, action) : null;
    }
    case "player":
      return player(top, documents, at, request);
  }
  throw new Miss("no_target");
}

function reportMiss(view: InputWindow, action: unknown, reason: string): void {
  if (view !== view.top) return;
  const name = typeof action === "string" && actionPattern.test(action) ? action : "other";
  if (settingsActions.has(name)) return;
  const misses = view.__qvDemoTargetMisses ?? {};
  if (!view.__qvDemoTargetMisses) {
    Object.defineProperty(view, "__qvDemoTargetMisses", { value: misses, enumerable: false, configurable: true });
  }
  const entries = {
    get: (key: string) => misses[key],
    set: (key: string, entry: MissEntry) => {
      misses[key] = entry;
    },
  };
  const miss = { script: "demo_target", action: name, reason, reasonMax };
  reportScriptMiss(view, entries, `${name}|${reason}`, miss, Date.now());
}

/** Answers one request on the page of `root`. */
export function nativeDemoInput(request: Request, root: Document, domains: readonly string[]): Answer {
  const view = root.defaultView as InputWindow | null;
  if (!view) return null;
  const action = request?.action;
  let reason = "";
  try {
    if (!isEvolutionPage(view, domains)) throw new Miss("not_evolution");
    const documents = collectDocuments(root);
    if (action === "evo_restore") return restore(documents);
    if (typeof action === "string" && settingsActions.has(action)) {
      const settings = view.__quorvaneEvolutionSettings;
      return typeof settings?.resolve === "function"
        ? ((settings.resolve(request, documents, target) as Answer) ?? null)
        : null;
    }
    let anyQualifying = false;
    let menuWasOpen = false;
    for (const at of documents) {
      if (!qualifies(at.document)) continue;
      anyQualifying = true;
      menuWasOpen = menuWasOpen || menuOpen(at.document);
      try {
        const answer = branch(root, documents, at, request);
        if (answer === undefined) continue;
        if (answer === null) reason = "no_target";
        else return answer;
      } catch (miss) {
        if (!(miss instanceof Miss)) throw miss;
        if (miss.reason === "menu_open" || miss.reason === "bad_table") {
          reason = reason || miss.reason;
          if (miss.reason === "menu_open") continue;
        } else {
          reason = miss.reason;
        }
      }
      break;
    }
    if (!reason) reason = menuWasOpen ? "menu_open" : anyQualifying ? "unmatched" : "no_multiplay";
  } catch (miss) {
    reason = miss instanceof Miss ? miss.reason : "error";
  }
  try {
    reportMiss(view, action, reason);
  } catch {
    // A report never blocks input.
  }
  return null;
}
