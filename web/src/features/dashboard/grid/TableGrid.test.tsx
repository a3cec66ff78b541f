// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeLiveTransport } from "../../../client/fakeLiveTransport";
import { LiveClient } from "../../../client/liveClient";
import { LiveController } from "../../../state/live/liveController";
import { LiveProvider, StoreProvider } from "../../../state/providers";
import { SessionController } from "../../../state/session";
import { DASH_KEYS, DashboardUiProvider, dashActions } from "../../../ui/dashboardUi";
import { TID } from "../../../ui/testIds";
import { TableGrid } from "./TableGrid";

const at = "2026-12-28T03:00:00.000Z";
let round = 0;

function world(onRender: () => void = () => {}) {
  const { transport, deliver } = fakeLiveTransport();
  const session = new SessionController(null);
  const live = new LiveController(session, new LiveClient(transport));
  const send = (events: object[]) => act(() => deliver({ type: "events", events, at }));
  const results = (tableId: string, outcomes: string, when = at) => {
    round += 1;
    send(
      [...outcomes].map((result, index) => ({
        kind: "result",
        at: when,
        tableId,
        roundId: `${tableId}-${round}-${index}`,
        result,
        score: { player: 3, banker: 7 },
        natural: false,
      })),
    );
  };
  const view = render(
    <StoreProvider session={session}>
      <LiveProvider live={live}>
        <DashboardUiProvider>
          <Profiler id="grid" onRender={onRender}>
            <TableGrid />
          </Profiler>
        </DashboardUiProvider>
      </LiveProvider>
    </StoreProvider>,
  );
  const tables = ["evo_a", "evo_b", "evo_c"];
  send([
    { kind: "tables", tables: tables.map((id) => ({ id, name: id, provider: "evolution", gameType: "baccarat" })) },
  ]);
  return { view, results, live, send };
}

const card = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${TID.card(id)}"]`);
const roadPicture = (id: string) =>
  [...(card(id)?.querySelectorAll(".hb-road-col") ?? [])].map((column) =>
    [...column.children].map((cell) => (cell as HTMLElement).dataset.r ?? ".").join(""),
  );

describe("the table grid", () => {
  beforeEach(() => {
    localStorage.clear();
    dashActions.setDensity("reference");
    dashActions.clearCardRoads();
  });
  afterEach(cleanup);

  it("draws each card's road from its history, with the tail and the ties", () => {
    const { results } = world();
    results("evo_a", "PPPPPPPP");
    expect(roadPicture("evo_a")).toEqual(["PPPPPP", ".....P", ".....P"]);
    results("evo_b", "TBTTPP");
    expect(roadPicture("evo_b")).toEqual(["B.....", "PP...."]);
    const tied = card("evo_b")?.querySelector<HTMLElement>(".hb-road-cell[data-r='B']");
    expect(tied?.dataset.tie).toBe("2");
    expect(card("evo_b")?.querySelector(".hb-road")?.getAttribute("aria-label")).toBe("최근 결과 T B T T P P");
  });

  it("draws a stacked road without ties when the card's own mode asks for one", () => {
    const { results } = world();
    results("evo_a", "PBTPBP");
    act(() => dashActions.setCardRoad("evo_a", "3"));
    expect(roadPicture("evo_a")).toEqual(["PBP", "BP."]);
    expect(localStorage.getItem(DASH_KEYS.cardRoads)).toBe('{"evo_a":"3"}');
  });

  it("lists the dense strip's results newest first", () => {
    const { results } = world();
    act(() => dashActions.setDensity("dense"));
    results("evo_a", "PPTB");
    const dots = [...(card("evo_a")?.querySelectorAll(`[data-testid="${TID.cardStrip("evo_a")}"] .hb-dot`) ?? [])];
    expect(dots.map((dot) => dot.textContent)).toEqual(["B", "T", "P", "P"]);
  });

  it("puts the table of the newest result first in the single room mode and spotlights it", () => {
    const { results, live } = world();
    act(() => live.setStrategy({ roomMode: "single" }));
    const order = () => [...document.querySelectorAll<HTMLElement>(".hb-card")].map((each) => each.id);
    const spotlit = () =>
      [...document.querySelectorAll<HTMLElement>(".hb-card[data-highlight='on']")].map((each) => each.id);
    results("evo_b", "P", new Date().toISOString());
    expect(order()[0]).toBe("table-evo_b");
    expect(spotlit()).toEqual(["table-evo_b"]);
    act(() => live.setStrategy({ roomMode: "multi" }));
    expect(spotlit()).toEqual([]);
  });

  it("redraws only the card whose table had an event", async () => {
    const { results } = world();
    results("evo_a", "P");
    results("evo_b", "B");
    const touched = new Set<string>();
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        const target = record.target instanceof Element ? record.target : record.target.parentElement;
        touched.add(target?.closest(".hb-card")?.id ?? "outside");
      }
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    results("evo_b", "P");
    await new Promise((resolve) => setTimeout(resolve, 0));
    observer.disconnect();
    expect([...touched]).toEqual(["table-evo_b"]);
  });

  it("counts a round down from the moment it opened, and says when its table stopped telling anything", () => {
    vi.useFakeTimers({ now: Date.parse(at), toFake: ["Date", "setTimeout", "clearTimeout"] });
    try {
      const { results, send } = world();
      const status = () => document.querySelector(`[data-testid="${TID.statusBand("evo_a")}"]`);
      results("evo_a", "P");
      // Ten minutes without a word from the table (its room was off the vendor's screen), then a round opens.
      act(() => vi.advanceTimersByTime(600_000));
      const opened = new Date().toISOString();
      send([{ kind: "betsopen", at: opened, tableId: "evo_a", roundId: "evo_a-late", seconds: 15 }]);
      expect(status()?.textContent).toBe("15초 남음");
      act(() => vi.advanceTimersByTime(5_000));
      expect(status()?.textContent).toBe("10초 남음");
      // Past a minute of silence the card no longer shows the round as if it were still dealt.
      act(() => vi.advanceTimersByTime(56_000));
      expect(status()?.textContent).toBe("수신 없음 · 업체 창 화면 밖");
      expect(status()?.getAttribute("data-state")).toBe("unfollowed");
      send([{ kind: "closed", at: new Date().toISOString(), tableId: "evo_a", roundId: "evo_a-late" }]);
      expect(status()?.textContent).toBe("카드 오픈 중");
    } finally {
      vi.useRealTimers();
    }
  });

  it("follows the vendor clock's skew in the countdown, drawing again only when the shown second moves", () => {
    vi.useFakeTimers({ now: Date.parse(at), toFake: ["Date", "setTimeout", "clearTimeout"] });
    try {
      let renders = 0;
      const { send, live } = world(() => {
        renders += 1;
      });
      const status = () => document.querySelector(`[data-testid="${TID.statusBand("evo_a")}"]`)?.textContent;
      send([{ kind: "betsopen", at: new Date().toISOString(), tableId: "evo_a", roundId: "evo_a-1", seconds: 15 }]);
      act(() => live.store.setState({ clockSkewMs: 0 }));
      act(() => vi.advanceTimersByTime(300));
      expect(status()).toBe("15초 남음");
      // A step of the skew inside the same second draws nothing.
      renders = 0;
      act(() => live.store.setState({ clockSkewMs: 100 }));
      expect(renders).toBe(0);
      // One that crosses a second shows at once, and the count goes on from there.
      act(() => live.store.setState({ clockSkewMs: 800 }));
      expect(status()).toBe("14초 남음");
      act(() => vi.advanceTimersByTime(910));
      expect(status()).toBe("13초 남음");
    } finally {
      vi.useRealTimers();
    }
  });
});
