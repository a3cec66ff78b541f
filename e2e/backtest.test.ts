// The backtest tab in the real program: the settings played over the built-in samples (the practice server has
// recorded no rounds yet), then over the rounds that a server run recorded; the Monte-Carlo run in the background
// worker with its progress, stopped and run again, while the page keeps answering; the charts drawn; and no order
// sent to the practice site at any time.
import { expect, type Locator, type Page, test } from "@playwright/test";
import { readLedger } from "../practice/launcher/index";
import { type Desktop, startDesktop } from "./desktop";

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

const tid = (id: string): Locator => page.locator(`[data-testid="${id}"]`);

async function openTab(tab: string): Promise<void> {
  if ((await tid("settings-panel").getAttribute("aria-hidden")) === "true") await tid("settings-gear").click();
  await tid(`settings-tab-${tab}`).click();
  await expect(tid(`settings-tab-panel-${tab}`)).toBeVisible();
}

/** The longest pause of the page's own timers over `ms`: a page that computes on its thread stalls them. */
const longestStall = (ms: number) =>
  page.evaluate(
    (span) =>
      new Promise<number>((done) => {
        let last = performance.now();
        let longest = 0;
        const end = last + span;
        const tick = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (now < end) setTimeout(tick, 10);
          else done(longest);
        };
        setTimeout(tick, 10);
      }),
    ms,
  );

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 3, seed: 5, pace: { bettingMs: 2_000, cardMs: 100, resultMs: 500 } });
  page = desktop.page;
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.setViewportSize({ width: 1440, height: 960 });
  await tid("connect-code").fill(desktop.practice.connectionCode);
  await tid("connect-submit").click();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 30_000 });
  await openTab("patterns");
  await tid("patterns-create").click();
  await tid("pattern-text").fill("P-B\nB-P");
  await tid("pattern-save").click();
  await expect(page.locator('[data-testid^="pattern-item-"]')).toHaveCount(1);
});

test.afterAll(async () => {
  await desktop?.close();
});

test("plays the samples, runs the Monte-Carlo in the worker with progress, and stops it", async () => {
  await openTab("backtest");
  await expect(tid("backtest-source").locator("option")).toHaveCount(7);
  await expect(tid("backtest-run")).toBeEnabled();
  // A long request: 60 tables of 2,000 rounds, a thousand times over.
  await tid("backtest-tables").fill("60");
  await tid("backtest-tables").press("Enter");
  await tid("backtest-rounds").fill("2000");
  await tid("backtest-rounds").press("Enter");
  await tid("backtest-bankroll").fill("100000000");
  await tid("backtest-bankroll").press("Enter");
  await expect(tid("backtest-bankroll")).toHaveAttribute("data-source", "user");
  await tid("backtest-runs").getByRole("button", { name: "1,000회" }).click();
  await tid("backtest-run").click();

  const root = tid("settings-tab-panel-backtest").locator(".hb-bt");
  await expect(root).toHaveAttribute("data-busy", "true");
  await expect(tid("backtest-progress")).toContainText(/몬테카를로 [\d,]+ \/ 1,000회/);
  await expect(tid("backtest-progress")).not.toContainText("몬테카를로 0 /", { timeout: 20_000 });
  // The page answers while the worker computes.
  expect(await longestStall(1_000)).toBeLessThan(250);
  await expect(tid("backtest-run")).toBeDisabled();
  await expect(tid("backtest-survival")).toContainText("파산 확률 계산 중…");
  await expect(tid("backtest-source-note")).toContainText("표본 회차열 기준(서버 히스토리 없음)");
  await page.screenshot({ path: test.info().outputPath("backtest-busy.png") });

  await tid("backtest-cancel").click();
  await expect(root).toHaveAttribute("data-busy", "false");
  await expect(tid("backtest-progress")).toHaveCount(0);
  await expect(tid("backtest-ruin")).toHaveText("몬테카를로 계산 중…");
  await expect(tid("backtest-survival")).toContainText("계산 중…");
  await expect(tid("backtest-summary").locator("li")).toHaveCount(6);
});

test("runs to its summary and draws the balance curve and the steps", async () => {
  await tid("backtest-tables").fill("3");
  await tid("backtest-tables").press("Enter");
  await tid("backtest-rounds").fill("300");
  await tid("backtest-rounds").press("Enter");
  await tid("backtest-bankroll").fill("1000000");
  await tid("backtest-bankroll").press("Enter");
  await tid("backtest-runs").getByRole("button", { name: "100회" }).click();
  await tid("backtest-run").click();
  await expect(tid("backtest-ruin")).toContainText("파산 확률", { timeout: 30_000 });
  await expect(tid("backtest-ruin")).toContainText("몬테카를로 100회 · 손익 하위 5%");
  await expect(tid("backtest-survival")).not.toContainText("계산 중");
  const points = await tid("backtest-equity").locator("polyline").getAttribute("points");
  expect((points ?? "").split(" ").length).toBeGreaterThan(10);
  await expect(tid("backtest-steps").locator("li").first()).toContainText(/1단계\s*[\d,]+건 · [\d,]+원/);
  await expect(tid("backtest-cost")).toContainText("× 1.15% = 약");
  await expect(tid("backtest-exposure")).toHaveAttribute("data-max", "80000");
  // The look of the results: the picked pattern framed in player blue, the chosen run count in player blue, the
  // exposure's head in tie green (bright banker when over) over mono 14px figures, display-face tiles at weight 900
  // in their tone, the 20px ruin figure, the curve in the bright colours, the step bars in bright purple, and the
  // honesty note on the danger tint.
  const look = (locator: Locator, names: string[]) =>
    locator
      .first()
      .evaluate((node, wanted) => wanted.map((name) => getComputedStyle(node).getPropertyValue(name)), names);
  const BLUE = "rgb(52, 152, 219)";
  expect(await look(tid("backtest-pattern").locator(".."), ["border-top-color"])).toEqual([BLUE]);
  expect(
    await look(tid("backtest-runs").getByRole("button", { name: "100회" }), ["background-color", "min-width"]),
  ).toEqual([BLUE, "74px"]);
  const over = (await tid("backtest-exposure").getAttribute("data-warn")) === "true";
  expect(await look(page.locator(".hb-bt-exposure-head"), ["color"])).toEqual([
    over ? "rgb(255, 82, 82)" : "rgb(76, 175, 80)",
  ]);
  const [family, size] = await look(page.locator(".hb-bt-exposure dd"), ["font-family", "font-size"]);
  expect([family?.split(",")[0], size]).toEqual(["ui-monospace", "14px"]);
  const tileColour: Record<string, string> = {
    up: "rgb(0, 230, 118)",
    down: "rgb(255, 82, 82)",
    warn: "rgb(243, 156, 18)",
    flat: "rgb(255, 255, 255)",
  };
  const tiles = await tid("backtest-summary")
    .locator("li")
    .evaluateAll((items) =>
      items.map((item) => {
        const value = getComputedStyle(item.querySelector("strong") as Element);
        return [item.getAttribute("data-tone"), value.color, value.fontWeight, value.fontFamily.split(",")[0]];
      }),
    );
  for (const [tone, colour, weight, face] of tiles)
    expect([colour, weight, face]).toEqual([tileColour[tone ?? ""], "900", "Outfit"]);
  const ruinWarn = (await tid("backtest-ruin").getAttribute("data-warn")) === "true";
  const [ruinSize, ruinColour] = await look(tid("backtest-ruin").locator("strong"), ["font-size", "color"]);
  expect(ruinSize).toBe("20px");
  if (ruinWarn) expect(ruinColour).toBe("rgb(255, 82, 82)");
  const down = (await tid("backtest-equity").getAttribute("data-down")) === "true";
  expect(await look(tid("backtest-equity").locator("polyline"), ["stroke"])).toEqual([
    down ? "rgb(255, 82, 82)" : "rgb(0, 230, 118)",
  ]);
  expect(await look(tid("backtest-steps").locator(".hb-bt-bar > span"), ["background-color"])).toEqual([
    "rgb(224, 86, 253)",
  ]);
  expect(await look(tid("backtest-honesty"), ["background-color"])).toEqual(["rgb(44, 30, 30)"]);
  await tid("backtest-summary").scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath("backtest-done.png") });
});

test("plays the rounds that a server run recorded", async () => {
  await openTab("connect");
  await tid("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await tid("live-vendor-open").click();
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(3, { timeout: 30_000 });
  await tid("bottom-virtual-start").click();
  await expect(tid("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });
  // A few results of each table reach the server's record.
  await page.waitForTimeout(12_000);
  await tid("bottom-stop").click();
  await expect(tid("run-summary")).toBeVisible({ timeout: 20_000 });
  // The tab reads the table list again when it is opened anew.
  await page.reload();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openTab("backtest");
  await expect(tid("backtest-source").locator("option")).toHaveCount(4, { timeout: 10_000 });
  await tid("backtest-run").click();
  await expect(tid("backtest-source-note")).toContainText(/실제 수집 회차 [\d,]+건\(3개 테이블\) 기준/);
  await expect(tid("backtest-ruin")).toContainText("파산 확률", { timeout: 30_000 });
});

test("sent no order and logged no console error", async () => {
  const evolution = await readLedger(desktop.practice.site, "evolution");
  expect(evolution.bets).toEqual([]);
  expect(problems).toEqual([]);
});
