// The README's "Your first virtual bet", as a new operator follows it: from a fresh data folder, with the practice
// world's twelve tables, the real mouse and keyboard, on a system without any Korean face of its own (as a fresh
// Debian 12 is): sign in, skip the guide, open the vendor window from the connection tab, write two patterns, start
// a virtual run and stop it. On the way every screen is read for boxes in place of letters, and for the status lines,
// counts, codes and layout that read as broken to a new operator. A last run with Debian's Korean faces reads the
// vendor window too.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, type Locator, type Page, test } from "@playwright/test";
import { type Desktop, startDesktop, until } from "./desktop";
import { missingGlyphs } from "./glyphs";
import { closeSettings, createPattern, multiplayPage, openSettings, openVendor, signIn } from "./screens";

test.describe.configure({ mode: "serial" });

const BETTING_S = 6;
const PACE = { bettingMs: BETTING_S * 1_000, cardMs: 200, resultMs: 1_000, shuffleMs: 2_000 };
// The system's faces less every one that holds Korean: what a fresh Debian 12 has.
const NO_KOREAN_FACES = `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><pattern><patelt name="lang"><string>ko</string></patelt></pattern></rejectfont></selectfont>
</fontconfig>
`;

let desktop: Desktop;
let page: Page;
let fontEnv: NodeJS.ProcessEnv;
const tid = (id: string): Locator => page.locator(`[data-testid="${id}"]`);

/** Takes a picture of the window as the operator sees it now. */
async function shot(name: string): Promise<void> {
  await page.screenshot({ path: test.info().outputPath(`${name}.png`) });
}

/**
 * Every text on screen is drawn with a face that holds its characters. A text drawn while one of the page's own faces
 * was still loading is read again once it has swapped in; on a loaded machine a subset of the bundled face can take
 * several seconds to come through the program's asset handler.
 */
async function readable(target: Page = page): Promise<void> {
  await expect.poll(() => missingGlyphs(target, fontEnv), { intervals: [1_000], timeout: 15_000 }).toEqual([]);
}

test.beforeAll(async () => {
  const dir = join(test.info().project.outputDir, "first-bet-fonts");
  mkdirSync(dir, { recursive: true });
  const config = join(dir, "fonts.conf");
  writeFileSync(config, NO_KOREAN_FACES);
  fontEnv = { ...process.env, FONTCONFIG_FILE: config };
  // The program and its browser start with this environment.
  const saved = process.env.FONTCONFIG_FILE;
  process.env.FONTCONFIG_FILE = config;
  try {
    desktop = await startDesktop({ tables: 12, seed: 24, pace: PACE });
  } finally {
    if (saved === undefined) delete process.env.FONTCONFIG_FILE;
    else process.env.FONTCONFIG_FILE = saved;
  }
  page = desktop.page;
  await page.setViewportSize({ width: 1440, height: 960 });
});

test.afterAll(async () => {
  await desktop?.close();
});

test("2. the connection code signs in, and the guide can be skipped", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await expect(tid("onboarding")).toBeVisible();
  await readable();
  await shot("01-dashboard-guide");
  await tid("onboarding-skip").click();
  await expect(tid("onboarding")).toHaveCount(0);
  await readable();
});

test("3. the vendor window opens from the connection tab, and every status line says it is received", async () => {
  await openVendor(page, desktop.practice.site.gameUrl, 12);
  await openSettings(page, "connect");
  const tab = tid("settings-tab-panel-connect");
  await expect(tab).toContainText("라이브 수신 중입니다 — 이 창은 그대로 두세요.");
  await expect(tab.locator(".hb-conn-kv")).toContainText("결과 수신 중");
  await expect(tab.locator(".hb-conn-kv")).toContainText("라이브 수신 중");
  for (const contradiction of ["수신 지연", "연결 대기", "결과 수신 대기"])
    await expect(tab).not.toContainText(contradiction);
  await readable();
  await shot("02-connect-tab");

  // The video band stands over the grid alone: the settings panel keeps the window's height.
  await expect(tid("video-band")).toBeVisible();
  const body = page.locator(".hb-panel-body");
  expect((await body.boundingBox())?.height ?? 0).toBeGreaterThan(600);
  // The page script's own room button, the band's fallback, stands in the bottom bar under the open panel, and its
  // room list reads.
  const roomPanel = page.locator('[data-quorvane="desktop-video-panel"]');
  const roomButton = roomPanel.getByRole("button", { name: "영상", exact: true });
  await expect(roomButton).toBeVisible();
  const [buttonBox, panelBox] = [await roomButton.boundingBox(), await tid("settings-panel").boundingBox()];
  expect(buttonBox?.y ?? 0).toBeGreaterThanOrEqual((panelBox?.y ?? 0) + (panelBox?.height ?? 0));
  await roomButton.click();
  await expect(roomPanel.getByText("업체 영상")).toBeVisible();
  await readable();
  await shot("02b-room-panel");
  await roomPanel.getByRole("button", { name: "닫기" }).click();

  // A tab opens at its top, wherever the previous one was left.
  await body.hover();
  await page.mouse.wheel(0, 2_000);
  await until("the connection tab scrolled", async () =>
    (await body.evaluate((node) => node.scrollTop)) > 0 ? true : undefined,
  );
  await tid("settings-tab-conditions").click();
  expect(await body.evaluate((node) => node.scrollTop)).toBe(0);
  // Nothing floats over the fields at the panel's foot.
  const field = tid("cond-field-resetTargetProfit");
  await field.scrollIntoViewIfNeeded();
  expect(
    await field.evaluate((input) => {
      const box = input.getBoundingClientRect();
      return document.elementFromPoint(box.right - 4, box.top + box.height / 2) === input;
    }),
  ).toBe(true);
  await readable();
});

test("4. the steps tab shows the ladder in force before any preset is made", async () => {
  await tid("settings-tab-steps").click();
  await expect(tid("steps-in-force")).toHaveText(
    "지금은 기본 금액표로 겁니다: 5,000 → 10,000 → 20,000 → 40,000 → 80,000원 (마틴게일, 5단계). 금액표를 만들어 켜면 그 금액표로 겁니다.",
  );
  await readable();
  await shot("03-steps-tab");
});

test("the arming dialog reads the feed as the grid does", async () => {
  await closeSettings(page);
  await tid("bottom-real-start").click();
  const dialog = tid("real-arm-dialog");
  await expect(dialog).toBeVisible();
  await expect(dialog).not.toContainText("연결 확인 필요");
  await dialog.getByText("✓ 연결 확인됨").click();
  await expect(dialog.locator("#real-arm-checklist")).toContainText("라이브 수신 중.");
  await readable();
  await shot("04-arming-dialog");
  await tid("real-arm-cancel").click();
  await expect(dialog).toHaveCount(0);
});

test("4. two patterns are written and saved", async () => {
  await openSettings(page, "patterns");
  await createPattern(page, "B-P\nP-B");
  // One pattern of two lines.
  await expect(tid("settings-tab-panel-patterns").locator(".hb-set-item")).toHaveCount(1);
  await expect(tid("settings-tab-panel-patterns").locator(".hb-set-item")).toContainText("2개");
  await readable();
  await closeSettings(page);
});

test("5. a virtual run bets on the cards, and each card shows what is so", async () => {
  test.setTimeout(240_000);
  await tid("bottom-virtual-start").click();
  await expect(tid("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });
  await readable();
  const cards = page.locator('[data-testid^="table-card-"]');
  await expect(cards.filter({ hasText: /₩ [1-9]/ }).first()).toBeVisible({ timeout: 60_000 });
  await shot("05-virtual-run");

  // For a minute and more: no count longer than the betting window, and the rooms that the vendor window does not
  // show (its room list draws only the rooms in view) end up saying so instead of a round that never ends.
  const bands = page.locator('[data-testid^="status-band-"]');
  const deadline = Date.now() + 80_000;
  while (Date.now() < deadline) {
    for (const text of await bands.allTextContents()) {
      const seconds = /^(\d+)초 남음/.exec(text);
      if (seconds) expect(Number(seconds[1])).toBeLessThanOrEqual(BETTING_S);
    }
    await page.waitForTimeout(500);
  }
  const silent = bands.filter({ hasText: "수신 없음 · 업체 창 화면 밖" });
  expect(await silent.count()).toBeGreaterThan(0);
  expect(await silent.count()).toBeLessThan(12);
  await readable();
  await shot("06-cards-followed-or-not");

  // The dense strip keeps its count on one line and draws whole dots only.
  const strip = page
    .locator('[data-testid^="card-strip-"]')
    .filter({ has: page.locator(".hb-dot") })
    .first();
  const fit = await strip.evaluate((node) => {
    const count = node.querySelector(".hb-card-strip-n") as HTMLElement;
    const dots = node.querySelector(".hb-card-strip-dots") as HTMLElement;
    const box = dots.getBoundingClientRect();
    const drawn = [...dots.querySelectorAll(".hb-dot")]
      .map((dot) => dot.getBoundingClientRect())
      .filter((dot) => dot.top < box.bottom);
    return {
      countLines: Math.round(
        count.getBoundingClientRect().height / Number.parseFloat(getComputedStyle(count).lineHeight),
      ),
      cut: drawn.filter((dot) => dot.left < box.left - 0.5 || dot.right > box.right + 0.5).length,
      drawn: drawn.length,
    };
  });
  expect(fit).toMatchObject({ countLines: 1, cut: 0 });
  expect(fit.drawn).toBeGreaterThan(0);

  // The reset of every step tells its plan in an alert whose button is readable.
  await tid("bottom-reset-all").click();
  await expect(tid("global-alert")).toBeVisible();
  await readable();
  await shot("07-reset-alert");
  await tid("global-alert-ok").click();

  // The balance tip names its source as the screen's own word for it, and its currency in words.
  await page.getByRole("button", { name: "실제 보유잔액 설명" }).click();
  const tip = page.locator(".hb-tip-pop");
  await expect(tip).toContainText("출처 화면(DOM) · 원 · ");
  await expect(tip).not.toContainText("KRW");
  await readable();
  await shot("08-balance-tip");
  await page.keyboard.press("Escape");

  // The chat button opens the AI rail on its chat, and closes it again.
  await tid("ai-chat-open").click();
  await expect(tid("dashboard-shell")).toHaveAttribute("data-rail", "open");
  await readable();
  await shot("09-ai-chat");
  await tid("ai-chat-open").click();
  await expect(tid("dashboard-shell")).toHaveAttribute("data-rail", "closed");
});

test("5. the stop shows the summary, and history and help speak in words", async () => {
  await tid("bottom-stop").click();
  await expect(tid("run-summary")).toBeVisible({ timeout: 20_000 });
  await readable();
  await shot("10-run-summary");

  await openSettings(page, "history");
  await tid("history-view-live").click();
  const runs = page.locator('[data-testid^="history-run-"]');
  await expect(runs.first()).toContainText("사유 사용자 중지 요청", { timeout: 10_000 });
  await expect(tid("settings-tab-panel-history")).not.toContainText("user_requested");
  await readable();
  await shot("11-history-tab");

  await tid("settings-tab-help").click();
  await expect(tid("help-download-error")).toContainText("서버에 올라온 설치 파일이 아직 없습니다");
  await expect(tid("settings-tab-panel-help")).not.toContainText("download_not_found");
  await tid("help-download-error").scrollIntoViewIfNeeded();
  await readable();
  await shot("12-help-tab");
});

test("with Debian's Korean faces the vendor window reads as well", async () => {
  test.setTimeout(180_000);
  await desktop.close();
  fontEnv = process.env;
  desktop = await startDesktop({ tables: 12, seed: 25, pace: PACE });
  page = desktop.page;
  await page.setViewportSize({ width: 1440, height: 960 });
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, 12);
  await readable();
  const pages = () => desktop.browser.contexts().flatMap((context) => context.pages());
  const vendor = await multiplayPage(pages);
  await readable(vendor.page);
  await vendor.page.screenshot({ path: test.info().outputPath("13-vendor-window.png") });
  // The vendor window's menu, a small window of the program's own beside it.
  const menu = await until("the vendor window's menu", () =>
    pages().find((candidate) => candidate.url().endsWith("/__quorvane/menu")),
  );
  await expect(menu.locator("button").first()).toBeVisible();
  await readable(menu);
  await menu.screenshot({ path: test.info().outputPath("14-vendor-menu.png") });
});
