// A manual bet of an armed real run meets the limits the server's bets meet, on the practice multiplay page while its
// tables deal: a chip above the one-order cap goes out as the cap, recorded with the server at that amount before the
// page is pressed, and once the run's total is spent a further manual bet is skipped, neither recorded nor pressed.
import { readFileSync } from "node:fs";
import { expect, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { type Desktop, pause, until } from "./desktop";
import { practiceScenario } from "./scenario";
import { clearOfDayEnd, closeSettings, openSettings, openVendor, signIn } from "./screens";

const TABLES = 2;
const PACE = { bettingMs: 12_000, cardMs: 200, resultMs: 1_500, shuffleMs: 2_000 };
/** The run's total typed in the dialog: with it the one-order cap is 10,000 as well, the vendor's least stake. */
const RUN_TOTAL = 10_000;

test.describe.configure({ mode: "serial", timeout: 180_000 });

let desktop: Desktop;
let page: Page;
const { problems, byId, shots, site } = practiceScenario({ tables: TABLES, seed: 53, pace: PACE }, (started) => {
  desktop = started;
  page = started.page;
});

interface ServerOrder {
  clientOrderId: string;
  tableId: string;
  roundId: string | null;
  amount: number;
  origin: string;
}
const manualOrders = (): ServerOrder[] =>
  (JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8")).orders as ServerOrder[]).filter(
    (order) => order.origin === "manual",
  );

/**
 * Waits for a round of the table that opened after the run started, so that the server knows it, with at least
 * `seconds` of betting left.
 */
async function openRound(tableId: string, seconds: number): Promise<void> {
  const band = byId(`status-band-${tableId}`);
  await until(
    `the betting of ${tableId} closed`,
    async () => (((await band.textContent()) ?? "").includes("초 남음") ? undefined : true),
    60_000,
  );
  await until(
    `a round of ${tableId} open for ${seconds} s more`,
    async () => {
      const text = (await band.textContent()) ?? "";
      return Number(text.match(/(\d+)초 남음/)?.[1] ?? 0) >= seconds ? true : undefined;
    },
    60_000,
  );
}

test("a manual chip above the cap goes out as the cap, and past the run's total nothing goes out", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  await byId("bottom-real-start").click();
  await expect(byId("real-arm-dialog")).toBeVisible();
  if (!(await page.locator(".hb-real-more").evaluate((node) => (node as HTMLDetailsElement).open)))
    await page.locator(".hb-real-more > summary").click();
  const session = byId("real-arm-per-session");
  await session.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(String(RUN_TOTAL), { delay: 80 });
  await expect(session).toHaveValue("10,000");
  await shots("arming-dialog-run-total");
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-arm-dialog")).toBeHidden({ timeout: 60_000 });
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed");

  await byId("chip-25000").click();
  await expect(byId("chip-25000")).toHaveAttribute("aria-checked", "true");
  await openRound("evo_tbl01", 6);
  await byId("table-card-evo_tbl01").locator('[data-testid="bet-cell-p"]').click();
  await shots("manual-real-bet");
  const first = await until(
    "the manual order recorded",
    () => manualOrders().find((order) => order.tableId === "evo_tbl01"),
    20_000,
  ).catch(async (error) => {
    await openSettings(page, "logs");
    console.log(await byId("log-list").textContent());
    throw error;
  });
  expect(first.amount).toBe(RUN_TOTAL);
  // The page books each chip as it is pressed, a moment after the server recorded the order: wait for the chips of the
  // whole order (an empty list is an answer too, and would be taken at once).
  const pressed = await until(
    "the manual order pressed",
    () => {
      const bets = site().ledger.bets.filter((bet) => bet.tableId === "evo_tbl01" && bet.roundId === first.roundId);
      return bets.reduce((sum, bet) => sum + bet.amount, 0) >= RUN_TOTAL ? bets : undefined;
    },
    20_000,
  );
  expect(pressed.reduce((sum, bet) => sum + bet.amount, 0)).toBe(RUN_TOTAL);

  // The run's total is spent: a manual bet on the other table is skipped by the same limit.
  await openRound("evo_tbl02", 6);
  await byId("table-card-evo_tbl02").locator('[data-testid="bet-cell-b"]').click();
  await pause(3_000);
  expect(manualOrders().filter((order) => order.tableId === "evo_tbl02")).toEqual([]);
  expect(site().ledger.bets.filter((bet) => bet.tableId === "evo_tbl02")).toEqual([]);
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("⚠️ [상한 축소]");
  await expect(byId("log-list")).toContainText("⏭ [실주문 건너뜀]");
  await shots("manual-real-log");
  await closeSettings(page);
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
});

test("nothing went to the console as an error", () => {
  expect(problems).toEqual([]);
});
