// The roulette edition in the real program on the practice wheels: each policy runs virtually on the page, every bet
// is paid by the number that the practice wheel gave for its round (its own ledger, which the program never reads),
// judged here with the table's payouts, and no real play is offered.
import { expect, type Page, test } from "@playwright/test";
import { readLedger } from "../practice/launcher/index";
import { type Desktop, startDesktop, until } from "./desktop";
import { closeSettings, openSettings } from "./screens";

const PACE = { bettingMs: 1_600, cardMs: 100, resultMs: 400, shuffleMs: 1_000 };
const POLICIES = ["outside", "custom", "frequency", "zone", "straight", "ai"] as const;
const ROOM = "연습 룰렛 1";

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 0, roulette: 2, seed: 41, pace: PACE });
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

// The numbers that each table's wheel gave, by round, as the practice site recorded them.
const RED = new Set([1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]);
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);
const COVERS: Record<string, { numbers: number[]; payout: number }> = {
  RED: { numbers: range(1, 36).filter((n) => RED.has(n)), payout: 1 },
  BLACK: { numbers: range(1, 36).filter((n) => !RED.has(n)), payout: 1 },
  ODD: { numbers: range(1, 36).filter((n) => n % 2 === 1), payout: 1 },
  EVEN: { numbers: range(1, 36).filter((n) => n % 2 === 0), payout: 1 },
  LOW: { numbers: range(1, 18), payout: 1 },
  HIGH: { numbers: range(19, 36), payout: 1 },
  "1D": { numbers: range(1, 12), payout: 2 },
  "2D": { numbers: range(13, 24), payout: 2 },
  "3D": { numbers: range(25, 36), payout: 2 },
};

/** What a bet of `amount` on `cover` makes on `number`, by the table's payouts; zero loses every outside bet. */
function expectedProfit(cover: string, amount: number, number: number): number {
  const known = COVERS[cover];
  if (known) return known.numbers.includes(number) ? amount * known.payout : -amount;
  const straight = cover.split(" · ").map((item) => {
    const [n, unit] = item.split("번 ");
    return { n: Number(n), unit: Number((unit ?? "").replaceAll(",", "")) };
  });
  const hit = straight.find((item) => item.n === number);
  return hit ? hit.unit * 36 - amount : -amount;
}

const PLACED = new RegExp(`^🎡 \\[${ROOM}\\] \\d+단계 .+ \\| ([\\d,]+) \\| (.+?) \\| (.+)$`);
const SETTLED = new RegExp(`^🧾 \\[${ROOM}\\] (\\d+) \\S+ → (?:적중\\(\\+([\\d,]+)\\)|미적중\\((-?[\\d,]+)\\))`);

interface Judged {
  engine: string;
  amount: number;
  cover: string;
  number: number;
  profit: number;
  roundId: string;
}

/** The log's bets of the chosen room, each with its settlement and the round it was placed in. */
async function loggedBets(): Promise<Judged[]> {
  const { lines, feed } = await page.evaluate(() => (window as unknown as { __roulette: Recorded }).__roulette);
  const bets: Judged[] = [];
  let open: Omit<Judged, "number" | "profit"> | null = null;
  for (const line of lines) {
    const placed = PLACED.exec(line.text);
    const settled = SETTLED.exec(line.text);
    if (placed) {
      const roundId = feed.findLast((note) => note.kind === "betsopen" && note.at < line.at)?.roundId ?? "";
      open = {
        amount: Number(placed[1]?.replaceAll(",", "")),
        engine: placed[2] ?? "",
        cover: placed[3] ?? "",
        roundId,
      };
    } else if (settled && open) {
      const profit = settled[2] ? Number(settled[2].replaceAll(",", "")) : Number(settled[3]?.replaceAll(",", ""));
      bets.push({ ...open, number: Number(settled[1]), profit });
      open = null;
    }
  }
  return bets;
}

interface Recorded {
  lines: { at: number; text: string }[];
  feed: { at: number; kind: string; roundId?: string }[];
}

test("the roulette edition shows its rooms and offers no real play", async () => {
  // The host opens its entry page only without a query: the edition is named after "#".
  await page.goto("http://quorvane.localhost/index.html#edition=tarnwick");
  await page.reload();
  await byId("connect-code").fill(desktop.practice.connectionCode);
  await byId("connect-submit").click();
  await expect(byId("single-root")).toHaveAttribute("data-edition", "tarnwick", { timeout: 20_000 });
  await expect(page).toHaveTitle("룰렛 게임");
  await page.evaluate(() => {
    const view = window as unknown as {
      __roulette: Recorded;
      __quorvaneLive: {
        onMessage(listener: (message: { type: string; events?: Record<string, string>[] }) => void): void;
      };
    };
    const recorded: Recorded = { lines: [], feed: [] };
    view.__roulette = recorded;
    view.__quorvaneLive.onMessage((message) => {
      if (message.type !== "events") return;
      for (const event of message.events ?? []) {
        if (event.tableId === "evo_rou01")
          recorded.feed.push({ at: performance.now(), kind: event.kind ?? "", roundId: event.roundId });
      }
    });
    new MutationObserver((mutations) => {
      for (const mutation of mutations) {
        for (const node of mutation.addedNodes) {
          if (node instanceof HTMLLIElement && node.parentElement?.matches('[data-testid="log-list"]')) {
            // The line's own text, without its time and the policy's detail below it.
            const line = node.cloneNode(true) as HTMLElement;
            for (const extra of line.querySelectorAll("time, .hb-log-sub")) extra.remove();
            recorded.lines.push({ at: performance.now(), text: (line.textContent ?? "").trim() });
          }
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
  await openSettings(page, "connect", "single-root");
  await byId("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await byId("live-vendor-open").click();
  await openSettings(page, "patterns", "single-root");
  await byId("patterns-create").click();
  // The roulette edition types a pattern with its side keys and reads it back in the axis's words.
  const keys = byId("pattern-keys");
  for (const key of ["P", "arrow", "B", "nextLine", "B", "arrow", "P"])
    await keys.locator(`[data-key="${key}"]`).click();
  await expect(byId("pattern-readback").locator("li")).toHaveText(["검정 → 빨강", "빨강 → 검정"]);
  // The side keys stand 40px high, red in the bright banker colour and black in the plain light text, as the
  // room's palette gives those two.
  const sideKey = (key: string, token: string) =>
    keys.locator(`[data-key="${key}"]`).evaluate((node, name) => {
      const style = getComputedStyle(node);
      const short = style.getPropertyValue(name).trim().replace("#", "");
      const hex = short.length === 3 ? [...short].map((digit) => digit + digit).join("") : short;
      const [r, g, b] = [0, 2, 4].map((at) => Number.parseInt(hex.slice(at, at + 2), 16));
      return [node.getBoundingClientRect().height >= 40, style.color === `rgb(${r}, ${g}, ${b})`];
    }, token);
  expect(await sideKey("B", "--hb-banker-bright")).toEqual([true, true]);
  expect(await sideKey("P", "--hb-text-3")).toEqual([true, true]);
  await page.screenshot({ path: test.info().outputPath("roulette-pattern-keys.png") });
  await byId("pattern-save").click();
  await openSettings(page, "conditions", "single-root");
  await expect(page.locator('[data-testid^="cond-room-"]')).toHaveCount(0);
  await page.screenshot({ path: test.info().outputPath("roulette-conditions.png") });
  await closeSettings(page, "single-root");
  await expect(page.locator('[data-testid^="single-room-evo_rou"]')).toHaveCount(2, { timeout: 30_000 });
  await page.screenshot({ path: test.info().outputPath("roulette-chooser.png") });
  await byId("single-room-evo_rou01").click();
  await expect(byId("single-root")).toHaveAttribute("data-game", "roulette");
  await expect(byId("bottom-virtual-start")).toBeVisible();
  await expect(page.locator('[data-testid="bottom-real-start"], [data-testid="bottom-real-start-locked"]')).toHaveCount(
    0,
  );
  await expect(byId("single-classic")).toHaveCount(0);
  // The wheel's past numbers that its page lists join the numbers seen live: the room starts with 30 of them.
  const { feed } = await page.evaluate(() => (window as unknown as { __roulette: Recorded }).__roulette);
  expect(feed.filter((note) => note.kind === "roulette_history")).toHaveLength(1);
  const rounds = Number(((await page.locator(".sr-rounds").textContent()) ?? "").replace("판", ""));
  expect(rounds).toBeGreaterThanOrEqual(30);
});

test("each policy runs virtually and every bet is paid as the wheel says", async () => {
  test.setTimeout(300_000);
  for (const policy of POLICIES) {
    await byId(`single-roulette-policy-${policy}`).click();
    const before = (await loggedBets()).length;
    await byId("bottom-virtual-start").click();
    await expect(byId("bottom-stop")).toBeVisible();
    // The logs tab keeps the log list in the page while the run goes on.
    await openSettings(page, "logs", "single-root");
    await until(
      `a settled ${policy} bet`,
      async () => ((await loggedBets()).length > before ? true : undefined),
      90_000,
    ).catch(async (error) => {
      const shown = await page.evaluate(() => (window as unknown as { __roulette: Recorded }).__roulette);
      throw new Error(`${error}: ${JSON.stringify(shown.lines.slice(-8))} feed ${shown.feed.length}`);
    });
    await closeSettings(page, "single-root");
    if (policy === "straight") await page.screenshot({ path: test.info().outputPath("roulette-running.png") });
    await byId("bottom-stop").click();
    await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
    // A bet placed before the stop still settles on its number.
    await openSettings(page, "logs", "single-root");
    await page.waitForTimeout(PACE.bettingMs + 800);
    await closeSettings(page, "single-root");
  }
  const bets = await loggedBets();
  const ledger = await readLedger(desktop.practice.site, "evolution");
  const numbers = new Map(ledger.rounds.map((round) => [round.roundId, round.number]));
  expect(new Set(bets.map((bet) => bet.engine))).toEqual(
    new Set(["외곽·중국매", "커스텀 영역", "빈도 순위", "구역 순환", "단독번호", "지능 가중치"]),
  );
  for (const bet of bets) {
    expect(bet.number, `the number of ${bet.roundId}`).toBe(numbers.get(bet.roundId));
    expect({ ...bet, profit: expectedProfit(bet.cover, bet.amount, bet.number) }).toEqual(bet);
  }
  // The wheels take no stake: a roulette run is virtual only.
  expect(ledger.bets).toEqual([]);
});

test("while the ball is in play the ball orbits and the turret turns the other way, more slowly", async () => {
  // The wheel spins only while the ball is in play: the page notes its motion the moment it starts.
  await page.evaluate(() => {
    const seen = window as unknown as { __wheelMotion?: unknown };
    const look = (wheel: Element, selector: string) => {
      const node = wheel.querySelector(selector);
      if (!node) return null;
      const style = getComputedStyle(node);
      return [style.animationName, style.animationDuration, style.animationDirection, style.animationIterationCount];
    };
    const note = () => {
      const wheel = document.querySelector('.sr-wheel[data-spinning="on"]');
      if (!wheel || seen.__wheelMotion) return;
      seen.__wheelMotion = { ball: look(wheel, ".sr-wheel-ball"), turret: look(wheel, ".sr-wheel-turret-group") };
    };
    new MutationObserver(note).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["data-spinning"],
    });
    note();
  });
  const motion = await until(
    "a spinning wheel",
    () => page.evaluate(() => (window as unknown as { __wheelMotion?: unknown }).__wheelMotion),
    30_000,
  );
  expect(motion).toEqual({
    ball: ["srWheelBallOrbit", "2.2s", "normal", "infinite"],
    turret: ["srWheelBallOrbit", "5.5s", "reverse", "infinite"],
  });
  for (const size of [
    { width: 1440, height: 960 },
    { width: 1920, height: 1080 },
  ]) {
    await page.setViewportSize(size);
    await page.screenshot({ path: test.info().outputPath(`roulette-room-${size.width}.png`) });
  }
  await page.setViewportSize({ width: 1440, height: 960 });
});

test("the board view and the policy panel show the room's numbers", async () => {
  await byId("single-view-board").click();
  await expect(byId("single-roulette-stats")).toContainText("최근 100판");
  await expect(byId("single-roulette-graph")).toContainText("잘 나오는 10");
  // The wheel's page shows its own statistics: the graph reads them first and offers the last 100 numbers beside.
  await expect(byId("single-roulette-graph")).toHaveAttribute("data-source", "vendor");
  const games = () =>
    desktop.practice.site.evolution.views().find((view) => view.pageId === "rou01")?.wheelStats?.games;
  await until(
    "the wheel's own count of spins on its switch",
    async () => ((await byId("single-roulette-graph").textContent())?.includes(`업체 ${games()}판`) ? true : undefined),
    10_000,
  );
  await byId("single-roulette-graph").screenshot({ path: test.info().outputPath("roulette-vendor-stats.png") });
  // The number plate holds the last 60 numbers at most, six to a column: here the wheel's listed 30 and the live ones.
  const plate = Number(await byId("single-number-plate").getAttribute("data-cells"));
  expect(plate).toBeGreaterThanOrEqual(30);
  expect(plate).toBeLessThanOrEqual(60);
  await byId("single-number-plate").screenshot({ path: test.info().outputPath("roulette-number-plate.png") });
  await page.screenshot({ path: test.info().outputPath("roulette-board.png") });
  await byId("single-view-home").click();
  await expect(byId("single-roulette-felt")).toBeVisible();
  await page.screenshot({ path: test.info().outputPath("roulette-home.png") });
});

test("the next load offers to take over the last run's balance and steps", async () => {
  const balance = (await byId("single-balance").textContent())?.replace("원", "") ?? "";
  // The run is kept 1 s after its last change.
  await page.waitForTimeout(1_500);
  await page.reload();
  await expect(byId("single-root")).toHaveAttribute("data-edition", "tarnwick", { timeout: 20_000 });
  await openSettings(page, "logs", "single-root");
  await expect(byId("log-list")).toContainText(`🔄 [이어받기] 지난 가상 잔액 ${balance}원과 단계를 이어받았습니다.`);
  await closeSettings(page, "single-root");
});

test("logged no console error", async () => {
  expect(problems).toEqual([]);
});
