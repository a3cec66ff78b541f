// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { DEFAULT_CAPS } from "../../domain/real";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { resetStopLatch } from "../dashboard/top/runStatus";
import { RealBanner } from "./RealBanner";

afterEach(() => {
  cleanup();
  resetStopLatch();
  vi.restoreAllMocks();
});

function armedBanner() {
  const live = new LiveController(new SessionController(null), null);
  live.real.store.setState({ armed: true, caps: DEFAULT_CAPS, uid: "kb_user" });
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <RealBanner />
      </LiveProvider>
    </StoreProvider>,
  );
  return live;
}

it("turns real betting off from the banner even when the arming rides on a virtual run, as a phone's arming does", async () => {
  const live = new LiveController(new SessionController(null), null);
  live.real.store.setState({ armed: true, caps: DEFAULT_CAPS, uid: "kb_user" });
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <RealBanner />
      </LiveProvider>
    </StoreProvider>,
  );
  await act(async () => fireEvent.click(screen.getByTestId(TID.realBannerStop)));
  expect(live.real.view.armed).toBe(false);
  expect(screen.queryByTestId(TID.realBanner)).toBeNull();
});

it("stops the run when turning real betting off fails, and sends one stop for two presses", async () => {
  const live = armedBanner();
  const disarm = vi.spyOn(live.real, "disarm").mockRejectedValue(new Error("bridge gone"));
  const stop = vi.spyOn(live, "stop").mockReturnValue(new Promise(() => {}));
  const button = screen.getByTestId(TID.realBannerStop);
  await act(async () => fireEvent.click(button));
  expect(stop).toHaveBeenCalledTimes(1);
  expect(button.textContent).toBe("중지 요청 중…");
  await act(async () => fireEvent.click(button));
  expect(disarm).toHaveBeenCalledTimes(2);
  expect(stop).toHaveBeenCalledTimes(1);
});
