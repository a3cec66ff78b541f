// A two-step distribution room on the practice tables: each table bets its one step and stops on the result, and
// once every table has stopped the operator is asked whether to go on. The question is answered with the mouse, and
// the answer ends the run; the title bar said the cycle was waiting until then.
import { expect, type Page, test } from "@playwright/test";
import type { Desktop } from "./desktop";
import { practiceScenario } from "./scenario";
import { closeSettings, createPattern, openSettings, openVendor, signIn } from "./screens";

const TABLES = 2;
const PACE = { bettingMs: 4_000, cardMs: 150, resultMs: 1_000, shuffleMs: 2_000 };

test.describe.configure({ mode: "serial", timeout: 240_000 });

let desktop: Desktop;
let page: Page;
const { problems, byId } = practiceScenario({ tables: TABLES, seed: 31, pace: PACE }, (started) => {
  desktop = started;
  page = started.page;
});

async function dismissNotice(): Promise<void> {
  if (await byId("settings-notice").isVisible()) await byId("settings-notice-ok").click();
}

test("sets up a two-step room: one step that stops each table on its result", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P\nP-P\nB-B");
  await openSettings(page, "steps");
  await byId("steps-create").click();
  await byId("step-amounts").fill("10000");
  await byId("step-stop-on-win").check();
  await byId("step-stop-on-max-lose").check();
  await byId("step-save").click();
  await dismissNotice();
  await openSettings(page, "conditions");
  await byId("cond-room-distribution").click();
  await byId("cond-dist-type-two_step").click();
  await byId("cond-apply").click();
  await expect(byId("cond-apply")).toHaveText("✅ 설정 적용 됨");
  await closeSettings(page);
});

test("asks once every table has stopped, and cancelling ends the run", async () => {
  await byId("bottom-virtual-start").click();
  await expect(byId("bottom-stop")).toBeVisible({ timeout: 30_000 });
  const question = byId("custom-confirm");
  await expect(question).toBeVisible({ timeout: 150_000 });
  await expect(byId("title-room-badge")).toContainText("분배 확인 대기");
  // While the cycle waits for its answer the run's pill takes the banker-bright border.
  await expect(byId("title-mode-badge")).toHaveAttribute("data-cycle", "pending");
  expect(await byId("title-mode-badge").evaluate((pill) => getComputedStyle(pill).borderTopColor)).toBe(
    "rgb(255, 82, 82)",
  );
  await expect(question).toContainText(/1단계 베팅 (완료!|종료)/);
  await expect(byId("custom-confirm-cancel")).toHaveText("취소 (종료)");
  await expect(byId("custom-confirm-ok")).toHaveText(/확인 \((재시작|분배 시작)\)/);
  await page.screenshot({ path: test.info().outputPath("cycle-question.png") });
  await byId("custom-confirm-cancel").click();
  await expect(question).toBeHidden();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 30_000 });
  await expect(byId("title-room-badge")).toHaveCount(0);
});

test("nothing went to the page as an uncaught error", () => {
  expect(problems).toEqual([]);
});
