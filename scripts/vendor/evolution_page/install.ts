// The vendor window's page functions on Evolution's multiplay page: mounting a room's row, the round peek, the room
// sweep, the settings drawer's reading, the demo keep-alive's quiet period, the upkeep status and the room-settings
// label. Installed in the top frame only.

import { DRAWER } from "../../../practice/site/vocabulary";
import { byRole, role, rowSelector } from "../feed/markup";
import { readWallet } from "../feed/reading";
import { RoomMount } from "./mount";
import { RoundPeek } from "./peek";
import { EvolutionSettings } from "./settings";
import { SettingsLabel } from "./settings_label";
import { RoomSweep } from "./sweep";

interface KeepAlive {
  /** No keep-alive bet starts before this time (unix ms). */
  quietUntil: number;
  /** The last demo-session activity that the native side reported. */
  activityAt: number | null;
}

interface PageWindow extends Window {
  __quorvaneEvolutionMount?: (tableId: string | null, document?: Document, list?: Element) => unknown;
  __quorvaneEvolutionPeek?: (request: unknown) => unknown;
  __quorvaneDemoAutoBet?: (accepted?: boolean) => void;
  __quorvaneDemoKeepAlive?: KeepAlive;
  __quorvaneDemoUpkeepStatus?: string;
  __quorvaneEvolutionSweep?: (request: unknown) => unknown;
  __quorvaneEvolutionSweeping?: boolean;
  __quorvaneEvolutionSettings?: { resolve: (request: unknown, documents: unknown, point: unknown) => unknown };
  __quorvaneEvolutionSettingsStatus?: unknown;
}

const shortQuietMs = 5_000;
const longQuietMs = 150_000;
const upkeepEveryMs = 1_000;
const healthyWithinMs = 180_000;
const walletFloor = 10_000;
const labelEveryMs = 500;

function define<Key extends keyof PageWindow>(view: PageWindow, key: Key, value: PageWindow[Key]): void {
  if (Object.hasOwn(view, key)) return;
  Object.defineProperty(view, key, { value, writable: false, configurable: false, enumerable: false });
}

function sameOriginDocuments(view: Window): Document[] {
  const documents = [view.document];
  for (let index = 0; index < documents.length && documents.length < 32; index += 1) {
    for (const frame of documents[index]?.querySelectorAll("iframe") ?? []) {
      try {
        const inner = frame.contentDocument;
        if (inner && inner.defaultView?.location.origin === view.location.origin) documents.push(inner);
      } catch {
        // Another origin's frame is not ours to read.
      }
    }
  }
  return documents;
}

/**
 * What the page can tell of the demo session. Nothing here decides maintenance bets, so the gate says that no
 * controller is running; the other fields are what the page shows.
 */
export function upkeepStatus(documents: Document[], keepAlive: KeepAlive, lastResultAt: number | null, now: number) {
  const multiplay = documents.find(
    (document) => document.querySelector(byRole(role.selectedChip)) && document.querySelector(rowSelector),
  );
  const balanceNode = multiplay?.querySelector(`${byRole(role.footerBalance)}, ${byRole(role.headerBalance)}`);
  const balance = balanceNode ? readWallet(balanceNode.textContent ?? "") : null;
  const expired = documents.some((document) => document.querySelector(byRole(DRAWER.expired)) !== null);
  // Members in the order the host reads them.
  return {
    enabled: false,
    blocked: false,
    gate: "not_ready",
    label: "no_controller",
    idleMs: keepAlive.activityAt === null ? null : Math.max(0, now - keepAlive.activityAt),
    pendingAgeMs: null,
    expired,
    healthy: lastResultAt !== null && now - lastResultAt < healthyWithinMs,
    balanceOk: balance !== null && balance >= walletFloor,
    balanceRead: balance !== null,
    rooms: multiplay ? multiplay.querySelectorAll(rowSelector).length : 0,
    awaiting: 0,
    multiplay: multiplay !== undefined,
    why: null,
    balanceAmount: balance,
    balanceFrom: balance === null ? null : (balanceNode?.getAttribute("data-role") ?? null),
  };
}

export function installEvolutionPage(view: PageWindow): void {
  if (view !== view.top || view.location.protocol !== "https:") return;
  const rooms = new RoomMount();
  const peek = new RoundPeek(() => sameOriginDocuments(view), rooms);
  const keepAlive: KeepAlive = { quietUntil: 0, activityAt: null };
  define(view, "__quorvaneDemoKeepAlive", keepAlive);
  define(view, "__quorvaneEvolutionMount", (tableId, document, list) => rooms.mount(tableId, document, list));
  define(view, "__quorvaneEvolutionPeek", (request) => peek.handle(request));
  const sweep = new RoomSweep(
    () => sameOriginDocuments(view),
    (running) => {
      view.__quorvaneEvolutionSweeping = running;
    },
  );
  view.__quorvaneEvolutionSweeping = false;
  define(view, "__quorvaneEvolutionSweep", (request) => sweep.handle(request));
  const settings = new EvolutionSettings(view);
  define(view, "__quorvaneEvolutionSettings", {
    resolve: (request: unknown, documents: unknown, point: unknown) => settings.resolve(request, documents, point),
  });
  const label = new SettingsLabel(view.document);
  setInterval(() => label.show(view.__quorvaneEvolutionSettingsStatus), labelEveryMs);
  define(view, "__quorvaneDemoAutoBet", (accepted?: boolean) => {
    const now = Date.now();
    keepAlive.quietUntil = Math.max(keepAlive.quietUntil, now + (accepted === true ? longQuietMs : shortQuietMs));
    if (accepted === true) keepAlive.activityAt = now;
  });
  let lastResultAt: number | null = null;
  setInterval(() => {
    const documents = sameOriginDocuments(view);
    const now = Date.now();
    if (documents.some((document) => document.querySelector(byRole(role.roundResult)))) lastResultAt = now;
    const status = JSON.stringify(upkeepStatus(documents, keepAlive, lastResultAt, now));
    view.__quorvaneDemoUpkeepStatus = status;
  }, upkeepEveryMs);
}
