// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptText } from "../../tools/script_text.mjs";

// The script as the host embeds it.
const script = scriptText("scripts/main/video_panel.js");

type Listener = (message: unknown) => void;

function room(tableId: string, media: Record<string, unknown> | null = null) {
  return { tableId, name: `Korean Speed Baccarat ${tableId.slice(4)}`, media };
}
const media = (status: string, extra: Record<string, unknown> = {}) => ({
  paused: false,
  ended: false,
  readyState: 4,
  currentTime: 3,
  width: 640,
  height: 360,
  errorCode: null,
  status,
  sourceKind: "media_stream",
  bufferedSeconds: null,
  totalFrames: null,
  droppedFrames: null,
  ...extra,
});

function mount() {
  const listeners: Listener[] = [];
  const events: unknown[] = [];
  const live = {
    videoRooms: vi.fn<() => Promise<unknown>>(),
    focusVideo: vi.fn<(id: string) => Promise<unknown>>(),
    onMessage: (listener: Listener) => {
      listeners.push(listener);
      return () => listeners.splice(listeners.indexOf(listener), 1);
    },
  };
  (window as unknown as { __quorvaneLive: unknown }).__quorvaneLive = live;
  window.addEventListener("quorvane-video-state", (event) => events.push((event as CustomEvent).detail));
  new Function(script)();
  const host = document.querySelector<HTMLElement>('[data-quorvane="desktop-video-panel"]');
  const shadow = host?.shadowRoot;
  if (!host || !shadow) throw new Error("no panel");
  const send = (message: unknown) => {
    for (const listener of [...listeners]) listener(message);
  };
  const tables = (provider: string, id = "evo_a1") =>
    send({ type: "events", events: [{ kind: "tables", tables: [{ id, name: "x", provider, gameType: "baccarat" }] }] });
  const toggle = () => shadow.querySelector<HTMLButtonElement>("button.toggle");
  const rows = () => [...shadow.querySelectorAll<HTMLButtonElement>("button.room")];
  const message = () => shadow.querySelector<HTMLElement>(".message");
  return { host, shadow, live, send, tables, toggle, rows, message, events, listeners };
}

beforeEach(() => {
  vi.useFakeTimers();
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("http://quorvane.localhost/");
  document.body.replaceChildren();
  document.documentElement.removeAttribute("data-qv-video-ui");
});
afterEach(() => vi.useRealTimers());

describe("room panel", () => {
  it("shows only for an Evolution table and while the interface does not own the view", async () => {
    const panel = mount();
    expect(panel.host.style.display).toBe("none");
    panel.tables("evolution");
    expect(panel.host.style.display).toBe("block");
    document.documentElement.setAttribute("data-qv-video-ui", "react-v1");
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.host.style.display).toBe("none");
    document.documentElement.removeAttribute("data-qv-video-ui");
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.host.style.display).toBe("block");
    panel.tables("speed", "spd_7");
    expect(panel.host.style.display).toBe("none");
  });

  it("tells the interface the room its button takes in the bottom bar while it shows", async () => {
    const panel = mount();
    const room = () => document.documentElement.style.getPropertyValue("--qv-float-panel");
    panel.host.getBoundingClientRect = () => ({ width: 51.2 }) as DOMRect;
    expect(panel.host.style.bottom).toBe("var(--qv-float-bottom, 48px)");
    panel.tables("evolution");
    // Its width, rounded up, and the gap before the next button.
    expect(room()).toBe("60px");
    panel.host.getBoundingClientRect = () => ({ width: 0 }) as DOMRect;
    panel.tables("speed", "spd_7");
    expect(panel.host.style.display).toBe("none");
    expect(room()).toBe("0px");
  });

  it("lists at most 20 rooms with their labels and facts, and polls every 2.5 s while open", async () => {
    const panel = mount();
    panel.tables("evolution");
    const rooms = Array.from({ length: 25 }, (_, index) => room(`evo_r${index}`));
    rooms[0] = room("evo_r0", media("stalled", { bufferedSeconds: 1.26, totalFrames: 90, droppedFrames: null }));
    panel.live.videoRooms.mockResolvedValue({ available: true, rooms, focused: false, reason: "video_rooms_observed" });
    panel.toggle()?.click();
    expect(panel.message()?.textContent).toBe("영상 확인 중");
    await vi.advanceTimersByTimeAsync(0);
    const rows = panel.rows();
    expect(rows).toHaveLength(20);
    expect(rows[0]?.querySelector(".state")?.getAttribute("data-state")).toBe("stalled");
    expect(rows[0]?.querySelector(".state")?.textContent).toBe("영상 지연");
    expect(rows[1]?.querySelector(".state")?.textContent).toBe("업체 창에서 확인");
    expect(rows[1]?.querySelector(".state")?.getAttribute("data-state")).toBe("unknown");
    expect(panel.message()?.hidden).toBe(true);
    expect(panel.shadow.querySelector("details pre")?.textContent).toBe(
      "Korean Speed Baccarat r0: MediaStream · 640×360 · 버퍼 1.3초 · 프레임 90 / 누락 —",
    );
    // The buttons stay the same elements while the list polls, so the keyboard focus stays.
    await vi.advanceTimersByTimeAsync(2_500);
    expect(panel.live.videoRooms).toHaveBeenCalledTimes(2);
    expect(panel.rows()[0]).toBe(rows[0]);
  });

  it("shows the texts of empty, failed and busy answers and reports failures by their reason", async () => {
    const panel = mount();
    panel.tables("evolution");
    panel.live.videoRooms.mockResolvedValueOnce({
      available: false,
      rooms: [],
      focused: false,
      reason: "video_view_unavailable",
    });
    panel.toggle()?.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.message()?.textContent).toBe("업체 창에서 멀티방을 열어 주세요.");
    panel.live.videoRooms.mockRejectedValueOnce("video_view_unavailable");
    await vi.advanceTimersByTimeAsync(2_500);
    expect(panel.message()?.textContent).toBe("업체 영상을 확인해 주세요.");
    panel.live.videoRooms.mockRejectedValueOnce(new Error("video_invalid_request"));
    await vi.advanceTimersByTimeAsync(2_500);
    panel.live.videoRooms.mockRejectedValueOnce(new TypeError("Bad Thing"));
    await vi.advanceTimersByTimeAsync(2_500);
    expect(panel.events).toEqual([
      { source: "panel", stage: "rooms", reason: "Error" },
      { source: "panel", stage: "rooms", reason: "video_invalid_request" },
      { source: "panel", stage: "rooms", reason: "TypeError" },
    ]);

    panel.live.videoRooms.mockResolvedValue({
      available: true,
      rooms: [room("evo_a1")],
      focused: false,
      reason: "video_rooms_observed",
    });
    await vi.advanceTimersByTimeAsync(2_500);
    let answer: (value: unknown) => void = () => undefined;
    panel.live.focusVideo.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    panel.rows()[0]?.click();
    panel.rows()[0]?.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.live.focusVideo).toHaveBeenCalledTimes(1);
    expect(panel.rows()[0]?.disabled).toBe(true);
    answer({ available: false, rooms: [], focused: false, reason: "video_view_busy" });
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.message()?.textContent).toBe("정산 확인 후 다시 눌러 주세요.");
    expect(panel.rows()[0]?.disabled).toBe(false);
    panel.live.focusVideo.mockRejectedValueOnce("video_view_busy");
    panel.rows()[0]?.click();
    await vi.advanceTimersByTimeAsync(0);
    expect(panel.message()?.textContent).toBe("업체 창을 확인해 주세요.");
  });

  it("drops a late answer after a close and schedules nothing for it", async () => {
    const panel = mount();
    panel.tables("evolution");
    let answer: (value: unknown) => void = () => undefined;
    panel.live.videoRooms.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    panel.toggle()?.click();
    panel.send({ type: "state", state: "navigated" });
    answer({ available: true, rooms: [room("evo_a1")], focused: false, reason: "video_rooms_observed" });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(panel.rows()).toHaveLength(0);
    expect(panel.live.videoRooms).toHaveBeenCalledTimes(1);
    expect(panel.host.style.display).toBe("none");
  });

  it("mounts once, and not outside the own origin", () => {
    mount();
    new Function(script)();
    expect(document.querySelectorAll('[data-quorvane="desktop-video-panel"]')).toHaveLength(1);
    document.body.replaceChildren();
    (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("https://elsewhere.test/");
    new Function(script)();
    expect(document.querySelector('[data-quorvane="desktop-video-panel"]')).toBeNull();
  });
});
