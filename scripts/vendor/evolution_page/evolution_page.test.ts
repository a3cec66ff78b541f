import { Window } from "happy-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RoomMount } from "./mount";
import { RoundPeek } from "./peek";

const rowHeight = 100;

/** A virtual room list of `count` rooms: only the rows within its 300 px height are in the document. */
function virtualList(count: number) {
  const window = new Window({ url: "https://babylon.evo-games.test/frontend/evo/r2/" });
  const document = window.document as unknown as Document;
  document.body.innerHTML = '<div data-role="menu-container"></div><div data-role="tablesList"></div>';
  const list = document.querySelector('[data-role="tablesList"]') as HTMLElement;
  const rows = new Map<number, { clock: string; timer: string; result: boolean }>();
  for (let index = 0; index < count; index += 1) rows.set(index, { clock: "12:00:00", timer: "", result: false });
  let top = 0;
  const render = () => {
    list.innerHTML = "";
    for (const [index, row] of rows) {
      if (index * rowHeight + rowHeight <= top || index * rowHeight >= top + 300) continue;
      list.insertAdjacentHTML(
        "beforeend",
        `<div data-role="table" data-tableid="t${index}"><span data-role="game-time">${row.clock}</span>
         <span data-role="timer">${row.timer}</span>${row.result ? '<span data-role="round-result"></span>' : ""}</div>`,
      );
    }
  };
  Object.defineProperty(list, "scrollHeight", { value: count * rowHeight });
  Object.defineProperty(list, "clientHeight", { value: 300 });
  Object.defineProperty(list, "scrollTop", {
    get: () => top,
    set: (value: number) => {
      top = value;
      render();
    },
  });
  render();
  return { document, list, rows, render };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("the page functions of native input", () => {
  it("walks the virtual list until the room's row is rendered", () => {
    vi.useFakeTimers();
    const { document, list } = virtualList(40);
    const rooms = new RoomMount();
    expect(rooms.mount("evo_t2", document, list)).toEqual({ moved: false, reason: "mounted" });
    expect(rooms.mount("evo_t25", document, list)).toEqual({ moved: true, reason: "scrolling" });
    vi.advanceTimersByTime(1_000);
    expect(document.querySelector('[data-tableid="t25"]')).not.toBeNull();
    const stopped = list.scrollTop;
    vi.advanceTimersByTime(1_000);
    expect(list.scrollTop).toBe(stopped);
    expect(rooms.mount("evo_t39", document, list).moved).toBe(true);
    expect(rooms.mount(null)).toEqual({ moved: false, reason: "ended" });
  });

  it("watches a room until its result shows and puts the list back", () => {
    vi.useFakeTimers();
    let now = 0;
    const { document, list, rows, render } = virtualList(20);
    const peek = new RoundPeek(
      () => [document],
      new RoomMount(),
      () => now,
    );
    expect(peek.handle({ action: "start", tableId: "evo_t12", clock: "12:00:00" })).toMatchObject({ state: "started" });
    vi.advanceTimersByTime(1_000);
    expect(peek.handle({ action: "status" })).toMatchObject({ state: "running" });
    const row = rows.get(12);
    if (row) row.result = true;
    render();
    expect(peek.handle({ action: "status" })).toMatchObject({ state: "running" });
    now += 1_200;
    expect(peek.handle({ action: "status" })).toEqual({ state: "ended", why: "result", seconds: null, ms: 1_200 });
    expect(list.scrollTop).toBe(0);

    expect(peek.handle({ action: "start", tableId: "evo_t1", clock: "12:00:01" })).toMatchObject({ state: "started" });
    expect(peek.handle({ action: "status" })).toMatchObject({ state: "ended", why: "next_round" });
    expect(peek.handle({ action: "start", tableId: "evo_t1", clock: "12:00:00" })).toMatchObject({ state: "started" });
    const betting = rows.get(1);
    if (betting) betting.timer = "12";
    render();
    expect(peek.handle({ action: "status" })).toMatchObject({ state: "ended", why: "betting", seconds: 12 });
    expect(peek.handle({ action: "start", tableId: "t1", clock: "12:00:00" })).toMatchObject({ why: "bad_table" });
  });
});
