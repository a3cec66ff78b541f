// The settings panel in the real program: its keyboard use, the editors writing the stored strategy and filters,
// what survives a reload, the vendor window opened from the connection tab, and a virtual run from the bottom bar,
// all without a console error or a policy violation.
import { expect, type Locator, type Page, test } from "@playwright/test";
import { type Desktop, startDesktop, until } from "./desktop";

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

/** Closes a panel notice, if one opened, from the keyboard. */
async function dismissNotice(): Promise<void> {
  if (await tid("settings-notice").isVisible()) {
    await expect(tid("settings-notice-ok")).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(tid("settings-notice")).toHaveCount(0);
  }
}

const storedStrategy = () =>
  page.evaluate(() => JSON.parse(localStorage.getItem("tolvek-user.live-strategy.v1") ?? "{}"));

test.beforeAll(async () => {
  desktop = await startDesktop();
  page = desktop.page;
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  const reportViolations = () =>
    document.addEventListener("securitypolicyviolation", (event) =>
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`),
    );
  await page.addInitScript(reportViolations);
  await page.evaluate(reportViolations);
  await page.setViewportSize({ width: 1440, height: 960 });
  await tid("connect-code").fill(desktop.practice.connectionCode);
  await tid("connect-submit").click();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 30_000 });
});

test.afterAll(async () => {
  await desktop?.close();
});

test("the panel opens from the gear, moves between tabs by keyboard and closes with Escape", async () => {
  await tid("settings-gear").click();
  await expect(tid("settings-panel")).not.toHaveAttribute("aria-hidden", "true");
  await tid("settings-tab-patterns").click();
  await expect(tid("settings-tab-patterns")).toBeFocused();
  for (const [key, tab] of [
    ["ArrowRight", "steps"],
    ["End", "help"],
    ["ArrowRight", "patterns"],
    ["ArrowLeft", "help"],
    ["Home", "patterns"],
  ]) {
    await page.keyboard.press(key as string);
    await expect(tid(`settings-tab-${tab}`)).toHaveAttribute("aria-selected", "true");
    await expect(tid(`settings-tab-${tab}`)).toBeFocused();
  }
  // The tabs' piece loaded on demand, with its own style sheet.
  const sheets = await page.evaluate(() => [...document.styleSheets].map((sheet) => sheet.href ?? ""));
  expect(sheets.some((href) => /settingsTabs-[\w-]+\.css$/.test(href))).toBe(true);
  await page.keyboard.press("Escape");
  await expect(tid("settings-panel")).toHaveAttribute("aria-hidden", "true");
  await expect(tid("settings-gear")).toBeFocused();
});

test("the editors store the strategy and the filters, and both survive a reload", async () => {
  await openTab("patterns");
  await tid("patterns-create").click();
  await tid("pattern-text").fill("PPB-P:BBP-B");
  await expect(tid("settings-tab-dirty-patterns")).toBeVisible();
  await tid("pattern-save").click();
  await expect(tid("settings-tab-dirty-patterns")).toHaveCount(0);

  await openTab("steps");
  await tid("steps-create").click();
  await tid("step-amounts").fill("10000\n20000\n40000");
  await tid("step-save").click();
  await dismissNotice();

  await openTab("conditions");
  await tid("cond-field-waitAfterLoss").fill("2");
  await tid("cond-apply").click();
  await expect(tid("cond-apply")).toHaveText("✅ 설정 적용 됨");

  await openTab("tables");
  await tid("tables-keywords").fill(" VIP , ");
  await tid("tables-apply").click();
  await expect(tid("tables-apply")).toHaveText("✅ 설정 적용 완료 (대시보드 연동 됨)");

  const strategy = await storedStrategy();
  expect(
    strategy.entries.map((entry: { pattern: string[]; bet: string }) => entry.pattern.join("") + entry.bet),
  ).toEqual(["PPBP", "BBPB"]);
  expect(strategy.ladder).toEqual([10_000, 20_000, 40_000]);
  expect(strategy.waitAfterLoss).toBe(2);
  expect(await page.evaluate(() => localStorage.getItem("tolvek-user.dash.keywords.v1"))).toBe('["VIP"]');

  await page.reload();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 30_000 });
  await openTab("patterns");
  await expect(page.locator('[data-testid^="pattern-item-"]')).toHaveCount(1);
  await openTab("steps");
  await expect(page.locator('[data-testid^="step-item-"]')).toHaveCount(1);
  await openTab("conditions");
  await expect(tid("cond-field-waitAfterLoss")).toHaveValue("2");
  await openTab("tables");
  await expect(tid("tables-keywords")).toHaveValue("VIP");
});

test("the connection tab opens the vendor window, its tables arrive and a virtual run starts and stops", async () => {
  await openTab("connect");
  await tid("live-vendor-url").fill("http://not-secure.test/");
  await tid("live-vendor-open").click();
  await expect(page.getByText("https:// 로 시작하는 업체 사이트 주소만 열 수 있습니다.")).toBeVisible();
  await tid("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await tid("live-vendor-open").click();
  await expect(tid("live-vendor-state")).toHaveText("열림", { timeout: 30_000 });
  await until("the vendor's tables", async () =>
    (await page.locator('[data-testid^="table-card-"]').count()) > 0 ? true : undefined,
  );
  await expect(tid("live-vendor-open")).toHaveText("업체 창 다시 열기");

  await tid("settings-close").click();
  await tid("bottom-virtual-start").click();
  await expect(tid("bottom-stop")).toBeVisible({ timeout: 30_000 });
  await tid("bottom-stop").click();
  await expect(tid("bottom-virtual-start")).toBeVisible({ timeout: 30_000 });
});

test("deleting the last preset leaves no ladder in force, and the bottom bar says so", async () => {
  await openTab("steps");
  const item = page.locator('[data-testid^="step-item-"]');
  const id = ((await item.getAttribute("data-testid")) ?? "").replace("step-item-", "");
  await tid(`step-delete-${id}`).click();
  await expect(tid("settings-delete-cancel")).toBeFocused();
  await tid("settings-delete-confirm").click();
  expect((await storedStrategy()).ladder).toEqual([]);
  await expect(tid("bottom-setup-nudge")).toHaveText("⚙️ 설정하기 (활성 금액표 없음)");
  await tid("bottom-setup-nudge").click();
  await expect(tid("settings-tab-steps")).toHaveAttribute("aria-selected", "true");
});

test("nothing went to the console as an error, and no policy was violated", () => {
  expect(problems).toEqual([]);
});
