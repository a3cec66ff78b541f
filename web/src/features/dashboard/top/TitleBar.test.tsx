// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { LiveController } from "../../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../../state/providers";
import { SessionController } from "../../../state/session";
import { DashboardUiProvider } from "../../../ui/dashboardUi";
import { TID } from "../../../ui/testIds";
import { TitleBar } from "./TitleBar";

afterEach(cleanup);

function shown(live: LiveController) {
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <TitleBar narrow={false} />
        </DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
}

it.each([
  ["fresh", undefined, false],
  ["stale", "1", true],
  ["degraded", "2", true],
] as const)("marks a real balance read %s with its age", (level, stale, badge) => {
  const live = new LiveController(new SessionController(null), null);
  live.store.setState({ realBalance: { amount: 1_000_000, at: Date.now() } });
  live.real.store.setState({ balanceAge: { level, text: "3분 전" } });
  shown(live);
  const tile = screen.getByTestId(TID.realBalance);
  expect(tile.getAttribute("data-stale") ?? undefined).toBe(stale);
  expect(tile.querySelector(".hb-tile-badge") !== null).toBe(badge);
});

it("counts the real profit tile from settled rounds and measures the loss limit on the real profit", () => {
  const live = new LiveController(new SessionController(null), null);
  const table = { id: "evo_a", name: "A", provider: "evolution", roundId: "r2", lastEventAt: Date.now() };
  live.store.setState({
    run: "running",
    runMode: "real",
    tables: [table] as never,
    realBalance: { amount: 980_000, at: Date.now() },
  });
  const order = (orderId: string, roundId: string, settled?: "lost") => ({
    orderId,
    tableId: "evo_a",
    tableName: "A",
    roundId,
    side: "P",
    amount: 20_000,
    cancel: false,
    state: "acked",
    origin: "auto",
    at: Date.now(),
    secondsLeft: 5,
    step: 1,
    ...(settled && { settled }),
  });
  // One stake lost in the last round, one taken by the vendor in this round: the real profit counts both as lost.
  live.real.store.setState({
    armed: true,
    sessionId: "a".repeat(32),
    orders: [order("o1", "r1", "lost"), order("o2", "r2")] as never,
    realProfit: -40_000,
  });
  shown(live);
  const tile = screen.getByTestId(TID.realProfitStat);
  expect(tile.querySelector(".hb-num")?.textContent).toBe("−20,000원");
  expect(screen.getByTestId(TID.realOpen).textContent).toBe("열린 판돈 20,000원 · 확인 안 됨 0원");
  fireEvent.click(screen.getByRole("button", { name: "실베팅 손익 설명" }));
  expect(document.body.textContent).toContain("손실 상한은 정산 손익에 이 둘을 더해 잽니다(지금 −40,000원).");
});

it("opens the view menu from the keyboard on its first choice, and gives the focus back on Escape", () => {
  shown(new LiveController(new SessionController(null), null));
  const button = screen.getByTestId(TID.viewMenu);
  fireEvent.keyDown(button, { key: "Enter" });
  fireEvent.click(button);
  expect(document.activeElement?.textContent).toBe("기존 화면");
  fireEvent.keyDown(window, { key: "Escape" });
  expect(screen.queryByTestId(TID.viewMenuPanel)).toBeNull();
  expect(document.activeElement).toBe(button);
});
