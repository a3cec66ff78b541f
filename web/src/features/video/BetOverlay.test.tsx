// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { newTableState } from "../../domain/feed";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { TID } from "../../ui/testIds";
import { BetOverlay } from "./BetOverlay";

afterEach(cleanup);

function mount(runMode: "real" | "virtual", run: "running" | "idle" = "running") {
  const live = new LiveController(new SessionController(null), null);
  live.store.setState({
    run,
    runMode,
    tables: [{ ...newTableState("evo_a"), name: "A", roundId: "r1", phase: "betting" }],
    bets: [
      {
        id: "bet-1",
        tableId: "evo_a",
        roundId: "r1",
        side: "P",
        amount: 5_000_000,
        origin: "auto",
        placedAt: 0,
        step: 3,
        system: "martingale",
        matched: "",
        outcome: "pending",
        profit: 0,
        settledAt: null,
      },
    ],
  } as never);
  live.real.store.setState({
    orders: [
      {
        orderId: "bet-1",
        tableId: "evo_a",
        tableName: "A",
        roundId: "r1",
        side: "P",
        amount: 160_000,
        cancel: false,
        state: "intent",
        origin: "auto",
        at: 0,
        secondsLeft: 5,
        step: 3,
        clampedFrom: 5_000_000,
      },
    ],
  });
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <BetOverlay tableId="evo_a" />
      </LiveProvider>
    </StoreProvider>,
  );
  return live;
}

describe("the betting overlay of a video tile", () => {
  it("shows in a real run what went out, with the order's chip, and waits while the vendor has not answered", () => {
    mount("real");
    const spot = screen.getByTestId(TID.videoBet("evo_a", "P"));
    expect(spot.textContent).toContain("₩160,000");
    expect(spot.textContent).not.toContain("5,000,000");
    expect(screen.getByTestId(TID.videoOrderChip("evo_a", "P")).textContent).toBe("전송 중");
    expect(document.querySelector(".hb-vlive-step")?.textContent).toBe("확인 중");
  });

  it("shows the decided stake and the payout in a virtual run, and the step when no run runs", () => {
    mount("virtual");
    expect(screen.getByTestId(TID.videoBet("evo_a", "P")).textContent).toContain("₩5,000,000");
    expect(screen.queryByTestId(TID.videoOrderChip("evo_a", "P"))).toBeNull();
    cleanup();
    mount("virtual", "idle");
    expect(document.querySelector(".hb-vlive-step")?.textContent).not.toBe("확인 중");
  });

  it("deals the hands as cards with score discs, and marks the winning spot and the winning hand's disc", () => {
    const live = mount("virtual", "idle");
    const result = {
      ...newTableState("evo_a"),
      name: "A",
      roundId: "r1",
      phase: "result",
      lastResult: "B",
      cards: { player: ["AD", "9C"], banker: ["JH", "8S"] },
    };
    act(() => live.store.setState({ tables: [result] } as never));
    const faces = [...document.querySelectorAll(".hb-vlive-card")].map((card) => [
      card.textContent,
      card.getAttribute("data-red"),
    ]);
    expect(faces).toEqual([
      ["A♦", "on"],
      ["9♣", null],
      ["J♥", "on"],
      ["8♠", null],
    ]);
    const discs = [...document.querySelectorAll(".hb-vlive-score")].map((disc) => [
      disc.textContent,
      disc.getAttribute("data-win"),
    ]);
    expect(discs).toEqual([
      ["0", null],
      ["8", "on"],
    ]);
    expect(screen.getByTestId(TID.videoBet("evo_a", "B")).getAttribute("data-win")).toBe("on");
    expect(screen.getByTestId(TID.videoBet("evo_a", "P")).getAttribute("data-win")).toBe("off");
    expect(screen.getByTestId(TID.videoResult("evo_a")).getAttribute("data-r")).toBe("B");
  });
});
