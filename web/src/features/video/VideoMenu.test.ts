import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FocusRecord, RoomFocuser } from "./VideoMenu";

const busyView = { available: true, rooms: [], focused: false, reason: "video_view_busy" };

describe("focusing a room from the menu", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("retries a busy answer 1.5 s later four times, then ends with the busy line", async () => {
    const records: FocusRecord[] = [];
    const focus = vi.fn<(id: string) => Promise<unknown>>().mockResolvedValue(busyView);
    const focuser = new RoomFocuser(focus, (_, record) => records.push(record));
    focuser.press("evo_a1");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(focus).toHaveBeenCalledTimes(5);
    expect(records.at(-1)).toMatchObject({ error: "video_view_busy", retrying: false });
  });

  it("answers a third press at once with busy, and fails a call silent for 10 s", async () => {
    const records: [string | null, FocusRecord][] = [];
    const focus = vi.fn<(id: string) => Promise<unknown>>(() => new Promise(() => undefined));
    const focuser = new RoomFocuser(focus, (pending, record) => records.push([pending, record]));
    focuser.press("evo_a1");
    focuser.press("evo_b2");
    focuser.press("evo_c3");
    expect(focus).toHaveBeenCalledTimes(2);
    // The room still on its way keeps moving.
    expect(records.at(-1)).toEqual([
      "evo_b2",
      { tableId: "evo_c3", view: null, error: "video_view_busy", retrying: false },
    ]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(records.at(-1)?.[1]).toMatchObject({ tableId: "evo_b2", error: "video_failed" });
  });
});
