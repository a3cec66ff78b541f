// Starts the feed in one document of the vendor window. Every frame runs its own copy; frames of the top page's
// origin share one memory through the top window, so a table shown twice is told once.

import { byRole, role, rowSelector } from "./markup";
import { type FeedMemory, newFeedMemory, scanDocument } from "./observer";
import { Publisher } from "./publisher";
import { enterSpeedRoom, scanSpeedDocument } from "./speed";

const scanEveryMs = 500;
const settleMs = 50;

interface FeedWindow extends Window {
  __qvFeedMemory?: FeedMemory;
  __qvFeedPublisher?: Publisher;
  __quorvaneDemoNativeSet?: (armed: boolean, generation: number) => void;
  __quorvaneDemoNative?: { armed: boolean; generation: number };
  __quorvaneEvolutionUi?: boolean;
  __quorvaneReenter?: () => { armed: boolean; why: string; page: string };
  __quorvaneSpeedEnter?: (idx: unknown) => { moved: boolean; why: string; page: string };
}

function sharedWindow(view: FeedWindow): FeedWindow {
  try {
    const top = view.top as FeedWindow | null;
    if (top && top.location.origin === view.location.origin) return top;
  } catch {
    // A frame of another origin keeps its own memory.
  }
  return view;
}

function define<Key extends keyof FeedWindow>(view: FeedWindow, key: Key, value: FeedWindow[Key]): void {
  if (Object.hasOwn(view, key)) return;
  Object.defineProperty(view, key, { value, writable: false, configurable: false, enumerable: false });
}

const isMultiplay = (document: Document): boolean =>
  document.querySelector(byRole(role.selectedChip)) !== null && document.querySelector(rowSelector) !== null;

function installTopFrame(view: FeedWindow, speed: boolean): void {
  if (speed) {
    define(view, "__quorvaneSpeedEnter", (idx: unknown) =>
      enterSpeedRoom(view.document, view.location.pathname, idx, (href) => view.location.assign(href)),
    );
  }
  const state = { armed: false, generation: 0 };
  define(view, "__quorvaneDemoNative", state);
  define(view, "__quorvaneDemoNativeSet", (armed: boolean, generation: number) => {
    state.armed = armed === true;
    state.generation = Number.isSafeInteger(generation) ? generation : 0;
  });
  define(view, "__quorvaneReenter", () => {
    const documents = [view.document, ...[...view.document.querySelectorAll("iframe")].flatMap(frameDocument)];
    if (documents.some(isMultiplay)) return { armed: true, why: "in_game", page: "game" };
    const login = documents.some((document) => document.querySelector('input[type="password"]') !== null);
    return login ? { armed: false, why: "login", page: "login" } : { armed: false, why: "not_in_game", page: "lobby" };
  });
}

function frameDocument(frame: HTMLIFrameElement): Document[] {
  try {
    return frame.contentDocument ? [frame.contentDocument] : [];
  } catch {
    return [];
  }
}

/**
 * Watches `view`'s document and publishes what it shows. Does nothing outside https or without the host. `speedHost`
 * tells the second vendor's game pages apart.
 */
export function installFeed(view: FeedWindow, speedHost: (host: string) => boolean): void {
  if (view.location.protocol !== "https:") return;
  const speed = speedHost(view.location.hostname);
  if (view === view.top) installTopFrame(view, speed);
  const invoke = view.__quorvaneHost?.invoke;
  if (!invoke || view.__qvFeedPublisher) return;
  const shared = sharedWindow(view);
  shared.__qvFeedMemory ??= newFeedMemory();
  const memory = shared.__qvFeedMemory;
  const publisher = new Publisher((command, args) => invoke(command, args));
  define(view, "__qvFeedPublisher", publisher);

  let scheduled = false;
  const scan = () => {
    scheduled = false;
    const document = view.document;
    if (view === view.top && isMultiplay(document)) define(view, "__quorvaneEvolutionUi", true);
    const at = new Date().toISOString();
    const events = speed
      ? scanSpeedDocument(document, memory, at, view.location.pathname)
      : scanDocument(document, memory, at);
    if (events.length > 0) publisher.publish(events);
  };
  const soon = () => {
    if (scheduled) return;
    scheduled = true;
    setTimeout(scan, settleMs);
  };
  const start = () => {
    new MutationObserver(soon).observe(view.document, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
    setInterval(scan, scanEveryMs);
    soon();
  };
  if (view.document.readyState === "loading") {
    view.document.addEventListener("DOMContentLoaded", start, { once: true });
  } else {
    start();
  }
}
