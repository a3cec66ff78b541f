import { createContext, createElement, type ReactNode, useContext, useEffect, useMemo, useRef, useState } from "react";
import { defaultRooms, isKoreanSpeedName, orderCandidates, shownRooms } from "../../domain/video/rooms";
import { useLive, useStore } from "../../state/providers";
import { type ReceiverPlatform, type RoomStatus, StreamReceiver } from "./receiver";
import { type ReaderState, RoomViewReader } from "./roomView";

const PINS_KEY = "tolvek-user.video-band-pins";
const COLLAPSED_KEY = "tolvek-user.video-band-collapsed";
const CLOSED_FOR_MS = 300_000;
const PINS_MAX = 3;
const REVEAL_EVERY_MS = 4_000;
const NUDGE_SPACING_MS = 8_000;
const NUDGES_MAX = 6;
const SEARCH_SPACING_MS = 300_000;
const OWNER_ATTRIBUTE = "data-qv-video-stream-ui";

export interface Tile {
  tableId: string;
  name: string;
  auto: boolean;
  status: RoomStatus | null;
}

export interface VideoBand {
  available: boolean;
  tiles: Tile[];
  collapsed: boolean;
  notice: string | null;
  reader: ReaderState;
  /** The rooms the band can show. */
  rooms: ReadonlySet<string>;
  pinned: string[];
  attach(tableId: string, element: HTMLVideoElement | null): void;
  setCollapsed(collapsed: boolean): void;
  togglePin(tableId: string): void;
  close(tableId: string): void;
  retry(tableId: string): void;
  focus(tableId: string): void;
}

declare global {
  interface Window {
    readonly __quorvaneVideoReceiver?: unknown;
  }
}

function userKey(base: string, userId: number | null): string {
  return `${base}.user-${userId !== null && Number.isSafeInteger(userId) && userId > 0 ? userId : "anonymous"}`;
}

function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function store(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage that refuses keeps the choice for this page only.
  }
}

function readPins(userId: number | null): string[] {
  try {
    const parsed: unknown = JSON.parse(readStored(userKey(PINS_KEY, userId)) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return [...new Set(parsed.filter((id): id is string => typeof id === "string"))].slice(0, PINS_MAX);
  } catch {
    return [];
  }
}

function browserPlatform(
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>,
): ReceiverPlatform {
  return {
    invoke,
    peer: () => new RTCPeerConnection({ iceServers: [] }),
    uuid: () => crypto.randomUUID(),
    now: () => Date.now(),
    setTimeout: (run, ms) => window.setTimeout(run, ms),
    clearTimeout: (id) => window.clearTimeout(id),
    hidden: () => document.hidden,
    pixelRatio: () => window.devicePixelRatio || 1,
  };
}

/** The video band's state: its rooms, the receiver that streams them, and the operator's pins and fold. */
export function useVideoBand(): VideoBand {
  const profileId = useStore((state) => state.auth.profile?.id ?? null);
  const bridgeOpen = useStore((state) => state.native.snapshot !== null && state.native.closedReason === null);
  const tables = useLive((state) => state.tables);
  const userId = profileId !== null && /^\d+$/.test(profileId) ? Number(profileId) : null;
  const live = typeof window === "undefined" ? undefined : window.__quorvaneLive;
  const invoke = typeof window === "undefined" ? undefined : window.__quorvaneHost?.invoke;
  const streams =
    invoke !== undefined && (live?.videoStream === "v1" || typeof window.__quorvaneVideoReceiver === "object");

  const receiver = useMemo(
    () => (streams && invoke !== undefined && profileId !== null ? new StreamReceiver(browserPlatform(invoke)) : null),
    [streams, invoke, profileId],
  );
  useEffect(() => () => receiver?.destroy(), [receiver]);

  const [reader, setReader] = useState<ReaderState>({ loading: false, view: null, stale: false, listError: null });
  useEffect(() => {
    const read = live?.videoRooms;
    if (!receiver || !bridgeOpen || !read) return;
    const viewReader = new RoomViewReader(() => read(), setReader);
    viewReader.enable();
    return () => viewReader.disable();
  }, [receiver, bridgeOpen, live]);

  const [pinned, setPinned] = useState<string[]>(() => readPins(userId));
  const [collapsed, setCollapsedState] = useState(() => readStored(userKey(COLLAPSED_KEY, userId)) === "1");
  const [closed, setClosed] = useState<Map<string, number>>(new Map());
  const [notice, setNotice] = useState<string | null>(null);
  useEffect(() => {
    setPinned(readPins(userId));
    setCollapsedState(readStored(userKey(COLLAPSED_KEY, userId)) === "1");
  }, [userId]);
  useEffect(() => {
    const purge = setInterval(() => {
      const now = Date.now();
      setClosed((known) => new Map([...known].filter(([, until]) => until > now)));
    }, 5_000);
    return () => clearInterval(purge);
  }, []);

  const feedCandidates = useMemo(
    () =>
      orderCandidates(
        tables
          .filter((table) => table.provider === "evolution" || table.id.startsWith("evo_"))
          .map((table) => ({ tableId: table.id, name: table.name })),
      ),
    [tables],
  );
  const viewCandidates = useMemo(
    () =>
      orderCandidates(
        (reader.view?.rooms ?? [])
          .filter((room) => room.media === null || room.media.errorCode === null)
          .map((room) => ({ tableId: room.tableId, name: room.name })),
      ),
    [reader.view],
  );
  const catalogue = useMemo(() => {
    const seen = new Set(feedCandidates.map((room) => room.tableId));
    return [...feedCandidates, ...viewCandidates.filter((room) => !seen.has(room.tableId))];
  }, [feedCandidates, viewCandidates]);
  const available = receiver !== null && profileId !== null && bridgeOpen && viewCandidates.length > 0;

  useEffect(() => {
    if (!available) return;
    const root = document.documentElement;
    root.setAttribute(OWNER_ATTRIBUTE, "react-v1");
    return () => {
      if (root.getAttribute(OWNER_ATTRIBUTE) === "react-v1") root.removeAttribute(OWNER_ATTRIBUTE);
    };
  }, [available]);

  const bandRooms = useMemo(() => new Set(viewCandidates.map((room) => room.tableId)), [viewCandidates]);
  const livePins = pinned.filter((id) => bandRooms.has(id) && !closed.has(id));
  const defaults = defaultRooms(catalogue.length > 0 ? catalogue : viewCandidates, userId);
  const shown = shownRooms(viewCandidates, livePins, defaults, new Set(closed.keys()));
  const shownKey = shown.join("|");
  const names = new Map(catalogue.map((room) => [room.tableId, room.name]));
  const namesNow = useRef(names);
  namesNow.current = names;

  const [statuses, setStatuses] = useState<RoomStatus[]>([]);
  useEffect(() => receiver?.subscribe(setStatuses), [receiver]);
  useEffect(() => {
    if (!receiver) return;
    const rooms =
      shownKey === "" ? [] : shownKey.split("|").map((id) => ({ id, name: namesNow.current.get(id) ?? id }));
    receiver.sync(available ? rooms : [], available && !collapsed);
  }, [receiver, shownKey, available, collapsed]);
  useEffect(() => {
    if (!receiver) return;
    const changed = () => receiver.visibilityChanged();
    document.addEventListener("visibilitychange", changed);
    return () => document.removeEventListener("visibilitychange", changed);
  }, [receiver]);

  useRevealAutomation(live?.revealVideo, available && !collapsed && livePins.length === 0, reader, shown);

  const setCollapsed = (value: boolean) => {
    setCollapsedState(value);
    store(userKey(COLLAPSED_KEY, userId), value ? "1" : "0");
  };
  const savePins = (pins: string[]) => {
    setPinned(pins);
    store(userKey(PINS_KEY, userId), JSON.stringify(pins));
  };
  return {
    available,
    tiles: shown.map((tableId) => ({
      tableId,
      name: names.get(tableId) ?? tableId,
      auto: !livePins.includes(tableId),
      status: statuses.find((status) => status.tableId === tableId) ?? null,
    })),
    collapsed,
    notice,
    reader,
    rooms: bandRooms,
    pinned: livePins,
    attach: (tableId, element) => receiver?.attach(tableId, element),
    setCollapsed,
    togglePin: (tableId) => {
      if (!bandRooms.has(tableId)) return;
      if (pinned.includes(tableId)) return savePins(pinned.filter((id) => id !== tableId));
      if (livePins.length >= PINS_MAX) {
        setNotice("영상은 3개까지입니다 — 하나를 닫고 고르세요");
        setTimeout(() => setNotice(null), 4_000);
        return;
      }
      savePins([...pinned, tableId]);
      setCollapsed(false);
      setClosed((known) => new Map([...known].filter(([id]) => id !== tableId)));
    },
    close: (tableId) => {
      savePins(pinned.filter((id) => id !== tableId));
      setClosed((known) => new Map(known).set(tableId, Date.now() + CLOSED_FOR_MS));
    },
    retry: (tableId) => receiver?.retryNow(tableId),
    focus: (tableId) => void live?.focusVideo?.(tableId).catch(() => undefined),
  };
}

export const VideoBandContext = createContext<VideoBand | null>(null);
export const useVideoBandContext = (): VideoBand | null => useContext(VideoBandContext);

/**
 * Holds the band's state for the band and the cards' «영상» buttons. Only the provider and the components that read
 * it redraw when the band changes; the dashboard below it does not.
 */
export function VideoBandProvider({ children }: { children: ReactNode }) {
  return createElement(VideoBandContext.Provider, { value: useVideoBand() }, children);
}

interface RevealMemory {
  lastSearch: number;
  lastNudge: number;
  nudges: number;
  noKorean: boolean;
  retries: number;
  running: boolean;
}

/** Walks the vendor's room list toward the wanted rooms, or makes room for a shown room's camera button. */
function useRevealAutomation(
  reveal: ((request?: { mode: "search" | "nudge"; shown?: string[] }) => Promise<unknown>) | undefined,
  enabled: boolean,
  reader: ReaderState,
  shown: string[],
): void {
  const memory = useRef<RevealMemory>({
    lastSearch: -SEARCH_SPACING_MS,
    lastNudge: -NUDGE_SPACING_MS,
    nudges: 0,
    noKorean: false,
    retries: 0,
    running: false,
  });
  const latest = useRef({ reader, shown });
  latest.current = { reader, shown };
  useEffect(() => {
    if (!reveal || !enabled) return;
    const decide = () => {
      const state = memory.current;
      if (state.running) return;
      const { reader: now, shown: rooms } = latest.current;
      const viewRooms = now.view?.rooms ?? [];
      const korean = viewRooms.filter((room) => isKoreanSpeedName(room.name)).length;
      const lacking = rooms.filter((id) => viewRooms.some((room) => room.tableId === id && room.media === null));
      if (lacking.length === 0) state.nudges = 0;
      const at = Date.now();
      const searchAllowed = !state.noKorean && at - state.lastSearch >= SEARCH_SPACING_MS;
      let request: { mode: "search" | "nudge"; shown?: string[] } | null = null;
      if (korean === 0 && searchAllowed) request = { mode: "search" };
      else if (lacking.length > 0 && state.nudges < NUDGES_MAX) {
        if (at - state.lastNudge >= NUDGE_SPACING_MS) request = { mode: "nudge", shown: rooms.slice(0, 3) };
      } else if (korean > 0 && korean <= 2 && searchAllowed) request = { mode: "search" };
      if (!request) return;
      const nudge = request.mode === "nudge";
      if (nudge) {
        state.lastNudge = at;
        state.nudges += 1;
      } else {
        state.lastSearch = at;
      }
      state.running = true;
      const backOff = () => {
        if (state.retries >= 30) return;
        state.retries += 1;
        if (nudge) state.nudges = Math.max(0, state.nudges - 1);
        else state.lastSearch = Date.now() - 290_000;
      };
      reveal(request)
        .then((reply) => {
          const reason = (reply as { reason?: unknown } | null)?.reason;
          if (!nudge && reason === "video_table_unavailable") state.noKorean = true;
          if (reason === "video_view_busy") backOff();
        }, backOff)
        .finally(() => {
          state.running = false;
        });
    };
    decide();
    const timer = setInterval(decide, REVEAL_EVERY_MS);
    return () => clearInterval(timer);
  }, [reveal, enabled]);
}
