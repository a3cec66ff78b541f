// The reading of the multiplay page's menu drawer and the one control that each settings action names. The
// "Native demo input" script hands every settings request here with its documents and its point function; nothing
// here presses anything. A row is wanted on when it names a speed-baccarat family and off otherwise.

import { DRAWER } from "../../../practice/site/vocabulary";
import { type MissEntry, reportScriptMiss } from "../common/script_miss";
import type { PageDocument, Point } from "../demo_input/documents";
import { byRole, role, rowSelector } from "../feed/markup";

export type PointOf = (top: Document, at: PageDocument, node: Element, action: string) => Point | null;

export interface Change {
  name: string;
  desired: boolean;
}

export interface Quality {
  auto: boolean;
  height: number | null;
}

export type Screen = "closed" | "menu" | "settings" | "quality" | "custom" | "other";

export interface SettingsProbe {
  available: boolean;
  revision: number;
  activity: number;
  menuOpen: boolean;
  settingsOpen: boolean;
  total: number;
  enabled: number;
  desired: number;
  remaining: number;
  unknown: number;
  next: Change | null;
  screen: Screen;
  quality: Quality | null;
  qualityBest: number | null;
}

interface Row {
  name: string;
  on: boolean | null;
  wanted: boolean;
  toggle: Element | null;
  duplicate: boolean;
}

interface Drawer {
  at: PageDocument;
  open: boolean;
  screen: Screen;
  panel: Element | null;
  rows: Row[];
  quality: Quality | null;
  qualityRow: Element | null;
  heights: { height: number; node: Element }[];
}

interface HandedPoint {
  x: number;
  y: number;
  at: number;
}

const rowsMax = 256;
const nameMax = 80;
const heightMin = 144;
const heightMax = 4320;
const ownPressPx = 2;
const ownPressMs = 1_500;
const handedMax = 16;
const screens: readonly Screen[] = ["menu", "settings", "quality", "custom"];
const speedFamily =
  /^(?:(?:코리안|코리아|한국|korean|korea)\s*)?(?:스피드\s*바카라|speed\s+baccarat)(?:\s+[\p{L}\p{N}]+)?$/iu;
const isControl = (character: string): boolean => {
  const code = character.codePointAt(0) ?? 0;
  return code < 0x20 || (code >= 0x7f && code <= 0x9f);
};

const text = (node: Element | null | undefined): string => node?.textContent?.replace(/\s+/g, " ").trim() ?? "";
const within = (node: ParentNode, name: string): Element[] => [...node.querySelectorAll(byRole(name))];

export const isSpeedFamily = (name: string): boolean => speedFamily.test(name);

function readHeight(value: string): number | null {
  const match = /^(\d{3,4})\s*p$/i.exec(value);
  const height = match ? Number(match[1]) : Number.NaN;
  return Number.isInteger(height) && height >= heightMin && height <= heightMax ? height : null;
}

function readQuality(value: string): Quality | null {
  if (value === "자동" || value.toLowerCase() === "auto") return { auto: true, height: null };
  const height = readHeight(value);
  return height === null ? null : { auto: false, height };
}

function readSwitch(node: Element | null): boolean | null {
  const checked = node?.getAttribute("aria-checked");
  return checked === "true" ? true : checked === "false" ? false : null;
}

/** The multiplay view: the one document with the chip selector and the room list; null when not exactly one. */
function findView(documents: PageDocument[]): PageDocument | null {
  const views = documents.filter(
    ({ document }) => document.querySelector(byRole(role.selectedChip)) && document.querySelector(rowSelector),
  );
  return views.length === 1 ? (views[0] ?? null) : null;
}

function readDrawer(at: PageDocument): Drawer {
  const container = at.document.querySelector(byRole("menu-container"));
  const open = container !== null && text(container) !== "" && container.getClientRects().length > 0;
  const drawer: Drawer = {
    at,
    open,
    screen: "closed",
    panel: null,
    rows: [],
    quality: null,
    qualityRow: null,
    heights: [],
  };
  if (!open || !container) return drawer;
  const panel = container.querySelector(`[data-role^="${DRAWER.screenPrefix}"]`);
  const name = panel?.getAttribute("data-role")?.slice(DRAWER.screenPrefix.length) ?? "";
  drawer.panel = panel;
  drawer.screen = (screens as readonly string[]).includes(name) ? (name as Screen) : "other";
  if (!panel) return drawer;
  if (drawer.screen === "settings") {
    const seen = new Map<string, number>();
    for (const family of within(panel, DRAWER.family).slice(0, rowsMax)) {
      const familyName = text(family.querySelector(byRole(DRAWER.familyName)));
      seen.set(familyName, (seen.get(familyName) ?? 0) + 1);
      const toggle = family.querySelector(byRole(DRAWER.familySwitch));
      drawer.rows.push({
        name: familyName,
        on: readSwitch(toggle),
        wanted: isSpeedFamily(familyName),
        toggle,
        duplicate: false,
      });
    }
    for (const row of drawer.rows) row.duplicate = (seen.get(row.name) ?? 0) > 1;
    const qualityRows = within(panel, DRAWER.qualityRow);
    if (qualityRows.length === 1 && qualityRows[0]) {
      drawer.qualityRow = qualityRows[0];
      drawer.quality = readQuality(text(qualityRows[0].querySelector(byRole(DRAWER.qualityValue))));
    }
  }
  if (drawer.screen === "custom") {
    for (const node of within(panel, DRAWER.height)) {
      const height = readHeight(text(node));
      if (height !== null) drawer.heights.push({ height, node });
    }
  }
  return drawer;
}

const readable = (row: Row): boolean =>
  row.on !== null &&
  !row.duplicate &&
  row.name !== "" &&
  [...row.name].length <= nameMax &&
  ![...row.name].some(isControl);

/** Switch-ons first; no switch-off while no wanted row reads as on. */
function nextChange(rows: Row[]): Row | null {
  const switchOn = rows.find((row) => readable(row) && row.wanted && row.on === false);
  if (switchOn) return switchOn;
  if (!rows.some((row) => readable(row) && row.wanted && row.on === true)) return null;
  return rows.find((row) => readable(row) && !row.wanted && row.on === true) ?? null;
}

export class EvolutionSettings {
  private revision = 0;
  private viewDocument: Document | null = null;
  private activity = 0;
  private readonly watched = new WeakSet<Document>();
  private handed: HandedPoint[] = [];
  private readonly misses = new Map<string, MissEntry>();

  constructor(
    private readonly view: Window,
    private readonly now: () => number = Date.now,
  ) {}

  resolve(request: unknown, documents: unknown, point: unknown): SettingsProbe | Point | null {
    const pages = Array.isArray(documents) ? (documents as PageDocument[]) : [];
    for (const page of pages) this.watch(page);
    const action = (request as { action?: unknown } | null)?.action;
    const found = findView(pages);
    if (found && found.document !== this.viewDocument) {
      this.viewDocument = found.document;
      this.revision += 1;
    }
    const drawer = found ? readDrawer(found) : null;
    if (action === "settings_probe") return this.reading(drawer);
    const name = typeof action === "string" ? action : "other";
    const top = pages[0]?.document;
    let reason = "no_view";
    let answer: Point | null = null;
    if (drawer && top && typeof point === "function") {
      const asked = request as { revision?: unknown; activity?: unknown };
      if (asked.revision !== this.revision || asked.activity !== this.activity) reason = "stale";
      else {
        const control = this.control(drawer, name, request as Record<string, unknown>);
        reason = control ? "not_pressable" : "no_control";
        answer = control ? (point as PointOf)(top, drawer.at, control, name) : null;
      }
    }
    if (answer) this.hand(answer);
    else this.miss(name, reason);
    return answer;
  }

  private reading(drawer: Drawer | null): SettingsProbe {
    const probe: SettingsProbe = {
      available: drawer !== null,
      revision: drawer ? this.revision : 0,
      activity: this.activity,
      menuOpen: drawer?.open ?? false,
      settingsOpen: drawer?.screen === "settings",
      total: 0,
      enabled: 0,
      desired: 0,
      remaining: 0,
      unknown: 0,
      next: null,
      screen: drawer?.screen ?? "closed",
      quality: drawer?.quality ?? null,
      qualityBest: null,
    };
    if (!drawer) return probe;
    const rows = drawer.rows;
    probe.total = rows.length;
    probe.enabled = rows.filter((row) => row.on === true).length;
    probe.desired = rows.filter((row) => row.wanted).length;
    probe.unknown = rows.filter((row) => !readable(row)).length;
    probe.remaining = rows.filter((row) => readable(row) && row.on !== row.wanted).length;
    const next = nextChange(rows);
    probe.next = next ? { name: next.name, desired: next.wanted } : null;
    probe.qualityBest = drawer.heights.length > 0 ? Math.max(...drawer.heights.map((entry) => entry.height)) : null;
    return probe;
  }

  private control(drawer: Drawer, action: string, request: Record<string, unknown>): Element | null {
    const panel = drawer.panel;
    const only = (nodes: Element[]): Element | null => (nodes.length === 1 ? (nodes[0] ?? null) : null);
    switch (action) {
      case "settings_menu":
        return drawer.open ? null : only(within(drawer.at.document, "menu-button"));
      case "settings_open":
        if (!drawer.open || drawer.screen === "settings" || !panel) return null;
        return only(within(panel, DRAWER.tile).filter((tile) => text(tile) === "설정" || text(tile) === "Settings"));
      case "settings_toggle": {
        if (drawer.screen !== "settings") return null;
        const next = nextChange(drawer.rows);
        const { name, desired } = request;
        if (!next || next.name !== name || desired !== next.wanted || next.on === desired) return null;
        return next.toggle;
      }
      case "settings_close":
        return drawer.open && panel ? only(within(panel, DRAWER.close)) : null;
      case "settings_back":
        return (drawer.screen === "quality" || drawer.screen === "custom") && panel
          ? only(within(panel, DRAWER.back))
          : null;
      case "settings_quality_open":
        return drawer.screen === "settings" && drawer.quality ? drawer.qualityRow : null;
      case "settings_quality_custom":
        return drawer.screen === "quality" && panel
          ? only(
              within(panel, DRAWER.qualityOption).filter(
                (option) => text(option) === "사용자 지정" || text(option).toLowerCase() === "custom",
              ),
            )
          : null;
      case "settings_quality_pick": {
        if (drawer.screen !== "custom" || drawer.heights.length === 0) return null;
        const best = Math.max(...drawer.heights.map((entry) => entry.height));
        if (request.height !== best) return null;
        return only(drawer.heights.filter((entry) => entry.height === best).map((entry) => entry.node));
      }
    }
    return null;
  }

  /** Counts the operator's own input on a document, once per document. */
  private watch(page: PageDocument): void {
    const document = page.document;
    if (!document || this.watched.has(document)) return;
    this.watched.add(document);
    const counted = (event: Event) => {
      if (!event.isTrusted) return;
      if (event.type === "pointerdown" && this.ownPress(event as PointerEvent)) return;
      this.activity += 1;
    };
    for (const type of ["pointerdown", "wheel", "keydown"]) {
      document.addEventListener(type, counted, { capture: true, passive: true });
    }
  }

  /** A press within 2 px of a point handed out in the last 1.5 s is this program's own. */
  private ownPress(event: PointerEvent): boolean {
    let x = event.clientX;
    let y = event.clientY;
    for (
      let frame = event.view?.frameElement ?? null;
      frame;
      frame = frame.ownerDocument.defaultView?.frameElement ?? null
    ) {
      const box = frame.getBoundingClientRect();
      x += box.left + frame.clientLeft;
      y += box.top + frame.clientTop;
    }
    const now = this.now();
    return this.handed.some(
      (point) =>
        now - point.at <= ownPressMs && Math.abs(point.x - x) <= ownPressPx && Math.abs(point.y - y) <= ownPressPx,
    );
  }

  private hand(point: Point): void {
    const now = this.now();
    this.handed = [
      ...this.handed.filter((entry) => now - entry.at <= ownPressMs),
      { x: point.x, y: point.y, at: now },
    ].slice(-handedMax);
  }

  /** A null answer goes to diagnostics at most once per action and reason every ten minutes. */
  private miss(action: string, reason: string): void {
    const named = /^[a-z_]{1,24}$/.test(action) ? action : "other";
    reportScriptMiss(
      this.view,
      this.misses,
      `${action}|${reason}`,
      { script: "settings", action: named, reason },
      this.now(),
    );
  }
}
