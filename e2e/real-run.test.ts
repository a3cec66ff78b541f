// Real play through the screens on the practice multiplay page: armed in the dialog, each order of the server's run
// recorded with the server and in the execution store before the page is pressed, the real profit the page's wallet
// moved by, the loss limit that stops play for good, a stop after which nothing is pressed, a server that cannot
// record (no press), a stop asked just before a kill that still holds after the restart, and the run's block of new
// orders.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { expect, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { writeBehaviour } from "../practice/launcher/index";
import { formatSignedWon } from "../web/src/domain/format";
import { RunLedger } from "../web/src/domain/server";
import { type Desktop, pause, until } from "./desktop";
import { practiceScenario } from "./scenario";
import {
  clearOfDayEnd,
  closeSettings,
  createPattern,
  openSettings,
  openVendor,
  signIn,
  vendorPublishes,
} from "./screens";

const TABLES = 3;
/** How long a click of the stop button takes to reach the host's arming: the page, one invoke. */
const STOP_REACH_MS = 300;
const PACE = { bettingMs: 9_000, cardMs: 200, resultMs: 1_500, shuffleMs: 2_000 };

test.describe.configure({ mode: "serial", timeout: 300_000 });

let desktop: Desktop;
let page: Page;
const { problems, watchPage, byId, pages, site, shots } = practiceScenario(
  { tables: TABLES, seed: 29, pace: PACE },
  (started) => {
    desktop = started;
    page = started.page;
  },
);

/** The stop that the page keeps in its store until the server confirms it; null after that. */
const pendingStop = () => page.evaluate(() => localStorage.getItem("quorvane.pendingStop"));

interface ServerOrder {
  clientOrderId: string;
  sessionId: string;
  tableId: string;
  roundId: string | null;
  amount: number;
  status: string;
}
const serverOrders = (): ServerOrder[] =>
  JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8")).orders as ServerOrder[];

/** The execution store's records, with the time each file was written. */
function storedRecords(): { orderId: string; writtenMs: number }[] {
  const folder = join(dirname(desktop.practice.practiceDir), "Quorvane", "Desktop", "native-execution-v1");
  let names: string[] = [];
  try {
    names = readdirSync(folder).filter((name) => name.endsWith(".json"));
  } catch {
    return [];
  }
  return names.flatMap((name) => {
    try {
      const record = JSON.parse(readFileSync(join(folder, name), "utf8")) as { orderId?: string };
      return record.orderId ? [{ orderId: record.orderId, writtenMs: statSync(join(folder, name)).mtimeMs }] : [];
    } catch {
      return [];
    }
  });
}

/** Today's real result as the stand-in server counts it now, read back from its state file. */
function serverToday(): number {
  const state = JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8")) as { ledgers: object };
  const ledger = RunLedger.restore(Object.values(state.ledgers)[0], { newId: () => "0".repeat(32) });
  const snapshot = ledger.snapshot(ledger.list(Date.now())[0]?.id ?? "", Date.now());
  if (!snapshot.ok) throw new Error(snapshot.code);
  return snapshot.value.session.realToday.result;
}

/** The page's wallet before the first real order. */
let walletBefore = 0;

/**
 * Arms real play in the dialog with a loss limit (0 for none); `today` is the day's real result the dialog must
 * tell, or "none" while it cannot know one yet.
 */
async function arm(lossLimit: number, today: number | "none" | "any" = "any"): Promise<void> {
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
  // The server's count of the day's real orders, from the last snapshot of a run.
  if (typeof today === "number")
    await expect(byId("real-arm-today")).toHaveText(`오늘 ${formatSignedWon(today)} · 하루 한도 −500,000원`);
  if (today === "none") await expect(byId("real-arm-today")).toHaveCount(0);
  await shots(`arming-dialog-${lossLimit}`);
  if (!looked) await lookAtArming();
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-arm-dialog")).toBeHidden({ timeout: 60_000 });
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed");
  if (!looked) await lookAtBanner();
  looked = true;
}

let looked = false;
const computed = (id: string, properties: string[]) =>
  byId(id).evaluate((node, names) => names.map((name) => getComputedStyle(node).getPropertyValue(name)), properties);

/** The one button that commits money stands out from cancel, at both window sizes. */
async function lookAtArming(): Promise<void> {
  expect(await computed("real-arm-submit", ["background-color", "color"])).toEqual([
    "rgb(201, 147, 43)",
    "rgb(26, 20, 0)",
  ]);
  expect(await computed("real-arm-cancel", ["background-color", "color"])).toEqual([
    "rgb(44, 62, 80)",
    "rgb(221, 221, 221)",
  ]);
  // A late balance reads in the error palette, an unsupported copy notice in grey, whatever hint or warning
  // carries them; a word the sheet does not list leaves the hint as it is.
  const looks = await page.evaluate(() => {
    const dialog = document.querySelector(".hb-real-dialog") as HTMLElement;
    return (
      [
        ["hb-real-hint", "level", "degraded"],
        ["hb-real-warning", "supported", "0"],
        ["hb-real-hint", "level", "stale"],
      ] as const
    ).map(([className, key, word]) => {
      const line = document.createElement("p");
      line.className = className;
      line.dataset[key] = word;
      dialog.append(line);
      const style = getComputedStyle(line);
      const look = [style.color, style.backgroundColor, style.borderTopColor, style.fontWeight].join(" ");
      line.remove();
      return look;
    });
  });
  expect(looks.slice(0, 2)).toEqual([
    "rgb(255, 156, 146) rgb(45, 20, 20) rgb(231, 76, 60) 700",
    "rgb(207, 212, 219) rgb(35, 38, 43) rgb(90, 100, 116) 400",
  ]);
  expect(looks[2]).not.toContain("rgb(255, 156, 146)");
  await page.setViewportSize({ width: 1920, height: 1080 });
  await shots("arming-dialog-1920");
  await page.setViewportSize({ width: 1440, height: 960 });
}

/** The banner: a red strip between two red rules, its dot pulsing. */
async function lookAtBanner(): Promise<void> {
  expect(
    await computed("real-banner", ["background-color", "color", "font-weight", "border-top", "border-bottom"]),
  ).toEqual([
    "rgb(58, 21, 18)",
    "rgb(255, 215, 210)",
    "700",
    "1px solid rgb(231, 76, 60)",
    "1px solid rgb(231, 76, 60)",
  ]);
  const dot = page.locator('[data-testid="real-banner"] .hb-real-dot');
  expect(await dot.evaluate((node) => [getComputedStyle(node).animationName, getComputedStyle(node).color])).toEqual([
    "hb-real-pulse",
    "rgb(255, 82, 82)",
  ]);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await shots("real-banner-1920");
  await page.setViewportSize({ width: 1440, height: 960 });
}

/** Counts each sound file the page starts, from now on. */
async function countSounds(): Promise<void> {
  await page.evaluate(() => {
    const plays: Record<string, number> = {};
    (window as unknown as { __plays: Record<string, number> }).__plays = plays;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
      const name = this.src.split("/").pop()?.replace(".mp3", "") ?? "";
      plays[name] = (plays[name] ?? 0) + 1;
      return play.call(this);
    };
  });
}
const soundsPlayed = () => page.evaluate(() => (window as unknown as { __plays: Record<string, number> }).__plays);

/** Waits until every round the page took a stake in has paid out what it paid, and the page heard it. */
async function settled(): Promise<void> {
  await until(
    "the results of the staked rounds",
    () =>
      site().ledger.bets.every((bet) =>
        site().ledger.rounds.some((round) => round.tableId === bet.tableId && round.roundId === bet.roundId),
      )
        ? true
        : undefined,
    60_000,
  );
  await pause(4_000);
}

test("signs in, opens the practice multiplay page and adds a pattern", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  await expect(page.locator('[data-testid^="pattern-item-"]')).toHaveCount(1);
  await closeSettings(page);
});

test("armed in the dialog, each order is recorded before the press, and the profit is the wallet's change", async () => {
  const startBalance = site().ledger.balance;
  walletBefore = startBalance;
  await countSounds();
  await arm(0, "none");
  await shots("real-banner");
  await until("three real orders pressed", () => (site().ledger.bets.length >= 3 ? true : undefined), 120_000);
  // The stop button: the arming ends before the run, and no order starts after it. An order starts when the host
  // records it, before its first press; one that was already pressing may still finish, none other reaches the page.
  const stoppedAt = Date.now();
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  await settled();
  // Real play is heard: a click for the orders that went out, the cash sound for a round they won. Nothing else
  // plays a click in a real run, the virtual book being silent there.
  const plays = await soundsPlayed();
  expect(plays.bet ?? 0, "clicks of real orders").toBeGreaterThan(0);
  if (site().ledger.payouts.some((payout) => payout.amount > payout.staked))
    expect(plays.cash ?? 0, "cash sounds of real wins").toBeGreaterThan(0);
  await pause(2 * PACE.bettingMs);
  const late = storedRecords().filter((record) => record.writtenMs > stoppedAt + STOP_REACH_MS);
  expect(late, "orders recorded after the stop").toEqual([]);
  const recordedAtStop = new Set(storedRecords().map((record) => record.orderId));
  for (const bet of site().ledger.bets.filter((entry) => Date.parse(entry.at) > stoppedAt)) {
    const order = serverOrders().find((entry) => entry.tableId === bet.tableId && entry.roundId === bet.roundId);
    expect(
      recordedAtStop.has(order?.clientOrderId ?? ""),
      `a press after the stop: ${bet.tableId}/${bet.roundId}`,
    ).toBe(true);
  }

  const orders = serverOrders();
  const stored = storedRecords();
  const bets = site().ledger.bets;
  for (const bet of bets) {
    const order = orders.find((entry) => entry.tableId === bet.tableId && entry.roundId === bet.roundId);
    expect(order, `the server's record of ${bet.tableId}/${bet.roundId}`).toBeDefined();
    const record = stored.find((entry) => entry.orderId === order?.clientOrderId);
    expect(record, `the stored record of ${order?.clientOrderId}`).toBeDefined();
    expect(record?.writtenMs ?? Number.POSITIVE_INFINITY).toBeLessThanOrEqual(Date.parse(bet.at));
  }
  // The run's summary tells the real profit, not the virtual record's.
  expect(Number(await byId("run-summary").getAttribute("data-profit"))).toBe(site().ledger.balance - startBalance);
  // Why the real run stopped stands in banker-bright under the figures.
  expect(await computed("run-summary-stop-reason", ["color"])).toEqual(["rgb(255, 82, 82)"]);
  await shots("run-summary-real");
  await openSettings(page, "logs");
  await expect(byId("real-order-panel")).toBeVisible();
  expect(Number(await byId("real-order-panel").getAttribute("data-profit"))).toBe(site().ledger.balance - startBalance);
  // The vendor's own total of our spots on a table, when it is not what we sent there, is counted on the panel.
  const [first] = serverOrders();
  const spots = { tableId: first?.tableId, roundId: first?.roundId ?? null, total: (first?.amount ?? 0) + 1_000 };
  await vendorPublishes(pages, [{ kind: "order_state", at: new Date().toISOString(), ...spots, spots: [], epoch: 1 }]);
  await expect(byId("real-issues")).toContainText("스팟 불일치 1건");
  await byId("real-issues").scrollIntoViewIfNeeded();
  await shots("real-order-spots");
  // Each order tells the phase of the round it was made in; manual bets go out unasked unless chosen otherwise.
  await expect(byId("real-order-row").first()).toContainText(/초 · (베팅 중|마감 임박) · /);
  await expect(byId("real-confirm-each")).not.toBeChecked();
  await byId("real-order-row").first().scrollIntoViewIfNeeded();
  // Each row in five columns: the time in 84px, what was ordered with its details, then the state, its stages and the
  // chips; what was ordered keeps the widest column, at both window sizes.
  for (const [width, height] of [
    [1920, 1080],
    [1440, 960],
  ] as const) {
    await page.setViewportSize({ width, height });
    const [tracks, rest] = await byId("real-order-row")
      .first()
      .evaluate((row) => {
        const columns = getComputedStyle(row).gridTemplateColumns.split(" ");
        return [columns, Math.max(...columns.slice(2).map((column) => Number.parseFloat(column)))] as const;
      });
    expect([tracks.length, tracks[0]], `at ${width}px`).toEqual([5, "84px"]);
    expect(Number.parseFloat(tracks[1] ?? "0"), `at ${width}px`).toBeGreaterThan(rest);
    await shots(`real-order-panel-${width}`);
  }
  // The server's record of the run's bets loads on the operator's press, above the live lines: a real run's virtual
  // record is only a reference.
  await byId("log-server-history").click();
  await expect(byId("log-list")).toContainText("· 가상(참고)", { timeout: 15_000 });
  await expect(byId("log-list").locator(".hb-log-divider")).toHaveText("실시간");
  await byId("log-server-history").scrollIntoViewIfNeeded();
  await shots("server-bet-history");
  // The server's blocking reasons are read only: a stopped run is one.
  await byId("blocking-reason-check").click();
  await expect(byId("blocking-reason-result")).toContainText("끝난 실행입니다.");
  await byId("blocking-reason-panel").scrollIntoViewIfNeeded();
  await shots("blocking-reasons");
  await closeSettings(page);
});

test("the loss limit stops play and the run, and nothing arms again", async () => {
  // The first run's orders are all settled: the server's count of the day is what the wallet moved by.
  await arm(1_000, site().ledger.balance - walletBefore);
  await expect(byId("real-banner")).toHaveAttribute("data-state", "stopped", { timeout: 120_000 });
  await expect(byId("real-banner")).toContainText("실베팅 자동 중지: 손실 상한 도달");
  await shots("real-banner-stopped");
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  const pressed = site().ledger.bets.length;
  await pause(2 * PACE.bettingMs + 3_000);
  expect(site().ledger.bets.length).toBe(pressed);
  await expect(byId("real-banner")).not.toHaveAttribute("data-state", "armed");
  // The server's real result of the day is what the page's wallet moved by over both runs.
  await settled();
  expect(serverToday()).toBe(site().ledger.balance - walletBefore);
});

test("a server that cannot record the order means no press", async () => {
  writeBehaviour(desktop.practice.practiceDir, { failing: ["live.realOrder"] });
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  const pressed = site().ledger.bets.length;
  const recorded = serverOrders().length;
  await arm(0);
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("[실주문 거절]", { timeout: 120_000 });
  expect(site().ledger.bets.length).toBe(pressed);
  expect(serverOrders().length).toBe(recorded);
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  // The stop is done once the server confirmed it: one still waiting would be taken up after the next reload, where
  // the next case makes the server refuse every stop, and would keep the real start disabled.
  await expect.poll(pendingStop, { timeout: 30_000 }).toBeNull();
  writeBehaviour(desktop.practice.practiceDir, {});
});

// The page's local storage reaches the disk only seconds after a write, so a kill right after the stop loses it
// there: the stop waiting for the server's confirmation is also kept on disk before the stop is sent.
test("a stop asked just before a kill still holds after the restart", async () => {
  // The server does not take the stop: it stays asked, on this PC, when the program dies right after.
  writeBehaviour(desktop.practice.practiceDir, { failing: ["live.stop"] });
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  const before = site().ledger.bets.length;
  await arm(0);
  await until("a real order pressed", () => (site().ledger.bets.length > before ? true : undefined), 120_000);
  // This time from the real banner's own stop, which makes the same page-wide stop as the bottom bar's.
  await byId("real-banner-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  expect(await pendingStop()).toContain("user_requested");

  writeBehaviour(desktop.practice.practiceDir, {});
  await desktop.restart();
  await watchPage();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 30_000 });
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("앱을 끄기 전에 멈추라고 한 실행이라 이어받지 않고 멈춥니다.", {
    timeout: 30_000,
  });
  await shots("stop-held-after-restart");
  await closeSettings(page);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  const pressed = site().ledger.bets.length;
  await pause(2 * PACE.bettingMs + 3_000);
  expect(site().ledger.bets.length).toBe(pressed);
  await expect(byId("bottom-real-stop")).toBeHidden();
  await expect(page.locator('[data-testid="real-banner"][data-state="armed"]')).toHaveCount(0);
  await expect.poll(pendingStop, { timeout: 20_000 }).toBeNull();
});

// Last: the block is for good, on this PC too.
test("blocking new orders of the run disarms at once, and nothing is pressed or armed after it", async () => {
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  const before = site().ledger.bets.length;
  await arm(0);
  await until("a real order pressed", () => (site().ledger.bets.length > before ? true : undefined), 120_000);
  await openSettings(page, "logs");
  await expect(byId("feed-protection-panel")).toBeVisible();
  await byId("feed-protection-enable").click();
  await byId("custom-confirm-ok").click();
  const blockedAt = Date.now();
  await expect(byId("feed-protection-panel")).toHaveAttribute("data-on", "1", { timeout: 20_000 });
  // While it holds, the panel turns gold; the real orders above it keep their dark red box.
  expect(await computed("feed-protection-panel", ["border-top-color", "background-color"])).toEqual([
    "rgb(184, 134, 11)",
    "rgb(29, 26, 18)",
  ]);
  expect(await computed("real-order-panel", ["border-top-color", "background-color", "border-radius"])).toEqual([
    "rgb(74, 35, 32)",
    "rgb(32, 20, 20)",
    "8px",
  ]);
  await expect(page.locator('[data-testid="real-banner"][data-state="armed"]')).toHaveCount(0);
  await expect(byId("log-list")).toContainText("[새 주문 막기] 이번 실행을 결과 확인 전용으로 등록했습니다.");
  await shots("feed-protection-on");
  await settled();
  const late = storedRecords().filter((record) => record.writtenMs > blockedAt + STOP_REACH_MS);
  expect(late, "orders recorded after the block").toEqual([]);
  await closeSettings(page);
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  // The hold of this program stays: the real start is locked, and the bar says whom to tell.
  await expect(byId("bottom-real-start")).toBeDisabled();
  await expect(byId("bottom-real-locked")).toContainText("🔒 실베팅 잠김 — 관리자에게 알려 주세요");
  await shots("bottom-bar-held");
  const recordedAtBlock = new Set(storedRecords().map((record) => record.orderId));
  for (const bet of site().ledger.bets.filter((entry) => Date.parse(entry.at) > blockedAt)) {
    const order = serverOrders().find((entry) => entry.tableId === bet.tableId && entry.roundId === bet.roundId);
    expect(recordedAtBlock.has(order?.clientOrderId ?? ""), `a press after the block: ${bet.roundId}`).toBe(true);
  }
});

test("logged no page error", () => {
  expect(problems).toEqual([]);
});
