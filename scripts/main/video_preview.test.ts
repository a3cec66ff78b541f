// @vitest-environment happy-dom
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptText } from "../../tools/script_text.mjs";

// The script as the host embeds it.
const script = scriptText("scripts/main/video_preview.js");

interface Receiver {
  preview(tableId: unknown, name?: string): Promise<void>;
  reset(): void;
  failure: Record<string, unknown> | null;
  snapshot(): Record<string, unknown>[];
}

/** A peer connection that plays the answering side at once. */
class FakePeer extends EventTarget {
  static made: FakePeer[] = [];
  connectionState = "new";
  iceGatheringState = "complete";
  localDescription: { sdp: string } | null = null;
  closed = false;
  decoded = 0;
  constructor() {
    super();
    FakePeer.made.push(this);
  }
  async setRemoteDescription() {}
  async createAnswer() {
    return { type: "answer", sdp: "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n" };
  }
  async setLocalDescription(answer: { sdp: string }) {
    this.localDescription = answer;
  }
  async getStats() {
    return new Map([["in", { type: "inbound-rtp", kind: "video", framesDecoded: this.decoded }]]);
  }
  close() {
    this.closed = true;
  }
}

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

// The receiver installs itself once per document, for good: the tests share one.
function mount() {
  const calls: [string, Record<string, unknown>][] = [];
  const answers = new Map<string, Answer>();
  const listeners: ((message: unknown) => void)[] = [];
  const failures: unknown[] = [];
  const view = window as unknown as Record<string, unknown>;
  view.__quorvaneLive = { onMessage: (listener: (message: unknown) => void) => listeners.push(listener) };
  view.__quorvaneHost = {
    invoke: (command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      return answers.get(command)?.(args) ?? Promise.resolve(null);
    },
  };
  view.RTCPeerConnection = FakePeer;
  view.MediaStream = class {};
  window.addEventListener("quorvane-video-state", (event) => failures.push((event as CustomEvent).detail));
  new Function(script)();
  const host = document.querySelector<HTMLElement>('[data-quorvane="video-stream-preview"]');
  const receiver = view.__quorvaneVideoReceiver as Receiver;
  const send = (message: unknown) => {
    for (const listener of listeners) listener(message);
  };
  send({ type: "events", events: [{ kind: "tables", tables: [{ id: "evo_a1", name: "A", provider: "evolution" }] }] });
  const shadow = host?.shadowRoot;
  const message = () => shadow?.querySelector(".message")?.textContent;
  const labels = () => [...(shadow?.querySelectorAll(".card .state") ?? [])].map((label) => label.textContent);
  const count = (command: string) => calls.filter(([name]) => name === command).length;
  return { host, receiver, calls, answers, send, message, labels, count, failures };
}

const offer = { session: "x", sdp: "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n" };
const status = (extra: Record<string, unknown> = {}) => ({
  state: "connected",
  reason: null,
  width: 640,
  height: 360,
  sourceKind: "element_capture",
  qualityApplied: true,
  targetHeight: 360,
  sourcePlaying: true,
  metrics: null,
  ...extra,
});

let shared: ReturnType<typeof mount>;
beforeAll(() => {
  vi.useFakeTimers();
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("http://quorvane.localhost/");
  shared = mount();
});
afterAll(() => vi.useRealTimers());
beforeEach(() => {
  shared.receiver.reset();
  shared.calls.length = 0;
  shared.answers.clear();
  shared.failures.length = 0;
  FakePeer.made = [];
});

describe("video preview", () => {
  it("connects a table, plays its frames and shows a fourth only as the limit text", async () => {
    const preview = shared;
    expect(preview.host?.style.display).toBe("block");
    preview.answers.set("live_video_stream_open", async () => offer);
    preview.answers.set("live_video_stream_control", async () => status());
    await preview.receiver.preview("evo_a1", "Korean Speed Baccarat A");
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.calls.find(([name]) => name === "live_video_stream_open")?.[1]).toMatchObject({
      tableId: "evo_a1",
      reveal: true,
    });
    expect(preview.count("live_video_stream_answer")).toBe(1);
    const peer = FakePeer.made[0];
    if (!peer) throw new Error("no peer");
    peer.decoded = 30;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(preview.labels()).toEqual(["재생 중"]);
    const control = preview.calls.filter(([name]) => name === "live_video_stream_control").at(-1)?.[1];
    expect(control?.control).toMatchObject({ visible: true, freezeMs: 0, framesFresh: true });
    // Frames stop: after 3 s the tile says it is late.
    await vi.advanceTimersByTimeAsync(4_000);
    expect(preview.labels()).toEqual(["영상 지연"]);

    await preview.receiver.preview("evo_b2");
    await preview.receiver.preview("evo_c3");
    await preview.receiver.preview("evo_d4");
    expect(preview.message()).toBe("영상은 최대 3개까지 볼 수 있습니다.");
    expect(preview.receiver.snapshot().map((card) => card.tableId)).toEqual(["evo_a1", "evo_b2", "evo_c3"]);
    // Nothing it shows carries a session id or an SDP.
    expect(JSON.stringify(preview.receiver.snapshot())).not.toContain("v=0");
  });

  it("retries with back-off, and blocks a room whose capture is unavailable", async () => {
    const preview = shared;
    preview.answers.set("live_video_list", async () => ({ rooms: [{ tableId: "evo_a1", name: "A", media: null }] }));
    preview.answers.set("live_video_stream_open", async () => offer);
    preview.answers.set("live_video_stream_control", async () =>
      status({ state: "error", reason: "video_source_ended" }),
    );
    await preview.receiver.preview("evo_a1");
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.labels()).toEqual(["다시 연결 중"]);
    expect(preview.message()).toBe("업체 영상이 종료되었습니다.");
    expect(preview.receiver.failure).toMatchObject({ phase: "receiving", code: "video_source_ended" });
    expect(preview.failures.at(-1)).toMatchObject({ source: "receiver", code: "video_source_ended" });
    expect(preview.count("live_video_stream_stop")).toBe(1);
    const opensAt = async (ms: number) => {
      const before = preview.count("live_video_stream_open");
      await vi.advanceTimersByTimeAsync(ms - 1);
      expect(preview.count("live_video_stream_open")).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(preview.count("live_video_stream_open")).toBe(before + 1);
    };
    await opensAt(1_000);
    await opensAt(2_000);
    await opensAt(4_000);
    await opensAt(8_000);
    await opensAt(15_000);
    expect(preview.message()).toBe("업체 영상이 종료되었습니다.");
    // Connecting again takes the failure's text off the message line.
    let settle: (reason: string) => void = () => undefined;
    preview.answers.set("live_video_stream_open", () => new Promise((_, reject) => (settle = reject)));
    await opensAt(15_000);
    expect(preview.message()).toBe("");
    settle("video_stream_unavailable");
    await vi.advanceTimersByTimeAsync(0);
    // Each attempt had a session of its own.
    const sessions = preview.calls
      .filter(([name]) => name === "live_video_stream_open")
      .map(([, args]) => args.session);
    expect(new Set(sessions).size).toBe(sessions.length);

    preview.answers.set("live_video_stream_open", async () => Promise.reject("video_capture_unavailable"));
    preview.receiver.reset();
    await preview.receiver.preview("evo_b2");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(preview.count("live_video_stream_open")).toBe(sessions.length + 1);
    expect(preview.labels()).toEqual(["업체 창 확인"]);
    expect(preview.receiver.failure).toMatchObject({ phase: "capture", code: "video_capture_unavailable" });
    expect(preview.receiver.snapshot()[0]).toMatchObject({ connectionState: "unavailable", sourceState: "blocked" });
  });

  it("shows the operator's text, not the browser's, when no peer connection can be made", async () => {
    const view = window as unknown as Record<string, unknown>;
    view.RTCPeerConnection = class {
      constructor() {
        throw new TypeError("Failed to construct 'RTCPeerConnection': disabled by policy");
      }
    };
    try {
      await shared.receiver.preview("evo_a1");
      expect(shared.labels()).toEqual(["업체 창 확인"]);
      expect(shared.message()).toBe("업체 영상을 다시 확인해 주세요.");
      expect(shared.count("live_video_stream_open")).toBe(0);
    } finally {
      view.RTCPeerConnection = FakePeer;
    }
  });

  it("bounds the calls in flight: a seventh stop fails at once", async () => {
    const preview = shared;
    preview.answers.set("live_video_stream_open", () => new Promise(() => undefined));
    preview.answers.set("live_video_stream_stop", () => new Promise(() => undefined));
    for (const id of ["evo_a1", "evo_b2", "evo_c3"]) await preview.receiver.preview(id);
    // Each open outlives its 20 s, is stopped and retried; the stops never settle.
    await vi.advanceTimersByTimeAsync(20_000);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(preview.count("live_video_stream_open")).toBe(3);
    expect(preview.receiver.failure?.code).toBe("video_native_busy");
    preview.receiver.reset();
    expect(preview.count("live_video_stream_stop")).toBe(6);
  });

  it("stands back when the interface owns the receivers", async () => {
    const preview = shared;
    preview.answers.set("live_video_stream_open", () => new Promise(() => undefined));
    await preview.receiver.preview("evo_a1");
    const room = () => document.documentElement.style.getPropertyValue("--qv-float-preview");
    document.documentElement.setAttribute("data-qv-video-stream-ui", "react-v1");
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.host?.style.display).toBe("none");
    // Hidden, its button leaves the bottom bar's room free again; shown, it takes it back.
    expect(room()).toBe("0px");
    if (preview.host) preview.host.getBoundingClientRect = () => ({ width: 70 }) as DOMRect;
    expect(preview.receiver.snapshot()).toEqual([]);
    await expect(preview.receiver.preview("evo_a1")).rejects.toThrow("video_react_owned");
    document.documentElement.removeAttribute("data-qv-video-stream-ui");
    await vi.advanceTimersByTimeAsync(0);
    expect(preview.host?.style.display).toBe("block");
    expect(room()).toBe("78px");
    await expect(preview.receiver.preview("EVO_a1")).rejects.toThrow("video_invalid_request");
  });
});
