// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { scriptedClient } from "../../state/testBridge";
import { DashboardUiProvider, dashActions } from "../../ui/dashboardUi";
import { lockOf } from "../settings/patterns/lock";
import { HistoryTab } from "./HistoryTab";
import { HISTORY_KEYS } from "./historyModel";

const report = {
  total: { key: "total", label: "합계", bets: 9, won: 2, lost: 7, profit: -30_000 },
  byDay: [],
  byPattern: [{ key: "PPB>P", label: "PPB ▶ P", bets: 7, won: 2, profit: -30_000 }],
  byTable: [],
  byOrigin: [],
};

async function mount() {
  const { client } = scriptedClient((command) => (command === "live.realReport" ? { data: report } : { data: {} }));
  const live = new LiveController(new SessionController(client), null);
  const password = await lockOf("1234");
  live.setStrategy({
    patterns: [
      {
        id: "a",
        name: "잠긴 서식",
        type: "normal",
        active: true,
        sequences: [
          ["P", "P", "B", "P"],
          ["B", "P"],
        ],
        password,
      },
    ],
  });
  showTab(live, "real");
  await act(async () => new Promise((done) => setTimeout(done, 20)));
  return live;
}

/** The tab open at `view` in an open settings panel. */
function showTab(live: LiveController, view: string) {
  localStorage.setItem(HISTORY_KEYS.view, view);
  dashActions.openSettings("history");
  render(
    <StoreProvider session={live.session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <HistoryTab />
        </DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("the seven-day report's «끄기»", () => {
  it("changes a locked pattern only once its code is given", async () => {
    const live = await mount();
    await act(async () => fireEvent.click(screen.getByTestId("history-pattern-off-PPB>P")));
    expect(screen.getByTestId("history-off-unlock")).toBeTruthy();
    expect(live.state.strategy.patterns[0]?.sequences).toHaveLength(2);

    const digits = screen.getByTestId("history-off-unlock-digits");
    await act(async () => fireEvent.change(digits, { target: { value: "9999" } }));
    await act(async () => fireEvent.click(screen.getByTestId("history-off-unlock-submit")));
    // The code is checked by its digest, which the page works out asynchronously.
    expect((await screen.findByRole("alert")).textContent).toBe("비밀번호가 일치하지 않습니다.");
    expect(live.state.strategy.patterns[0]?.sequences).toHaveLength(2);

    await act(async () => fireEvent.change(digits, { target: { value: "1234" } }));
    await act(async () => fireEvent.click(screen.getByTestId("history-off-unlock-submit")));
    await waitFor(() => expect(live.state.strategy.patterns[0]?.sequences).toEqual([["B", "P"]]));
    expect(screen.queryByTestId("history-off-unlock")).toBeNull();
    expect(screen.getByText("꺼짐")).toBeTruthy();
  });
});

describe("the bet history's «더 보기»", () => {
  it("drops a page that was asked for before the range changed", async () => {
    const row = (id: string, day: string) => ({
      id,
      at: `2026-12-${day}T03:00:00Z`,
      tableId: "evo_a",
      side: "P",
      amount: 1_000,
      outcome: "won",
      source: "pattern",
    });
    const { client } = scriptedClient(() => ({ data: {} }));
    let late: (page: unknown) => void = () => {};
    client.betHistory = ({ range, page }) => {
      if (page === 2) return new Promise((resolve) => (late = resolve));
      const day = range === "today" ? "28" : "27";
      const items = Array.from({ length: range === "today" ? 50 : 3 }, (_, i) => row(`${range}-${i}`, day));
      return Promise.resolve({ items, total: range === "today" ? 60 : 3 });
    };
    showTab(new LiveController(new SessionController(client), null), "bets");
    const more = await screen.findByText("더 보기 (10)");
    await act(async () => fireEvent.click(more));
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "어제" })));
    await waitFor(() => expect(screen.getByTestId("history-bet-rows").querySelectorAll("tbody tr")).toHaveLength(3));
    await act(async () => late({ items: Array.from({ length: 10 }, (_, i) => row(`today-${50 + i}`, "28")) }));
    expect(screen.getByTestId("history-bet-rows").querySelectorAll("tbody tr")).toHaveLength(3);
    expect(screen.queryByText(/불러오는 중…/)).toBeNull();
  });
});

describe("the older runs", () => {
  it("names each cell by its column, which is all a row drawn as a card shows, and tells the stop reason by its label", async () => {
    const run = {
      id: "r1",
      state: "stopped",
      ruleName: "뱅커 둘 뒤 뱅커",
      ruleVersion: 2,
      startedAt: "2026-01-05T03:00:00Z",
      endedAt: "2026-01-05T03:09:00Z",
      book: { start: 100_000, current: 92_500, settledRounds: 2 },
      stopReason: "stop_loss",
      observedRounds: 5,
    };
    const { client } = scriptedClient((command) => {
      if (command === "sessions.list") return { data: { items: [run] } };
      if (command === "sessions.get") return { data: run };
      return { data: { items: [] } };
    });
    showTab(new LiveController(new SessionController(client), null), "legacy");
    const row = await screen.findByTestId("history-legacy-run-r1");
    const headers = [...screen.getByTestId("history-legacy-runs").querySelectorAll("thead th")].map(
      (cell) => cell.textContent,
    );
    const labels = [...row.querySelectorAll("td")].map((cell) => cell.getAttribute("data-label"));
    expect(labels).toEqual([...headers.slice(0, -1), null]);
    expect(row.querySelector('[data-label="종료 이유"]')?.textContent).toBe("손실 한도 도달");
    expect(row.querySelector('[data-label="가상 손익"]')?.textContent).toBe("−7,500");

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "상세" })));
    const figures = await screen.findByTestId("history-legacy-figures");
    expect(figures.textContent).toContain("종료 이유손실 한도 도달");
    expect(screen.getByTestId("history-legacy-status").textContent).toContain("종료 이유: 손실 한도 도달");
  });

  it("pages through more than 20 runs, and each page asks for its own", async () => {
    const runs = Array.from({ length: 21 }, (_, index) => ({
      id: `r${index + 1}`,
      state: "stopped",
      ruleName: "규칙",
      ruleVersion: 1,
      startedAt: "2026-01-05T03:00:00Z",
      observedRounds: 1,
    }));
    const asked: unknown[] = [];
    const { client } = scriptedClient((command, payload) => {
      if (command !== "sessions.list") return { data: { items: [] } };
      asked.push(payload.page);
      const page = Number(payload.page);
      return { data: { items: runs.slice((page - 1) * 20, page * 20), total: runs.length } };
    });
    showTab(new LiveController(new SessionController(client), null), "legacy");
    await screen.findByTestId("history-legacy-run-r20");
    const pager = () => screen.getByText(/총 21건/);
    expect(pager().textContent).toContain("총 21건 · 1/2 페이지");
    expect((screen.getByRole("button", { name: "이전" }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "다음" })));
    await screen.findByTestId("history-legacy-run-r21");
    expect(screen.queryByTestId("history-legacy-run-r1")).toBeNull();
    expect(pager().textContent).toContain("2/2 페이지");
    expect((screen.getByRole("button", { name: "다음" }) as HTMLButtonElement).disabled).toBe(true);
    expect(asked).toEqual([1, 2]);
  });
});
