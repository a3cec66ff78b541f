// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from "vitest";
import { installCamera } from "./camera";

type Answer = { action: string; tableId: string | null };
const ask = (action: string, tableId?: string) =>
  (window as unknown as { __quorvaneVideoCamera(request: unknown): Answer }).__quorvaneVideoCamera({
    action,
    session: "0f8fad5b-d9cb-469f-a165-70867728950e",
    tableId,
  });

beforeAll(() => {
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
});
