// The single-room screen and the speed board in the real program on the practice tables: the room chosen becomes the
// run's only target, and the roads drawn, derived roads included, are those of the results that the practice site
// dealt on that table, as its own ledger records them.
import { expect, type Page, test } from "@playwright/test";
import { readLedger } from "../practice/launcher/index";
import type { Outcome } from "../web/src/domain/baccarat";
import { derivedMarks, withoutTies } from "../web/src/domain/roads";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { signIn } from "./screens";

const PACE = { bettingMs: 1_500, cardMs: 80, resultMs: 400, shuffleMs: 1_000 };

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 3, seed: 31, pace: PACE, speedRooms: 3 });
  page = desktop.page;
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  await page.setViewportSize({ width: 1440, height: 960 });
});
test.afterAll(async () => {
  await desktop?.close();
});

const byId = (id: string) => page.locator(`[data-testid="${id}"]`);

async function openVendor(url: string): Promise<void> {
  if ((await byId("single-root").count()) > 0 || (await byId("dashboard-shell").count()) > 0) {
    const shell = (await byId("single-root").count()) > 0 ? byId("single-root") : byId("dashboard-shell");
    if ((await shell.getAttribute("data-settings")) !== "open") await byId("settings-gear").click();
  }
  await byId("settings-tab-connect").click();
  await byId("live-vendor-url").fill(url);
  await byId("live-vendor-open").click();
}

/** The results that the vendor window told the page, per table, in order. */
async function recordResults(): Promise<void> {
  await page.waitForFunction(() => "__quorvaneLive" in window);
  await page.evaluate(() => {
    const view = window as unknown as {
      __results: Record<string, { roundId: string; result: string }[]>;
      __quorvaneLive: {
        onMessage(listener: (message: { type: string; events?: Record<string, string>[] }) => void): void;
      };
    };
    view.__results = {};
    view.__quorvaneLive.onMessage((message) => {
      if (message.type !== "events") return;
      for (const event of message.events ?? []) {
        if (event.kind !== "result" || !event.tableId) continue;
        const list = view.__results[event.tableId] ?? [];
        list.push({ roundId: event.roundId ?? "", result: event.result ?? "" });
        view.__results[event.tableId] = list;
      }
    });
  });
}

const told = (tableId: string) =>
  page.evaluate(
    (id) =>
      (window as unknown as { __results: Record<string, { roundId: string; result: Outcome }[]> }).__results[id] ?? [],
    tableId,
  );

test("signs in and lists the rooms to choose on the single-room screen", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await recordResults();
  await openVendor(desktop.practice.site.gameUrl);
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(3, { timeout: 30_000 });
  await byId("view-menu").click();
  await byId("view-menu-panel").getByText("새 화면").click();
  await expect(byId("single-root")).toHaveAttribute("data-room-state", "none");
  await expect(byId("single-room-name")).toHaveText("방 고르기");
  await expect(byId("single-root")).not.toHaveAttribute("data-game", /.*/);
  await expect(byId("single-chooser-heading")).toHaveText("어느 방에 걸까요?");
  await expect(page.locator('[data-testid^="single-room-evo_"]')).toHaveCount(3);
  await page.screenshot({ path: test.info().outputPath("single-chooser.png") });
  // The bet kind choice only picks which start button the foot shows.
  const kinds = byId("single-bet-kind").locator("button");
  await kinds.filter({ hasText: "실베팅" }).click();
  await expect(byId("bottom-virtual-start")).toBeHidden();
  await expect(byId("bottom-real-start")).toBeVisible();
  await kinds.filter({ hasText: "가상" }).click();
  await expect(byId("bottom-virtual-start")).toBeVisible();
  await expect(byId("bottom-real-start")).toBeHidden();
});

test("the chosen room is the run's one target and its roads follow the dealt results", async () => {
  const ledger = await readLedger(desktop.practice.site, "evolution");
  const chosen = ledger.tables[1];
  if (!chosen) throw new Error("no second table");
  await byId(`single-room-${chosen.tableId}`).click();
  await expect(byId("single-root")).toHaveAttribute("data-room", chosen.tableId);
  await expect(byId("single-room-name")).toHaveText(chosen.name);
  await byId("settings-tab-logs").click();
  await expect(byId("log-list")).toContainText(`[실행 대상] 새 화면에서 «${chosen.name}» 한 방만 골랐습니다. (1/3개)`);
  await byId("settings-gear").click();

  // Enough results for the three derived roads to start.
  await until(
    "eight results on the chosen table",
    async () => ((await told(chosen.tableId)).length >= 8 ? true : undefined),
    90_000,
  );
  const check = async () => {
    const results = await told(chosen.tableId);
    const dealt = new Map(
      (await readLedger(desktop.practice.site, "evolution")).rounds.map((round) => [round.roundId, round.winner]),
    );
    for (const { roundId, result } of results) expect(result, roundId).toBe(dealt.get(roundId));
    return results.map((each) => each.result);
  };
  const history = await check();
  // The page's picture may have moved on by one result meanwhile; the drawn road is read until it matches one.
  await until(
    "the big road of the told results",
    async () => {
      const now = await check();
      const cells = Number(await byId("single-big-road").getAttribute("data-cells"));
      return cells === withoutTies(now).length ? true : undefined;
    },
    10_000,
  );
  expect(history.length).toBeGreaterThanOrEqual(8);
  await page.screenshot({ path: test.info().outputPath("single-home.png") });

  // The video switch streams the chosen room alone, through the band restricted to it.
  const videoSwitch = page.locator("label", { has: byId("single-video") });
  await videoSwitch.click();
  await expect(byId(`video-tile-${chosen.tableId}`)).toHaveAttribute("data-state", "playing", { timeout: 60_000 });
  await expect(page.locator('[data-testid^="video-tile-evo_"]')).toHaveCount(1);
  await page.screenshot({ path: test.info().outputPath("single-video.png") });
  await videoSwitch.click();
  await expect(byId("single-video-box")).toHaveCount(0);

  await byId("single-view-board").click();
  await expect(byId("single-board")).toBeVisible();
  await until(
    "the derived roads of the told results",
    async () => {
      const now = await check();
      const drawn = await Promise.all(
        [1, 2, 3].map(async (road) => Number(await byId(`single-derived-${road}`).getAttribute("data-cells"))),
      );
      const expected = ([1, 2, 3] as const).map((road) => derivedMarks(now, road).length);
      return drawn.every((cells, index) => cells === Math.min(expected[index] ?? 0, cells === 0 ? 0 : 999)) &&
        drawn.join() === expected.join()
        ? true
        : undefined;
    },
    10_000,
  );
  await expect(byId("single-ask")).toContainText("뱅커면");
  await page.screenshot({ path: test.info().outputPath("single-board.png") });
  await byId("single-view-home").click();
});

test("picking the room that already is the only target logs nothing", async () => {
  await byId("single-pick-room").click();
  await expect(byId("single-picker")).toBeVisible();
  await expect(byId("single-picker").locator('[aria-pressed="true"]')).toBeFocused();
  await byId("single-picker").locator('[aria-pressed="true"]').click();
  await expect(byId("single-picker")).toHaveCount(0);
  await byId("settings-gear").click();
  await byId("settings-tab-logs").click();
  await expect(byId("log-list").getByText("한 방만 골랐습니다")).toHaveCount(1);
  await byId("settings-gear").click();
});

test("the speed board shows the lobby's rooms with the beads their shoes dealt, and moves the window", async () => {
  await byId("single-classic").click();
  await expect(byId("dashboard-shell")).toBeVisible();
  await openVendor(desktop.practice.site.speedUrl);
  await expect(page.locator('[data-testid^="speed-room-go-"]').first()).toBeVisible({ timeout: 30_000 });
  // A fresh page knows no baccarat tables, so that every table it shows is a speed room.
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openVendor(desktop.practice.site.speedUrl);
  await expect(byId("speed-board")).toHaveAttribute("data-state", "lobby", { timeout: 30_000 });
  await byId("settings-gear").click();
  await expect(page.locator('[data-testid^="speed-room-go-"]')).toHaveCount(3, { timeout: 20_000 });
  for (const room of [1, 2, 3]) {
    const beads = await byId(`speed-room-${room}`).locator(".hb-speed-beads i").allTextContents();
    // Read after the beads, so that the ledger holds every round they show.
    const ledger = await readLedger(desktop.practice.site, "speed");
    // The room's newest beads are a stretch of what its table dealt, in order.
    const dealt = ledger.rounds
      .filter((round) => round.tableId === `spd_${room}`)
      .map((round) => round.winner)
      .join("");
    expect(dealt, `room ${room}`).toContain(beads.join(""));
  }
  await page.screenshot({ path: test.info().outputPath("speed-lobby.png") });
  // The lobby's beads are larger than the list's beside a room.
  expect(
    await byId("speed-room-1")
      .locator(".hb-speed-beads i")
      .first()
      .evaluate((bead) => bead.clientWidth),
  ).toBe(22);
  await byId("speed-room-go-2").click();
  await expect(byId("speed-room-2")).toContainText("옮기는 중");
});

test("the speed board follows the round of the room the window moved to", async () => {
  const speed = desktop.practice.site.speed;
  const room = () => speed.views().find((view) => view.pageId === "2");
  await expect(byId("speed-board")).toHaveAttribute("data-state", "room", { timeout: 30_000 });
  await expect(byId("speed-board-room")).toContainText("스피드 바카라 2");
  // The round on the board is the room's own: its game number and betting status as the site deals them.
  await until(
    "the room's game number on the board",
    async () => {
      const shown = await byId("speed-board-room").textContent();
      const view = room();
      return view && view.round > 0 && shown?.includes(`${view.round}번째 판`) ? true : undefined;
    },
    20_000,
  );
  await until(
    "bets open on the board while the site takes them",
    async () => ((await byId("speed-board-status").textContent())?.startsWith("배팅 중") ? true : undefined),
    20_000,
  );
  // The roads draw the room's shoe as the site dealt it.
  await until(
    "the board's counts of the room's shoe",
    async () => {
      const beads = room()?.beads ?? [];
      const count = (side: string) => beads.filter((bead) => bead === side).length;
      const text = `P${count("P")} B${count("B")} T${count("T")} · ${beads.length}판`;
      return (await byId("speed-board-counts").textContent()) === text && beads.length > 0 ? true : undefined;
    },
    30_000,
  );
  const cells = Number(await byId("speed-big-road").getAttribute("data-cells"));
  expect(cells).toBeGreaterThan(0);
  // No AI is followed and no run holds the room: the footer tells the ladder's next stake.
  await expect(byId("speed-next-step")).toHaveText(/^다음 [\d,]+원/);
  // A next stake under the room's 10,000 minimum says so, in warn.
  const next = byId("speed-next-step");
  const low = ((await next.textContent()) ?? "").includes("1만원부터");
  expect(await next.evaluate((node) => getComputedStyle(node).color)).toBe(
    low ? "rgb(243, 156, 18)" : "rgb(221, 221, 221)",
  );
  // The video fits the grid's area: half its width at most, never under 120 px.
  const box = await page.locator(".hb-spdv").boundingBox();
  expect(box?.height ?? 0).toBeGreaterThanOrEqual(120);
  expect(box?.height ?? 0).toBeLessThanOrEqual(Math.max(120, Math.floor((box?.width ?? 0) / 2)) + 1);
  // The fitted height rides on the board as a custom property that the sheet reads.
  const fitted = await byId("speed-board").evaluate((node) =>
    (node as HTMLElement).style.getPropertyValue("--spd-stage-h"),
  );
  expect(fitted).toBe(`${Math.round(box?.height ?? 0)}px`);
  await expect(byId("speed-board")).toHaveAttribute("data-fit", "on");
  // The room's own video plays from the vendor window.
  await expect(byId("speed-video")).toHaveAttribute("data-state", "playing", { timeout: 30_000 });
  await page.screenshot({ path: test.info().outputPath("speed-room.png") });
  // The board's look: the sides' gradients, the chips' colours, the side column's width by the board's own width.
  const look = (selector: string, property: string) =>
    page
      .locator(selector)
      .first()
      .evaluate((node, name) => getComputedStyle(node).getPropertyValue(name), property);
  expect(await look('.hb-spd-tile[data-side="P"]', "background-image")).toContain("rgb(36, 87, 168)");
  expect(await look('.hb-spd-tile[data-side="B"]', "background-image")).toContain("rgb(163, 45, 54)");
  expect(await look('.hb-speed-chips [data-chip="20000"]', "background-image")).toContain("rgb(24, 95, 165)");
  expect(await look('.hb-speed-chips [data-chip="20000"]', "width")).toBe("48px");
  expect(await look('.hb-speed-chips [data-chip="20000"]', "font-family")).toMatch(/^Outfit, /);
  // The foot's step controls are touch-sized.
  for (const op of ["step-minus", "step-reset", "step-plus"])
    expect(await byId(op).evaluate((button) => button.getBoundingClientRect().height), op).toBe(44);
  // The shoe's counts are pills in the sides' colours.
  for (const [side, colour] of [
    ["p", "rgb(52, 152, 219)"],
    ["b", "rgb(255, 94, 94)"],
    ["t", "rgb(76, 175, 80)"],
  ])
    expect(await look(`.hb-speed-counts [data-k="${side}"]`, "color"), side).toBe(colour);
  // The roads' cells lie 25px apart on a wide board (22px cells, 3px between), 22px on a narrow one (20px and 2px)
  // and 20px in a short window (18px and 2px); the big road's rings are 4px wide.
  const roads = () =>
    page.evaluate(() => {
      const big = document.querySelector('[data-testid="speed-big-road"]');
      const bead = document.querySelector(".hb-speed-roads .sr-bead");
      return {
        big: Number(big?.getAttribute("width")) / 48,
        bead: Number(bead?.getAttribute("width")) / 20,
        ring: big?.querySelector("circle")?.getAttribute("stroke-width"),
      };
    });
  for (const size of [
    { width: 1440, height: 960 },
    { width: 1920, height: 1080 },
    { width: 1000, height: 800 },
    { width: 1440, height: 700 },
  ]) {
    await page.setViewportSize(size);
    await pause(300);
    const side = await page.locator(".hb-speed-side").evaluate((node) => node.getBoundingClientRect().width);
    const board = await byId("speed-board").evaluate((node) => node.getBoundingClientRect().width);
    expect(side).toBe(board > 980 ? 320 : board > 760 ? 270 : board - 32);
    const pitch = size.height <= 700 ? 20 : board <= 980 ? 22 : 25;
    expect(await roads(), `${size.width}x${size.height}, a board ${board}px wide`).toEqual({
      big: pitch,
      bead: pitch,
      ring: "4",
    });
    await page.screenshot({ path: test.info().outputPath(`speed-room-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize({ width: 1440, height: 960 });
});

test("logged no console error", async () => {
  expect(problems).toEqual([]);
});
