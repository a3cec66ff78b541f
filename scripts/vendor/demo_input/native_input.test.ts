import { Window } from "happy-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { nativeDemoInput, type Request } from "./native_input";

const domains = ["evo-games.test", "evo-live.test", "evo-tables.test", "evo-studio.test"];
const gameUrl = "https://babylon.evo-games.test/frontend/evo/r2/#app=baccarat.multiplay";

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The practice multiplay markup in a window whose layout the test lays out: each element given a box is drawn in
 * the order given, the last one on top, so `elementFromPoint` hits it. Elements without a box fill the window.
 */
class Page {
  readonly window: Window;
  readonly document: Document;
  readonly invoked: unknown[] = [];
  private readonly boxes = new Map<Element, Box>();
  private readonly drawn: Element[] = [];

  constructor(url = gameUrl, width = 1280) {
    this.window = new Window({ url, width, height: 800 });
    this.document = this.window.document as unknown as Document;
    this.document.body.innerHTML = `
      <div data-role="menu-container"></div>
      <button data-role="menu-button">☰</button>
      <div data-role="tablesList">
        ${this.row("baccarat_7", "Baccarat 7")}
        ${this.row("baccarat_8", "Lightning Baccarat")}
      </div>
      <footer>
        <div data-role="revolver-tray">
          ${[1000, 5000, 10000, 25000].map((chip) => `<button data-role="revolver-chip-item"><span data-role="chip-value">${chip.toLocaleString("en")}</span></button>`).join("")}
        </div>
        <button data-role="selected-chip"><span data-role="chip-value">10,000</span></button>
        <div data-role="footer-balance"><span data-role="balance-label-title">잔고</span>: <span data-role="balance-label-value">₩1,000,000</span></div>
      </footer>`;
    const view = this.window as unknown as { __quorvaneHost: unknown };
    view.__quorvaneHost = {
      invoke: (command: string, args: unknown) => this.invoked.push({ command, args }) && Promise.resolve(null),
    };
    const boxes = this.boxes;
    const fill = { left: 0, top: 0, width, height: 800 };
    const prototype = (this.window as unknown as { Element: { prototype: Element } }).Element.prototype;
    prototype.getBoundingClientRect = function (this: Element) {
      const box = boxes.get(this) ?? fill;
      return { ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height } as DOMRect;
    };
    this.document.elementFromPoint = (x: number, y: number) =>
      [...this.drawn].reverse().find((node) => {
        const box = this.boxes.get(node);
        return (
          node.isConnected &&
          box &&
          x >= box.left &&
          x < box.left + box.width &&
          y >= box.top &&
          y < box.top + box.height
        );
      }) ?? this.document.body;
  }

  private row(id: string, name: string): string {
    const spots = ["Player", "Banker", "Tie", "PlayerPair", "BankerPair"]
      .map((spot) => `<button data-role="bet-spot-${spot}"><span data-role="chip-value">0</span></button>`)
      .join("");
    return `<div data-role="table" data-tableid="${id}">
      <span data-role="table-name">${name}</span><span data-role="game-time">12:30:05</span>
      <span data-role="timer">15</span>
      <span data-role="table-limit-min-amount">10,000</span><span data-role="table-limit-max-amount">5,000,000</span>
      ${spots}</div>`;
  }

  find(selector: string): Element {
    const found = this.document.querySelector(selector);
    if (!found) throw new Error(selector);
    return found;
  }

  draw(selector: string | Element, box: Box): Element {
    const node = typeof selector === "string" ? this.find(selector) : selector;
    this.boxes.set(node, box);
    this.drawn.push(node);
    return node;
  }

  ask(request: Request): unknown {
    return nativeDemoInput(request, this.document, domains);
  }

  misses(): unknown[] {
    return this.invoked.map((call) => (call as { args: { events: unknown[] } }).args.events[0]);
  }
}

const room = '[data-tableid="baccarat_7"]';

afterEach(() => {
  vi.useRealTimers();
});

describe("the native demo input script", () => {
  it("reads a room as the page shows it", () => {
    const page = new Page();
    page.draw(`${room} [data-role="bet-spot-Banker"]`, { left: 400, top: 300, width: 80, height: 60 });
    page.find(`${room} [data-role="bet-spot-Banker"] [data-role="chip-value"]`).textContent = "₩5,000";
    expect(page.ask({ action: "evo_probe", tableId: "evo_baccarat_7", side: "Banker" })).toEqual({
      action: "evo_probe",
      found: true,
      menuOpen: false,
      selected: 10000,
      chips: [1000, 5000, 10000, 25000],
      revolver: false,
      seconds: 15,
      cards: 0,
      min: 10000,
      max: 5000000,
      player: 0,
      banker: 5000,
      wallet: 1000000,
      name: "Baccarat 7",
      spot: "ok",
      clock: "12:30:05",
    });
    expect(page.ask({ action: "evo_probe", tableId: "evo_missing" })).toMatchObject({ found: false, name: null });
    expect(page.ask({ action: "evo_probe", tableId: "baccarat_7" })).toBeNull();
  });

  it("tells an open chip tray in a frame that lies off the top window's corner", () => {
    // The sidebar frame fills the right of the window; its tray is open and clickable in its own viewport.
    const sidebar = new Page(gameUrl, 400);
    [...sidebar.document.querySelectorAll('[data-role="revolver-chip-item"]')].forEach((chip, index) => {
      sidebar.draw(chip, { left: 20 + index * 50, top: 700, width: 40, height: 40 });
    });
    const top = new Window({ url: gameUrl, width: 1280, height: 800 });
    const topDocument = top.document as unknown as Document;
    topDocument.body.innerHTML = '<div class="sidebar-container"><iframe></iframe></div>';
    const frame = topDocument.querySelector("iframe") as HTMLIFrameElement;
    Object.defineProperty(frame, "contentDocument", { get: () => sidebar.document });
    Object.defineProperty(frame, "offsetWidth", { value: 400 });
    Object.defineProperty(frame, "offsetHeight", { value: 800 });
    frame.getBoundingClientRect = () =>
      ({ left: 880, top: 0, width: 400, height: 800, x: 880, y: 0, right: 1280, bottom: 800 }) as DOMRect;
    topDocument.elementFromPoint = () => frame;

    expect(nativeDemoInput({ action: "evo_probe", tableId: "evo_baccarat_7" }, topDocument, domains)).toMatchObject({
      found: true,
      revolver: true,
    });
    expect(nativeDemoInput({ action: "evo_chip", amount: 1000 }, topDocument, domains)).toEqual({
      x: 920,
      y: 720,
      action: "evo_chip",
    });
  });

  it("points at a spot only where a press would reach it", () => {
    const page = new Page();
    page.draw(`${room} [data-role="bet-spot-Player"]`, { left: 300, top: 300, width: 80, height: 60 });
    const request = { action: "evo_spot", tableId: "evo_baccarat_7", side: "Player" };
    expect(page.ask(request)).toEqual({ x: 340, y: 330, action: "evo_spot" });

    page.draw(page.find('[data-role="revolver-chip-item"]'), { left: 320, top: 310, width: 40, height: 40 });
    expect(page.ask(request)).toBeNull();
    expect(page.ask({ action: "evo_probe", tableId: "evo_baccarat_7", side: "Player" })).toMatchObject({
      spot: "covered_chips",
    });

    const cover = new Page();
    cover.draw(`${room} [data-role="bet-spot-Player"]`, { left: 1250, top: 300, width: 80, height: 60 });
    expect(cover.ask(request)).toBeNull();
  });

  it("finds a chip only when exactly one of its amount can be pressed", () => {
    const page = new Page();
    const chips = [...page.document.querySelectorAll('[data-role="revolver-chip-item"]')];
    chips.forEach((chip, index) => {
      page.draw(chip, { left: 100 + index * 50, top: 700, width: 40, height: 40 });
    });
    expect(page.ask({ action: "evo_chip", amount: 5000 })).toEqual({ x: 170, y: 720, action: "evo_chip" });
    const copy = chips[1]?.cloneNode(true) as Element;
    chips[1]?.after(copy);
    page.draw(copy, { left: 400, top: 700, width: 40, height: 40 });
    expect(page.ask({ action: "select_chip", amount: 5000 })).toBeNull();
    expect(page.misses().at(-1)).toMatchObject({ action: "select_chip", reason: "chips_2" });
  });

  it("refuses a keep-alive press of an old intent or of another round", () => {
    vi.useFakeTimers({ now: 1_767_225_600_000 });
    const page = new Page();
    page.draw(`${room} [data-role="bet-spot-Player"]`, { left: 300, top: 300, width: 80, height: 60 });
    const press = { action: "player", tableId: "baccarat_7", clock: "12:30:05", intentAt: Date.now() - 1_500 };
    expect(page.ask(press)).toEqual({ x: 340, y: 330, action: "player" });
    expect(page.ask({ ...press, intentAt: Date.now() - 1_501 })).toBeNull();
    expect(page.ask({ ...press, clock: "12:30:06" })).toBeNull();
    // The row's checks go timer, minimum, then cards, so a dealt card does not hide a table of another minimum.
    page.find(room).insertAdjacentHTML("beforeend", '<span data-role="card"></span>');
    page.find(`${room} [data-role="table-limit-min-amount"]`).textContent = "5,000";
    expect(page.ask({ ...press, intentAt: Date.now() })).toBeNull();
    page.find(`${room} [data-role="table-limit-min-amount"]`).textContent = "10,000";
    expect(page.ask({ ...press, intentAt: Date.now() })).toBeNull();
    expect(page.misses().map((miss) => (miss as { reason: string }).reason)).toEqual([
      "intent_age",
      "clock",
      "min",
      "closed",
    ]);
  });

  it("answers nothing outside the game and reports a repeated miss twice in ten minutes", () => {
    vi.useFakeTimers({ now: 1_767_225_600_000 });
    const page = new Page("https://www.casino-practice.test/");
    for (let miss = 0; miss < 50; miss += 1) {
      expect(page.ask({ action: "menu" })).toBeNull();
      vi.advanceTimersByTime(10_000);
    }
    vi.advanceTimersByTime(100_000);
    page.ask({ action: "menu" });
    expect(page.misses()).toEqual([
      expect.objectContaining({ kind: "evo_script_miss", script: "demo_target", reason: "not_evolution", count: 1 }),
      expect.objectContaining({ reason: "not_evolution", count: 50 }),
    ]);
  });

  it("passes over a document whose menu is open and closes it through the title row's button", () => {
    const page = new Page();
    page.draw('[data-role="menu-button"]', { left: 10, top: 10, width: 30, height: 30 });
    page.find('[data-role="menu-container"]').innerHTML =
      '<div class="title-row"><h2>게임 기록</h2><button class="close">×</button></div>';
    page.draw(".title-row", { left: 300, top: 100, width: 400, height: 40 });
    page.draw(".close", { left: 660, top: 105, width: 30, height: 30 });
    expect(page.ask({ action: "menu" })).toBeNull();
    expect(page.misses().at(-1)).toMatchObject({ reason: "menu_open" });
    expect(page.ask({ action: "close_menu" })).toEqual({ x: 675, y: 120, action: "close_menu" });
  });

  it("puts back the scroll positions that a mount moved", () => {
    const page = new Page();
    const list = page.find('[data-role="tablesList"]') as HTMLElement;
    Object.defineProperty(list, "scrollHeight", { value: 4000 });
    Object.defineProperty(list, "clientHeight", { value: 600 });
    list.scrollTop = 300;
    const view = page.window as unknown as { __quorvaneEvolutionMount: unknown };
    view.__quorvaneEvolutionMount = (tableId: string | null, _document: Document, scrolled: HTMLElement) => {
      if (tableId === null) return null;
      scrolled.scrollTop = 1800;
      return { moved: true, reason: "scrolling" };
    };
    expect(page.ask({ action: "evo_mount", tableId: "evo_baccarat_40" })).toEqual({
      action: "evo_mount",
      moved: true,
      reason: "scrolling",
    });
    expect(page.ask({ action: "evo_mount", tableId: "evo_baccarat_7" })).toMatchObject({ reason: "mounted" });
    expect(page.ask({ action: "evo_restore" })).toEqual({ action: "evo_restore", restored: 1 });
    expect(list.scrollTop).toBe(300);
  });
});
