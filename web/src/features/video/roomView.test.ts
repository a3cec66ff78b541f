import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type ReaderState, RoomViewReader, readRoomView, viewErrorCode } from "./roomView";

const media = (extra: Record<string, unknown> = {}) => ({
  paused: false,
  ended: false,
  readyState: 4,
  currentTime: 12.5,
  width: 640,
  height: 360,
  errorCode: null,
  status: "playing",
  sourceKind: "media_stream",
  bufferedSeconds: null,
  totalFrames: 100,
  droppedFrames: 3,
  ...extra,
});
const room = (tableId: string, extra: Record<string, unknown> = {}) => ({
  tableId,
  name: "Korean Speed Baccarat A",
  media: media(),
  ...extra,
});
const view = (rooms: unknown[], extra: Record<string, unknown> = {}) => ({
  available: true,
  rooms,
  focused: false,
  reason: "video_rooms_observed",
  ...extra,
});

describe("reading a room view", () => {
  it("accepts a valid view, with and without media", () => {
    const read = readRoomView(
      view([room("evo_a1"), room("evo_b2", { media: null }), room("evo_c3", { name: "가".repeat(60) })]),
    );
    expect(read?.rooms.map((entry) => entry.tableId)).toEqual(["evo_a1", "evo_b2", "evo_c3"]);
    expect(read?.rooms[1]?.media).toBeNull();
  });

  it.each([
    ["21 rooms", view(Array.from({ length: 21 }, (_, index) => room(`evo_r${index}`)))],
    ["a repeated id", view([room("evo_a1"), room("evo_a1")])],
    ["a bare prefix", view([room("evo_")])],
    ["a name of 61 characters", view([room("evo_a1", { name: "x".repeat(61) })])],
    ["a control character", view([room("evo_a1", { name: "a\u0085b" })])],
    ["an empty name", view([room("evo_a1", { name: "" })])],
    ["dropped above total", view([room("evo_a1", { media: media({ droppedFrames: 101 }) })])],
    ["dropped without total", view([room("evo_a1", { media: media({ totalFrames: null }) })])],
    ["readyState 5", view([room("evo_a1", { media: media({ readyState: 5 }) })])],
    ["a fractional width", view([room("evo_a1", { media: media({ width: 2.5 }) })])],
    ["an unknown status", view([room("evo_a1", { media: media({ status: "frozen" }) })])],
    ["an unknown reason", view([], { reason: "video_seek_more" })],
    ["no focused flag", { available: true, rooms: [], reason: "video_rooms_observed" }],
  ])("rejects the whole reply for %s", (_, reply) => {
    expect(readRoomView(reply)).toBeNull();
  });

  it.each([
    ["video_view_busy", "video_view_busy"],
    ["video_view_unavailable: closed", "video_view_unavailable"],
    ["failed: video_invalid_request", "video_invalid_request"],
    ["reply_oversize", "video_failed"],
  ])("reads the error %s as %s", (text, code) => {
    expect(viewErrorCode(text)).toBe(code);
    expect(viewErrorCode(new Error(text))).toBe(code);
  });
});

describe("the room view reader", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("reads every 2.5 s, keeps the last view stale on a failure, and stops when disabled", async () => {
    const states: ReaderState[] = [];
    const read = vi.fn<() => Promise<unknown>>().mockResolvedValueOnce(view([room("evo_a1")]));
    read.mockRejectedValueOnce("video_view_unavailable").mockResolvedValueOnce({ bad: true });
    const reader = new RoomViewReader(read, (state) => states.push(state));
    reader.enable();
    expect(states[0]?.loading).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(states.at(-1)).toMatchObject({ loading: false, stale: false, listError: null });
    await vi.advanceTimersByTimeAsync(2_500);
    expect(states.at(-1)).toMatchObject({ stale: true, listError: "video_view_unavailable" });
    expect(states.at(-1)?.view?.rooms).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(2_500);
    expect(states.at(-1)).toMatchObject({ stale: true, listError: "video_failed" });
    reader.disable();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(read).toHaveBeenCalledTimes(3);
  });

  it("fails a call that does not answer in 10 s and keeps at most two in flight", async () => {
    const states: ReaderState[] = [];
    const read = vi.fn<() => Promise<unknown>>(() => new Promise(() => undefined));
    const reader = new RoomViewReader(read, (state) => states.push(state));
    reader.enable();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(states.at(-1)?.listError).toBe("video_failed");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(read).toHaveBeenCalledTimes(2);
    reader.disable();
  });
});
