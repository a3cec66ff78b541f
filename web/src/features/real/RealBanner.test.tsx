// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { DEFAULT_CAPS } from "../../domain/real";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { RealBanner } from "./RealBanner";

afterEach(cleanup);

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
