// What a real run keeps of the vendor's word on the practice multiplay page, through the screens: a stake whose round
// never showed its result is no longer open once its table has moved on, and a win that reaches a page reloaded and
// armed again before any order of its own is the run's.
import { expect, type Frame, type Page, test } from "@playwright/test";
import { PRACTICE_CONTROL } from "../practice/site/vocabulary";
import { formatAmount, formatSigned } from "../web/src/domain/format";
import { type Desktop, pause, until } from "./desktop";
import { practiceScenario } from "./scenario";
import {
  clearOfDayEnd,
  closeSettings,
  createPattern,
  multiplayPage,
  openSettings,
  openVendor,
  signIn,
} from "./screens";

// One table: the next order of the run waits for the result of the round before, so nothing else is in the list.
const TABLES = 1;
// Betting stays open long enough for a reload of the interface and its new arming before the result.
const PACE = { bettingMs: 30_000, cardMs: 200, resultMs: 1_500, shuffleMs: 2_000 };

test.describe.configure({ mode: "serial", timeout: 300_000 });

let desktop: Desktop;
let page: Page;
let frame: Frame;
const { problems, byId, site, shots } = practiceScenario({ tables: TABLES, seed: 31, pace: PACE }, (started) => {
  desktop = started;
  page = started.page;
});

/** Arms real play in the dialog with a loss limit (0 for none). */
async function arm(lossLimit: number): Promise<void> {
  await byId("bottom-real-start").click();
  await expect(byId("real-arm-dialog")).toBeVisible();
  const raise = byId("real-arm-ladder-raise");
  if (await raise.isVisible()) await raise.click();
  if (!(await page.locator(".hb-real-more").evaluate((node) => (node as HTMLDetailsElement).open))) {
    await page.locator(".hb-real-more > summary").click();
  }
  await byId("real-arm-loss-limit").fill(lossLimit > 0 ? String(lossLimit) : "");
  await byId("real-arm-balance-floor").fill("");
  await byId("real-arm-max-tables").fill(String(TABLES));
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-arm-dialog")).toBeHidden({ timeout: 60_000 });
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed");
}

/** The next stake the page takes after the first `before` of its ledger. */
const nextBet = (before: number) =>
  until("a real order pressed", () => site().ledger.bets[before], 120_000).then((bet) => ({
    ...bet,
    pageId: bet.tableId.slice("evo_".length),
  }));

const holdResult = (pageId: string, on: boolean) =>
  frame.evaluate(
    ({ name, pageId, on }) =>
      (window as unknown as Record<string, { holdResult(id: string, on: boolean): void }>)[name]?.holdResult(
        pageId,
        on,
      ),
    { name: PRACTICE_CONTROL, pageId, on },
  );

/** Waits until the table of `pageId` takes bets on a round after `roundId`, and the interface has heard of it. */
async function movedOn(pageId: string, roundId: string): Promise<void> {
  await until(
    `a round after ${roundId}`,
    () =>
      site()
        .views()
        .find((view) => view.pageId === pageId && view.phase === "betting" && view.roundId !== roundId),
    60_000,
  );
  await pause(2_000);
}

test("signs in, opens the practice multiplay page and adds a pattern", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  ({ frame } = await multiplayPage(() => desktop.browser.contexts().flatMap((context) => context.pages())));
  await frame.waitForFunction((name) => name in window, PRACTICE_CONTROL);
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  await closeSettings(page);
});

test("a stake whose result never reached the page is not left open once its table moved on", async () => {
  // The loss limit stops play at the first acceptance: the run's only order is the one whose result is held.
  await arm(1_000);
  const bet = await nextBet(site().ledger.bets.length);
  await holdResult(bet.pageId, true);
  try {
    await expect(byId("real-banner")).toHaveAttribute("data-state", "stopped", { timeout: 20_000 });
    await byId("global-alert-ok").click();
    // While its round is on, the stake is open: taken by the vendor, its result still to come.
    await expect(byId("real-banner-split")).toContainText(`열린 ${formatAmount(bet.amount)}원`);
    await shots("split-open-while-round-on");
    await movedOn(bet.pageId, bet.roundId);
  } finally {
    await holdResult(bet.pageId, false);
  }
  expect(site().ledger.rounds.some((round) => round.roundId === bet.roundId)).toBe(true);
  // The round is over without a result the page showed: its stake is lost as far as the run can tell, not open.
  await expect(byId("real-banner-split")).toHaveCount(0, { timeout: 10_000 });
  await expect(byId("real-banner-profit")).toHaveAttribute("data-profit", String(-bet.amount));
  await shots("split-gone-after-round");
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
});

test("a win that reaches the page reloaded and armed again before its own orders is the run's", async () => {
  await arm(0);
  // A round the page's order lost pays nothing and tells no win: the next order is tried then.
  for (let attempt = 0; attempt < 6; attempt += 1) {
    const bet = await nextBet(site().ledger.bets.length);
    // The order was pressed and taken; the page reloads before its round's result and arms the run again.
    await pause(1_000);
    await page.reload();
    await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
    await openVendor(page, desktop.practice.site.gameUrl, TABLES);
    await expect(byId("real-banner")).toHaveAttribute("data-state", "armed", { timeout: 60_000 });
    const before = Number(await byId("real-banner-profit").getAttribute("data-profit"));
    expect(
      site().ledger.rounds.some((round) => round.roundId === bet.roundId),
      "the result came before the new arming",
    ).toBe(false);
    const payout = await until(
      `the payout of ${bet.roundId}`,
      () => site().ledger.payouts.find((entry) => entry.roundId === bet.roundId),
      60_000,
    );
    if (payout.amount === 0) continue;
    // The win is the run's: logged with the run's real profit after it, which the next order may move on at once.
    await openSettings(page, "logs");
    await expect(byId("log-list")).toContainText(`🎉 [실베팅 당첨] +${formatAmount(payout.amount)}`, {
      timeout: 10_000,
    });
    await expect(byId("log-list")).toContainText(`↳ 이번 실행 손익 ${formatSigned(before + payout.amount)}`);
    await shots("win-after-reload");
    await closeSettings(page);
    await byId("bottom-real-stop").click();
    await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
    return;
  }
  throw new Error("no order of six won or pushed");
});

test("logged no page error", () => {
  expect(problems).toEqual([]);
});
