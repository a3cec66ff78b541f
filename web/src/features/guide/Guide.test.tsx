// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { scriptedClient } from "../../state/testBridge";
import { dashboardUi } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { Guide } from "./Guide";
import { GUIDE_KEY } from "./guideModel";

function mount() {
  const { client } = scriptedClient(() => ({ data: null }));
  const live = new LiveController(new SessionController(client), null);
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <Guide />
      </LiveProvider>
    </StoreProvider>,
  );
  return live;
}

beforeEach(() => {
  localStorage.clear();
  dashboardUi.setState({ guideDone: false, guideStep: 2, guideAi: false });
});
afterEach(cleanup);

describe("the first-run guide", () => {
  it("finishes for good once real betting is armed, with no run of its own yet", async () => {
    const live = mount();
    expect(screen.getByTestId(TID.onboarding).dataset.step).toBe("2");
    await act(async () => live.real.store.setState({ armed: true }));
    expect(screen.queryByTestId(TID.onboarding)).toBeNull();
    expect(localStorage.getItem(GUIDE_KEY)).toBe("done");
    await act(async () => live.real.store.setState({ armed: false }));
    expect(screen.queryByTestId(TID.onboarding)).toBeNull();
  });
});
