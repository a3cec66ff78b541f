// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { LiveController } from "../../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../../state/providers";
import { SessionController } from "../../../state/session";
import { DashboardUiProvider } from "../../../ui/dashboardUi";
import { TID } from "../../../ui/testIds";
import { TitleBar } from "./TitleBar";

afterEach(cleanup);

it.each([
  ["fresh", undefined, false],
  ["stale", "1", true],
  ["degraded", "2", true],
] as const)("marks a real balance read %s with its age", (level, stale, badge) => {
  const live = new LiveController(new SessionController(null), null);
  live.store.setState({ realBalance: { amount: 1_000_000, at: Date.now() } });
  live.real.store.setState({ balanceAge: { level, text: "3분 전" } });
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <TitleBar narrow={false} />
        </DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
  const tile = screen.getByTestId(TID.realBalance);
  expect(tile.getAttribute("data-stale") ?? undefined).toBe(stale);
  expect(tile.querySelector(".hb-tile-badge") !== null).toBe(badge);
});
