import { createContext, useContext, useEffect, useMemo, useRef, useState } from "react";
import {
  advisedRooms,
  defaultRooms,
  isKoreanSpeedName,
  normalName,
  orderCandidates,
  type RoomAdvice,
  shownRooms,
} from "../../domain/video/rooms";
import {
  newStartupRun,
  noteStartup,
  type StartupProgress,
  type StartupRun,
  startupProgress,
  startupSnapshot,
  startupTarget,
} from "../../domain/video/startup";
import { useLive, useLiveController, useSessionController, useStore } from "../../state/providers";
import { type ReceiverPlatform, type RoomStatus, StreamReceiver, videoStateNotes } from "./receiver";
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
const ADVICE_EVERY_MS = 30_000;
const ADVICE_FIRST_MS = 300;
const ADVICE_AFTER_ROOMS_MS = 2_000;
const ADVICE_KEPT_MS = 120_000;
const STARTUP_ENDS_MS = 60_000;
const CATALOG_MAX = 64;
const UNHEALTHY_MAX = 8;
const UNHEALTHY_RECONNECTS = 3;

export interface Tile {
  tableId: string;
  name: string;
  auto: boolean;
  status: RoomStatus | null;
}

export interface VideoBand {
  available: boolean;
  /** The rooms the band can show. */
  rooms: ReadonlySet<string>;
  tiles: Tile[];
  collapsed: boolean;
  enlarged: string | null;
  notice: string | null;
  reader: ReaderState;
  pinned: string[];
  auto: boolean;
  /** The progress while the band prepares; null once ready or without a run. */
  startup: StartupProgress | null;
  setEnlarged(tableId: string | null): void;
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

export function browserPlatform(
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

  const journal = useLiveController().journal;
  const receiver = useMemo(() => {
    if (!streams || invoke === undefined || profileId === null) return null;
    const note = videoStateNotes();
    return new StreamReceiver(browserPlatform(invoke), (report) => {
      const entry = note(report);
      if (entry) journal.record("video_state", entry, report.tableId);
    });
  }, [streams, invoke, profileId, journal]);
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
  // A vendor page that is gone leaves no rooms to stream, however recent the last list it gave.
  const viewGone = reader.listError === "video_view_unavailable";
  const viewCandidates = useMemo(
    () =>
      orderCandidates(
        (viewGone ? [] : (reader.view?.rooms ?? []))
          .filter((room) => room.media === null || room.media.errorCode === null)
          .map((room) => ({ tableId: room.tableId, name: room.name })),
      ),
    [reader.view, viewGone],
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

  const [advice, setAdvice] = useState<RoomAdvice | null>(null);
  const previousShown = useRef<string[]>([]);
  const bandRooms = useMemo(() => new Set(viewCandidates.map((room) => room.tableId)), [viewCandidates]);
  const livePins = pinned.filter((id) => bandRooms.has(id) && !closed.has(id));
  const defaults = defaultRooms(catalogue.length > 0 ? catalogue : viewCandidates, userId);
  const closedIds = new Set(closed.keys());
  const shown = advice
    ? advisedRooms(viewCandidates, livePins, defaults, closedIds, advice, previousShown.current)
    : shownRooms(viewCandidates, livePins, defaults, closedIds);
  const shownKey = shown.join("|");
  previousShown.current = shown;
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

  const startup = useStartupRun({
    possible:
      reader.listError !== "video_view_unavailable" && (reader.view?.available === true || feedCandidates.length > 0),
    seen: viewCandidates.length > 0,
    shown,
    playing: statuses.filter((status) => status.state === "playing").map((status) => status.tableId),
    target: startupTarget(null, shown.length, viewCandidates.length),
    collapsed,
    unfold: () => setCollapsed(false),
  });
  useAdviceExchange({
    client: useSessionController().client,
    userId,
    body: useMemo(() => {
      if (!available || collapsed) return { rooms: [], catalog: [] };
      const ids = shownKey === "" ? [] : shownKey.split("|");
      const health = receiver?.health().filter((row) => ids.includes(row.tableId)) ?? [];
      const unhealthy = health
        .filter((row) => row.state === "blocked" || (row.state !== "playing" && row.reconnects >= UNHEALTHY_RECONNECTS))
        .map((row) => row.tableId)
        .slice(0, UNHEALTHY_MAX);
      return {
        rooms: ids.slice(0, 3),
        catalog: catalogue.slice(0, CATALOG_MAX).map((room) => room.tableId),
        unhealthy,
        names: Object.fromEntries(ids.map((id) => [id, normalName(namesNow.current.get(id) ?? id).slice(0, 64)])),
        health,
      };
    }, [available, collapsed, shownKey, catalogue, receiver, statuses]),
    startup: startup.run ? startupSnapshot(startup.run, collapsed) : null,
    setAdvice,
  });
  const [enlarged, setEnlarged] = useState<string | null>(null);
  const enlargedShown = enlarged !== null && shown.includes(enlarged) ? enlarged : null;

  useRevealAutomation(live?.revealVideo, available && !collapsed && livePins.length === 0, reader, shown);

  function setCollapsed(value: boolean) {
    setCollapsedState(value);
    store(userKey(COLLAPSED_KEY, userId), value ? "1" : "0");
  }
  const savePins = (pins: string[]) => {
    setPinned(pins);
    store(userKey(PINS_KEY, userId), JSON.stringify(pins));
  };
  return {
    available,
    rooms: bandRooms,
    enlarged: enlargedShown,
    setEnlarged,
    auto: livePins.length === 0,
    startup: startup.progress,
    tiles: shown.map((tableId) => ({
      tableId,
      name: names.get(tableId) ?? tableId,
      auto: !livePins.includes(tableId),
      status: statuses.find((status) => status.tableId === tableId) ?? null,
    })),
    collapsed,
    notice,
    reader,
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

/** The band's state for the screen parts beside it (the table cards' «영상» button). */
export const VideoBandContext = createContext<VideoBand | null>(null);
export const useVideoBandContext = (): VideoBand | null => useContext(VideoBandContext);

function randomRunId(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  return [...bytes].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

interface StartupWatch {
  possible: boolean;
  seen: boolean;
  shown: string[];
  playing: string[];
  target: number;
  collapsed: boolean;
  unfold(): void;
}

/** One start-up run per appearance of video work: it starts when video work is possible and ends 60 s after not. */
function useStartupRun(watch: StartupWatch): { run: StartupRun | null; progress: StartupProgress | null } {
  const [run, setRun] = useState<StartupRun | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const gone = useRef<number | null>(null);
  const latest = useRef(watch);
  latest.current = watch;
  const { possible, seen, target } = watch;
  const shownKey = watch.shown.join("|");
  const playingKey = watch.playing.join("|");
  useEffect(() => {
    const at = Date.now();
    if (possible) gone.current = null;
    else gone.current ??= at;
    setRun((known) => {
      if (!known && possible) {
        if (latest.current.collapsed) latest.current.unfold();
        return newStartupRun(randomRunId(), at);
      }
      if (known && gone.current !== null && at - gone.current >= STARTUP_ENDS_MS) return null;
      if (!known) return known;
      return noteStartup(known, {
        now: at,
        seen,
        shown: shownKey === "" ? [] : shownKey.split("|"),
        playing: playingKey === "" ? [] : playingKey.split("|"),
        target,
      });
    });
  }, [possible, seen, shownKey, playingKey, target, now]);
  useEffect(() => {
    if (!run || run.targetPlayed !== null) return;
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [run]);
  const playing = watch.playing.filter((id) => watch.shown.includes(id)).length;
  const progress = run && run.targetPlayed === null ? startupProgress(run, playing, target, now) : null;
  return { run, progress };
}

interface AdviceExchange {
  client: { call(method: string, payload?: Record<string, unknown>): Promise<unknown> } | null;
  userId: number | null;
  body: { rooms: string[]; catalog: string[] } & Record<string, unknown>;
  startup: ReturnType<typeof startupSnapshot> | null;
  setAdvice(advice: RoomAdvice | null): void;
}

function readAdvice(reply: unknown): RoomAdvice | null {
  if (reply === null || typeof reply !== "object") return null;
  const { taken, unhealthy } = reply as { taken?: unknown; unhealthy?: unknown };
  const counts: Record<string, number> = {};
  if (taken !== null && typeof taken === "object") {
    for (const [id, count] of Object.entries(taken)) if (typeof count === "number" && count >= 0) counts[id] = count;
  }
  const ill = Array.isArray(unhealthy) ? unhealthy.filter((id): id is string => typeof id === "string") : [];
  return { taken: counts, unhealthy: new Set(ill) };
}

const sameAdvice = (left: RoomAdvice | null, right: RoomAdvice | null): boolean =>
  left !== null &&
  right !== null &&
  JSON.stringify(Object.entries(left.taken).sort()) === JSON.stringify(Object.entries(right.taken).sort()) &&
  [...left.unhealthy].sort().join("|") === [...right.unhealthy].sort().join("|");

/**
 * The server's advice on crowded and unhealthy rooms, `video.rooms`: the first request 300 ms after the body changes
 * (2 s when the last success carried rooms), then every 30 s while there is a body or a start-up run.
 */
function useAdviceExchange(exchange: AdviceExchange): void {
  const { client, userId, setAdvice } = exchange;
  const body = exchange.startup ? { ...exchange.body, startup: exchange.startup } : exchange.body;
  const key = JSON.stringify({ ...exchange.body, health: undefined });
  const latest = useRef(body);
  latest.current = body;
  const memory = useRef<{ advice: RoomAdvice | null; okAt: number; carriedRooms: boolean }>({
    advice: null,
    okAt: 0,
    carriedRooms: false,
  });
  useEffect(() => {
    memory.current = { advice: null, okAt: 0, carriedRooms: false };
    setAdvice(null);
  }, [userId, setAdvice]);
  const running = exchange.startup !== null;
  useEffect(() => {
    if (!client) return;
    const withRooms = () => latest.current.rooms.length > 0;
    // A body without rooms goes out while a start-up run exists, and once after the last success that carried rooms.
    if (!withRooms() && !running && !memory.current.carriedRooms) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const send = () => {
      const sent = latest.current;
      client.call("video.rooms", { body: sent }).then(
        (reply) => {
          if (stopped) return;
          const advice = readAdvice(reply);
          memory.current.okAt = Date.now();
          memory.current.carriedRooms = sent.rooms.length > 0;
          if (!sameAdvice(advice, memory.current.advice)) {
            memory.current.advice = advice;
            setAdvice(advice);
          }
        },
        () => {
          if (stopped || Date.now() - memory.current.okAt <= ADVICE_KEPT_MS) return;
          memory.current.advice = null;
          setAdvice(null);
        },
      );
      if (withRooms() || running) timer = setTimeout(send, ADVICE_EVERY_MS);
    };
    timer = setTimeout(send, memory.current.carriedRooms ? ADVICE_AFTER_ROOMS_MS : ADVICE_FIRST_MS);
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
    };
  }, [client, key, running]);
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
