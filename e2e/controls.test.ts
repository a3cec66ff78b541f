// Every control of each screen, pressed as a person presses it: the mouse must reach each one (nothing drawn over
// it takes the press), and the controls pressed here must do what they are for.
import { expect, type Locator, type Page, test } from "@playwright/test";
import { type Desktop, startDesktop } from "./desktop";
import { closeSettings, createPattern, openSettings, openVendor, signIn } from "./screens";

const PACE = { bettingMs: 6_000, cardMs: 120, resultMs: 600, shuffleMs: 1_000 };
const TABS = ["patterns", "steps", "conditions", "tables", "logs", "connect", "backtest", "history", "help"];

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;

test.beforeAll(async () => {
  // Three baccarat tables and two roulette wheels on the multiplay page, and the second vendor's three speed rooms.
  desktop = await startDesktop({ tables: 3, roulette: 2, speedRooms: 3, seed: 43, pace: PACE });
  page = desktop.page;
  await page.setViewportSize({ width: 1440, height: 960 });
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, 5);
});
test.afterAll(async () => {
  await desktop?.close();
});

const byId = (id: string) => page.locator(`[data-testid="${id}"]`);

/**
 * The controls inside `root` that a mouse press at their centre would not reach, each scrolled into view first, with
 * what lies over it. A label reaches the input it holds, and an input reaches through its label. A control of a
 * bottom bar is pressed at its right edge as well, the end of the window where the host's floating buttons stand; and
 * no part of any control that shows may lie under one of those buttons.
 */
function unreached(root: Locator): Promise<string[]> {
  return root.evaluate((scope) => {
    const selector =
      'button, [role="button"], [role="radio"], [role="tab"], a[href], select, input:not([type="hidden"]), textarea, summary, label';
    const name = (element: Element) =>
      element.getAttribute("data-testid") ||
      element.getAttribute("data-quorvane") ||
      element.getAttribute("aria-label") ||
      (element.textContent ?? "").trim().slice(0, 30) ||
      element.tagName;
    type Box = { left: number; top: number; right: number; bottom: number };
    const meet = (a: Box, b: Box): Box => ({
      left: Math.max(a.left, b.left),
      top: Math.max(a.top, b.top),
      right: Math.min(a.right, b.right),
      bottom: Math.min(a.bottom, b.bottom),
    });
    const empty = (box: Box) => box.right - box.left < 1 || box.bottom - box.top < 1;
    // The part of a control that shows: what its scrolling and clipping ancestors leave of it.
    const shown = (control: Element): Box => {
      let box: Box = control.getBoundingClientRect();
      for (let up = control.parentElement; up && up !== document.documentElement; up = up.parentElement) {
        const style = getComputedStyle(up);
        if (style.overflowX !== "visible" || style.overflowY !== "visible") box = meet(box, up.getBoundingClientRect());
      }
      return meet(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
    };
    const floats = [...document.querySelectorAll<HTMLElement>("body > [data-quorvane]")].filter(
      (host) => getComputedStyle(host).display !== "none" && host.getClientRects().length > 0,
    );
    const found: string[] = [];
    for (const control of scope.querySelectorAll<HTMLElement>(selector)) {
      if (control.closest('[inert], [aria-hidden="true"]') || (control as HTMLButtonElement).disabled) continue;
      const style = getComputedStyle(control);
      if (style.visibility === "hidden" || style.pointerEvents === "none") continue;
      if (control.getClientRects().length === 0) continue;
      control.scrollIntoView({ block: "center", inline: "center" });
      const box = control.getBoundingClientRect();
      if (box.width < 2 || box.height < 2) continue;
      const middle = box.top + box.height / 2;
      const points: [string, number, number][] = [["centre", box.left + box.width / 2, middle]];
      if (control.closest("footer")) points.push(["right edge", box.right - 2, middle]);
      for (const [where, x, y] of points) {
        if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) continue;
        const hit = document.elementFromPoint(x, y);
        const reached =
          hit !== null &&
          (control === hit ||
            control.contains(hit) ||
            (hit instanceof HTMLLabelElement && hit.control === control) ||
            hit.closest("label")?.contains(control) === true);
        if (!reached) found.push(`${name(control)} (${where}) under ${hit ? name(hit) : "nothing"}`);
      }
      const part = shown(control);
      if (empty(part)) continue;
      for (const host of floats) {
        if (!empty(meet(part, host.getBoundingClientRect()))) found.push(`${name(control)} partly under ${name(host)}`);
      }
    }
    return found;
  });
}

/**
 * Presses `control` with the mouse, at its centre or 3 px in from its right edge, and tells whether the press landed
 * on it (or inside it).
 */
async function press(control: Locator, at: "centre" | "right edge" = "centre"): Promise<boolean> {
  // Where the press lands, as the page receives it (inside a shadow root too); a reload takes the listener with it,
  // so it is set again.
  await page.evaluate(() => {
    const view = window as unknown as { __pressed: EventTarget | null; __pressListener?: boolean };
    if (!view.__pressListener) {
      view.__pressListener = true;
      window.addEventListener(
        "click",
        (event) => {
          if (event.isTrusted) view.__pressed = event.composedPath()[0] ?? null;
        },
        true,
      );
    }
    view.__pressed = null;
  });
  // Held before the press: a control that closes what holds it is gone from the page afterwards.
  const element = await control.elementHandle();
  if (at === "centre") {
    await control.click();
  } else {
    // Where a person's pointer would go, whatever lies there: the press shows what takes it.
    await control.scrollIntoViewIfNeeded();
    const box = await control.boundingBox();
    if (!box) throw new Error(`no box for ${control}`);
    await page.mouse.click(box.x + box.width - 3, box.y + box.height / 2);
  }
  return element.evaluate((pressedOn) => {
    const pressed = (window as unknown as { __pressed: Node | null }).__pressed;
    return pressed !== null && (pressedOn === pressed || pressedOn.contains(pressed));
  });
}

interface Press {
  /** The control's element identifier, or a locator for one without its own. */
  control: string | (() => Locator);
  /** Where the pointer goes; the centre unless said. */
  at?: "centre" | "right edge";
  /** What the press must have done; without one, only that it reached the control. */
  effect?: () => Promise<void>;
}

interface Screen {
  name: string;
  /** Brings the screen up from wherever the one before it left the program. */
  open: () => Promise<void>;
  /** The element that holds the screen's controls. */
  root: string;
  presses: Press[];
  /** Puts the program back for the next screen. */
  leave?: () => Promise<void>;
  /** A picture of the screen after its presses, by this name in the test's output folder. */
  shot?: string;
}

const firstCard = () => page.locator('[data-testid^="table-card-"]').first();
const cardId = async () => ((await firstCard().getAttribute("data-testid")) ?? "").replace("table-card-", "");

const menuOption = (name: string) => () => byId("view-menu-panel").getByRole("radio", { name, exact: true });
// "실베팅" reads "🔒 실베팅" while the connection host cannot order.
const betKind = (kind: "가상" | "실베팅") =>
  byId("single-bet-kind").getByRole("button", { name: new RegExp(`${kind}$`) });
// The host's own floating room button, in its shadow root.
const hostRoomButton = () => page.locator('[data-quorvane="desktop-video-panel"] button.toggle');

const screens: Screen[] = [
  {
    name: "view menu",
    open: async () => {
      await byId("view-menu").click();
      await expect(byId("view-menu-panel")).toBeVisible();
    },
    root: "view-menu-panel",
    presses: [
      {
        control: "top-sort-select-step",
        effect: () => expect(byId("top-sort-select-step")).toHaveAttribute("aria-checked", "true"),
      },
      {
        control: "top-sort-select-name",
        effect: () => expect(byId("top-sort-select-name")).toHaveAttribute("aria-checked", "true"),
      },
      {
        control: "top-road-select-3",
        effect: () => expect(byId("top-road-select-3")).toHaveAttribute("aria-checked", "true"),
      },
      {
        control: "top-road-select-B",
        effect: () => expect(byId("top-road-select-B")).toHaveAttribute("aria-checked", "true"),
      },
      { control: menuOption("밀집"), effect: () => expect(firstCard().locator('[role="radio"]')).toHaveCount(0) },
      { control: menuOption("기본"), effect: () => expect(firstCard().locator('[role="radio"]')).toHaveCount(5) },
    ],
    leave: async () => {
      await page.keyboard.press("Escape");
      await expect(byId("view-menu-panel")).toHaveCount(0);
    },
  },
  {
    name: "table card's step footer",
    open: async () => {
      // The step buttons show, and take presses, while the pointer is over the card, as a person's would be.
      await firstCard().hover();
    },
    root: "dashboard-shell",
    presses: [
      // Each is pressed as soon as the round lets it (the press waits for the button to be enabled).
      { control: () => firstCard().getByTestId("step-plus") },
      { control: () => firstCard().getByTestId("step-minus") },
      {
        control: () => firstCard().getByTestId("step-reset"),
        effect: async () => {
          const ask = firstCard().getByRole("dialog", { name: "단계 초기화" });
          await expect(ask).toBeVisible();
          // The cancel button is the one focused, so that Enter cannot reset by mistake.
          await expect(ask.getByRole("button", { name: "취소" })).toBeFocused();
        },
      },
      {
        control: () => firstCard().getByRole("dialog", { name: "단계 초기화" }).getByRole("button", { name: "취소" }),
        effect: () => expect(firstCard().getByRole("dialog", { name: "단계 초기화" })).toHaveCount(0),
      },
      { control: () => firstCard().getByTestId("step-reset") },
      {
        control: () =>
          firstCard().getByRole("dialog", { name: "단계 초기화" }).getByRole("button", { name: "처음으로" }),
        effect: async () => {
          await expect(firstCard().getByRole("dialog", { name: "단계 초기화" })).toHaveCount(0);
        },
      },
    ],
  },
  {
    name: "dashboard",
    open: async () => {
      await expect(byId("dashboard-shell")).toBeVisible();
    },
    root: "dashboard-shell",
    presses: [
      {
        control: () => firstCard().locator('[data-testid$="-3"][role="radio"]'),
        effect: async () => {
          await expect(byId(`card-road-mode-${await cardId()}-3`)).toHaveAttribute("aria-checked", "true");
        },
      },
      {
        control: () => firstCard().locator('[data-testid$="-B"][role="radio"]'),
        effect: async () => {
          await expect(byId(`card-road-mode-${await cardId()}-B`)).toHaveAttribute("aria-checked", "true");
        },
      },
      { control: "chip-10000", effect: () => expect(byId("chip-10000")).toHaveAttribute("aria-checked", "true") },
      { control: "chip-5000", effect: () => expect(byId("chip-5000")).toHaveAttribute("aria-checked", "true") },
      { control: () => firstCard().locator('[data-testid="bet-cell-p"]') },
      // The bar's right end, beside the host's room button: the sound switch is pressed off and on again there.
      ...["false", "true"].map(
        (on): Press => ({
          control: "sound-toggle",
          at: "right edge",
          effect: () => expect(byId("sound-toggle")).toHaveAttribute("aria-pressed", on),
        }),
      ),
      {
        control: "settings-gear",
        effect: () => expect(byId("dashboard-shell")).toHaveAttribute("data-settings", "open"),
      },
    ],
  },
  ...TABS.map(
    (tab): Screen => ({
      name: `settings tab ${tab}`,
      open: async () => {
        await expect(byId("settings-panel")).toBeVisible();
      },
      root: "settings-panel",
      presses: [
        {
          control: `settings-tab-${tab}`,
          effect: () => expect(byId(`settings-tab-panel-${tab}`)).toBeVisible(),
        },
      ],
    }),
  ),
  ...["top10", "follow", "chat"].map(
    (tab, index): Screen => ({
      name: `AI rail, tab ${tab}`,
      open: async () => {
        if (index === 0) {
          await closeSettings(page);
          await byId("ai-rail-toggle").click();
        }
        await expect(byId("ai-rail")).toBeVisible();
      },
      root: "ai-rail",
      presses: [
        {
          control: `ai-rail-tab-${tab}`,
          effect: () => expect(byId(`ai-rail-tab-${tab}`)).toHaveAttribute("aria-selected", "true"),
        },
      ],
      ...(tab === "chat" && {
        leave: async () => {
          await byId("ai-rail").getByTestId("ai-rail-toggle").click();
          await expect(byId("ai-rail")).toHaveCount(0);
        },
      }),
    }),
  ),
  {
    name: "single room, home view",
    shot: "single-room.png",
    open: async () => {
      // The betting rule switch turns the operator's own patterns off for a Chinese road: it needs one pattern.
      await openSettings(page, "patterns");
      await createPattern(page, "P-B\nB-P");
      await closeSettings(page);
      await byId("view-menu").click();
      await byId("view-menu-panel").getByText("새 화면").click();
      await expect(byId("single-root")).toBeVisible();
      await page.locator('[data-testid^="single-room-evo_"]').first().click();
      await expect(byId("single-root")).toHaveAttribute("data-room-state", "chosen");
    },
    root: "single-root",
    presses: [
      ...["majority", "1", "2", "3", "pattern"].map(
        (rule): Press => ({
          control: `single-rule-${rule}`,
          effect: () => expect(byId(`single-rule-${rule}`)).toHaveAttribute("aria-pressed", "true"),
        }),
      ),
      { control: "single-view-board", effect: () => expect(byId("single-board")).toBeVisible() },
      { control: "single-view-home", effect: () => expect(byId("single-home")).toBeVisible() },
      // The bet kind stands at the foot's right end, beside the host's room button, which stays within reach.
      ...(["실베팅", "가상"] as const).flatMap((kind): Press[] =>
        (["right edge", "centre"] as const).map((at) => ({
          control: () => betKind(kind),
          at,
          effect: () => expect(betKind(kind)).toHaveAttribute("aria-pressed", "true"),
        })),
      ),
      {
        control: () => hostRoomButton(),
        effect: () => expect(hostRoomButton()).toHaveAttribute("aria-expanded", "true"),
      },
      {
        control: () => hostRoomButton(),
        effect: () => expect(hostRoomButton()).toHaveAttribute("aria-expanded", "false"),
      },
    ],
  },
  {
    name: "single room, board view",
    open: async () => {
      await byId("single-view-board").click();
      await expect(byId("single-board")).toBeVisible();
    },
    root: "single-root",
    presses: [{ control: "single-view-home", effect: () => expect(byId("single-home")).toBeVisible() }],
  },
  {
    name: "single room, room picker",
    open: async () => {
      await byId("single-pick-room").click();
      await expect(byId("single-picker")).toBeVisible();
    },
    root: "single-picker",
    presses: [
      {
        control: () => byId("single-picker").locator('[aria-pressed="true"]'),
        effect: () => expect(byId("single-picker")).toHaveCount(0),
      },
    ],
    leave: async () => {
      await byId("single-classic").click();
      await expect(byId("dashboard-shell")).toBeVisible();
    },
  },
  {
    name: "backtest tab",
    open: async () => {
      // The single room's screen made a pattern, so that the tab has something to play.
      await openSettings(page, "backtest");
      await expect(byId("backtest-run")).toBeEnabled({ timeout: 20_000 });
    },
    root: "settings-tab-panel-backtest",
    shot: "backtest.png",
    presses: [
      {
        control: () => byId("backtest-runs").getByRole("button", { name: "1,000회" }),
        effect: () =>
          expect(byId("backtest-runs").getByRole("button", { name: "1,000회" })).toHaveAttribute(
            "aria-pressed",
            "true",
          ),
      },
      {
        control: () => byId("backtest-runs").getByRole("button", { name: "100회" }),
        effect: () =>
          expect(byId("backtest-runs").getByRole("button", { name: "100회" })).toHaveAttribute("aria-pressed", "true"),
      },
      { control: "backtest-run", effect: () => expect(byId("backtest-source-note")).toBeVisible({ timeout: 30_000 }) },
    ],
    leave: async () => {
      await closeSettings(page);
    },
  },
  {
    name: "speed board",
    shot: "speed-board.png",
    open: async () => {
      const openSpeed = async () => {
        await openSettings(page, "connect");
        await byId("live-vendor-url").fill(desktop.practice.site.speedUrl);
        await byId("live-vendor-open").click();
        await closeSettings(page);
      };
      await openSpeed();
      await expect(page.locator('[data-testid^="speed-room-go-"]').first()).toBeVisible({ timeout: 30_000 });
      // A fresh page knows no baccarat tables, so that every table it shows is a speed room.
      await page.reload();
      await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
      await openSpeed();
      await expect(byId("speed-board")).toHaveAttribute("data-state", "lobby", { timeout: 30_000 });
    },
    root: "dashboard-shell",
    presses: [
      {
        control: "speed-room-go-2",
        effect: () => expect(byId("speed-board")).toHaveAttribute("data-state", "room", { timeout: 30_000 }),
      },
      {
        control: "speed-chip-20000",
        effect: () => expect(byId("speed-chip-20000")).toHaveAttribute("aria-pressed", "true"),
      },
      {
        control: () => page.getByRole("button", { name: "칩 설명" }),
        effect: async () => {
          const tip = page.getByRole("dialog", { name: "칩" });
          await expect(tip).toBeVisible();
          // The tip keeps inside the window.
          const box = await tip.boundingBox();
          expect(box && box.x >= 0 && box.x + box.width <= 1_440).toBe(true);
          await page.getByRole("button", { name: "설명 닫기" }).click();
        },
      },
    ],
  },
  {
    name: "roulette edition's room",
    shot: "roulette-room.png",
    open: async () => {
      // The host opens its entry page only without a query: the edition is named after "#".
      await page.goto("http://quorvane.localhost/index.html#edition=tarnwick");
      await page.reload();
      await expect(byId("single-root")).toHaveAttribute("data-edition", "tarnwick", { timeout: 20_000 });
      await openSettings(page, "connect", "single-root");
      await byId("live-vendor-url").fill(desktop.practice.site.gameUrl);
      await byId("live-vendor-open").click();
      await closeSettings(page, "single-root");
      await byId("single-room-evo_rou01").click();
      await expect(byId("single-root")).toHaveAttribute("data-game", "roulette");
    },
    root: "single-root",
    presses: [
      ...["custom", "frequency", "zone", "straight", "ai", "outside"].map(
        (policy): Press => ({
          control: `single-roulette-policy-${policy}`,
          effect: () => expect(byId(`single-roulette-policy-${policy}`)).toHaveAttribute("aria-pressed", "true"),
        }),
      ),
      { control: "single-view-board", effect: () => expect(byId("single-board")).toBeVisible() },
    ],
  },
];

for (const screen of screens) {
  test(`every control of the ${screen.name} takes a real press`, async () => {
    await screen.open();
    expect(await unreached(byId(screen.root)), "controls that a press does not reach").toEqual([]);
    for (const { control, at, effect } of screen.presses) {
      const locator = typeof control === "string" ? byId(control) : control();
      const named = `the press ${at ? `at the ${at} ` : ""}on ${typeof control === "string" ? control : locator}`;
      expect(await press(locator, at), named).toBe(true);
      await effect?.();
    }
    if (screen.shot) await page.screenshot({ path: test.info().outputPath(screen.shot) });
    await screen.leave?.();
  });
}
