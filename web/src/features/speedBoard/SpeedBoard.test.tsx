// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeLiveTransport } from "../../client/fakeLiveTransport";
import { LiveClient } from "../../client/liveClient";
import { newTableState } from "../../domain/feed";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { DashboardUiProvider } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { SpeedBoard } from "./SpeedBoard";

function board() {
  const { transport } = fakeLiveTransport();
  const session = new SessionController(null);
  const live = new LiveController(session, new LiveClient(transport));
  const moved = vi.spyOn(live, "setTableStep").mockResolvedValue();
  const reset = vi.spyOn(live, "resetTableStep").mockResolvedValue();
  const table = { ...newTableState("spd_1", "스피드 바카라 1", "speed"), lastEventAt: Date.now() };
  render(
    <StoreProvider session={session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <SpeedBoard view={{ state: "room", table }} />
        </DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
  return { moved, reset };
}

afterEach(cleanup);

describe("the speed board's step footer", () => {
  it("moves the room's step up and down, and back to the first only once asked", async () => {
    const { moved, reset } = board();
    await act(async () => fireEvent.click(screen.getByTestId(TID.stepPlus)));
    await act(async () => fireEvent.click(screen.getByTestId(TID.stepMinus)));
    expect(moved.mock.calls).toEqual([
      ["spd_1", 1],
      ["spd_1", -1],
    ]);
    await act(async () => fireEvent.click(screen.getByTestId(TID.stepReset)));
    expect(screen.getByRole("dialog", { name: "단계 초기화" }).textContent).toContain("초기화 하시겠습니까?");
    expect(document.activeElement?.textContent).toBe("취소");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "취소" })));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => fireEvent.click(screen.getByTestId(TID.stepReset)));
    expect(reset).not.toHaveBeenCalled();
    const ask = screen.getByRole("dialog", { name: "단계 초기화" });
    await act(async () => fireEvent.click(within(ask).getByRole("button", { name: "처음으로" })));
    expect(reset.mock.calls).toEqual([["spd_1"]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
