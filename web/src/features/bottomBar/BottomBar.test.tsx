// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { starterPattern, starterPreset } from "../../domain/strategy";
import { registerFollowEnding } from "../../state/ai/liveLinks";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { DashboardUiProvider, dashboardUi } from "../../ui/dashboardUi";
import { TID } from "../../ui/testIds";
import { onWindowEvent, WINDOW_EVENTS } from "../../ui/windowEvents";
import { aiControllers } from "../ai/aiContext";
import { resetStopLatch } from "../dashboard/top/runStatus";
import { BottomBar } from "./BottomBar";

function mount(): LiveController {
  const live = new LiveController(new SessionController(null), null);
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <BottomBar />
        </DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
  return live;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  resetStopLatch();
});

describe("the bottom bar", () => {
  it("shows real betting locked when no host offers the order path, and opens nothing", async () => {
    mount();
    const locked = screen.getByTestId(TID.bottomRealStartLocked);
    expect(locked.getAttribute("aria-label")).toBe("🔒 실베팅 시작 (잠김: 승인 전 · 주문 전송 없음)");
    expect((locked as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId(TID.bottomRealStart)).toBeNull();
    await act(async () => fireEvent.click(locked));
    expect(screen.queryByTestId(TID.realArmDialog)).toBeNull();
  });

  it("nudges towards what a start lacks, patterns first, then an active ladder, and opens that tab", async () => {
    const live = mount();
    const nudge = () => screen.queryByTestId(TID.setupNudge);
    expect(nudge()?.textContent).toBe("⚙️ 설정하기 (서식 0개)");
    const pattern = starterPattern("bb-b", 1);
    const preset = starterPreset("k1", 1);
    if (!pattern || !preset) throw new Error("no starter");
    await act(async () => live.setStrategy({ patterns: [pattern], stepPresets: [{ ...preset, active: false }] }));
    expect(nudge()?.textContent).toBe("⚙️ 설정하기 (활성 금액표 없음)");
    await act(async () => fireEvent.click(nudge() as HTMLElement));
    expect(dashboardUi.getState()).toMatchObject({ settingsOpen: true, settingsTab: "steps" });
    await act(async () => live.setStrategy({ stepPresets: [preset] }));
    expect(nudge()).toBeNull();
  });

  it("ends the follows on the operator's stop, and tells which", async () => {
    const live = mount();
    const stop = vi.spyOn(live, "stop").mockResolvedValue(undefined);
    const ended: string[] = [];
    const unregister = registerFollowEnding(async (source) => {
      ended.push(source);
      return ["연습 엇갈림"];
    });
    await act(async () => live.store.setState({ run: "running", runMode: "virtual" }));
    await act(async () => fireEvent.click(screen.getByTestId(TID.bottomStop)));
    await vi.waitFor(() => expect(ended).toEqual(["app"]));
    expect(stop).toHaveBeenCalledWith("user_requested");
    expect(live.state.logs.map((line) => line.text)).toContain(
      "⏹ 베팅을 멈춰 AI 따라가기도 껐습니다(연습 엇갈림). 다시 따라가려면 AI 순위에서 «따라가기».",
    );
    unregister();
  });

  it("shows the stop busy until it settles but for no more than 4 s, and a second press sends no second stop", async () => {
    vi.useFakeTimers();
    try {
      const live = mount();
      const stop = vi.spyOn(live, "stop").mockReturnValue(new Promise(() => {}));
      await act(async () => live.store.setState({ run: "running", runMode: "virtual" }));
      const button = () => screen.getByTestId(TID.bottomStop);
      await act(async () => fireEvent.click(button()));
      expect(button().textContent).toBe("⏳ 가상베팅 중지 요청 중…");
      await act(async () => vi.advanceTimersByTime(3_900));
      expect(button().textContent).toBe("⏳ 가상베팅 중지 요청 중…");
      await act(async () => vi.advanceTimersByTime(200));
      expect(button().textContent).toBe("⏹ 가상베팅 즉시 중지");
      await act(async () => fireEvent.click(button()));
      expect(stop).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("offers the undo in a real run only for a manual bet whose order went out and was not cancelled", async () => {
    const live = mount();
    const bet = {
      id: "m-1",
      tableId: "evo_a",
      roundId: "r1",
      side: "P" as const,
      amount: 10_000,
      origin: "manual" as const,
      placedAt: 0,
      step: 1,
      system: "martingale" as const,
      matched: "직접 선택",
      outcome: "pending" as const,
      profit: 0,
      settledAt: null,
    };
    const order = (orderId: string, state: "intent" | "sent", cancel = false) => ({
      orderId,
      tableId: "evo_a",
      tableName: "A",
      roundId: "r1",
      side: cancel ? null : ("P" as const),
      amount: cancel ? 0 : 10_000,
      cancel,
      state,
      origin: "manual" as const,
      at: 0,
      secondsLeft: 5,
      step: 1,
    });
    const undo = () => (screen.getByTestId(TID.chipUndo) as HTMLButtonElement).disabled;
    await act(async () => live.store.setState({ run: "running", runMode: "virtual", bets: [bet] }));
    expect(undo()).toBe(false);
    await act(async () => live.store.setState({ runMode: "real" }));
    await act(async () => live.real.store.setState({ orders: [order("m-1", "intent")] }));
    expect(undo()).toBe(true);
    await act(async () => live.real.store.setState({ orders: [order("m-1", "sent")] }));
    expect(undo()).toBe(false);
    await act(async () => live.real.store.setState({ orders: [order("m-1", "sent"), order("c-m-1", "sent", true)] }));
    expect(undo()).toBe(true);
  });

  it("selects a chip for manual bets as one of a radio group", async () => {
    const live = mount();
    const chip = screen.getByTestId(TID.chip(25_000));
    expect(chip.getAttribute("aria-label")).toBe("25K 칩 (25,000원)");
    await act(async () => fireEvent.click(chip));
    expect(live.state.chip).toBe(25_000);
    expect(chip.getAttribute("aria-checked")).toBe("true");
  });

  it.each([
    [0, false],
    [1, true],
  ])(
    "mentions the AI follows in the reset-all notice only while one is followed (%i followed)",
    async (count, named) => {
      const live = mount();
      const follows = Object.fromEntries(
        Array.from({ length: count }, (_, i) => [
          `ai-0${i}`,
          { aiId: `ai-0${i}`, aiName: "연습", active: true, startedAt: null, settings: {}, pairAiIds: [] },
        ]),
      ) as never;
      await act(async () => {
        aiControllers(live).ai.store.setState({ follows });
        live.store.setState({ run: "running", runMode: "real" });
      });
      const shown: string[] = [];
      const stop = onWindowEvent(WINDOW_EVENTS.showGlobalAlert, (request) => shown.push(request.msg));
      await act(async () => fireEvent.click(screen.getByTestId(TID.bottomResetAll)));
      stop();
      expect(shown).toHaveLength(1);
      expect(
        shown[0]?.startsWith("현재 진행 중인 베팅이 끝난 후 파롤리를 제외한\n모든 테이블의 단계가 초기화됩니다."),
      ).toBe(true);
      expect(shown[0]?.includes("AI 따라가기도 1단계부터 다시 겁니다.")).toBe(named);
    },
  );

  it("opens the arming dialog by itself when the engine asks for the login id, and closing drops the ask", async () => {
    const live = mount();
    expect(screen.queryByTestId(TID.realArmDialog)).toBeNull();
    await act(async () => live.real.store.setState({ needUid: true }));
    const dialog = await screen.findByTestId(TID.realArmDialog);
    expect(dialog.textContent).toContain("사이트 로그인 아이디");
    await act(async () => fireEvent.click(screen.getByTestId(TID.realArmCancel)));
    expect(live.real.view.needUid).toBe(false);
  });
});
