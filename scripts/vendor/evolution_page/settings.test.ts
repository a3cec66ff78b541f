import { Window } from "happy-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PageDocument } from "../demo_input/documents";
import { upkeepStatus } from "./install";
import { EvolutionSettings, isSpeedFamily } from "./settings";
import { settingsLabel } from "./settings_label";
import { RoomSweep } from "./sweep";

const gameUrl = "https://babylon.evo-games.test/frontend/evo/r2/#app=baccarat.multiplay";

const multiplay = `<button data-role="menu-button">☰</button><button data-role="selected-chip">10,000</button>
  <div data-role="tablesList"><div data-role="table" data-tableid="t1"></div></div>
  <div data-role="menu-container"></div>`;

function family(name: string, on: boolean | null): string {
  const checked = on === null ? "" : ` aria-checked="${on}"`;
  return `<div data-role="settings-family"><span data-role="settings-family-name">${name}</span>
    <button data-role="settings-switch"${checked}></button></div>`;
}

const heading = '<button data-role="drawer-back">‹</button><button data-role="drawer-close">×</button>';

function settingsScreen(rows: string[], quality = "자동"): string {
  return `<div data-role="menu-screen-settings">${heading}${rows.join("")}
    <button data-role="settings-quality">화질 <span data-role="settings-quality-value">${quality}</span></button></div>`;
}

/** A page whose multiplay view lies in its top document; `drawer` is the menu container's content. */
function page(drawer = "") {
  const window = new Window({ url: gameUrl });
  const document = window.document as unknown as Document;
  document.body.innerHTML = multiplay;
  const container = document.querySelector('[data-role="menu-container"]') as HTMLElement;
  container.innerHTML = drawer;
  const invoked: unknown[] = [];
  const view = window as unknown as Window & { __quorvaneHost: unknown };
  view.__quorvaneHost = { invoke: (_command: string, args: unknown) => invoked.push(args) && Promise.resolve() };
  const documents: PageDocument[] = [{ document, view: window as unknown as globalThis.Window, chain: [] }];
  let now = 1_000_000;
  const settings = new EvolutionSettings(view as unknown as globalThis.Window, () => now);
  const point = (_top: Document, _at: PageDocument, node: Element, action: string) => ({
    x: 100,
    y: 200,
    action,
    role: node.getAttribute("data-role"),
  });
  const probe = () =>
    settings.resolve({ action: "settings_probe" }, documents, point) as unknown as Record<string, unknown>;
  const act = (action: string, extra: Record<string, unknown> = {}) => {
    const reading = probe();
    return settings.resolve(
      { action, revision: reading.revision, activity: reading.activity, ...extra },
      documents,
      point,
    ) as { role: string } | null;
  };
  return {
    window,
    document,
    container,
    documents,
    settings,
    probe,
    act,
    point,
    invoked,
    tick: (ms: number) => (now += ms),
  };
}

function trusted(window: Window, type: string, init: Record<string, unknown> = {}): Event {
  const Constructor = (window as unknown as { PointerEvent: typeof PointerEvent; Event: typeof Event }).PointerEvent;
  const event = new Constructor(type, { bubbles: true, ...init });
  Object.defineProperty(event, "isTrusted", { value: true });
  return event;
}

afterEach(() => {
  vi.useRealTimers();
});

describe("the settings drawer's reading", () => {
  it("answers the fourteen keys in their order, with the rows, the next switch and the quality", () => {
    const { container, probe } = page();
    container.innerHTML = settingsScreen([
      family("바카라", true),
      family("코리안 스피드 바카라", false),
      family("Speed Baccarat", true),
      family("룰렛", null),
    ]);
    const reading = probe();
    expect(Object.keys(reading)).toEqual([
      "available",
      "revision",
      "activity",
      "menuOpen",
      "settingsOpen",
      "total",
      "enabled",
      "desired",
      "remaining",
      "unknown",
      "next",
      "screen",
      "quality",
      "qualityBest",
    ]);
    expect(reading).toMatchObject({
      available: true,
      revision: 1,
      menuOpen: true,
      settingsOpen: true,
      total: 4,
      enabled: 2,
      desired: 2,
      remaining: 2,
      unknown: 1,
      next: { name: "코리안 스피드 바카라", desired: true },
      screen: "settings",
      quality: { auto: true, height: null },
      qualityBest: null,
    });
  });

  it("names no switch-off while no wanted row reads as on, and counts a repeated name as unknown", () => {
    const { container, probe } = page();
    container.innerHTML = settingsScreen([family("바카라", true), family("Speed Baccarat", null)], "486p");
    expect(probe()).toMatchObject({ next: null, remaining: 1, unknown: 1, quality: { auto: false, height: 486 } });
    container.innerHTML = settingsScreen([
      family("바카라", true),
      family("스피드 바카라", true),
      family("스피드 바카라", true),
      family("Speed Baccarat", true),
    ]);
    expect(probe()).toMatchObject({ next: { name: "바카라", desired: false }, unknown: 2, remaining: 1 });
  });

  it("reads the screens, the best offered height, and no view as the closed reading", () => {
    const { container, probe, document } = page();
    expect(probe()).toMatchObject({ available: true, menuOpen: false, screen: "closed" });
    container.innerHTML = `<div data-role="menu-screen-custom">${heading}<button data-role="quality-height">360p</button>
      <button data-role="quality-height">720p</button><button data-role="quality-height">486p</button></div>`;
    expect(probe()).toMatchObject({ screen: "custom", settingsOpen: false, qualityBest: 720 });
    container.innerHTML = '<div data-role="menu-screen-history">기록</div>';
    expect(probe()).toMatchObject({ screen: "other" });
    document.querySelector('[data-role="selected-chip"]')?.remove();
    expect(probe()).toEqual({
      available: false,
      revision: 0,
      activity: 0,
      menuOpen: false,
      settingsOpen: false,
      total: 0,
      enabled: 0,
      desired: 0,
      remaining: 0,
      unknown: 0,
      next: null,
      screen: "closed",
      quality: null,
      qualityBest: null,
    });
  });

  it("numbers the document the view is read from anew when it moves", () => {
    const first = page();
    const second = page();
    const documents = [...first.documents];
    const resolve = () =>
      first.settings.resolve({ action: "settings_probe" }, documents, first.point) as { revision: number };
    expect(resolve().revision).toBe(1);
    expect(resolve().revision).toBe(1);
    documents.splice(0, 1, ...second.documents);
    expect(resolve().revision).toBe(2);
  });

  it.each([
    ["스피드 바카라", true],
    ["코리안 스피드 바카라 A", true],
    ["Korea Speed Baccarat 7", true],
    ["speed baccarat", true],
    ["바카라 스퀴즈", false],
    ["Speed Baccarat A B", false],
    ["라이트닝 스피드 바카라", false],
  ])("takes %s as a speed-baccarat family: %s", (name, wanted) => {
    expect(isSpeedFamily(name)).toBe(wanted);
  });
});

describe("the settings actions", () => {
  it("gives the one control each action names on its screen, and nothing elsewhere", () => {
    const { container, act } = page();
    expect(act("settings_menu")?.role).toBe("menu-button");
    expect(act("settings_close")).toBeNull();
    container.innerHTML = `<div data-role="menu-screen-menu"><button data-role="drawer-close">×</button>
      <button data-role="menu-tile">게임 기록</button><button data-role="menu-tile">설정</button></div>`;
    expect(act("settings_menu")).toBeNull();
    expect(act("settings_open")?.role).toBe("menu-tile");
    expect(act("settings_close")?.role).toBe("drawer-close");
    expect(act("settings_back")).toBeNull();
    container.innerHTML = settingsScreen([family("바카라", true), family("스피드 바카라", false)]);
    expect(act("settings_toggle", { name: "스피드 바카라", desired: true })?.role).toBe("settings-switch");
    expect(act("settings_toggle", { name: "바카라", desired: false })).toBeNull();
    expect(act("settings_toggle", { name: "스피드 바카라", desired: false })).toBeNull();
    expect(act("settings_quality_open")?.role).toBe("settings-quality");
    container.innerHTML = `<div data-role="menu-screen-quality">${heading}<button data-role="quality-option">자동</button>
      <button data-role="quality-option">사용자 지정</button></div>`;
    expect(act("settings_quality_custom")?.role).toBe("quality-option");
    expect(act("settings_back")?.role).toBe("drawer-back");
    container.innerHTML = `<div data-role="menu-screen-custom">${heading}<button data-role="quality-height">360p</button>
      <button data-role="quality-height">486p</button></div>`;
    expect(act("settings_quality_pick", { height: 360 })).toBeNull();
    expect(act("settings_quality_pick", { height: 486 })?.role).toBe("quality-height");
  });

  it("refuses a request made on another reading and tells it once in ten minutes", () => {
    const { settings, documents, point, invoked, tick, probe } = page();
    const reading = probe() as { revision: number; activity: number };
    const stale = { action: "settings_menu", revision: reading.revision + 1, activity: reading.activity };
    expect(settings.resolve(stale, documents, point)).toBeNull();
    expect(settings.resolve(stale, documents, point)).toBeNull();
    tick(600_000);
    expect(settings.resolve(stale, documents, point)).toBeNull();
    expect(invoked).toHaveLength(2);
    expect((invoked[1] as { events: unknown[] }).events[0]).toMatchObject({
      kind: "evo_script_miss",
      script: "settings",
      action: "settings_menu",
      reason: "stale",
      count: 2,
    });
  });

  it("counts the operator's input but not a press at a point it just handed out", () => {
    const { window, document, act, probe, tick } = page();
    probe();
    const button = document.querySelector('[data-role="menu-button"]') as Element;
    button.dispatchEvent(new (window as unknown as { Event: typeof Event }).Event("pointerdown", { bubbles: true }));
    expect(probe().activity).toBe(0);
    expect(act("settings_menu")).not.toBeNull();
    button.dispatchEvent(trusted(window, "pointerdown", { clientX: 101, clientY: 198 }));
    expect(probe().activity).toBe(0);
    button.dispatchEvent(trusted(window, "pointerdown", { clientX: 104, clientY: 200 }));
    expect(probe().activity).toBe(1);
    tick(1_600);
    button.dispatchEvent(trusted(window, "pointerdown", { clientX: 100, clientY: 200 }));
    document.dispatchEvent(trusted(window, "keydown"));
    expect(probe().activity).toBe(3);
  });
});

describe("the room sweep", () => {
  function list(rooms: number) {
    const window = new Window({ url: gameUrl });
    const document = window.document as unknown as Document;
    document.body.innerHTML = '<div data-role="tablesList"></div>';
    const element = document.querySelector('[data-role="tablesList"]') as HTMLElement;
    let top = 0;
    const render = () => {
      element.innerHTML = "";
      const first = Math.floor(top / 100);
      for (let index = first; index < Math.min(rooms, first + 3); index += 1) {
        element.insertAdjacentHTML("beforeend", `<div data-role="table" data-tableid="t${index}"></div>`);
      }
    };
    Object.defineProperty(element, "scrollHeight", { value: rooms * 100 });
    Object.defineProperty(element, "clientHeight", { value: 300 });
    Object.defineProperty(element, "scrollTop", {
      get: () => top,
      set: (value: number) => {
        top = value;
        render();
      },
    });
    element.scrollTop = 500;
    return { document, element };
  }

  it("walks the whole list, reads every room and puts the list back", () => {
    vi.useFakeTimers();
    const { document, element } = list(20);
    const running: boolean[] = [];
    const sweep = new RoomSweep(
      () => [document],
      (on) => running.push(on),
    );
    expect(sweep.handle({ action: "start" })).toMatchObject({ state: "started", why: "" });
    expect(sweep.handle({ action: "start" })).toMatchObject({ state: "running" });
    vi.advanceTimersByTime(2_000);
    const ended = sweep.handle({ action: "status" });
    expect(ended).toMatchObject({ state: "ended", why: "done", swept: 20, total: 20 });
    expect(ended.steps).toBeGreaterThan(5);
    expect(element.scrollTop).toBe(500);
    expect(running).toEqual([true, false]);
  });

  it("gives way on abort, and skips a page without a list", () => {
    vi.useFakeTimers();
    const { document, element } = list(40);
    const sweep = new RoomSweep(() => [document]);
    sweep.handle({ action: "start" });
    vi.advanceTimersByTime(130);
    expect(sweep.handle({ action: "status" })).toMatchObject({ state: "running" });
    expect(sweep.handle({ action: "abort" })).toMatchObject({ state: "ended", why: "yield" });
    expect(element.scrollTop).toBe(500);
    element.remove();
    expect(sweep.handle({ action: "start" })).toMatchObject({ state: "skipped", why: "no_list", swept: 0 });
  });
});

describe("the room-settings label", () => {
  it.each([
    [{ phase: "preparing", reason: "" }, "방 설정 중"],
    [{ phase: "failed", reason: "timeout" }, "방 설정 못 함"],
    [{ phase: "retrying", reason: "timeout" }, null],
    [{ phase: "ready" }, null],
    [undefined, null],
  ])("shows for %j: %s", (status, label) => {
    expect(settingsLabel(status)).toBe(label);
  });
});

describe("the upkeep status", () => {
  it("writes its members in the host's order and reads the session-expired screen and the wallet", () => {
    const { document } = page();
    document.body.insertAdjacentHTML(
      "beforeend",
      '<div data-role="footer-balance">₩0</div><div data-role="session-expired">세션이 만료되었습니다</div>',
    );
    const status = upkeepStatus([document], { quietUntil: 0, activityAt: 1_000 }, null, 61_000);
    expect(Object.keys(status)).toEqual([
      "enabled",
      "blocked",
      "gate",
      "label",
      "idleMs",
      "pendingAgeMs",
      "expired",
      "healthy",
      "balanceOk",
      "balanceRead",
      "rooms",
      "awaiting",
      "multiplay",
      "why",
      "balanceAmount",
      "balanceFrom",
    ]);
    expect(status).toMatchObject({
      gate: "not_ready",
      idleMs: 60_000,
      expired: true,
      balanceRead: true,
      balanceAmount: 0,
      balanceOk: false,
      balanceFrom: "footer-balance",
      multiplay: true,
      rooms: 1,
    });
    document.querySelector('[data-role="session-expired"]')?.remove();
    expect(upkeepStatus([document], { quietUntil: 0, activityAt: null }, null, 0)).toMatchObject({
      expired: false,
      idleMs: null,
    });
  });
});
