import { useEffect, useMemo, useRef, useState } from "react";
import { useLive, useStore } from "../../state/providers";
import { TID } from "../../ui/testIds";
import {
  type ReaderState,
  type RoomView,
  RoomViewReader,
  readRoomView,
  type ViewRoom,
  viewErrorCode,
} from "./roomView";
import { useVideoBandContext } from "./useVideoBand";

const FOCUS_MS = 10_000;
const FOCUS_IN_FLIGHT_MAX = 2;
const BUSY_RETRY_MS = 1_500;
const BUSY_RETRIES_MAX = 4;
const SEARCH_FROM = 9;
const OWNER_ATTRIBUTE = "data-qv-video-ui";
const EXPLANATION = [
  "업체 창에 올라온 방입니다(최대 20개). 방을 누르면 업체 창이 그 방으로 이동하고 앞으로 옵니다.",
  "영상은 업체 창의 카메라 단추로 켭니다. 이 앱이 영상을 켜거나 베팅을 누르지 않습니다.",
  "동시에 보는 영상은 2~3개를 권합니다. 많을수록 PC 가 느려집니다.",
];

export interface FocusRecord {
  tableId: string;
  view: RoomView | null;
  error: string | null;
  retrying: boolean;
}

/** Moves the vendor window to a room: at most two calls at once, a busy answer retried 1.5 s later up to 4 times. */
export class RoomFocuser {
  private inFlight = 0;
  private generation = 0;
  /** The room being moved to: a refused third press leaves it moving. */
  private pending: string | null = null;

  constructor(
    private readonly focus: (tableId: string) => Promise<unknown>,
    private readonly changed: (pending: string | null, record: FocusRecord) => void,
  ) {}

  press(tableId: string): void {
    if (this.inFlight >= FOCUS_IN_FLIGHT_MAX) {
      this.changed(this.pending, { tableId, view: null, error: "video_view_busy", retrying: false });
      return;
    }
    this.generation += 1;
    this.attempt(tableId, 0, this.generation);
  }

  stop(): void {
    this.generation += 1;
  }

  private attempt(tableId: string, retries: number, generation: number): void {
    this.inFlight += 1;
    this.pending = tableId;
    this.changed(tableId, { tableId, view: null, error: null, retrying: retries > 0 });
    let settled = false;
    const settle = (view: RoomView | null, error: string | null) => {
      if (settled) return;
      settled = true;
      this.inFlight -= 1;
      if (generation !== this.generation) return;
      const busy = error === "video_view_busy" || view?.reason === "video_view_busy";
      if (busy && retries < BUSY_RETRIES_MAX) {
        this.changed(tableId, { tableId, view, error: "video_view_busy", retrying: true });
        setTimeout(() => {
          if (generation === this.generation) this.attempt(tableId, retries + 1, generation);
        }, BUSY_RETRY_MS);
        return;
      }
      this.pending = null;
      this.changed(null, { tableId, view, error: busy ? "video_view_busy" : error, retrying: false });
    };
    const deadline = setTimeout(() => settle(null, "video_failed"), FOCUS_MS);
    this.focus(tableId)
      .then(
        (reply) => {
          const view = readRoomView(reply);
          settle(view, view ? null : "video_failed");
        },
        (error: unknown) => settle(null, viewErrorCode(error)),
      )
      .finally(() => clearTimeout(deadline));
  }
}

const PLAYING = "재생 중";

/** A room's state chip: its text, and whether the operator should look (drawn in banker red; playing is green). */
function chip(room: ViewRoom, stale: boolean): { text: string; warn: boolean } {
  if (stale) return { text: "지연", warn: true };
  const status = room.media?.status;
  if (!room.media) return { text: "업체 창에서 확인", warn: false };
  if (status === "playing") return { text: PLAYING, warn: false };
  if (status === "ready" || status === "buffering") return { text: "로딩 중", warn: false };
  if (status === "stalled") return { text: "지연", warn: true };
  if (status === "paused" || status === "ended") return { text: "멈춤", warn: false };
  return { text: "다시 열기", warn: true };
}

function detail(room: ViewRoom, stale: boolean): string {
  if (!room.media) return "업체 창에서 이 방의 영상 노드를 읽지 못했습니다. 업체 창의 카메라 단추로 켜 주세요.";
  const media = room.media;
  let text = `${media.width}×${media.height}`;
  if (media.bufferedSeconds !== null) text += ` · 버퍼 ${media.bufferedSeconds.toFixed(1)}초`;
  if (media.totalFrames !== null) {
    text += ` · 프레임 ${media.totalFrames}`;
    if (media.droppedFrames !== null) text += ` · 끊김 ${media.droppedFrames}`;
  }
  text += ` · 출처 ${media.sourceKind}`;
  return stale ? `지금 상태를 읽지 못했습니다(곧 다시 읽습니다). 마지막으로 읽은 값: ${text}` : text;
}

function statusLine(reader: ReaderState): string | null {
  if (reader.loading && !reader.view) return "방을 읽는 중…";
  if (reader.listError === "video_view_unavailable" || (reader.view && !reader.view.available)) {
    return "업체 창에서 멀티플레이를 열어 주세요";
  }
  if (reader.listError && !reader.view) return "방을 읽지 못했습니다 — 곧 다시 읽습니다";
  if (reader.view && reader.view.rooms.length === 0) return "업체 창에 올라온 방이 없습니다";
  return null;
}

function focusLine(focus: FocusRecord | null): { text: string; warn: boolean } | null {
  if (!focus) return null;
  if (focus.error === "video_view_busy") {
    return focus.retrying
      ? { text: "업체 창이 잠시 바쁩니다 — 곧 다시 이동합니다", warn: false }
      : { text: "업체 창이 바쁩니다 — 잠시 뒤 다시 눌러 주세요", warn: true };
  }
  if (focus.error === "video_view_unavailable") return { text: "업체 창이 열려 있지 않습니다", warn: true };
  if (focus.error) return { text: "이동하지 못했습니다 — 다시 눌러 주세요", warn: true };
  const reason = focus.view?.reason;
  if (reason === "video_table_focused" && focus.view?.focused) return { text: "업체 창에서 보세요", warn: false };
  if (reason === "video_table_offscreen") return { text: "그 방이 업체 창 화면 밖에 있습니다", warn: false };
  if (reason === "video_table_unavailable") return { text: "그 방이 지금 업체 창에 없습니다", warn: false };
  if (reason === "video_view_unavailable") return { text: "업체 창이 열려 있지 않습니다", warn: false };
  return null;
}

const squash = (text: string) => text.replace(/\s+/g, "").toLowerCase();

/** The room video menu: the rooms the vendor window has on screen, and a press brings the vendor window to one. */
export function VideoMenu({ inTitle = false }: { inTitle?: boolean }) {
  const live = typeof window === "undefined" ? undefined : window.__quorvaneLive;
  const band = useVideoBandContext();
  const bridge = useStore((state) => (state.native.snapshot !== null ? (state.native.closedReason ?? "open") : "none"));
  const evolution = useLive((state) =>
    state.tables.some((table) => table.provider === "evolution" || table.id.startsWith("evo_")),
  );
  const exists =
    typeof live?.videoRooms === "function" && typeof live.focusVideo === "function" && evolution && !band?.available;
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [reader, setReader] = useState<ReaderState>({ loading: false, view: null, stale: false, listError: null });
  const [pending, setPending] = useState<string | null>(null);
  const [focus, setFocus] = useState<FocusRecord | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!exists) return;
    const root = document.documentElement;
    root.setAttribute(OWNER_ATTRIBUTE, "react-v1");
    return () => {
      if (root.getAttribute(OWNER_ATTRIBUTE) === "react-v1") root.removeAttribute(OWNER_ATTRIBUTE);
    };
  }, [exists]);
  useEffect(() => {
    if (!exists) setOpen(false);
  }, [exists]);
  useEffect(() => {
    const read = live?.videoRooms;
    if (!exists || !open || !read) return;
    const viewReader = new RoomViewReader(() => read(), setReader);
    viewReader.enable();
    return () => viewReader.disable();
  }, [exists, open, live, bridge]);
  const focuser = useMemo(
    () =>
      live?.focusVideo
        ? new RoomFocuser(
            (tableId) => live.focusVideo?.(tableId) ?? Promise.reject(new Error("video_view_unavailable")),
            (next, record) => {
              setPending(next);
              setFocus(record);
              if (record.view && record.view.rooms.length > 0) {
                const view = record.view;
                setReader((state) => ({ ...state, view, stale: false, listError: null }));
              }
            },
          )
        : null,
    [live],
  );
  useEffect(() => () => focuser?.stop(), [focuser]);
  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      if (!pop.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node)) {
        setOpen(false);
        setQuery("");
      }
    };
    const onEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      setQuery("");
      button.current?.focus();
    };
    window.addEventListener("pointerdown", outside);
    window.addEventListener("keydown", onEscape);
    return () => {
      window.removeEventListener("pointerdown", outside);
      window.removeEventListener("keydown", onEscape);
    };
  }, [open]);
  if (!exists) return null;

  const rooms = reader.view?.rooms ?? [];
  const playing = reader.stale ? 0 : rooms.filter((room) => room.media?.status === "playing").length;
  const matching = query.trim() === "" ? rooms : rooms.filter((room) => squash(room.name).includes(squash(query)));
  const line = statusLine(reader);
  const focused = focusLine(focus);
  const rect = button.current?.getBoundingClientRect();
  return (
    <>
      <button
        ref={button}
        type="button"
        className="hb-view-menu"
        data-in-title={inTitle ? "true" : undefined}
        data-testid={TID.videoMenu}
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={() => {
          setOpen((was) => !was);
          setQuery("");
        }}
      >
        🎬 영상 ▾
      </button>
      {open && (
        <div
          ref={pop}
          className="hb-view-pop hb-video-pop"
          role="dialog"
          aria-label="영상"
          data-testid={TID.videoMenuPanel}
          style={{ top: (rect?.bottom ?? 40) + 6, right: Math.max(8, window.innerWidth - (rect?.right ?? 0)) }}
        >
          <p className="hb-video-pop-head">
            <strong>영상</strong>
            {playing > 0 ? <span> 재생 중 {playing}</span> : null}
          </p>
          <ul className="hb-video-pop-explain">
            {EXPLANATION.map((text) => (
              <li key={text}>{text}</li>
            ))}
          </ul>
          {rooms.length >= SEARCH_FROM ? (
            <input
              className="hb-video-pop-search"
              data-testid={TID.videoSearch}
              placeholder="방 이름"
              aria-label="방 이름"
              value={query}
              onChange={(event) => setQuery(event.target.value)}
            />
          ) : null}
          {line ? <p data-testid={TID.videoListLine}>{line}</p> : null}
          <ul className="hb-video-pop-rooms">
            {matching.map((room) => {
              const state = chip(room, reader.stale);
              const moving = pending === room.tableId;
              return (
                <li key={room.tableId}>
                  <button
                    type="button"
                    data-testid={TID.videoRoom(room.tableId)}
                    disabled={moving}
                    aria-pressed={focus?.tableId === room.tableId && focus.view?.focused === true}
                    onClick={() => focuser?.press(room.tableId)}
                  >
                    <span className="hb-video-pop-name">{room.name}</span>
                    <span
                      className="hb-video-pop-chip"
                      data-testid={TID.videoRoomStatus(room.tableId)}
                      data-tone={moving ? "wait" : state.warn ? "warn" : state.text === PLAYING ? "live" : "wait"}
                    >
                      {moving ? "이동 중…" : state.text}
                    </span>
                  </button>
                  <small>{detail(room, reader.stale)}</small>
                </li>
              );
            })}
          </ul>
          {rooms.length > 0 && matching.length === 0 ? <p>찾는 방이 없습니다</p> : null}
          {playing > 3 ? <p data-warn="on">영상 {playing}개 재생 중 — 2~3개가 좋습니다</p> : null}
          {focused ? (
            <p data-testid={TID.videoFocusLine} data-warn={focused.warn ? "on" : undefined}>
              {focused.text}
            </p>
          ) : null}
        </div>
      )}
    </>
  );
}
