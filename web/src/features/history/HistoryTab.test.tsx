// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LiveController } from "../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../state/providers";
import { SessionController } from "../../state/session";
import { scriptedClient } from "../../state/testBridge";
import { useConsoleRoutes } from "../../ui/consoleRoutes";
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

describe("the seven-day report", () => {
  it("offers «끄기» for a received condition table, and the line stays marked when the view comes back", async () => {
    const { client } = scriptedClient((command) => (command === "live.realReport" ? { data: report } : { data: {} }));
    const live = new LiveController(new SessionController(client), null);
    live.setStrategy({ patterns: [], entries: [{ id: "r1", pattern: ["P", "P", "B"], bet: "P" }] });
    showTab(live, "real");
    await screen.findByTestId("history-report-total");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "PPB ▶ P 서식 끄기" })));
    // The table became the seeded pattern, and the sequence left it with nothing.
    expect(live.state.strategy.entries).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "베팅 내역" })));
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "성적" })));
    await screen.findByTestId("history-block-서식별");
    expect(screen.getByTestId("history-block-서식별").textContent).toContain("꺼짐");
  });

  it("keeps the last report under the error of a failed refresh, and shows another kind only when it comes", async () => {
    let failing = false;
    const { client } = scriptedClient((command, payload) => {
      if (command !== "live.realReport") return { data: {} };
      if (failing) return { error: { code: "storage_busy", message: "서버 저장소: 잠시 사용 중입니다.", status: 503 } };
      return { data: payload.kind === "real" ? { ...report, total: { ...report.total, bets: 0 } } : report };
    });
    showTab(new LiveController(new SessionController(client), null), "real");
    await screen.findByTestId("history-report-total");
    failing = true;
    await act(async () => dashActions.closeSettings());
    await act(async () => dashActions.openSettings("history"));
    expect((await screen.findByRole("alert")).textContent).toContain("서버 저장소");
    expect(screen.getByTestId("history-report-total").textContent).toContain("9판");
    failing = false;
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "실베팅" })));
    expect(screen.queryByTestId("history-report-total")).toBeNull();
    await screen.findByText("최근 7일 실베팅이 없습니다.");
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

describe("the bet history read again", () => {
  it("keeps its rows under the error when the reopened panel cannot read them, and drops them for another range", async () => {
    let failing = false;
    const { client } = scriptedClient(() => ({ data: {} }));
    client.betHistory = ({ range }) => {
      if (failing) return Promise.reject(new Error("베팅 내역 서버가 바쁩니다."));
      const items = [{ id: `${range}-1`, at: "2026-12-28T03:00:00Z", tableId: "evo_a", side: "P", amount: 1_000 }];
      return Promise.resolve({ items, total: 1 });
    };
    showTab(new LiveController(new SessionController(client), null), "bets");
    await screen.findByTestId("history-bet-rows");
    failing = true;
    await act(async () => dashActions.closeSettings());
    await act(async () => dashActions.openSettings("history"));
    expect((await screen.findByRole("alert")).textContent).toBe("베팅 내역 서버가 바쁩니다.");
    expect(screen.getByTestId("history-bet-rows").querySelectorAll("tbody tr")).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByRole("radio", { name: "어제" })));
    expect(screen.queryByTestId("history-bet-rows")).toBeNull();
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

  it("shows the run a link opens as its own, and keeps a shown run under the error of a failed refresh", async () => {
    const run = (id: string) => ({
      id,
      state: "stopped",
      ruleName: `규칙 ${id}`,
      ruleVersion: 1,
      startedAt: "2026-01-05T03:00:00Z",
      book: { start: 100_000, current: 100_000, settledRounds: 0 },
      observedRounds: 1,
    });
    let failing = false;
    const asked: unknown[] = [];
    const { client } = scriptedClient((command, payload) => {
      const id = String(payload.id);
      if (command === "sessions.list") return { data: { items: [run("r1")] } };
      if (command === "sessions.get") {
        return failing ? { error: { code: "storage_busy", message: "잠시 사용 중", status: 503 } } : { data: run(id) };
      }
      if (command === "sessions.events") {
        asked.push(payload);
        const event = { id: `${id}-e1`, sequence: 1, kind: "state", state: "stopped", tableId: null };
        return { data: { items: [event], hasMore: false } };
      }
      return { data: {} };
    });
    function Routes() {
      useConsoleRoutes();
      return null;
    }
    showTab(new LiveController(new SessionController(client), null), "legacy");
    render(<Routes />);
    const row = await screen.findByTestId("history-legacy-run-r1");
    await act(async () => fireEvent.click(within(row).getByRole("button", { name: "상세" })));
    await screen.findByText("기록 타임라인 (1)");

    await act(async () => {
      window.location.hash = "#/sessions/r2";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    await waitFor(() => expect(screen.getByTestId("history-legacy-settings").textContent).toContain("규칙 r2"));
    expect(screen.getByText("기록 타임라인 (1)")).toBeTruthy();
    // The second run's timeline is read from its start, not after the first run's last event.
    expect(asked.at(-1)).toEqual({ id: "r2", pageSize: 100 });

    failing = true;
    await act(async () => fireEvent.click(within(screen.getByTestId("history-legacy-status")).getByRole("button")));
    expect((await screen.findByRole("alert")).textContent).toContain("최근 조회 실패. 아래는 이전 조회 결과입니다.");
    expect(screen.getByTestId("history-legacy-settings").textContent).toContain("규칙 r2");
  });
});
