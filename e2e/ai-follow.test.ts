// AI follow and the assistant through the screens, against the practice server's league of practice strategies
// that decide on the rounds this program uploads: the rail without a server, a follow whose picks are copied into
// the virtual record only, armed copies that reach the practice page once each, the stop of a follow, a card that
// changes nothing until it is accepted, a typed stop that never reaches the server's assistant, and a second user
// who never sees the first one's conversation.
import { readFileSync, writeFileSync } from "node:fs";
import { expect, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { writeBehaviour } from "../practice/launcher/index";
import { type Desktop, pause, until } from "./desktop";
import { practiceScenario } from "./scenario";
import { clearOfDayEnd, closeSettings, createPattern, openSettings, openVendor, signIn } from "./screens";

const TABLES = 3;
// A copy goes from the opened round through the upload, the league's pick, the copy feed's poll and the claim to the
// page, which takes no stake in the last 3 s: the betting window leaves room for that.
const PACE = { bettingMs: 10_000, cardMs: 150, resultMs: 1_000, shuffleMs: 2_000 };
const FOLLOWED = "evo-practice-chop";
const SECOND_CODE = "connect_practice_second0";
const LOCKED_RUN =
  "이번 실행은 새 주문을 막는 중이라 새 베팅·복사 전송을 서버가 받지 않습니다. 새로 걸려면 새로 시작하세요.";
const AI_METHODS = ["ai.league", "ai.get", "ai.follow", "ai.unfollow", "ai.followUpdate", "ai.follows", "ai.chatList"];

test.describe.configure({ mode: "serial", timeout: 240_000 });

let desktop: Desktop;
let page: Page;
const { problems, byId, shots, site } = practiceScenario({ tables: TABLES, seed: 31, pace: PACE }, (started) => {
  desktop = started;
  page = started.page;
});

interface StoredState {
  accounts: { id: string; connectionCode: string }[];
  orders: {
    clientOrderId: string;
    origin: string;
    tableId: string;
    roundId: string | null;
    amount: number;
    status: string;
  }[];
  copy: {
    deliveries: { id: number; state: string; tableId: string; roundId: string; amount: number; aiId: string }[];
    leases: Record<string, { enabled: boolean; generation: number; revision: number; releasesAsked: number }>;
  };
  league: {
    follows: { aiId: string; active: boolean; copied: number; accountId: string }[];
    assistantCalls: Record<string, number>;
  };
}
const serverState = (): StoredState => JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8"));

async function openRail(tab: "top10" | "follow" | "chat"): Promise<void> {
  if ((await byId("dashboard-shell").getAttribute("data-rail")) !== "open") await byId("ai-rail-toggle").click();
  await byId(`ai-rail-tab-${tab}`).click();
}
const row = (aiId: string) => byId(`ai-rank-row-${aiId}`);
const rowFollow = (aiId: string) => row(aiId).locator(".hb-rail-follow");
/** Starts a virtual run, waiting out the settlement of the last run's bets when the start is refused for it. */
async function startVirtual(): Promise<void> {
  for (let attempt = 0; attempt < 10; attempt += 1) {
    await byId("bottom-virtual-start").click();
    const running = await until(
      "the run or a refusal",
      async () => {
        if ((await byId("dashboard-shell").getAttribute("data-run")) === "running") return "running";
        if (await page.getByRole("alertdialog", { name: "⚠️ 정산 대기 중" }).isVisible()) return "settling";
        return undefined;
      },
      15_000,
    );
    if (running === "running") return;
    await page.getByRole("alertdialog").getByRole("button", { name: "확인" }).click();
    await pause(3_000);
  }
  throw new Error("the virtual run did not start");
}
async function say(text: string): Promise<void> {
  await byId("ai-chat-input").fill(text);
  await byId("ai-chat-send").click();
}

test("without a server the rail waits and makes up no figures", async () => {
  writeBehaviour(desktop.practice.practiceDir, { unserved: AI_METHODS });
  await page.reload();
  await signIn(page, desktop.practice.connectionCode);
  await openRail("top10");
  await expect(byId("ai-league-waiting")).toContainText("서버 연결 대기", { timeout: 15_000 });
  await expect(byId("ai-league-waiting")).toContainText("예시 순위는 만들지 않습니다.");
  await expect(page.locator('[data-testid^="ai-rank-row-"]')).toHaveCount(0);
  await expect(page.locator(".hb-rail-figures")).toHaveCount(0);
  await byId("ai-rail-tab-follow").click();
  await expect(page.locator(".hb-rail-summary")).toContainText("서버 연결 대기");
  await shots("rail-without-server");
  writeBehaviour(desktop.practice.practiceDir, {});
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
});

test("follows an AI from the board; its picks are copied into the virtual record, never to the page", async () => {
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  await openRail("top10");
  await expect(page.locator('[data-testid^="ai-rank-row-"]')).toHaveCount(3, { timeout: 20_000 });
  // Choosing an AI by its name marks its row alone, on the player-blue tint.
  await row(FOLLOWED).locator(".hb-rail-rank-name").click();
  await expect(page.locator(".hb-rail-rank-row[data-active]")).toHaveCount(1);
  await expect(row(FOLLOWED)).toHaveAttribute("data-active", "on");
  expect(await row(FOLLOWED).evaluate((node) => getComputedStyle(node).backgroundColor)).toMatch(
    /^rgba\(52, 152, 219, 0\.12\d*\)$/,
  );
  await openRail("top10");
  await rowFollow(FOLLOWED).click();
  await expect(byId("ai-follow-dialog")).toBeVisible();
  await expect(byId("ai-follow-dialog")).toContainText("지금은 돈이 나가지 않습니다.");
  // Its choices flag the chosen one; an unchosen one carries no flag at all.
  await expect(byId("ai-follow-dialog").locator('[data-checked="true"]').first()).toBeVisible();
  await expect(byId("ai-follow-dialog").locator('[data-checked]:not([data-checked="true"])')).toHaveCount(0);
  await shots("follow-dialog");
  await byId("ai-follow-start").click();
  await expect(rowFollow(FOLLOWED)).toHaveAttribute("aria-pressed", "true", { timeout: 15_000 });
  expect(
    serverState()
      .league.follows.filter((f) => f.active)
      .map((f) => f.aiId),
  ).toEqual([FOLLOWED]);

  // A pattern of the operator's own, so that the run bets too; the league decides on the rounds the run uploads.
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  await closeSettings(page);
  await startVirtual();
  await until(
    "two copies in the follow's virtual record",
    () =>
      (serverState().league.follows.find((f) => f.active && f.aiId === FOLLOWED)?.copied ?? 0) >= 2 ? true : undefined,
    120_000,
  );
  await openRail("top10");
  await expect(row(FOLLOWED).locator(".hb-rail-figures")).toContainText("판 기준", { timeout: 30_000 });
  await shots("rail");
  // The selected AI answers the fixed questions from its stored decisions.
  const chat = byId("ai-league-chat");
  await chat.scrollIntoViewIfNeeded();
  await byId("ai-league-chat-question-1").click();
  await expect(chat.locator(".ai-msg-user")).toHaveText("지금 단계는?", { timeout: 15_000 });
  await expect(chat.locator(".ai-msg-ai").last()).toContainText("단계", { timeout: 15_000 });
  // The answer names the decision it rests on: pressing that shows the decision in the list, ringed, and the address
  // keeps its route.
  const address = page.url();
  await chat.locator(".ai-msg-ai").last().getByRole("link", { name: "판단 근거" }).click();
  const focused = page.locator('.hb-rail-aidecisions li[data-focus="true"]');
  await expect(focused).toHaveCount(1);
  await expect(focused).toBeVisible();
  expect(await focused.evaluate((node) => getComputedStyle(node).backgroundColor)).toMatch(
    /^rgba\(52, 152, 219, 0\.12\d*\)$/,
  );
  expect(page.url()).toBe(address);
  await shots("league-chat");
  await openRail("follow");
  await expect(byId(`ai-followed-${FOLLOWED}`)).toContainText("가상 복사 중", { timeout: 30_000 });
  await expect(byId(`ai-followed-${FOLLOWED}`).locator(".hb-rail-stat").first()).not.toContainText(/^복사된 결정0$/, {
    timeout: 30_000,
  });
  await shots("follow-panel");
  await byId(`ai-followed-${FOLLOWED}`).scrollIntoViewIfNeeded();
  await shots("followed-card");
  // Virtual play sends no stake to the page, and the server handed out no copy to send.
  expect(site().ledger.bets).toEqual([]);
  expect(serverState().copy.deliveries).toEqual([]);
  // The operator's stop ends the follows too, and the log tells which.
  await byId("bottom-stop").click();
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
  await until(
    "the follow ended by the stop",
    () => (serverState().league.follows.some((f) => f.active) ? undefined : true),
    20_000,
  );
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("⏹ 베팅을 멈춰 AI 따라가기도 껐습니다(연습 엇갈림).");
  await closeSettings(page);
  await openRail("top10");
  await expect(rowFollow(FOLLOWED)).toHaveAttribute("aria-pressed", "false", { timeout: 15_000 });
});

// The copies reach the host and the page now, but the practice AIs stake 1,000 to 4,000, below the Evolution
// minimum of 10,000, so the practice page refuses every one; this case runs once the practice league stakes enough.
test("armed, the picks become copy orders that reach the page once each within the limits", async () => {
  // The stop above ended the follow: follow again, then arm.
  await openRail("top10");
  await rowFollow(FOLLOWED).click();
  await byId("ai-follow-start").click();
  await expect(rowFollow(FOLLOWED)).toHaveAttribute("aria-pressed", "true", { timeout: 15_000 });
  await byId("bottom-real-start").click();
  await expect(byId("real-arm-dialog")).toBeVisible();
  // The dialog names what it follows, and that no AI has shown an edge.
  await expect(byId("real-arm-dialog")).toContainText("어느 AI 도 우위가 증명되지 않았습니다");
  await expect(byId("real-arm-dialog")).toContainText("따라가기 연습 엇갈림");
  await shots("arming-dialog-following");
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed", { timeout: 60_000 });
  await until(
    "two copy deliveries sent",
    () => {
      const sent = serverState().copy.deliveries.filter((d) => d.state === "sent");
      return sent.length >= 2 ? sent : undefined;
    },
    150_000,
  );
  await openRail("follow");
  // The run band counts the followed AI as the run's source of bets.
  await expect(page.locator(".hb-run-band")).not.toContainText("따라가는 AI 없음");
  // The follow panel tells the copy execution's line that the status board tells.
  await expect(byId("ai-follow-copy-exec")).toContainText("🤖 AI 따라가는 중");
  await byId("ai-follow-copy-exec").scrollIntoViewIfNeeded();
  await shots("follow-panel-armed");
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("[AI 복사 · ");
  await shots("copy-panel-armed");
  await closeSettings(page);
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  await pause(2 * PACE.bettingMs);
  const state = serverState();
  for (const delivery of state.copy.deliveries.filter((d) => d.state === "sent")) {
    const orders = state.orders.filter((o) => o.clientOrderId === `copy-${delivery.id}`);
    expect(orders, `the server's orders of delivery ${delivery.id}`).toHaveLength(1);
    // What the page and the vendor said of the copy reached the server's record of it, which began as "intent".
    expect(orders[0]?.status, `the server's status of delivery ${delivery.id}`).toMatch(/^(sent|acked|failed)$/);
    // The page books each chip it is given: a copy reached it once when its chips add up to the copy's amount.
    const staked = site()
      .ledger.bets.filter((bet) => bet.tableId === delivery.tableId && bet.roundId === delivery.roundId)
      .reduce((sum, bet) => sum + bet.amount, 0);
    expect(staked, `the page's stakes of delivery ${delivery.id}`).toBe(delivery.amount);
    expect(delivery.amount).toBeLessThanOrEqual(80_000);
  }
});

test("an earlier run's copy orders tell on the status board the AI they followed", async () => {
  // The run above settled its copies; their rows on the server are made open again, as a run that ended before
  // their results came would leave them, and the page that loads next lists them as an earlier run's.
  const state = JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8"));
  const copies = (state as StoredState).orders.filter((order) => order.origin === "copy");
  expect(copies.length).toBeGreaterThan(0);
  for (const order of copies) Object.assign(order, { status: "unknown" });
  writeFileSync(statePath(desktop.practice.practiceDir), JSON.stringify(state));
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await openSettings(page, "logs");
  await expect(byId("prior-order-row").first()).toContainText("AI 복사(연습 엇갈림)", { timeout: 30_000 });
  await byId("prior-run-panel").scrollIntoViewIfNeeded();
  await shots("prior-run-copy-orders");
  await closeSettings(page);
});

// Blocking new orders while the AI lease is held: real play goes off, the lease goes back to the server once and
// copying rests with the locked run's text, and no copy is claimed or pressed after it, however the league picks.
test("blocking new orders gives the held AI lease back once, and nothing is copied after it", async () => {
  await openRail("top10");
  await expect(rowFollow(FOLLOWED)).toBeVisible({ timeout: 20_000 });
  if ((await rowFollow(FOLLOWED).getAttribute("aria-pressed")) !== "true") {
    await rowFollow(FOLLOWED).click();
    await byId("ai-follow-start").click();
    await expect(rowFollow(FOLLOWED)).toHaveAttribute("aria-pressed", "true", { timeout: 15_000 });
  }
  // The page loaded anew: the vendor's tables are listed before the arming, which asks for a login id without them.
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(TABLES, { timeout: 30_000 });
  await expect(byId("bottom-real-start")).toBeEnabled({ timeout: 30_000 });
  await byId("bottom-real-start").click();
  await expect(byId("real-arm-dialog")).toBeVisible();
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed", { timeout: 60_000 });
  await openRail("follow");
  await expect(byId("ai-follow-copy-exec")).toContainText("🤖 AI 따라가는 중", { timeout: 30_000 });
  const leases = () => serverState().copy.leases;
  const [runId, before] = Object.entries(leases()).find(([, lease]) => lease.enabled) ?? [];
  expect(before, "the run's lease as the server holds it").toBeDefined();
  if (!runId || !before) return;

  await openSettings(page, "logs");
  await expect(byId("feed-protection-enable")).toBeVisible({ timeout: 20_000 });
  await byId("feed-protection-enable").click();
  await expect(byId("custom-confirm")).toContainText("AI 실행권을 놓습니다. 새 전달을 집지 않습니다.");
  await byId("custom-confirm-ok").click();
  const blockedAt = Date.now();
  await expect(byId("feed-protection-panel")).toHaveAttribute("data-on", "1", { timeout: 20_000 });
  const copied = () => serverState().copy.deliveries.filter((d) => d.state === "claimed" || d.state === "sent");
  const copiedAtBlock = copied().map((d) => d.id);
  await expect(byId("log-list")).toContainText(
    "🛡️ [새 주문 막기] 이번 실행을 결과 확인 전용으로 등록했습니다. 새 베팅·복사 전송은 서버가 받지 않습니다. 실베팅을 껐습니다. AI 실행권을 놓았습니다.",
  );
  await expect(page.locator('[data-testid="real-banner"][data-state="armed"]')).toHaveCount(0);
  await shots("status-board-blocked");
  // The follow panel tells the copy's state: at rest, under the lock's words rather than a plain disarm's.
  await openRail("follow");
  const line = byId("ai-follow-copy-exec");
  await expect(line).toContainText(`🤖 AI 안 걸림 — ${LOCKED_RUN}`);
  await line.scrollIntoViewIfNeeded();
  await shots("follow-panel-blocked");

  // Rounds deal and the league goes on picking: the copy rests, with the same words, and asks nothing more.
  await pause(2 * PACE.bettingMs + 3_000);
  await expect(line).toContainText(`🤖 AI 안 걸림 — ${LOCKED_RUN}`);
  const after = leases()[runId];
  expect(after?.enabled, "the lease after the block").toBe(false);
  expect((after?.releasesAsked ?? 0) - before.releasesAsked, "releases asked").toBe(1);
  expect(after?.generation, "a lease taken again").toBe(before.generation);
  expect(
    copied().map((d) => d.id),
    "copies claimed after the block",
  ).toEqual(copiedAtBlock);
  expect(
    site().ledger.bets.filter((bet) => Date.parse(bet.at) > blockedAt + 300),
    "stakes pressed after the block",
  ).toEqual([]);

  // The run ends; the hold of this program stays on the real start.
  await closeSettings(page);
  await byId("bottom-real-stop").click();
  await expect(byId("bottom-real-start")).toBeDisabled({ timeout: 20_000 });
  await expect(byId("bottom-real-locked")).toContainText("🔒 실베팅 잠김");
  await until(
    "the follow ended by the stop",
    () => (serverState().league.follows.some((f) => f.active) ? undefined : true),
    20_000,
  );
  await expect
    .poll(() => page.evaluate(() => localStorage.getItem("quorvane.pendingStop")), { timeout: 20_000 })
    .toBeNull();
  await shots("stopped-after-block");
  // Beside the locked line the bar stays one row: the chat and sound buttons whole, nothing above the main row.
  const bar = await byId("bottom-bar").boundingBox();
  expect(bar?.height).toBeLessThanOrEqual(64);
  const chat = await byId("ai-chat-open").boundingBox();
  expect(chat?.height).toBeLessThanOrEqual(48);
  // The next cases start on a page loaded anew, without this page's hold.
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
});

test("stops following from the board's dialog", async () => {
  await openRail("top10");
  await rowFollow(FOLLOWED).click();
  await byId("ai-follow-start").click();
  await expect(rowFollow(FOLLOWED)).toHaveAttribute("aria-pressed", "true", { timeout: 15_000 });
  await rowFollow(FOLLOWED).click();
  await expect(byId("ai-follow-dialog")).toContainText("따라가기를 중지할까요?");
  await byId("ai-follow-stop").click();
  await expect(rowFollow(FOLLOWED)).toHaveAttribute("aria-pressed", "false", { timeout: 15_000 });
  await expect(rowFollow(FOLLOWED)).toHaveText("따라가기");
  expect(serverState().league.follows.some((f) => f.active)).toBe(false);
});

test("a card changes nothing until it is accepted", async () => {
  await openRail("chat");
  const patterns = () =>
    page.evaluate(() => JSON.parse(localStorage.getItem("tolvek-user.live-strategy.v1") ?? "{}").patterns ?? []);
  const before = (await patterns()).length;
  await say("뱅커 두 번 나오면 뱅커");
  const card = byId("ai-card").filter({ hasText: "서식 추가 · BB ▶ B" }).last();
  await expect(card).toContainText("서식 추가 · BB ▶ B", { timeout: 15_000 });
  await pause(1_000);
  expect((await patterns()).length).toBe(before);
  await say("금액표 바꿔줘");
  const ladderCard = byId("ai-card").filter({ hasText: "금액표 · 1,000 → 2,000" }).last();
  await expect(ladderCard).toBeVisible({ timeout: 15_000 });
  const ladder = () =>
    page.evaluate(() => JSON.parse(localStorage.getItem("tolvek-user.live-strategy.v1") ?? "{}").ladder);
  const ladderBefore = await ladder();
  await ladderCard.getByRole("button", { name: "아니요" }).click();
  await expect(ladderCard).toContainText("끝");
  expect(await ladder()).toEqual(ladderBefore);
  await card.getByRole("button", { name: "네" }).click();
  await expect(byId("ai-chat-log")).toContainText("서식을 추가했습니다 · BB ▶ B");
  expect((await patterns()).length).toBe(before + 1);
  await shots("conversation-cards");
});

test("a typed stop stops the run without the server's assistant", async () => {
  await startVirtual();
  const account = serverState().accounts[0]?.id ?? "";
  const asked = serverState().league.assistantCalls[account] ?? 0;
  await openRail("chat");
  await say("멈춰");
  await expect(byId("ai-chat-log")).toContainText("멈춥니다.");
  await expect(byId("bottom-virtual-start")).toBeVisible({ timeout: 20_000 });
  // The first virtual run that ends, with no phone linked, brings the one suggestion to link one.
  await expect(byId("ai-chat-log")).toContainText("휴대폰으로 연결해 두면 밖에서도 보고 멈추거나 켤 수 있습니다.");
  await say("픽 알림 중지해줘");
  await expect(byId("ai-chat-log")).toContainText("픽 알림을 껐습니다.");
  await expect(byId("ai-chat-pick-alerts")).toHaveText("픽 알림 끔");
  expect(serverState().league.assistantCalls[account] ?? 0).toBe(asked);
  await shots("conversation");
});

test("a second user never sees the first one's conversation", async () => {
  await openRail("chat");
  await expect(byId("ai-chat-log")).toContainText("뱅커 두 번 나오면 뱅커");
  await closeSettings(page);
  await openSettings(page, "connect");
  await byId("conn-logout").click();
  await byId("conn-logout-confirm").click();
  await expect(byId("connect-code")).toBeVisible({ timeout: 20_000 });
  // A second account of the practice server.
  const state = JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8"));
  state.accounts.push({
    id: "b".repeat(32),
    displayName: "두 번째 계정",
    connectionCode: SECOND_CODE,
    referralCode: "R2",
  });
  writeFileSync(statePath(desktop.practice.practiceDir), JSON.stringify(state));
  await page.reload();
  await signIn(page, SECOND_CODE);
  await openRail("chat");
  await expect(byId("ai-chat-log")).toContainText("아직 내 AI 가 없습니다", { timeout: 15_000 });
  await expect(byId("ai-chat-log")).not.toContainText("뱅커 두 번 나오면 뱅커");
  await expect(byId("ai-chat-log")).not.toContainText("멈춥니다.");
  await shots("conversation-second-user");
});

test("logged no page error", () => {
  expect(problems).toEqual([]);
});
