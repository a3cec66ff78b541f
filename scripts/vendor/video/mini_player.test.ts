// @vitest-environment happy-dom
import { beforeAll, describe, expect, it } from "vitest";
import { installMiniPlayer } from "./mini_player";

const ROW_PX = 100;
const LIST_PX = 300;
// Korean Speed rooms far apart, so that at most one is mounted at a time.
const NAMES = Array.from({ length: 12 }, (_, index) =>
  index === 0 || index === 8 ? `코리안 스피드 바카라 ${index}` : `바카라 ${index}`,
);

/** The vendor's room list: it mounts only the rows in its viewport, and lays them out by its scroll position. */
function virtualList(): HTMLElement {
  const list = document.createElement("div");
  list.setAttribute("data-role", "tablesList");
  let top = 0;
  const box = (y: number, height: number) => ({ top: y, bottom: y + height, height, width: 300, left: 0, right: 300 });
  const render = () => {
    list.replaceChildren();
    NAMES.forEach((name, index) => {
      const y = index * ROW_PX - top;
      if (y + ROW_PX <= 0 || y >= LIST_PX) return;
      const row = document.createElement("div");
      row.setAttribute("data-role", "table");
      row.setAttribute("data-tableid", `t${index}`);
      row.innerHTML = `<span data-role="table-name">${name}</span><button data-role="video-button"></button>`;
      row.getBoundingClientRect = () => box(y, ROW_PX) as DOMRect;
      (row.firstElementChild as HTMLElement).getBoundingClientRect = () => box(y, 20) as DOMRect;
      (row.lastElementChild as HTMLElement).getBoundingClientRect = () => box(y + 60, 20) as DOMRect;
      list.append(row);
    });
  };
  Object.defineProperties(list, {
    scrollHeight: { get: () => NAMES.length * ROW_PX },
    clientHeight: { get: () => LIST_PX },
    scrollTop: {
      get: () => top,
      set: (value: number) => {
        top = Math.max(0, Math.min(value, NAMES.length * ROW_PX - LIST_PX));
        render();
      },
    },
  });
  list.getBoundingClientRect = () => box(0, LIST_PX) as DOMRect;
  render();
  return list;
}

type Answer = { reason: string; focused: boolean; rooms: { tableId: string }[] };
const ask = (request: unknown) =>
  (window as unknown as { __quorvaneEvolutionVideo(request: unknown): Answer }).__quorvaneEvolutionVideo(request);

let list: HTMLElement;
beforeAll(() => {
  list = virtualList();
  document.body.append(list);
  // The sidebar frame stays out of the document: the test reads the rows of this one.
  const frame = document.createElement("iframe");
  installMiniPlayer(window, null, () => ({ document, view: window, frame }));
});

describe("the room video view's reveal", () => {
  it("counts a list with few Korean Speed rows in sight from the top, then parks it where they fit", () => {
    list.scrollTop = 750;
    const reasons: string[] = [];
    let answer = ask({ action: "reveal", mode: "search" });
    expect(list.scrollTop).toBeGreaterThan(0);
    reasons.push(answer.reason);
    // A list request while the walk runs is told the page is busy.
    expect(ask({ action: "list" }).reason).toBe("video_view_busy");
    while (answer.reason === "video_seek_more" && reasons.length < 40) {
      answer = ask({ action: "reveal", mode: "search" });
      reasons.push(answer.reason);
    }
    expect(reasons.at(-1)).toBe("video_table_focused");
    // Steps of nine tenths of the list, at least 120 px, over 1,200 px: the walk ended at the list's end.
    expect(reasons.length).toBeGreaterThan(3);
    expect(reasons.length).toBeLessThanOrEqual(37);
    // The walk saw both rooms; no one list height holds both, so it parks at the first of them.
    expect(list.scrollTop).toBe(0);
    expect(answer.focused).toBe(true);

    // Counted recently: the next search places the mounted room instead of walking again.
    list.scrollTop = 800;
    expect(ask({ action: "reveal", mode: "search" }).reason).toBe("video_table_focused");
    expect(list.scrollTop).toBe(800);
    expect(ask({ action: "list" }).rooms.map((room) => room.tableId)).toEqual(["evo_t8"]);
  });

  it("refuses a request outside its form", () => {
    for (const request of [
      { action: "reveal", mode: "Search" },
      { action: "reveal", shown: ["evo_a", "evo_b", "evo_c", "evo_d"] },
      { action: "list", mode: "search" },
      { action: "focus", tableId: "evo_" },
      { action: "list", extra: 1 },
      null,
    ]) {
      expect(ask(request).reason, JSON.stringify(request)).toBe("invalid_request");
    }
  });
});
