// Guards of real play that hang on what the vendor's feed tells, each on a practice world made to tell it: tables that
// open their rounds at the same moment, so that the server places the bets of several tables in one reply and they
// share what is left of the run's total; and a roulette wheel whose row does not say its game, known only by its
// name, which never takes a real order.
import { readFileSync } from "node:fs";
import { expect, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { queueRemote, readRemote, remotePath } from "../practice/connection-host/phone";
import { RunLedger } from "../web/src/domain/server";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { clearOfDayEnd, closeSettings, createPattern, openSettings, openVendor, signIn } from "./screens";

const PACE = { bettingMs: 10_000, cardMs: 200, resultMs: 1_500, shuffleMs: 2_000 };

interface StoredOrder {
  clientOrderId: string;
  sessionId: string;
  tableId: string;
  amount: number;
  origin: string;
}

/** One practice world and the dashboard on it, signed in, with a pattern that bets every round and a preset. */
function world(options: Parameters<typeof startDesktop>[0], shown: number, preset: string) {
  const held: { desktop?: Desktop; page?: Page; problems: string[] } = { problems: [] };
  test.beforeAll(async () => {
    const desktop = await startDesktop({ seed: 41, pace: PACE, ...options });
    const page = desktop.page;
    held.desktop = desktop;
    held.page = page;
    page.on("pageerror", (error) => held.problems.push(String(error)));
    await page.setViewportSize({ width: 1440, height: 960 });
    await signIn(page, desktop.practice.connectionCode);
    await openVendor(page, desktop.practice.site.gameUrl, shown);
    await openSettings(page, "patterns");
    await createPattern(page, "P-B\nB-P");
    await openSettings(page, "steps");
    await byId(page, "steps-create").click();
    await byId(page, "step-amounts").fill(preset);
    await byId(page, "step-save").click();
    if (await byId(page, "settings-notice").isVisible()) await byId(page, "settings-notice-ok").click();
    await closeSettings(page);
  });
  test.afterAll(async () => {
    await held.desktop?.close();
  });
  const desktop = () => held.desktop as Desktop;
  const ledger = () => {
    const state = JSON.parse(readFileSync(statePath(desktop().practice.practiceDir), "utf8"));
    return RunLedger.restore(Object.values(state.ledgers)[0], { newId: () => "0".repeat(32) });
  };
  return {
    desktop,
    page: () => held.page as Page,
    problems: held.problems,
    orders: (): StoredOrder[] => JSON.parse(readFileSync(statePath(desktop().practice.practiceDir), "utf8")).orders,
    runs: () => ledger().list(Date.now()),
    /** The tables that the server's record of a run knows. */
    runTables: (runId: string): string[] => {
      const snapshot = ledger().snapshot(runId, Date.now());
      return snapshot.ok ? snapshot.value.tables.map((table) => table.tableId) : [];
    },
  };
}

const byId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

/** Arms real play from the bottom bar with the login id and the limits typed into the dialog's fields. */
async function arm(page: Page, limits: [string, string][]): Promise<void> {
  await byId(page, "bottom-real-start").click();
  await expect(byId(page, "real-arm-dialog")).toBeVisible();
  if (!(await page.locator(".hb-real-more").evaluate((node) => (node as HTMLDetailsElement).open)))
    await page.locator(".hb-real-more > summary").click();
  const fields: [string, string][] = [["real-arm-uid", "practice_1"], ...limits];
  for (const [id, value] of fields) await byId(page, id).fill(value);
  await clearOfDayEnd();
  await byId(page, "real-arm-submit").click();
  await expect(byId(page, "real-arm-dialog")).toBeHidden({ timeout: 60_000 });
  await expect(byId(page, "real-banner")).toHaveAttribute("data-state", "armed");
}

test.describe("tables that open their rounds together", () => {
  test.describe.configure({ mode: "serial", timeout: 240_000 });
  const here = world({ tables: 2, inStep: true }, 2, "20000\n40000");

  test("the bets of one server reply share what is left of the run's total: the last goes out smaller", async () => {
    const page = here.page();
    await arm(page, [
      ["real-arm-per-session", "30000"],
      ["real-arm-max-tables", "2"],
    ]);
    const runId = here.runs()[0]?.id ?? "";
    const recorded = () =>
      here
        .orders()
        .filter((order) => order.sessionId === runId)
        .reduce((sum, order) => sum + order.amount, 0);
    const pressed = () => here.desktop().practice.site.evolution.ledger.bets;
    await until("the run's total reached", () => (recorded() >= 30_000 ? true : undefined), 150_000);
    // Two more rounds of both tables: whatever they decide, nothing more is recorded or pressed.
    await pause(2 * (PACE.bettingMs + 4_000));
    expect(recorded()).toBe(30_000);
    expect(pressed().reduce((sum, bet) => sum + bet.amount, 0)).toBe(30_000);
    // Both tables took bets in one round: the case in which the bets come in one reply.
    const rounds = pressed().map((bet) => bet.roundId.replace(/^eui_tbl\d+/, ""));
    expect(new Set(rounds).size).toBeLessThan(rounds.length);
    await openSettings(page, "logs");
    await expect(byId(page, "log-list")).toContainText("⏭ [실주문 건너뜀]");
    await page.screenshot({ path: test.info().outputPath("run-total-shared.png") });
    await closeSettings(page);
    await byId(page, "bottom-real-stop").click();
    await expect(byId(page, "bottom-real-start")).toBeVisible({ timeout: 20_000 });
    expect(here.problems).toEqual([]);
  });
});

test.describe("a roulette wheel known only by its name", () => {
  test.describe.configure({ mode: "serial", timeout: 240_000 });
  const WHEEL = "evo_rou01";
  const here = world({ tables: 2, roulette: 1, unmarkedRoulette: true }, 3, "10000\n20000");

  test("takes no real order and is not told to the server, not even a manual bet, while the baccarat tables bet", async () => {
    const page = here.page();
    // The run bets on the baccarat tables alone: a real run on a wheel is refused.
    await openSettings(page, "conditions");
    await byId(page, `cond-target-${WHEEL}`).click();
    await byId(page, "cond-apply").click();
    await expect(byId(page, "cond-apply")).toHaveText("✅ 설정 적용 됨");
    await closeSettings(page);
    await arm(page, [["real-arm-per-session", "100000"]]);
    const card = byId(page, `table-card-${WHEEL}`);
    const band = async () => (await card.locator(`[data-testid="status-band-${WHEEL}"]`).textContent()) ?? "";
    // A round that opened after the start, with time left to bet.
    await until(
      "the wheel's round closed",
      async () => ((await band()).includes("초 남음") ? undefined : true),
      60_000,
    );
    await until(
      "the wheel's next round open for five seconds more",
      async () => (Number((await band()).match(/(\d+)초 남음/)?.[1] ?? 0) >= 6 ? true : undefined),
      60_000,
    );
    await card.locator('[data-testid="bet-cell-p"]').click();
    // The run is the server's, which takes no roulette: the bet is refused here and no stake is taken.
    await openSettings(page, "logs");
    await expect(byId(page, "log-list")).toContainText(
      "⚠️ [연습 룰렛 1] 룰렛 테이블은 서버 기록 실행에서 수동 베팅을 받지 않습니다.",
    );
    await expect(byId(page, "log-list")).not.toContainText("🔥 [연습 룰렛 1] 수동 베팅");
    await closeSettings(page);
    // The baccarat tables' orders go out meanwhile; none is recorded or pressed on the wheel.
    await until("an order of the baccarat tables", () => (here.orders().length > 0 ? true : undefined), 120_000);
    await pause(PACE.bettingMs);
    await page.screenshot({ path: test.info().outputPath("wheel-manual-bet.png") });
    expect(here.orders().filter((order) => order.tableId === WHEEL)).toEqual([]);
    // The server's record of the run knows the baccarat tables and not the wheel.
    const [run] = here.runs();
    const known = here.runTables(run?.id ?? "");
    expect(known.length).toBeGreaterThan(0);
    expect(known).not.toContain(WHEEL);
    expect(here.desktop().practice.site.evolution.ledger.bets.filter((bet) => bet.tableId === WHEEL)).toEqual([]);
    await byId(page, "bottom-real-stop").click();
    await expect(byId(page, "bottom-real-start")).toBeVisible({ timeout: 20_000 });
    expect(here.problems).toEqual([]);
  });

  test("the wheel chosen with baccarat tables starts no run, and chosen alone starts no real one from any road", async () => {
    const page = here.page();
    const runsBefore = here.runs().length;
    const choose = async (ids: string[]) => {
      await openSettings(page, "conditions");
      for (const id of ids) await byId(page, `cond-target-${id}`).click();
      await byId(page, "cond-apply").click();
      await expect(byId(page, "cond-apply")).toHaveText("✅ 설정 적용 됨");
      await closeSettings(page);
    };
    const baccarat = (
      await page
        .locator('[data-testid^="status-band-"]')
        .evaluateAll((bands) =>
          bands.map((band) => (band.getAttribute("data-testid") ?? "").replace("status-band-", "")),
        )
    ).filter((id) => id !== WHEEL);
    expect(baccarat.length).toBe(2);
    const [first, second] = baccarat as [string, string];
    // The wheel with one baccarat table: no one run takes both kinds, though the last run's bets still wait.
    await choose([WHEEL, second]);
    await byId(page, "bottom-virtual-start").click();
    const refused = page.getByRole("alertdialog", { name: "⚠️ 시작 실패" });
    await expect(refused).toContainText("룰렛 방과 바카라 방은 함께 실행할 수 없습니다.");
    await page.screenshot({ path: test.info().outputPath("wheel-mixed-start.png") });
    await refused.getByRole("button", { name: "확인" }).click();
    await openSettings(page, "logs");
    await expect(byId(page, "log-list")).toContainText(
      "⚠️ [실행 켜기] 룰렛 방과 바카라 방은 함께 실행할 수 없습니다. 방 바꾸기에서 한 종류만 골라 주세요.",
    );
    await closeSettings(page);
    await expect(byId(page, "bottom-virtual-start")).toBeVisible();
    // The wheel alone: the bottom bar offers no real start, and the phone's real start is refused; nothing is armed
    // and no run is opened.
    await choose([first]);
    await expect(byId(page, "bottom-virtual-start")).toBeVisible();
    await expect(byId(page, "bottom-real-start")).toHaveCount(0);
    await page.screenshot({ path: test.info().outputPath("wheel-alone.png") });
    queueRemote(here.desktop().practice.practiceDir, "wheel-1", "start_real");
    const ack = await until(
      "the phone's answer",
      () => readRemote(remotePath(here.desktop().practice.practiceDir)).acks.find((each) => each.id === "wheel-1"),
      20_000,
    );
    expect(ack).toMatchObject({
      result: "refused",
      message: expect.stringContaining("룰렛 방은 현재 가상베팅만 지원합니다."),
    });
    await expect(byId(page, "real-banner")).toHaveCount(0);
    expect(here.runs().length).toBe(runsBefore);
    expect(here.problems).toEqual([]);
  });
});
