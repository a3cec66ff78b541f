// @vitest-environment happy-dom
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { installCamera } from "./camera";

type Answer = { action: string; tableId: string | null };
const FIRST = "0f8fad5b-d9cb-469f-a165-70867728950e";
const SECOND = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const ask = (action: string, tableId?: string, session = FIRST) =>
  (window as unknown as { __quorvaneVideoCamera(request: unknown): Answer }).__quorvaneVideoCamera({
    action,
    session,
    tableId,
  });

/** Puts a player into the room's row that plays but whose picture stands still. */
function player(): HTMLVideoElement {
  const video = document.createElement("video");
  Object.defineProperties(video, { paused: { get: () => false }, readyState: { get: () => 4 } });
  document.querySelector('[data-role="table"]')?.append(video);
  return video;
}

beforeAll(() => {
  vi.useFakeTimers();
  document.body.innerHTML =
    '<div data-role="table" data-tableid="one"><span data-role="table-name">스피드 바카라 A</span>' +
    '<button data-role="video-button"></button></div>';
  // The rows stand in the top document here; the page reads them from its multiplay sidebar.
  installCamera(
    window,
    () => undefined,
    () => ({ document, view: window, frame: document.createElement("iframe") }),
  );
});

afterAll(() => vi.useRealTimers());

describe("the room camera controller", () => {
  it("opens no camera while the vendor's session-expired screen is shown", () => {
    const expired = document.createElement("div");
    expired.setAttribute("data-role", "session-expired");
    document.body.append(expired);
    expect(ask("acquire", "evo_one")).toEqual({ action: "none", tableId: "evo_one" });
    expect(ask("close")).toEqual({ action: "none", tableId: null });

    expired.remove();
    expect(ask("acquire", "evo_one")).toEqual({ action: "open", tableId: "evo_one" });
    // The lease is pending until the player is there: another acquire waits for it.
    expect(ask("acquire", "evo_one")).toEqual({ action: "wait", tableId: "evo_one" });
  });

  it("lets a second stream share a player that has only just started, and restarts one that stalled", () => {
    const video = player();
    expect(ask("opened", "evo_one")).toEqual({ action: "owned", tableId: "evo_one" });
    // A second stream of the room 0.4 s later: the new player has not advanced yet, and that is no stall.
    vi.advanceTimersByTime(400);
    expect(ask("acquire", "evo_one", SECOND)).toEqual({ action: "ready", tableId: "evo_one" });
    expect(ask("repair", "evo_one", SECOND).action).toBe("none");
    // Once it has had its 12 s, a player that never moved is stalled.
    vi.advanceTimersByTime(12_000);
    expect(ask("repair", "evo_one", SECOND).action).toBe("restart");
    expect(ask("acquire", "evo_one")).toEqual({ action: "wait", tableId: "evo_one" });
    // The close press failed: "abort" without the room drops the lease this session was closing.
    expect(ask("abort", undefined, SECOND).action).toBe("none");
    expect(ask("acquire", "evo_one").action).toBe("ready");
    video.remove();
  });

  it("drops a lease closed without its room, so that the room's camera opens again", () => {
    expect(ask("acquire", "evo_one")).toEqual({ action: "open", tableId: "evo_one" });
    const video = player();
    expect(ask("opened", "evo_one").action).toBe("owned");
    expect(ask("release").action).toBe("none");
    vi.advanceTimersByTime(20_000);
    expect(ask("close")).toEqual({ action: "close", tableId: "evo_one" });
    expect(ask("acquire", "evo_one", SECOND).action).toBe("wait");
    // The close task pressed the button and says so without the room, as it does.
    video.remove();
    expect(ask("closed").action).toBe("none");
    expect(ask("acquire", "evo_one", SECOND)).toEqual({ action: "open", tableId: "evo_one" });
  });
});
