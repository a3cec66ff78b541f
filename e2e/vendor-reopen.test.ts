// The vendor window opened again by the interface while a run goes on, on the practice tables: the vendor refusing
// an order because its login ended reopens the window at once, a second refusal moments later is refused as too
// soon, and that reopen is made once three minutes have passed since the first.
import { expect, type Page, test } from "@playwright/test";
import type { Desktop } from "./desktop";
import { practiceScenario } from "./scenario";
import { createPattern, openSettings, openVendor, signIn, vendorPublishes } from "./screens";

const TABLES = 2;
const PACE = { bettingMs: 4_000, cardMs: 150, resultMs: 1_000, shuffleMs: 2_000 };
const REOPEN_GAP_MS = 180_000;
const REOPEN_LINE = "🔄 [업체 창] 업체 로그인이 풀렸습니다 — 업체 창을 다시 엽니다(연결 탭 «업체 창 열기» 와 같음).";

test.describe.configure({ mode: "serial", timeout: 300_000 });

let desktop: Desktop;
let page: Page;
const { problems, byId, pages } = practiceScenario({ tables: TABLES, seed: 61, pace: PACE }, (started) => {
  desktop = started;
  page = started.page;
});
const reopenLines = () => byId("log-list").getByText(REOPEN_LINE);

/** The practice vendor page refuses an order as its login ended, as its game page tells it. */
async function vendorLoggedOut(): Promise<void> {
  const card = await page.locator('[data-testid^="table-card-"]').first().getAttribute("data-testid");
  const tableId = (card ?? "").replace("table-card-", "");
  const refusal = { kind: "order_ack", at: new Date().toISOString(), tableId, status: "rejected" };
  await vendorPublishes(pages, [{ ...refusal, code: "evo_session_expired" }]);
}

test("a refusal for an ended login reopens the window; a second one is made three minutes after the first", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  await byId("bottom-virtual-start").click();
  await expect(byId("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });
  await openSettings(page, "logs");

  await vendorLoggedOut();
  const firstAt = Date.now();
  await expect(reopenLines()).toHaveCount(1, { timeout: 10_000 });
  await vendorLoggedOut();
  await page.waitForTimeout(5_000);
  await expect(reopenLines()).toHaveCount(1);

  await page.waitForTimeout(Math.max(0, firstAt + REOPEN_GAP_MS - 10_000 - Date.now()));
  await expect(reopenLines()).toHaveCount(1);
  await expect(reopenLines()).toHaveCount(2, { timeout: 30_000 });
  await expect(byId("log-list")).not.toContainText("업체 창을 다시 열지 못했습니다");
  await reopenLines().nth(1).scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath("vendor-reopen-made-later.png") });
  await byId("bottom-stop").click();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
});

test("logged no page error", () => {
  expect(problems).toEqual([]);
});
