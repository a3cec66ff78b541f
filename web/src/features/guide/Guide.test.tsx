// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { scriptedClient } from "../../state/testBridge";
import { DashboardUiProvider, dashboardUi } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { aiControllers } from "../ai/aiContext";
import { Guide } from "./Guide";
import { GUIDE_KEY } from "./guideModel";

function mount() {
  const { client } = scriptedClient(() => ({ data: null }));
  const live = new LiveController(new SessionController(client), null);
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <Guide />
        </DashboardUiProvider>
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

  it("tells an operator who chose an AI to follow one, and then that the AI bets this ladder too", async () => {
    dashboardUi.setState({ guideStep: 3, guideAi: true });
    const live = mount();
    expect(screen.getByTestId(TID.onboardingAiNeed).textContent).toBe("🤖 왼쪽 Top 10 에서 «따라가기» 를 누르세요");
    expect(screen.getByTestId(TID.onboarding).textContent).toContain("AI ⬜ · 금액 ⬜");
    const follow = { aiId: "ai-01", aiName: "연습", active: true, startedAt: null, settings: {}, pairAiIds: [] };
    await act(async () => aiControllers(live).ai.store.setState({ follows: { "ai-01": follow } as never }));
    expect(screen.queryByTestId(TID.onboardingAiNeed)).toBeNull();
    expect(screen.getByTestId(TID.onboardingAiLadder).textContent).toBe("🤖 AI 도 이 금액표로 겁니다");
    expect(screen.getByTestId(TID.onboarding).textContent).toContain("AI ✅ · 금액 ⬜");
  });
});
