// The guards in front of every road to a real order, on the practice multiplay page while its tables deal: rooms whose
// vendor adds a side charge, in any case of their names; a ladder that is gone refuses the real start as it does the
// virtual one, from the dialog and from the phone; the dialogs take what the operator types with real keys, field by
// field; the run's total shared among the orders of one round; a manual order's confirmation that lapses with its
// round; a follow's loss limit that is never dropped in silence; and a run of followed AIs alone.
import { readFileSync } from "node:fs";
import { expect, type Locator, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { queueRemote, readRemote, remotePath } from "../practice/connection-host/phone";
import { RunLedger } from "../web/src/domain/server";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { clearOfDayEnd, closeSettings, createPattern, openSettings, openVendor, signIn } from "./screens";

const SHOWN = 2;
// The last two rooms add a side charge: the program leaves them out whatever the case of their names.
const NAMES = ["코리안 스피드 바카라 A", "Korean Speed Baccarat B", "MEGA BACCARAT B", "Mega Baccarat C"];
const CHARGED = ["evo_tbl03", "evo_tbl04"];
const PACE = { bettingMs: 10_000, cardMs: 200, resultMs: 1_500, shuffleMs: 2_000 };
const FOLLOWED = "evo-practice-chop";
const followButton = () => byId(`ai-rank-row-${FOLLOWED}`).locator(".hb-rail-follow");
/** Keys pressed one by one, as slowly as a person, while the tables deal and the screens redraw. */
const KEY_DELAY_MS = 120;

test.describe.configure({ mode: "serial", timeout: 240_000 });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: NAMES.length, tableNames: NAMES, seed: 41, pace: PACE });
  page = desktop.page;
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.setViewportSize({ width: 1440, height: 960 });
});
test.afterAll(async () => {
  await desktop?.close();
});

const byId = (id: string) => page.locator(`[data-testid="${id}"]`);
const shots = (name: string) => page.screenshot({ path: test.info().outputPath(`${name}.png`) });
const site = () => desktop.practice.site.evolution;

interface StoredState {
  orders: { clientOrderId: string; sessionId: string; tableId: string; amount: number; origin: string }[];
  ledgers: object;
  league: {
    follows: { aiId: string; active: boolean; settings: Record<string, unknown> }[];
    custom: { name: string; deleted: boolean }[];
  };
}
const serverState = (): StoredState => JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8"));

/** The runs the stand-in server holds, newest first. */
function serverRuns() {
  const ledger = RunLedger.restore(Object.values(serverState().ledgers)[0], { newId: () => "0".repeat(32) });
  return ledger.list(Date.now());
}

/** Clicks into the field and types `text` key by key, over what it held. */
async function typeInto(field: Locator, text: string): Promise<void> {
  await field.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(text, { delay: KEY_DELAY_MS });
}

async function openMore(): Promise<void> {
  if (!(await page.locator(".hb-real-more").evaluate((node) => (node as HTMLDetailsElement).open)))
    await page.locator(".hb-real-more > summary").click();
}

async function openRail(tab: "top10" | "follow"): Promise<void> {
  if ((await byId("dashboard-shell").getAttribute("data-rail")) !== "open") await byId("ai-rail-toggle").click();
  await byId(`ai-rail-tab-${tab}`).click();
}

async function addPreset(amounts: string): Promise<void> {
  await openSettings(page, "steps");
  await byId("steps-create").click();
  await byId("step-amounts").fill(amounts);
  await byId("step-save").click();
  if (await byId("settings-notice").isVisible()) await byId("settings-notice-ok").click();
  await expect(page.locator('[data-testid^="step-item-"]')).toHaveCount(1);
}

test("rooms that add a side charge get no card, whatever the case of their names", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, SHOWN);
  for (const id of CHARGED) await expect(byId(`table-card-${id}`)).toHaveCount(0);
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  await closeSettings(page);
});

test("with every step preset deleted, the real start is refused as the virtual one, from the dialog and the phone", async () => {
  await addPreset("10000\n20000\n40000");
  const item = page.locator('[data-testid^="step-item-"]');
  const id = ((await item.getAttribute("data-testid")) ?? "").replace("step-item-", "");
  await byId(`step-delete-${id}`).click();
  await byId("settings-delete-confirm").click();
  await closeSettings(page);

  await byId("bottom-virtual-start").click();
  const refused = page.getByRole("alertdialog", { name: "🛑 오류" });
  await expect(refused).toContainText("단계별 금액 설정이 누락되었습니다!");
  await refused.getByRole("button", { name: "확인" }).click();

  await byId("bottom-real-start").click();
  await expect(byId("real-arm-dialog")).toBeVisible();
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-arm-error")).toContainText("단계별 금액 설정이 누락되었습니다!", { timeout: 20_000 });
  await shots("real-start-without-ladder");
  await byId("real-arm-cancel").click();
  await expect(byId("real-arm-dialog")).toBeHidden();

  queueRemote(desktop.practice.practiceDir, "ladder-1", "start_real");
  const ack = await until(
    "the phone's answer",
    () => readRemote(remotePath(desktop.practice.practiceDir)).acks.find((each) => each.id === "ladder-1"),
    20_000,
  );
  expect(ack).toMatchObject({ result: "refused", message: "금액표가 꺼져 있습니다. 설정 탭에서 금액표를 켜 주세요." });
  // Neither road started a run on the server, nor armed.
  expect(serverRuns()).toEqual([]);
  await expect(byId("real-banner")).toHaveCount(0);
  await expect(byId("bottom-real-start")).toBeVisible();
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("🛑 [오류] 단계별 금액 설정이 누락되었습니다! (설정 탭 확인)");
  await closeSettings(page);
});

test("the arming goes out with exactly what was typed in each field, key by key, while the tables deal", async () => {
  await addPreset("10000\n20000\n40000");
  await closeSettings(page);
  await byId("bottom-real-start").click();
  await expect(byId("real-arm-dialog")).toBeVisible();
  // The first focus lands in the dialog, on what can take it, not inside the folded block.
  await expect(byId("real-arm-dialog").locator(":focus")).toHaveCount(1);
  await openMore();
  // A field's tip opened by a press closes with Escape, and the dialog stays.
  await page.getByRole("button", { name: "손실 상한 설명" }).click();
  await expect(page.getByRole("dialog", { name: "손실 상한" })).toContainText("자동으로 다시 시작하지 않습니다");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "손실 상한" })).toHaveCount(0);
  await expect(byId("real-arm-dialog")).toBeVisible();
  const typed: [string, string, string][] = [
    ["real-arm-uid", "typed_id-7", "typed_id-7"],
    ["real-arm-per-session", "30000", "30,000"],
    ["real-arm-max-tables", "2", "2"],
    ["real-arm-loss-limit", "60000", "60,000"],
    ["real-arm-daily-loss-limit", "400000", "400,000"],
    ["real-arm-balance-floor", "100000", "100,000"],
  ];
  for (const [id, keys, shown] of typed) {
    await typeInto(byId(id), keys);
    await expect(byId(id)).toBeFocused();
    await expect(byId(id)).toHaveValue(shown);
  }
  for (const [id, , shown] of typed) await expect(byId(id)).toHaveValue(shown);
  await shots("arming-typed");
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-arm-dialog")).toBeHidden({ timeout: 60_000 });
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed");
  const run = serverRuns()[0];
  expect(run?.realCaps).toMatchObject({
    perBet: 30_000,
    perSession: 30_000,
    maxTables: 2,
    lossLimit: 60_000,
    balanceFloor: 100_000,
    dailyLossLimit: 400_000,
  });
  expect(await page.evaluate(() => localStorage.getItem("tolvek-user.live-vendor-uid"))).toBe("typed_id-7");
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText(
    "🔴 [실베팅 시작] 로그인 아이디 typed_id-7 · 이번 실행 30,000원 · 동시 테이블 2",
  );
  await closeSettings(page);
});

test("a manual order's confirmation lapses when its round's betting closes, and nothing goes out", async () => {
  await openSettings(page, "logs");
  await byId("real-confirm-each").check();
  await closeSettings(page);
  const card = byId("table-card-evo_tbl01");
  // A round with time left to ask in.
  await until(
    "a round open for five seconds more",
    async () => {
      const text = (await card.locator('[data-testid="status-band-evo_tbl01"]').textContent()) ?? "";
      const seconds = Number(text.match(/(\d+)초 남음/)?.[1] ?? 0);
      return seconds >= 6 ? true : undefined;
    },
    60_000,
  );
  await card.locator('[data-testid="bet-cell-p"]').click();
  await expect(byId("custom-confirm")).toBeVisible();
  await expect(byId("custom-confirm")).toContainText("실제 업체 계정으로 주문이 전송됩니다.");
  await shots("manual-confirm");
  // Unanswered, it goes with the round: three seconds before the close at the latest.
  await expect(byId("custom-confirm")).toBeHidden({ timeout: PACE.bettingMs });
  await expect(card.locator('[data-testid="status-band-evo_tbl01"]')).toContainText(/[12]초 남음|카드 오픈 중/);
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("⌛ [실주문 확인 만료]");
  await byId("real-confirm-each").uncheck();
  await closeSettings(page);
  expect(serverState().orders.filter((order) => order.origin === "manual")).toEqual([]);
});

test("the orders of one round share what is left of the run's total, and none is recorded past it", async () => {
  const runId = serverRuns()[0]?.id ?? "";
  const recorded = () =>
    serverState()
      .orders.filter((order) => order.sessionId === runId)
      .reduce((sum, order) => sum + order.amount, 0);
  await until("the run's total reached", () => (recorded() >= 30_000 ? true : undefined), 150_000);
  // Two more rounds of both tables: whatever they decide, nothing more is recorded or pressed.
  await pause(2 * (PACE.bettingMs + 4_000));
  expect(recorded()).toBe(30_000);
  const pressed = site().ledger.bets.reduce((sum, bet) => sum + bet.amount, 0);
  expect(pressed).toBeLessThanOrEqual(30_000);
  for (const id of CHARGED) expect(site().ledger.bets.filter((bet) => bet.tableId === id)).toEqual([]);
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("⏭ [실주문 건너뜀]");
  await closeSettings(page);
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
});

test("the follow dialog takes its choices from the keyboard", async () => {
  await openRail("top10");
  await expect(byId(`ai-rank-row-${FOLLOWED}`)).toBeVisible({ timeout: 20_000 });
  await followButton().click();
  await expect(byId("ai-follow-dialog")).toBeVisible();
  const multiplier = byId("ai-stake-multiplier");
  await multiplier.focus();
  for (let press = 0; press < 3; press += 1) {
    await page.keyboard.press("ArrowDown", { delay: KEY_DELAY_MS });
    await expect(multiplier).toBeFocused();
  }
  await expect(multiplier).toHaveValue("4");
  await shots("follow-dialog-keys");
  await byId("ai-follow-start").click();
  await expect(followButton()).toHaveAttribute("aria-pressed", "true", { timeout: 15_000 });
  const follow = serverState().league.follows.find((each) => each.aiId === FOLLOWED && each.active);
  expect(follow?.settings).toMatchObject({ stepMode: "ai", multiplier: 4 });
});

test("「내 AI 만들기」 takes the name typed key by key", async () => {
  await openRail("follow");
  await byId("ai-my-create").click();
  const dialog = byId("ai-create-dialog");
  await expect(dialog).toBeVisible();
  const name = dialog.getByPlaceholder("예: 내 첫 AI");
  await name.click();
  await page.keyboard.type("Keys AI 7", { delay: KEY_DELAY_MS });
  await expect(name).toBeFocused();
  await expect(name).toHaveValue("Keys AI 7");
  await dialog.getByRole("button", { name: "만들기" }).click();
  await expect(dialog).toBeHidden({ timeout: 15_000 });
  expect(
    serverState()
      .league.custom.filter((each) => !each.deleted)
      .map((each) => each.name),
  ).toEqual(["Keys AI 7"]);
});

test("a follow's loss limit above the largest is refused with a text, and the one in force stays", async () => {
  await openRail("top10");
  await byId(`ai-rank-row-${FOLLOWED}`).locator(".hb-rail-rank-name").click();
  await openRail("follow");
  const field = page.getByLabel("손실 상한(원)");
  const sent = () =>
    serverState().league.follows.find((each) => each.aiId === FOLLOWED && each.active)?.settings.lossLimit;
  // Each key applies at once, up to the tenth digit: 500,000,000 is the last limit that holds.
  await typeInto(field, "5000000000");
  const refusal = page.locator(".ai-follow-loss-refused");
  await expect(refusal).toHaveText("손실 상한은 1,000,000,000원까지입니다 — 지금 상한(500,000,000원)을 그대로 씁니다.");
  await expect(field).toHaveValue("5,000,000,000");
  await field.scrollIntoViewIfNeeded();
  await shots("follow-loss-limit-refused");
  await page.keyboard.press("Tab");
  await expect(field).toHaveValue("500,000,000");
  await until("the limit at the server", () => (sent() === 500_000_000 ? true : undefined), 15_000);
  await pause(3_000);
  expect(sent()).toBe(500_000_000);
});

test("an operator who follows an AI with every pattern off starts a run, asked nothing", async () => {
  // The follow dialog's «AI 만 걸기» turned the patterns off: only the followed AI decides. The real run's last bets
  // are settled first, or the start waits for them.
  const pending = page.getByRole("alertdialog", { name: "⚠️ 정산 대기 중" });
  for (let attempt = 0; attempt < 10; attempt += 1) {
    await byId("bottom-virtual-start").click();
    const outcome = await until(
      "the run, or the wait for the last bets",
      async () => {
        if (await byId("bottom-stop").isVisible()) return "running";
        if (await pending.isVisible()) return "settling";
        if (await byId("custom-confirm").isVisible()) return "asked";
        return undefined;
      },
      15_000,
    );
    expect(outcome, "the start asked whether to bet on nothing").not.toBe("asked");
    if (outcome === "running") break;
    await pending.getByRole("button", { name: "확인" }).click();
    await pause(3_000);
  }
  await expect(byId("bottom-stop")).toBeVisible();
  await expect(byId("custom-confirm")).toHaveCount(0);
  await byId("bottom-stop").click();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 30_000 });
});

test("nothing went to the console as an error", () => {
  expect(problems).toEqual([]);
});
