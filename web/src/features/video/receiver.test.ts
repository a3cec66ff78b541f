import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  backoffMs,
  errorCode,
  type ReceiverPlatform,
  type RoomStatus,
  type StateReport,
  StreamReceiver,
  videoStateNotes,
} from "./receiver";

/** The answering side of a peer connection, settled at once; `decoded` is what its statistics report. */
class FakePeer extends EventTarget {
  connectionState = "new";
  iceGatheringState = "complete";
  localDescription: { sdp: string } | null = null;
  decoded = 0;
  closed = false;
  async setRemoteDescription() {}
  async createAnswer() {
    return { type: "answer" as const, sdp: "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n" };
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

function setup() {
  const calls: [string, Record<string, unknown>][] = [];
  const answers = new Map<string, Answer>();
  const peers: FakePeer[] = [];
  let hidden = false;
  let uuid = 0;
  const platform: ReceiverPlatform = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return answers.get(command)?.(args) ?? Promise.resolve(null);
    },
    peer: () => {
      const peer = new FakePeer();
      peers.push(peer);
      return peer as unknown as RTCPeerConnection;
    },
    uuid: () => `00000000-0000-4000-8000-${String(++uuid).padStart(12, "0")}`,
    now: () => Date.now(),
    setTimeout: (run, ms) => setTimeout(run, ms) as unknown as number,
    clearTimeout: (id) => clearTimeout(id),
    hidden: () => hidden,
    pixelRatio: () => 2,
  };
  const reports: StateReport[] = [];
  const receiver = new StreamReceiver(platform, (report) => reports.push(report));
  let statuses: RoomStatus[] = [];
  receiver.subscribe((next) => {
    statuses = next;
  });
  const video = () =>
    ({
      muted: false,
      playsInline: false,
      autoplay: false,
      srcObject: null,
      videoWidth: 640,
      videoHeight: 360,
      play: () => Promise.resolve(),
      getBoundingClientRect: () => ({ height: 180 }),
    }) as unknown as HTMLVideoElement;
  const count = (command: string) => calls.filter(([name]) => name === command).length;
  return {
    receiver,
    calls,
    answers,
    peers,
    reports,
    video,
    count,
    state: (id: string) => statuses.find((status) => status.tableId === id),
    hide: (value: boolean) => {
      hidden = value;
    },
  };
}

const offer = async () => ({ session: "s", sdp: "v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\n" });
const status =
  (extra: Record<string, unknown> = {}) =>
  async () => ({
    state: "connected",
    reason: null,
    sourcePlaying: true,
    ...extra,
  });

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("MediaStream", class {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("stream receiver", () => {
  it("connects an attached room, plays it, and reconnects when frames stop for 12 s", async () => {
    const band = setup();
    band.answers.set("live_video_stream_open", offer);
    band.answers.set("live_video_stream_control", status());
    band.receiver.sync([{ id: "evo_a1", name: "A" }], true);
    band.receiver.attach("evo_a1", band.video());
    await vi.advanceTimersByTimeAsync(0);
    expect(band.calls.map(([name]) => name)).toEqual([
      "live_video_stream_open",
      "live_video_stream_answer",
      "live_video_stream_control",
    ]);
    const control = band.calls.at(-1)?.[1].control;
    expect(control).toEqual({ visible: true, tileHeight: 360, freezeMs: 0, framesFresh: false });
    const peer = band.peers[0];
    if (!peer) throw new Error("no peer");
    peer.decoded = 25;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(band.state("evo_a1")?.state).toBe("playing");
    await vi.advanceTimersByTimeAsync(3_000);
    expect(band.state("evo_a1")?.state).toBe("delayed");
    await vi.advanceTimersByTimeAsync(9_000);
    expect(band.state("evo_a1")?.state).toBe("reconnecting");
    expect(band.count("live_video_stream_stop")).toBe(1);
    expect(band.reports.map((report) => [report.state, report.code])).toContainEqual([
      "reconnecting",
      "video_no_frames",
    ]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(band.count("live_video_stream_open")).toBe(2);
  });

  it("retries an offer without an SDP with back-off, and blocks a room whose capture is unavailable", async () => {
    const band = setup();
    band.answers.set("live_video_stream_open", async () => ({ session: "s" }));
    band.receiver.sync([{ id: "evo_a1", name: "A" }], true);
    band.receiver.attach("evo_a1", band.video());
    await vi.advanceTimersByTimeAsync(0);
    expect(band.reports.at(-1)).toMatchObject({ state: "reconnecting", code: "video_offer_invalid" });
    await vi.advanceTimersByTimeAsync(1_000 + 2_000 + 4_000);
    expect(band.count("live_video_stream_open")).toBe(4);
    band.answers.set("live_video_stream_open", () => Promise.reject("video_capture_unavailable"));
    await vi.advanceTimersByTimeAsync(8_000);
    expect(band.state("evo_a1")).toMatchObject({ state: "blocked", message: "이 영상은 업체 창에서 볼 수 있습니다." });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(band.count("live_video_stream_open")).toBe(5);
    // Only the operator's retry opens it again, revealing the room.
    band.receiver.retryNow("evo_a1");
    await vi.advanceTimersByTimeAsync(0);
    expect(band.calls.filter(([name]) => name === "live_video_stream_open").at(-1)?.[1].reveal).toBe(true);
  });

  it("restarts the frame clock when the page is shown again instead of reconnecting", async () => {
    const band = setup();
    band.answers.set("live_video_stream_open", offer);
    band.answers.set("live_video_stream_control", status());
    band.receiver.sync([{ id: "evo_a1", name: "A" }], true);
    band.receiver.attach("evo_a1", band.video());
    await vi.advanceTimersByTimeAsync(0);
    band.hide(true);
    // Hidden, no frames for a long time: no reconnect.
    await vi.advanceTimersByTimeAsync(30_000);
    expect(band.count("live_video_stream_open")).toBe(1);
    band.hide(false);
    band.receiver.visibilityChanged();
    await vi.advanceTimersByTimeAsync(14_000);
    expect(band.count("live_video_stream_open")).toBe(1);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(band.count("live_video_stream_open")).toBe(2);
  });

  it("reconnects a stream that had frames and is frozen when the page is shown again", async () => {
    const band = setup();
    band.answers.set("live_video_stream_open", offer);
    band.answers.set("live_video_stream_control", status());
    band.receiver.sync([{ id: "evo_a1", name: "A" }], true);
    band.receiver.attach("evo_a1", band.video());
    await vi.advanceTimersByTimeAsync(0);
    const peer = band.peers[0];
    if (!peer) throw new Error("no peer");
    peer.decoded = 25;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(band.state("evo_a1")?.state).toBe("playing");
    band.hide(true);
    await vi.advanceTimersByTimeAsync(30_000);
    band.hide(false);
    band.receiver.visibilityChanged();
    // The frame clock starts again: not "connecting" while it waits, and a reconnect once 15 s pass without a frame.
    await vi.advanceTimersByTimeAsync(2_000);
    expect(band.state("evo_a1")?.state).not.toBe("connecting");
    await vi.advanceTimersByTimeAsync(12_000);
    expect(band.count("live_video_stream_open")).toBe(1);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(band.reports.map((report) => [report.state, report.code])).toContainEqual([
      "reconnecting",
      "video_no_frames",
    ]);
    expect(band.count("live_video_stream_open")).toBe(2);
  });

  it("closes every transport when nothing is shown and keeps at most three rooms", async () => {
    const band = setup();
    band.answers.set("live_video_stream_open", offer);
    band.answers.set("live_video_stream_control", status());
    const rooms = ["evo_a1", "evo_b2", "evo_c3", "evo_d4"].map((id) => ({ id, name: id }));
    band.receiver.sync(rooms, true);
    for (const { id } of rooms) band.receiver.attach(id, band.video());
    await vi.advanceTimersByTimeAsync(0);
    expect(band.count("live_video_stream_open")).toBe(3);
    band.receiver.sync(rooms, false);
    expect(band.count("live_video_stream_stop")).toBe(3);
    expect(band.peers.every((peer) => peer.closed)).toBe(true);
  });

  it.each([
    ["video_stream_limit", "video_stream_limit"],
    ["Error: video_source_paused", "video_source_paused"],
    ["  video_copy_closed ", "video_copy_closed"],
    ["Something Broke", "error"],
  ])("reads the error %j as %s", (text, code) => {
    expect(errorCode(text)).toBe(code);
  });

  it("backs off 1, 2, 4, 8 and then 15 s", () => {
    expect([0, 1, 2, 3, 4, 5, 9].map(backoffMs)).toEqual([1_000, 2_000, 4_000, 8_000, 15_000, 15_000, 15_000]);
  });

  it("notes troubles and the recovery after them, each at most once per 10 minutes", () => {
    let now = 0;
    const note = videoStateNotes(() => now);
    const report = (state: StateReport["state"], code: string | null = null) =>
      note({ tableId: "evo_a1", state, code, reconnects: 2 });
    expect(report("playing")).toBeNull();
    expect(report("reconnecting", "video_no_frames")).toEqual({
      room: "evo_a1",
      phase: "reconnecting",
      code: "video_no_frames",
      reconnects: 2,
    });
    expect(report("playing")).toMatchObject({ phase: "playing" });
    now = 60_000;
    expect(report("reconnecting", "video_no_frames")).toBeNull();
    now = 600_000;
    expect(report("reconnecting", "video_no_frames")).not.toBeNull();
  });
});
