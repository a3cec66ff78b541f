// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { readPersistent } from "../../state/errorReports";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { AppBoundary, ScreenBoundary } from "./boundaries";

function Broken(): never {
  throw new Error("screen broke");
}

afterEach(cleanup);

describe("a crashed screen during real betting", () => {
  it("still offers the stop, which stops the run and turns real betting off", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const live = new LiveController(new SessionController(null), null);
    live.store.setState({ run: "running", runMode: "real" });
    const stop = vi.spyOn(live, "stop").mockResolvedValue(undefined);
    const disarm = vi.spyOn(live.real, "disarm").mockResolvedValue(undefined);
    render(
      <StoreProvider session={live.session}>
        <LiveProvider live={live}>
          <ScreenBoundary>
            <Broken />
          </ScreenBoundary>
        </LiveProvider>
      </StoreProvider>,
    );
    await act(async () => fireEvent.click(screen.getByTestId(TID.screenRealStop)));
    await vi.waitFor(() => expect(stop).toHaveBeenCalledWith("user_requested"));
    expect(disarm).toHaveBeenCalledWith("user");
  });
});

describe("a crash that reaches the outermost boundary", () => {
  it("is stored on disk as a screen crash, to outlive the reload", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
    render(
      <AppBoundary>
        <Broken />
      </AppBoundary>,
    );
    expect(readPersistent(Date.now())).toMatchObject([
      { kind: "ui_crash", message: "app: Error", context: { panel: "app", errorName: "Error" } },
    ]);
  });
});
