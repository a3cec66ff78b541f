// The dashboard in the real program on the practice tables: connect, open the vendor window, watch the cards and
// their roads fill, run a virtual bet, keep the view's choices across a reload (an ordinary one, which reports no
// failure), and work the dialogs by keyboard, all without a console error or a policy violation; keep the other bands
// working while one fails; and close from the title bar with the vendor window open.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, type Page, test } from "@playwright/test";
import { type Desktop, pause, startDesktop } from "./desktop";
import { createPattern, signIn } from "./screens";

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

test.beforeAll(async () => {
  desktop = await startDesktop({ pace: { bettingMs: 6_000, cardMs: 200, resultMs: 1_000, shuffleMs: 2_000 } });
  page = desktop.page;
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.setViewportSize({ width: 1440, height: 960 });
});
test.afterAll(async () => {
  await desktop?.close();
});

const byId = (id: string) => page.locator(`[data-testid="${id}"]`);
const settingsOpen = async () => (await byId("dashboard-shell").getAttribute("data-settings")) === "open";
// The reports queued for the server so far.
const queued = () => {
  const queue = join(desktop.dataDir, "Quorvane", "Desktop", "reports", "pending.jsonl");
  return existsSync(queue) ? readFileSync(queue, "utf8") : "";
};

// Computed values of `properties` on the first element that `selector` finds.
const styleOf = (selector: string, properties: string[]) =>
  page
    .locator(selector)
    .first()
    .evaluate((node, names) => names.map((name) => getComputedStyle(node).getPropertyValue(name)), properties);
const shot = (name: string) => page.screenshot({ path: test.info().outputPath(`${name}.png`) });

test("connects with the practice code and shows the start checklist", async () => {
  // The sign-in screen covers everything, blurred, with its 400px box, its spaced code input and its orange button.
  await expect(byId("connect-code")).toBeVisible();
  expect(await styleOf(".hb-auth", ["z-index", "backdrop-filter", "background-color"])).toEqual([
    "99999",
    "blur(5px)",
    "rgba(15, 15, 15, 0.95)",
  ]);
  expect(await styleOf(".hb-auth-box", ["width", "border-radius", "padding", "overflow-y", "text-align"])).toEqual([
    "400px",
    "12px",
    "40px 40px 20px",
    "auto",
    "center",
  ]);
  expect(await styleOf(".hb-auth-brand", ["font-size", "font-weight", "letter-spacing"])).toEqual([
    "24px",
    "900",
    "1px",
  ]);
  expect(await styleOf(".hb-auth-brand span", ["color"])).toEqual(["rgb(243, 156, 18)"]);
  expect(await styleOf(".hb-auth-input", ["font-size", "letter-spacing", "text-align", "border-radius"])).toEqual([
    "15px",
    "2px",
    "center",
    "6px",
  ]);
  const [gradient, padding, weight] = await styleOf(".hb-auth-button", ["background-image", "padding", "font-weight"]);
  expect(gradient).toBe("linear-gradient(135deg, rgb(243, 156, 18), rgb(211, 84, 0))");
  expect([padding, weight]).toEqual(["12px", "700"]);
  await byId("connect-code").focus();
  expect(await styleOf(".hb-auth-input", ["border-color"])).toEqual(["rgb(255, 152, 0)"]);
  // The guide below the glass line: a slate heading over bulleted slate items.
  expect(await styleOf(".connect-details", ["border-top-color", "color"])).toEqual([
    "rgba(255, 255, 255, 0.1)",
    "rgb(148, 163, 184)",
  ]);
  expect(await styleOf(".connect-details summary", ["color", "font-size"])).toEqual(["rgb(203, 213, 225)", "13px"]);
  expect(await styleOf(".connect-details li", ["list-style-type", "display"])).toEqual(["disc", "list-item"]);
  for (const [width, height] of [
    [1440, 960],
    [1920, 1080],
  ] as const) {
    await page.setViewportSize({ width, height });
    await shot(`connect-${width}`);
  }
  await page.setViewportSize({ width: 1440, height: 960 });
  // Signed in, the screen fades out over half a second above the dashboard, taking no pointer, and then goes: an
  // observer notes the fading copy's look when its fade starts and the time it is removed.
  await page.evaluate(() => {
    const seen: { look: string[]; started: number; gone: number | null }[] = [];
    Object.assign(window, { leavingSeen: seen });
    new MutationObserver((records) => {
      for (const record of records) {
        const node = record.target as HTMLElement;
        if (record.type === "attributes" && node.getAttribute("data-leaving") === "true") {
          const style = getComputedStyle(node);
          seen.push({ look: [style.transitionDuration, style.pointerEvents], started: performance.now(), gone: null });
        }
        for (const removed of record.removedNodes) {
          const entry = seen.at(-1);
          if (entry && (removed as HTMLElement).dataset?.leaving === "true") entry.gone = performance.now();
        }
      }
    }).observe(document.body, { attributes: true, attributeFilter: ["data-leaving"], childList: true, subtree: true });
  });
  await signIn(page, desktop.practice.connectionCode);
  const leaving = () =>
    page.evaluate(
      () =>
        (window as unknown as { leavingSeen: { look: string[]; started: number; gone: number | null }[] }).leavingSeen,
    );
  await expect.poll(async () => (await leaving()).at(-1)?.gone ?? null, { timeout: 5_000 }).not.toBeNull();
  const [fade] = await leaving();
  expect(fade?.look).toEqual(["0.5s", "none"]);
  expect((fade?.gone ?? 0) - (fade?.started ?? 0)).toBeGreaterThanOrEqual(450);
  await expect(page.locator(".hb-auth")).toHaveCount(0);
  await expect(byId("start-checklist")).toContainText("시작 준비");
  await expect(byId("start-step-login")).toContainText("업체 창을 열고 로그인하세요");
  // The checklist: a surface box with the player-blue left border, its steps' 26px round marks and 15px labels.
  expect(
    await styleOf(".hb-start", [
      "border-left-width",
      "border-left-color",
      "border-radius",
      "font-size",
      "margin-bottom",
    ]),
  ).toEqual(["4px", "rgb(52, 152, 219)", "6px", "14px", "15px"]);
  expect(await styleOf(".hb-start-title", ["font-size", "font-weight"])).toEqual(["16px", "800"]);
  expect(await styleOf(".hb-start-mark", ["width", "height", "border-radius", "border-top-width"])).toEqual([
    "26px",
    "26px",
    "50%",
    "2px",
  ]);
  expect(await styleOf(".hb-start-label", ["font-size", "font-weight"])).toEqual(["15px", "800"]);
  // The dashboard starts on its entry, shared and state modules and the live engine; the arming dialog waits until it
  // is opened.
  const scripts = await page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .map((entry) => entry.name.split("/").pop() ?? "")
      .filter((name) => name.endsWith(".js")),
  );
  for (const piece of ["index", "InfoTip", "uiState", "liveEngine"])
    expect(scripts.some((name) => name.startsWith(`${piece}-`))).toBe(true);
  expect(scripts.some((name) => name.startsWith("RealArmHost-"))).toBe(false);
});

test("a disabled control of the bottom bar keeps its own faded look, and the start symbol is drawn as text", async () => {
  // Nothing bet by hand yet: the undo is disabled, and its .4 is not the half of the other disabled buttons.
  const undo = byId("chip-undo");
  await expect(undo).toBeDisabled();
  expect(await undo.evaluate((node) => getComputedStyle(node).opacity)).toBe("0.4");
  const mark = byId("bottom-virtual-start").locator('[data-ico="text"]');
  await expect(mark).toHaveText("▶");
  expect(await mark.evaluate((node) => getComputedStyle(node).fontFamily)).toMatch(/^"Segoe UI Symbol", /);
});

test("works the settings panel by keyboard and gives the focus back to the gear", async () => {
  if (await settingsOpen()) await byId("settings-close").click();
  await byId("settings-gear").focus();
  await page.keyboard.press("Enter");
  await expect(byId("dashboard-shell")).toHaveAttribute("data-settings", "open");
  await byId("settings-tab-patterns").click();
  await page.keyboard.press("End");
  await expect(byId("settings-tab-help")).toBeFocused();
  await page.keyboard.press("ArrowRight");
  await expect(byId("settings-tab-patterns")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Escape");
  await expect(byId("dashboard-shell")).toHaveAttribute("data-settings", "closed");
  await expect(byId("settings-gear")).toBeFocused();
});

test("opens the vendor window and draws each table's road as its results come", async () => {
  await byId("settings-gear").click();
  await byId("settings-tab-connect").click();
  await byId("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await byId("live-vendor-open").click();
  await byId("settings-close").click();
  const cards = page.locator('[data-testid^="table-card-"]');
  await expect(cards.first()).toBeVisible({ timeout: 30_000 });
  // At this width the title bar is in its narrow layout: with no table filtered out, the count of the tables
  // received gives way.
  await expect(byId("top-stats")).toHaveAttribute("data-filtered", "0");
  await expect(byId("top-stat-table-count")).toBeHidden();
  await expect(byId("top-stat-table-count")).toContainText(/총 연결 테이블 [1-9]\d*개/);
  await page.getByTestId("view-menu").first().click();
  await page.locator(".hb-view-option", { hasText: "기본" }).click();
  await page.keyboard.press("Escape");
  await expect(page.locator(".hb-road-cell[data-r]").first()).toBeVisible({ timeout: 30_000 });
  const first = cards.first();
  const counted = Number((await first.locator('.hb-card-count[data-k="n"]').textContent())?.slice(1));
  const drawn = await first.locator(".hb-road-cell[data-r]").count();
  // Every result but the ties has a cell of its own on the big road.
  const ties = Number((await first.locator('.hb-card-count[data-k="t"]').textContent())?.slice(1));
  expect(drawn).toBe(counted - ties);
});

test("keeps the dashboard's measures: the card's rows, the grid, the bars, and the panel over the grid when room is short", async () => {
  const height = (selector: string) =>
    page
      .locator(selector)
      .first()
      .evaluate((node) => node.getBoundingClientRect().height);
  const style = async (selector: string, property: string) => (await styleOf(selector, [property]))[0];
  await expect(page.locator('.hb-card:not([data-compact="on"])').first()).toBeVisible({ timeout: 30_000 });
  const card = '.hb-card:not([data-compact="on"])';
  const rows: [string, number][] = [
    ["head", 32],
    ["road", 74],
    ["stats", 24],
    ["felt", 75],
    ["status", 32],
    ["cells", 36],
    ["foot", 44],
  ];
  const selectors: Record<string, string> = {
    head: ".hb-card-head",
    road: ".hb-road",
    stats: ".hb-card-stats",
    felt: ".hb-felt",
    status: ".hb-card-status",
    cells: ".hb-cells",
    foot: ".hb-foot",
  };
  for (const [row, px] of rows) expect(await height(`${card} ${selectors[row]}`), row).toBe(px);
  // A card's video button keeps the 13px floor of the type scale, and the video band stands 6px 10px clear of the
  // scroll area's edges.
  await expect(page.locator(".hb-card-video").first()).toBeVisible({ timeout: 30_000 });
  expect(await styleOf(".hb-card-video", ["font-size", "height"])).toEqual(["13px", "24px"]);
  expect(await styleOf(".hb-vband", ["margin"])).toEqual(["6px 10px"]);
  // Consecutive groups of tiles stand apart by a 30px rule, as tall as it is beside taller tiles.
  const rules = await page.evaluate(() =>
    [...document.querySelectorAll('.hb-topstats-group:not([data-run-tiles="1"]) + .hb-topstats-group')].map((group) => {
      const rule = getComputedStyle(group, "::before");
      return [rule.height, rule.borderLeftWidth, rule.borderLeftColor, getComputedStyle(group).paddingLeft];
    }),
  );
  expect(rules.length).toBeGreaterThan(0);
  for (const rule of rules) expect(rule).toEqual(["30px", "1px", "rgb(51, 51, 51)", "13px"]);
  // A tile in the control group has no box of its own and a 13px value; a select in a tile is borderless, 14px, in
  // tie green. No screen places either yet: measured on a fixture in the running page.
  await page.evaluate(() => {
    const tile = document.createElement("div");
    tile.className = "hb-tile";
    tile.id = "control-fixture";
    tile.innerHTML =
      "<span class='hb-tile-label'>표시</span><span class='hb-tile-value'><select><option>전체</option></select></span>";
    document.querySelector('.hb-topstats-group[data-group="control"]')?.prepend(tile);
  });
  expect(await styleOf("#control-fixture", ["background-color", "border-top-color"])).toEqual([
    "rgba(0, 0, 0, 0)",
    "rgba(0, 0, 0, 0)",
  ]);
  expect(await styleOf("#control-fixture .hb-tile-value", ["font-size"])).toEqual(["13px"]);
  expect(await styleOf("#control-fixture select", ["border-top-style", "font-size", "color"])).toEqual([
    "none",
    "14px",
    "rgb(76, 175, 80)",
  ]);
  await page.locator("#control-fixture").screenshot({ path: test.info().outputPath("control-tile.png") });
  await page.evaluate(() => document.querySelector("#control-fixture")?.remove());
  // The next target's amount reads in the quieter text colour, or the quietest while none is set.
  const target = byId("top-stat-next-target").locator(".hb-num");
  expect(await target.evaluate((node) => getComputedStyle(node).color)).toBe(
    (await target.textContent()) === "미설정" ? "rgb(154, 154, 154)" : "rgb(204, 204, 204)",
  );
  for (const size of [
    { width: 1440, height: 960 },
    { width: 1920, height: 1080 },
  ]) {
    await page.setViewportSize(size);
    await pause(300);
    expect(await style(".hb-grid", "column-gap")).toBe("15px");
    const widths = await page.locator(".hb-card").evaluateAll((cards) => cards.map((node) => node.clientWidth));
    expect(Math.max(...widths)).toBeLessThanOrEqual(470);
    expect(Math.min(...widths)).toBeGreaterThanOrEqual(340);
    expect(await height(".hb-bottombar")).toBeGreaterThanOrEqual(52);
    expect(await style(".hb-bottombar", "z-index")).toBe("100");
    expect(await style(".hb-rail", "width")).toBe("48px");
    expect(await style(".hb-chip", "width")).toBe("42px");
    expect(await style('.hb-chip[aria-checked="true"]', "transform")).toBe("matrix(1.15, 0, 0, 1.15, 0, -6)");
    await page.screenshot({ path: test.info().outputPath(`dashboard-${size.width}.png`) });
  }
  // A short window: the real-play banner and the bands shrink to 36px and scroll, unless a notice is shown.
  await page.setViewportSize({ width: 1440, height: 520 });
  await page.evaluate(() => {
    const root = document.querySelector(".hb-root") as Element;
    const banner = document.createElement("div");
    banner.className = "hb-real-banner";
    banner.id = "short-banner";
    banner.innerHTML = "<p>실베팅 중</p><p>한도</p><p>주문</p>";
    // Each line on a row of its own, as the banner's two lines and its details take them.
    for (const line of banner.querySelectorAll("p")) line.style.flexBasis = "100%";
    root.insertBefore(banner, document.querySelector(".hb-bands"));
    const notice = document.createElement("div");
    notice.className = "hb-notice-bar";
    notice.id = "short-notice";
    notice.innerHTML = "<div class='hb-notice'>공지 한 줄</div><div class='hb-notice'>공지 두 줄</div>";
    for (const line of notice.querySelectorAll<HTMLElement>(".hb-notice")) line.style.flexBasis = "100%";
    document.querySelector(".hb-bands")?.append(notice);
  });
  const shortBoxes = () =>
    page.evaluate(() =>
      ["#short-banner", ".hb-bands"].map((selector) => {
        const node = document.querySelector(selector) as HTMLElement;
        return {
          height: Math.round(node.getBoundingClientRect().height),
          scrolls: node.scrollHeight > node.clientHeight,
        };
      }),
    );
  const [banner, bands] = await shortBoxes();
  expect(banner).toEqual({ height: 36, scrolls: true });
  expect(bands?.height).toBeGreaterThan(36);
  expect(bands?.scrolls).toBe(false);
  await page.screenshot({ path: test.info().outputPath("dashboard-short.png") });
  await page.evaluate(() => document.querySelector("#short-notice")?.remove());
  await page.evaluate(() => {
    const filler = document.createElement("div");
    filler.className = "hb-notice-hint";
    filler.id = "short-filler";
    filler.innerHTML = "<p>한 줄</p><p>두 줄</p><p>세 줄</p>";
    document.querySelector(".hb-bands")?.append(filler);
  });
  expect((await shortBoxes())[1]).toEqual({ height: 36, scrolls: true });
  await page.evaluate(() => {
    for (const id of ["#short-banner", "#short-filler"]) document.querySelector(id)?.remove();
  });
  // 1000px wide with the rail open: the settings panel floats over the grid instead of squeezing it, and the chip
  // rack scrolls sideways rather than wrapping.
  await page.setViewportSize({ width: 1000, height: 800 });
  // At 1199px and below the merged title bar takes two rows: its own in 40px, the statistics under it.
  expect((await style(".hb-titlebar", "grid-template-rows"))?.split(" ")[0]).toBe("40px");
  // The dashboard's rules came with the entry sheet; the open rail's come with the rail's own piece, once it opens.
  const sheets = () =>
    page.evaluate(() =>
      [...document.styleSheets].map((sheet) => ({
        name: (sheet.href ?? "").replace(/^.*\/assets\/([A-Za-z]+)-[\w-]+\.css$/, "$1"),
        dashboard: [...sheet.cssRules].some(
          (rule) => rule instanceof CSSStyleRule && rule.selectorText === ".hb-titlebar",
        ),
        rail: [...sheet.cssRules].some(
          (rule) => rule instanceof CSSStyleRule && rule.selectorText === ".hb-rail-rank-row",
        ),
        // The wide-window rule that keeps the rail and chat of a console page in view.
        sticky: [...sheet.cssRules].some(
          (rule) =>
            rule instanceof CSSMediaRule &&
            rule.conditionText.includes("1200px") &&
            [...rule.cssRules].some(
              (inner) => inner instanceof CSSStyleRule && inner.selectorText.includes(".ai-chat"),
            ),
        ),
      })),
    );
  const folded = await sheets();
  expect(folded.filter((sheet) => sheet.dashboard).map((sheet) => sheet.name)).toEqual(["index"]);
  // The connected screens bring no sheet of their own: what they show is styled from the start. (The settings tabs'
  // sheet is there once a test before this one has opened them.)
  const loaded = folded.map((sheet) => sheet.name).filter((name) => name !== "settingsTabs");
  expect(loaded.sort()).toEqual(["InfoTip", "index"]);
  expect(folded.some((sheet) => sheet.rail || sheet.sticky)).toBe(false);
  await page.locator(".hb-rail-strip").click();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-rail", "open");
  await expect(page.locator(".hb-rail-tabs")).toBeVisible();
  const opened = await sheets();
  expect(opened.filter((sheet) => sheet.rail).map((sheet) => sheet.name)).toEqual(["Rail"]);
  expect(opened.filter((sheet) => sheet.sticky).map((sheet) => sheet.name)).toEqual(["Rail"]);
  // An AI's detail card ends with its follow toggle, 40px at 15px, held at the rail's bottom edge while the card
  // scrolls behind it.
  await page.locator(".hb-rail-rank-name").first().click();
  const follow = page.locator(".hb-rail-card-follow");
  await expect(follow).toBeVisible();
  expect(await styleOf(".hb-rail-card-follow .hb-rail-follow", ["min-height", "font-size"])).toEqual(["40px", "15px"]);
  expect(
    await follow.evaluate((node) => {
      const scroller = node.closest(".hb-rail-scroll") as HTMLElement;
      return [
        getComputedStyle(node).position,
        scroller.scrollHeight > scroller.clientHeight,
        Math.round(scroller.getBoundingClientRect().bottom - node.getBoundingClientRect().bottom),
      ];
    }),
  ).toEqual(["sticky", true, 0]);
  const grid = await page.locator(".hb-grid-scroll").evaluate((node) => node.getBoundingClientRect().width);
  await byId("settings-gear").click();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-settings", "open");
  await pause(400);
  expect(await style(".hb-panel", "position")).toBe("absolute");
  expect(await page.locator(".hb-grid-scroll").evaluate((node) => node.getBoundingClientRect().width)).toBe(grid);
  const rack = await page.locator(".hb-chip-rack").evaluate((node) => ({
    scrolls: node.scrollWidth > node.clientWidth,
    // Their places in the layout, before the selected chip's lift.
    rows: new Set([...node.querySelectorAll<HTMLElement>(".hb-chip")].map((chip) => chip.offsetTop)).size,
  }));
  expect(rack).toEqual({ scrolls: true, rows: 1 });
  await page.screenshot({ path: test.info().outputPath("dashboard-1000-rail-panel.png") });
  await byId("settings-close").click();
  await page.getByRole("button", { name: "AI 레일 접기" }).first().click();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-rail", "closed");
  await page.setViewportSize({ width: 1440, height: 960 });
});

test("the look's ground rules: dark before any script, the faces, the 13px floor, the root's minimum, reduced motion and the state words", async () => {
  // The entry page that the program stores is dark before a script runs.
  const entry = readFileSync(join(import.meta.dirname, "..", "build", "web", "index.html"), "utf8");
  expect(entry).toContain('data-theme="dark"');
  expect(entry).toContain('<meta name="color-scheme" content="dark"');
  expect(entry).toContain('<meta name="theme-color" content="#0f0f0f"');
  // Two families, one face per slice, all from 400 to 900 and swapped in when ready.
  const faces = await page.evaluate(() =>
    [...document.fonts].map((face) => `${face.family}|${face.weight}|${face.display}`),
  );
  expect(faces.filter((face) => face === "Noto Sans KR|400 900|swap")).toHaveLength(124);
  expect(faces.filter((face) => face === "Outfit|400 900|swap")).toHaveLength(2);
  expect(faces).toHaveLength(126);
  // The steps named 11 and 12 are the 13px floor of the interface.
  const steps = await page.evaluate(() => {
    const root = document.querySelector(".hb-root") as HTMLElement;
    return ["--hb-fs-10", "--hb-fs-11", "--hb-fs-12", "--hb-fs-14"].map((step) => {
      const probe = document.createElement("span");
      probe.style.fontSize = `var(${step})`;
      root.append(probe);
      const size = getComputedStyle(probe).fontSize;
      probe.remove();
      return size;
    });
  });
  expect(steps).toEqual(["10px", "13px", "13px", "14px"]);
  // Chip values are numbers in the display face.
  expect(
    await page
      .locator(".hb-chip-label")
      .first()
      .evaluate((node) => getComputedStyle(node).fontFamily),
  ).toMatch(/^Outfit, /);
  // A word the sheet does not list leaves the element neutral: only a stop that timed out or failed turns amber.
  const stopLine = await page.evaluate(() => {
    const bar = document.querySelector(".hb-bottom-left") as HTMLElement;
    return ["timeout", "error", "requested", "unheard-of"].map((phase) => {
      const line = document.createElement("div");
      line.className = "hb-bottom-stopline";
      line.dataset.phase = phase;
      bar.append(line);
      const colour = getComputedStyle(line).color;
      line.remove();
      return colour;
    });
  });
  expect(stopLine).toEqual(["rgb(255, 215, 154)", "rgb(255, 215, 154)", "rgb(204, 204, 204)", "rgb(204, 204, 204)"]);
  // A picture preview's next mark: the side's colour, text-6 for none, text-6 in italics while the server decides.
  const marks = await page.evaluate(() => {
    const card = document.querySelector('[id^="table-"]') as HTMLElement;
    return ["P", "B", "none", "server"].map((word) => {
      const preview = document.createElement("span");
      preview.className = "hb-card-preview";
      preview.dataset.match = "picture";
      const mark = document.createElement("b");
      mark.dataset.mark = word;
      preview.append(mark);
      card.append(preview);
      const style = getComputedStyle(mark);
      const look = `${style.color} ${style.fontStyle}`;
      preview.remove();
      return look;
    });
  });
  expect(marks).toEqual([
    "rgb(52, 152, 219) normal",
    "rgb(231, 76, 60) normal",
    "rgb(140, 140, 140) normal",
    "rgb(140, 140, 140) italic",
  ]);
  // A state that is off is no attribute at all, except where the sheet names an off word.
  const offWords = await page.evaluate(() => {
    const named = new Set(["data-target=off", "data-win=off", "data-active=false", "data-ok=false", "data-filtered=0"]);
    const found = new Set<string>();
    for (const element of document.querySelectorAll("*"))
      for (const attribute of element.attributes)
        if (attribute.name.startsWith("data-") && ["false", "off"].includes(attribute.value)) {
          const word = `${attribute.name}=${attribute.value}`;
          if (!named.has(word)) found.add(`${element.className} ${word}`);
        }
    return [...found];
  });
  expect(offWords).toEqual([]);
  // The root keeps the window's 960px minimum and drops it below, so a narrower window shrinks it without a scroll.
  const root = page.locator(".hb-root");
  for (const [width, minimum, scroll] of [
    [960, "960px", 960],
    [959, "0px", 959],
    [900, "0px", 900],
  ] as const) {
    await page.setViewportSize({ width, height: 960 });
    expect(await root.evaluate((node) => getComputedStyle(node).minWidth)).toBe(minimum);
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(scroll);
  }
  await page.setViewportSize({ width: 1440, height: 960 });
  // A win throws thirty pieces of confetti; with less motion asked for, none, and transitions are instant.
  const win = async () =>
    page.evaluate(() => {
      const card = document.querySelector('[id^="table-"]') as HTMLElement;
      window.dispatchEvent(new CustomEvent("play_win_effect", { detail: { tableId: card.id.slice("table-".length) } }));
      return [card.querySelectorAll(".hb-confetti").length, getComputedStyle(card).transitionDuration];
    });
  expect((await win())[0]).toBe(30);
  await expect(page.locator(".hb-confetti")).toHaveCount(0);
  // A video tile still being prepared sweeps a sheen across itself; with less motion, it shows none at all.
  const sheen = () =>
    page.evaluate(() => {
      const tile = document.createElement("div");
      tile.className = "hb-vtile hb-vtile-wait";
      document.querySelector(".hb-grid-scroll")?.append(tile);
      const after = getComputedStyle(tile, "::after");
      const look = [after.content, after.animationName];
      tile.remove();
      return look;
    });
  expect(await sheen()).toEqual(['""', "hbVwait"]);
  await page.emulateMedia({ reducedMotion: "reduce" });
  try {
    expect(await win()).toEqual([0, "1e-05s"]);
    expect((await sheen())[0]).toBe("none");
  } finally {
    await page.emulateMedia({ reducedMotion: "no-preference" });
  }
});

test("runs a virtual bet and stops it into a summary", async () => {
  await byId("settings-gear").click();
  await byId("settings-tab-patterns").click();
  await createPattern(page, "B-P\nP-B");
  await byId("settings-close").click();
  await byId("bottom-virtual-start").click();
  await expect(byId("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });
  await expect(page.locator('.hb-cell[data-active="on"]').first()).toBeVisible({ timeout: 30_000 });
  // A card's pattern preview, once a condition matches: mono, 14px, bold, in text-7.
  const preview = page.locator('.hb-card-preview[data-match="on"]').first();
  await expect(preview).toBeVisible({ timeout: 30_000 });
  expect(
    await preview.evaluate((node) => {
      const style = getComputedStyle(node);
      return [style.fontFamily.split(",")[0], style.fontSize, style.fontWeight, style.color];
    }),
  ).toEqual(["ui-monospace", "14px", "700", "rgb(117, 117, 117)"]);
  await byId("bottom-stop").click();
  await expect(byId("run-summary")).toContainText("⏹ 가상베팅 종료", { timeout: 20_000 });
  // The summary: its 18px title, 13px labels over 22px figures in the display face, the border by the outcome.
  expect(await styleOf(".hb-sum-title", ["font-size", "font-weight"])).toEqual(["18px", "800"]);
  expect(await styleOf(".hb-sum-fig dt", ["font-size"])).toEqual(["13px"]);
  const [size, weight, family] = await styleOf(".hb-sum-fig dd", ["font-size", "font-weight", "font-family"]);
  expect([size, weight, family?.split(",")[0]?.replace(/"/g, "")]).toEqual(["22px", "900", "Outfit"]);
  const profit = Number(await byId("run-summary").getAttribute("data-profit"));
  const border = profit > 0 ? "rgb(46, 204, 113)" : profit < 0 ? "rgb(231, 76, 60)" : "rgb(154, 154, 154)";
  expect(await styleOf(".hb-sum", ["border-left-color", "min-height"])).toEqual([border, "48px"]);
  for (const [width, height] of [
    [1920, 1080],
    [1440, 960],
  ] as const) {
    await page.setViewportSize({ width, height });
    await shot(`run-summary-${width}`);
  }
  // The run's lines in the log: the switch of the log's head in 13px text-4 with a player-blue box.
  await byId("settings-gear").click();
  await byId("settings-tab-logs").click();
  expect(await styleOf(".hb-log-diag", ["font-size", "color"])).toEqual(["13px", "rgb(176, 176, 176)"]);
  expect(await styleOf(".hb-log-diag input", ["accent-color"])).toEqual(["rgb(52, 152, 219)"]);
  // The run's bets in the history's bet list: 13px tabular figures, the side as a chip in its side's colour.
  await byId("settings-tab-history").click();
  await byId("history-view-bets").click();
  await page.getByRole("radio", { name: "가상" }).click();
  const rows = byId("history-bet-rows");
  await expect(rows.locator("tbody tr").first()).toBeVisible({ timeout: 15_000 });
  expect(await styleOf(".hb-bh-table", ["font-size", "font-variant-numeric"])).toEqual(["13px", "tabular-nums"]);
  const chips = await rows
    .locator(".hb-bh-side")
    .evaluateAll((nodes) =>
      nodes.map((node) => [node.getAttribute("data-side"), getComputedStyle(node).backgroundColor]),
    );
  const chipColour: Record<string, string> = { P: "rgb(52, 152, 219)", B: "rgb(231, 76, 60)" };
  expect(chips.length).toBeGreaterThan(0);
  for (const [side, colour] of chips) expect(colour).toBe(chipColour[side ?? ""]);
  await shot("history-bets-1440");
  // A reconciliation table (no screen of this program draws one yet: its rows, placed in the tab, carry the classes):
  // a finished row in text-4, a row that says there is nothing centred in text-5.
  const reconciliation = await rows.evaluate((table) => {
    const fixture = document.createElement("table");
    fixture.className = "hb-rr-table";
    fixture.innerHTML =
      '<tbody><tr><td>대기</td></tr><tr data-finished="1"><td>끝남</td></tr><tr class="hb-rr-none"><td>없음</td></tr></tbody>';
    table.after(fixture);
    const look = [...fixture.querySelectorAll("td")].map((cell) => {
      const { color, textAlign } = getComputedStyle(cell);
      return [color, textAlign];
    });
    fixture.remove();
    return look;
  });
  expect(reconciliation.slice(1)).toEqual([
    ["rgb(176, 176, 176)", "start"],
    ["rgb(154, 154, 154)", "center"],
  ]);
  expect(reconciliation[0]?.[0]).not.toBe("rgb(176, 176, 176)");
  // The help's lists of states keep the state's name in a 96px column beside what it means.
  await byId("settings-tab-help").click();
  const states = page.locator(".hb-help-terms.is-states > div");
  await expect(states.first()).toBeVisible();
  const columns = await states.evaluateAll((rows) => rows.map((row) => getComputedStyle(row).gridTemplateColumns));
  expect(columns.every((value) => value.startsWith("96px "))).toBe(true);
  await byId("settings-close").click();
});

test("keeps the view's choices across a reload, which reports no failure", async () => {
  await expect(byId("dashboard-shell")).toHaveAttribute("data-density", "reference");
  const id = (await page.locator('[data-testid^="table-card-"]').first().getAttribute("data-testid"))?.slice(11);
  await page.locator(`[data-testid="card-road-mode-${id}-4"]`).click({ force: true });
  const logged = desktop.hostLog().length;
  const queuedBefore = queued().length;
  await page.reload();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-density", "reference", { timeout: 20_000 });
  const stored = await page.evaluate(() => localStorage.getItem("tolvek-user.dash.card-roads.v1"));
  expect(JSON.parse(stored ?? "{}")).toEqual({ [id ?? ""]: "4" });
  // The vendor window stayed open and kept sending while the old page went and until the new one opened it again,
  // which the host logs after whatever it made of those sends.
  await expect
    .poll(
      () =>
        desktop
          .hostLog()
          .slice(logged)
          .filter((line) => line.includes("event=vendor_open")).length,
      {
        timeout: 30_000,
      },
    )
    .toBeGreaterThan(0);
  await expect(page.locator('[data-testid^="table-card-"]').first()).toBeVisible();
  expect(
    desktop
      .hostLog()
      .slice(logged)
      .filter((line) => line.includes("flow=live_sink")),
  ).toEqual([]);
  expect(queued().slice(queuedBefore)).not.toContain("live_sink");
});

test("answers the page's alert by keyboard", async () => {
  // The reset is marked unusable while idle, yet still answers a press with the reason.
  await byId("bottom-reset-all").click({ force: true });
  await expect(byId("global-alert")).toContainText("자동 베팅이 시작되지 않았습니다.");
  await expect(byId("global-alert-ok")).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(byId("global-alert")).toHaveCount(0);
});

test("draws the page's alert in its colour, info blue without one, and a question with its amount first", async () => {
  const raise = (name: string, detail: object) =>
    page.evaluate(([event, request]) => window.dispatchEvent(new CustomEvent(event, { detail: request })), [
      name,
      detail,
    ] as const);
  const alertLook = async () => [
    ...(await styleOf(".hb-alert-box", ["border-top-color", "border-top-width", "padding", "min-width"])),
    ...(await styleOf(".hb-alert-title", ["color", "font-size"])),
    ...(await styleOf(".hb-alert-ok", ["background-color", "padding"])),
  ];
  for (const [color, rgb] of [
    [undefined, "rgb(52, 152, 219)"],
    ["#e74c3c", "rgb(231, 76, 60)"],
  ] as const) {
    await raise("show_global_alert", { title: "알림", msg: "첫 줄\n둘째 줄", color });
    await expect(byId("global-alert")).toBeVisible();
    expect(await alertLook()).toEqual([rgb, "2px", "30px", "320px", rgb, "20px", rgb, "10px 35px"]);
    expect(await styleOf(".hb-overlay", ["z-index", "backdrop-filter"])).toEqual(["9999", "blur(3px)"]);
    await shot(`alert-${color ? "coloured" : "default"}`);
    await byId("global-alert-ok").click();
    await expect(byId("global-alert")).toHaveCount(0);
  }
  await raise("show_custom_confirm", {
    icon: "🎯",
    title: "목표 도달",
    amount: "+12,500원",
    msg: "계속할까요?",
    color: "#f39c12",
    confirmLabel: "계속",
    cancelLabel: "그만",
  });
  const question = byId("custom-confirm");
  await expect(question).toBeVisible();
  // The amount stands first, in the question's colour at 18px; the two buttons share the row 15px apart.
  expect(
    await question
      .locator(".hb-confirm-msg")
      .evaluate((node) => [node.firstElementChild?.className, node.textContent?.startsWith("+12,500원")]),
  ).toEqual(["hb-confirm-amount", true]);
  expect(await styleOf(".hb-confirm-amount", ["color", "font-size", "font-weight"])).toEqual([
    "rgb(243, 156, 18)",
    "18px",
    "700",
  ]);
  expect(await styleOf(".hb-confirm-box", ["border-top-color", "background-color", "min-width"])).toEqual([
    "rgb(243, 156, 18)",
    "rgb(37, 37, 37)",
    "350px",
  ]);
  expect(await styleOf(".hb-confirm-buttons", ["column-gap"])).toEqual(["15px"]);
  expect(await styleOf(".hb-confirm-cancel", ["background-color"])).toEqual(["rgb(85, 85, 85)"]);
  expect(await styleOf(".hb-confirm-ok", ["background-color", "color"])).toEqual([
    "rgb(243, 156, 18)",
    "rgb(10, 10, 10)",
  ]);
  expect(await styleOf('.hb-overlay[data-kind="confirm"]', ["backdrop-filter"])).toEqual(["blur(2px)"]);
  await shot("confirm");
  await byId("custom-confirm-cancel").click();
  await expect(question).toHaveCount(0);
});

test("logged no console error and no policy violation", () => {
  expect(problems).toEqual([]);
});

// Last, as the failing band logs its errors: a browser feature that only the grid's dense fill uses fails, and the
// grid's band gives up after its retries while the title bar, the settings panel and the bottom bar keep working.
test("keeps the other bands working while one band fails", async () => {
  await page.evaluate(() => {
    const saved = window.ResizeObserver;
    Object.assign(window, {
      __savedResizeObserver: saved,
      ResizeObserver: class {
        constructor() {
          throw new Error("resize observers are out of order");
        }
      },
    });
  });
  await page.getByTestId("view-menu").first().click();
  await page.locator(".hb-view-option", { hasText: "밀집" }).click();
  await page.keyboard.press("Escape");
  const grid = byId("dashboard-shell").locator(".hb-main");
  await expect(grid).toContainText("이 칸을 다시 불러오는 중…");
  // Three retries three seconds apart, then the band stays down.
  await expect(grid).toContainText("이 칸을 열 수 없습니다", { timeout: 20_000 });
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(0);
  await expect(byId("top-stat-title")).toBeVisible();
  await byId("settings-gear").click();
  await expect(byId("dashboard-shell")).toHaveAttribute("data-settings", "open");
  await byId("settings-close").click();
  await byId("bottom-reset-all").click({ force: true });
  await expect(byId("global-alert")).toContainText("자동 베팅이 시작되지 않았습니다.");
  await byId("global-alert-ok").click();

  await page.evaluate(() => {
    const seen = window as unknown as { __savedResizeObserver: typeof ResizeObserver };
    window.ResizeObserver = seen.__savedResizeObserver;
  });
  await grid.getByRole("button", { name: "다시 열기" }).click();
  await expect(page.locator('[data-testid^="table-card-"]').first()).toBeVisible();
});

test("closing the program from the title bar tells the live channel once, ends with 0 and reports no failure", async () => {
  const heard: { state?: string; reason?: string }[] = [];
  page.on("console", (message) => {
    if (message.text().startsWith("live-state ")) heard.push(JSON.parse(message.text().slice(11)));
  });
  // The vendor window is still open from the tests before; a second listener hears what the interface hears.
  await page.evaluate(() => {
    const live = (window as unknown as { __quorvaneLive: { onMessage(listener: (message: unknown) => void): void } })
      .__quorvaneLive;
    live.onMessage((message) => {
      const { type, state, reason } = message as { type: string; state?: string; reason?: string };
      if (type === "state") console.log(`live-state ${JSON.stringify({ state, reason })}`);
    });
  });
  await expect(page.locator('[data-testid^="table-card-"]').first()).toBeVisible();
  const logged = desktop.hostLog().length;
  const queuedBefore = queued().length;
  const ended = new Promise<number | null>((resolve) => desktop.app.once("exit", (code) => resolve(code)));
  await byId("title-close").click();
  expect(await ended).toBe(0);
  expect(heard.filter((message) => message.state === "closed")).toEqual([
    { state: "closed", reason: "parent_shutdown" },
  ]);
  const closing = desktop.hostLog().slice(logged);
  expect(closing.some((line) => line.includes("reason=parent_shutdown"))).toBe(true);
  expect(closing.filter((line) => line.includes("event=host_failure"))).toEqual([]);
  expect(queued().slice(queuedBefore)).not.toContain("live_sink");
});
