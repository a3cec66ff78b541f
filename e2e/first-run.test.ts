// A first run of the real program on the practice tables: the guide leads to a pattern, a ladder and a virtual
// run, which sends nothing and then shows in the history; later an update is offered, waits while real play is
// armed, and once play is off is applied: the program ends, the update runner installs the practice installer and
// starts it again.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, type Locator, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { installedPath, practiceInstaller, publishRelease } from "../practice/connection-host/downloads";
import { writeOlderRuns } from "../practice/connection-host/olderRuns";
import { readLedger } from "../practice/launcher/index";
import { type Desktop, startDesktop, until } from "./desktop";
import { clearOfDayEnd } from "./screens";

test.describe.configure({ mode: "serial" });

const VERSION = (() => {
  const [major, minor] = (
    JSON.parse(readFileSync(join(import.meta.dirname, "../package.json"), "utf8")) as {
      version: string;
    }
  ).version
    .split(".")
    .map(Number);
  return `${major}.${(minor ?? 0) + 1}.0`;
})();

const OLDER_RUN = "0123456789abcdef0123456789abcdef";

/** A stopped run of the older kind: two decisions on a rule that was saved again since, one settled so far. */
function olderRun() {
  const at = (minute: number) => new Date(Date.UTC(2026, 0, 5, 3, minute)).toISOString();
  return {
    id: OLDER_RUN,
    state: "stopped" as const,
    ruleId: "rule-bb",
    ruleName: "뱅커 둘 뒤 뱅커",
    ruleVersion: 2,
    ruleCurrentVersion: 3,
    accountVersion: 1,
    accountCurrentVersion: 1,
    startedAt: at(0),
    endedAt: at(9),
    updatedAt: at(9),
    book: { start: 100_000, current: 92_500, staked: 10_000, settledRounds: 2, unsettledRounds: 0 },
    stopReason: "user_requested",
    observedRounds: 5,
    configAvailable: true,
    config: {
      version: 1,
      budget: 100_000,
      stopLoss: 20_000,
      stopWin: null,
      maxTables: 2,
      maxRounds: null,
      targets: ["evo_a"],
    },
    events: [
      { id: "e1", sequence: 1, at: at(0), kind: "state" as const, tableId: null, state: "waiting_round" },
      {
        id: "e2",
        sequence: 2,
        at: at(2),
        kind: "decision" as const,
        tableId: "evo_a",
        side: "B" as const,
        points: 5_000,
        patternId: "row-1",
      },
      {
        id: "e3",
        sequence: 3,
        at: at(3),
        kind: "settlement" as const,
        tableId: "evo_a",
        winner: "P" as const,
        side: "B" as const,
        stake: 5_000,
        profit: -5_000,
        balance: 95_000,
      },
      {
        id: "e4",
        sequence: 4,
        at: at(9),
        kind: "state" as const,
        tableId: null,
        state: "stopped",
        reason: "user_requested",
      },
    ],
    rule: {
      id: "rule-bb",
      name: "뱅커 둘 뒤 뱅커",
      version: 2,
      entries: [{ id: "row-1", pattern: ["B", "B"] as ("B" | "P" | "T")[], bet: "B" as const }],
      ladder: [
        { step: 1, amount: 5_000 },
        { step: 2, amount: 10_000 },
        { step: 3, amount: 20_000 },
      ],
      onWin: "reset" as const,
      onLoss: "next" as const,
    },
  };
}

const FAILED_RUN = "fedcba9876543210fedcba9876543210";

/** A run of the older kind that failed: its start settings are lost, and it decided on two tables. */
function failedRun() {
  const base = olderRun();
  const at = (minute: number) => new Date(Date.UTC(2026, 0, 4, 3, minute)).toISOString();
  return {
    ...base,
    id: FAILED_RUN,
    state: "failed" as const,
    startedAt: at(0),
    endedAt: at(4),
    updatedAt: at(4),
    book: { start: 100_000, current: 100_000, staked: 0, settledRounds: 0, unsettledRounds: 0 },
    stopReason: null,
    observedRounds: 2,
    configAvailable: false,
    config: null,
    events: [
      { id: "f1", sequence: 1, at: at(0), kind: "state" as const, tableId: null, state: "waiting_round" },
      {
        id: "f2",
        sequence: 2,
        at: at(1),
        kind: "decision" as const,
        tableId: "evo_a",
        side: "B" as const,
        points: 5_000,
      },
      {
        id: "f3",
        sequence: 3,
        at: at(2),
        kind: "decision" as const,
        tableId: "evo_b",
        side: "P" as const,
        points: 5_000,
      },
      { id: "f4", sequence: 4, at: at(4), kind: "state" as const, tableId: null, state: "failed" },
    ],
  };
}

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

const tid = (id: string): Locator => page.locator(`[data-testid="${id}"]`);

/** A computed style to read: an element under the root, the properties, and a pseudo-element if any. */
type Probe = [selector: string, properties: string[], pseudo?: string];

/** The computed styles of the probes under `root`, colours as rgb() or rgba() whether the page writes them so or as
    color(srgb); "missing" for a probe whose element is not there. */
function stylesOf(root: Element, probes: Record<string, Probe>): Record<string, string[]> {
  const rgb = (value: string) =>
    value.replace(/color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)(?: \/ ([\d.]+))?\)/g, (_all, r, g, b, alpha) => {
      const [red, green, blue] = [r, g, b].map((part: string) => Math.round(Number(part) * 255));
      return alpha === undefined
        ? `rgb(${red}, ${green}, ${blue})`
        : `rgba(${red}, ${green}, ${blue}, ${Number(alpha)})`;
    });
  const styles: Record<string, string[]> = {};
  for (const [name, [selector, properties, pseudo]] of Object.entries(probes)) {
    const element = root.querySelector(selector);
    styles[name] = element
      ? properties.map((property) => rgb(getComputedStyle(element, pseudo ?? null).getPropertyValue(property)))
      : ["missing"];
  }
  return styles;
}

const lookOf = (root: Locator, probes: Record<string, Probe>) => root.evaluate(stylesOf, probes);

function watch(target: Page): void {
  target.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  target.on("pageerror", (error) => problems.push(String(error)));
}

async function openTab(tab: string): Promise<void> {
  if ((await tid("settings-panel").getAttribute("aria-hidden")) === "true") await tid("settings-gear").click();
  await tid(`settings-tab-${tab}`).click();
  await expect(tid(`settings-tab-panel-${tab}`)).toBeVisible();
}

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 3, seed: 11, pace: { bettingMs: 3_000, cardMs: 100, resultMs: 600 } });
  page = desktop.page;
  watch(page);
  await page.setViewportSize({ width: 1440, height: 960 });
});

test.afterAll(async () => {
  await desktop?.close();
});

test("the guide leads from the first sign-in to a virtual run", async () => {
  await tid("connect-code").fill(desktop.practice.connectionCode);
  await tid("connect-submit").click();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 30_000 });
  await expect(tid("onboarding")).toHaveAttribute("data-step", "2");
  await expect(tid("onboarding")).toContainText("어떻게 걸까요?");
  await expect(tid("onboarding")).toContainText("서식 ⬜ · 금액 ⬜");
  await page.screenshot({ path: test.info().outputPath("guide-step2.png") });

  await tid("onboarding-pattern-pp-p").click();
  await expect(tid("onboarding")).toHaveAttribute("data-step", "3");
  // No table yet: the top steps only.
  await expect(tid("onboarding-exposure")).toContainText("테이블이 들어오면 한 판 최대 금액을 알려 드립니다.");

  await openTab("connect");
  await tid("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await tid("live-vendor-open").click();
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(3, { timeout: 30_000 });
  await tid("settings-close").click();
  await tid("onboarding-ladder-k1").click();
  await expect(tid("onboarding")).toContainText("서식 ✅ · 금액 ✅");
  await expect(tid("onboarding-exposure")).toContainText(
    "「1천 시작 (마틴 5단계)」 — ✅ 최고 단계 16,000원 × 표시 3개 = 한 판 최대 금액 48,000원",
  );
  // The guide's strip: navy with a line-3 rule below, its pill badge, its 15px step, what a start still needs in warn,
  // 28px outlined buttons, the chosen ladder outlined in success and the primary one filled, and an underlined skip.
  expect(
    await tid("onboarding").evaluate((strip) =>
      ["background-color", "border-bottom-color", "font-size"].map((name) =>
        getComputedStyle(strip).getPropertyValue(name),
      ),
    ),
  ).toEqual(["rgb(44, 62, 80)", "rgb(51, 51, 51)", "13px"]);
  expect(
    await lookOf(tid("onboarding"), {
      badge: [".hb-onb-count", ["background-color", "border-radius"]],
      step: [".hb-onb-title", ["font-size", "font-weight"]],
      need: [".hb-onb-status", ["color"]],
      button: [".hb-onb-buttons button", ["height", "border-top-color"]],
      chosen: ['.hb-onb-buttons button.is-done[aria-pressed="true"]', ["border-top-color", "color"]],
      primary: [".hb-onb-buttons .is-primary", ["background-color"]],
      skip: [".hb-onb-skip", ["text-decoration-line"]],
    }),
  ).toEqual({
    badge: ["rgb(22, 104, 173)", "999px"],
    step: ["15px", "800"],
    need: ["rgb(243, 156, 18)"],
    button: ["28px", "rgb(85, 85, 85)"],
    chosen: ["rgb(46, 204, 113)", "rgb(46, 204, 113)"],
    primary: ["rgb(22, 104, 173)"],
    skip: ["underline"],
  });
  await page.screenshot({ path: test.info().outputPath("guide-step3.png") });
  const strategy = await page.evaluate(() => JSON.parse(localStorage.getItem("tolvek-user.live-strategy.v1") ?? "{}"));
  expect(strategy.stepPresets.filter((preset: { active: boolean }) => preset.active)).toMatchObject([
    { name: "1천 시작 (마틴 5단계)", amounts: [1_000, 2_000, 4_000, 8_000, 16_000] },
  ]);
  expect(strategy.patterns).toMatchObject([{ name: "플레이어 둘 뒤 플레이어", sequences: [["P", "P", "P"]] }]);

  await tid("bottom-virtual-start").click();
  await expect(tid("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });
  await expect(tid("onboarding")).toHaveAttribute("data-step", "4");
  await expect(tid("onboarding")).toContainText("지금은 연습입니다. 돈이 나가지 않습니다.");
  await page.screenshot({ path: test.info().outputPath("guide-step4.png") });
});

test("the virtual run stops, sends nothing, and shows in the history", async () => {
  await tid("bottom-stop").click();
  await expect(tid("run-summary")).toBeVisible({ timeout: 20_000 });
  // The run that stopped finished the guide.
  await expect(tid("onboarding")).toHaveCount(0);
  // A virtual run sends no order.
  expect((await readLedger(desktop.practice.site, "evolution")).bets).toEqual([]);

  writeOlderRuns(desktop.practice.practiceDir, [olderRun(), failedRun()]);
  await openTab("history");
  await tid("history-view-live").click();
  const runs = page.locator('[data-testid^="history-run-"]');
  await expect(runs).toHaveCount(1, { timeout: 10_000 });
  await expect(runs.first()).toContainText("종료");
  await expect(runs.first()).toContainText("시작 10,000,000 → 잔액");
  // Its tags say stopped (quiet) and current (ringed in player blue); a virtual run has no real-play tag.
  const tags = await runs
    .first()
    .locator(".hb-hist-tag")
    .evaluateAll((nodes) =>
      nodes.map((node) => [node.className, getComputedStyle(node).color, getComputedStyle(node).boxShadow]),
    );
  expect(tags).toEqual([
    ["hb-hist-tag is-stop", "rgb(176, 176, 176)", "none"],
    ["hb-hist-tag is-cur", "rgb(221, 221, 221)", "rgb(52, 152, 219) 0px 0px 0px 1px inset"],
  ]);
  // The current run's card is ringed in player blue; its profit stands in the display face, coloured by its sign.
  const card = await runs.first().evaluate((node) => {
    const figure = node.querySelector(".hb-hist-figure") as Element;
    const style = getComputedStyle(figure);
    return {
      border: getComputedStyle(node).borderTopColor,
      text: figure.textContent ?? "",
      tone: figure.className.replace(/.*hb-hist-(up|down|flat).*/, "$1"),
      color: style.color,
      face: style.fontFamily.split(",")[0],
    };
  });
  const tone = card.text.startsWith("+") ? "up" : card.text.startsWith("-") ? "down" : "flat";
  const colors = { up: "rgb(0, 230, 118)", down: "rgb(255, 82, 82)", flat: "rgb(204, 204, 204)" };
  expect(card).toEqual({ border: "rgb(52, 152, 219)", text: card.text, tone, color: colors[tone], face: "Outfit" });
  await page.screenshot({ path: test.info().outputPath("history-live.png") });
  await tid("history-view-bets").click();
  await tid("history-bets").getByRole("radio", { name: "가상" }).click();
  await expect(tid("history-bets")).toBeVisible();
  await page.screenshot({ path: test.info().outputPath("history-bets.png") });
  await tid("history-view-real").click();
  await expect(tid("history-report")).toBeVisible();
  await page.screenshot({ path: test.info().outputPath("history-report.png") });

  // The older kind of run, which only the server's archive still holds.
  await tid("history-view-legacy").click();
  const older = tid(`history-legacy-run-${OLDER_RUN}`);
  await expect(older).toContainText("뱅커 둘 뒤 뱅커 v2");
  await expect(older).toContainText("−7,500");
  await expect(older).toContainText("2 / 5");
  await expect(older).toContainText("사용자 중지 요청");
  // In the panel each row of the console table is a card of two columns whose cells name their column.
  expect(
    await older.evaluate((row) => {
      const cell = row.querySelector("td") as Element;
      return {
        display: getComputedStyle(row).display,
        columns: getComputedStyle(row).gridTemplateColumns.split(" ").length,
        background: getComputedStyle(row).backgroundColor,
        label: getComputedStyle(cell, "::before").content,
        head: getComputedStyle(row.closest("table")?.querySelector("thead") as Element).display,
      };
    }),
  ).toEqual({ display: "grid", columns: 2, background: "rgb(23, 28, 34)", label: '"시작"', head: "none" });
  // The list's own pieces in the console look: the head, a mini button, the filter's track, the state badges and the
  // empty state of a filter that leaves nothing.
  const list = tid("history-legacy");
  const failed = `[data-testid="history-legacy-run-${FAILED_RUN}"]`;
  const listProbes: Record<string, Probe> = {
    title: ["header.card-head h3", ["font-size", "font-weight"]],
    description: ["header.card-head p", ["font-size", "color"]],
    refresh: [
      "header.card-head .button",
      [
        "min-height",
        "padding-left",
        "font-size",
        "font-weight",
        "border-radius",
        "border-top-color",
        "background-color",
      ],
    ],
    track: ["fieldset.segmented", ["background-color", "padding-top"]],
    chosen: ["fieldset.segmented button.active", ["background-color", "box-shadow"]],
    failedBadge: [`${failed} .badge`, ["font-size", "font-weight", "border-radius", "background-color", "color"]],
    open: [`${failed} .button.ghost`, ["background-color", "border-top-color"]],
  };
  const listLook = {
    title: ["15px", "700"],
    description: ["13px", "rgb(139, 152, 164)"],
    refresh: ["30px", "14px", "12px", "600", "6px", "rgb(61, 73, 84)", "rgb(23, 28, 34)"],
    track: ["rgb(30, 37, 44)", "3px"],
    chosen: ["rgb(23, 28, 34)", "rgba(0, 0, 0, 0.4) 0px 1px 2px 0px"],
    failedBadge: ["12px", "600", "999px", "rgb(63, 26, 22)", "rgb(240, 138, 125)"],
    open: ["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"],
  };
  await expect(list.locator(failed)).toContainText("실패로 종료");
  expect(await lookOf(list, listProbes)).toEqual(listLook);
  await page.screenshot({ path: test.info().outputPath("history-legacy.png") });
  await list.getByRole("button", { name: "진행 중" }).click();
  await expect(list).toContainText("필터 결과가 없습니다");
  expect(
    await lookOf(list, {
      box: [".empty-state", ["border-top-style", "border-top-color", "border-radius", "text-align"]],
      title: [".empty-state strong", ["font-size"]],
      text: [".empty-state p", ["font-size", "color"]],
    }),
  ).toEqual({
    box: ["dashed", "rgb(61, 73, 84)", "10px", "center"],
    title: ["14px"],
    text: ["13px", "rgb(139, 152, 164)"],
  });
  await page.screenshot({ path: test.info().outputPath("history-legacy-empty.png") });
  await list.getByRole("button", { name: "전체" }).click();
  await older.getByRole("button", { name: "상세" }).click();
  const detail = tid("history-legacy-detail");
  await expect(tid("history-legacy-settings")).toContainText("뱅커 둘 뒤 뱅커 v2 (현재 저장본 v3)");
  await expect(tid("history-legacy-settings")).toContainText("손실 20,000 · 수익 없음");
  await expect(tid("history-legacy-settings")).toContainText("2개 / 제한 없음");
  await expect(detail).toContainText("실행 시작 후 규칙 v3 이 저장되었습니다.");
  await expect(detail).toContainText("기록 타임라인 (4)");
  await expect(detail).toContainText("뱅커 에 5,000 가상 판단");
  await expect(detail).toContainText("조건 확인 불가(시작 당시 조건표 미조회)");
  await detail.locator("summary").click();
  await expect(detail.locator("summary")).toContainText("조건 1행 · 단계 3");
  await expect(detail).toContainText("BB → B");
  await expect(detail).toContainText("이기면 1단계로 · 지면 다음 단계로");
  await expect(tid("history-legacy-status")).toContainText("종료 이유: 사용자 중지 요청");
  await page.screenshot({ path: test.info().outputPath("history-legacy-detail.png") });
  // The console views' own look: the status strip, four figures in a row (two on a window of 960px or less), the
  // key-value list, an info notice, the rule snapshot with its chevron turned while open and its pattern in medium
  // beads, and the timeline card with its time and kind columns and small beads.
  const detailProbes: Record<string, Probe> = {
    strip: [".status-banner", ["border-radius", "border-top-color", "background-color"]],
    dot: [".status-banner-dot", ["width", "height"]],
    figures: [".stat-row", ["grid-template-columns"]],
    figure: [".stat", ["border-radius", "background-color"]],
    figureLabel: [".stat-label", ["font-size"]],
    profit: [".stat-value", ["font-size", "font-weight", "font-variant-numeric", "color"]],
    settings: [".kv", ["grid-template-columns", "width"]],
    note: [".notice.tone-info", ["border-radius", "font-size", "background-color"]],
    snapshot: [".rule-snapshot", ["border-radius", "background-color"]],
    chevron: [".rule-snapshot > summary", ["transform"], "::before"],
    entry: [".rule-entry", ["grid-template-columns"]],
    ruleBead: [".rule-entry .bead-B", ["width", "height", "background-color", "color"]],
    arrow: [".rule-entry .roadmap-text", ["font-size", "letter-spacing"]],
    timeline: [".card", ["padding-top", "border-radius", "background-color", "box-shadow", "row-gap"]],
    timelineTitle: [".card-head h4", ["font-size", "font-weight"]],
    event: [".event", ["grid-template-columns"]],
    eventBead: [".event .bead-B", ["width", "height"]],
    decision: [".kind-bet", ["color"]],
    settled: [".kind-settle", ["color"]],
    state: [".kind-state", ["color"]],
  };
  const detailLook = async (figures: 2 | 4) => {
    const styles = await lookOf(detail, detailProbes);
    // The label column of the key-value list is 30% of the list, and at least 96px.
    const [label, width] = [
      Number.parseFloat(styles.settings?.[0] ?? ""),
      Number.parseFloat(styles.settings?.[1] ?? ""),
    ];
    expect(Math.abs(label - Math.max(96, width * 0.3))).toBeLessThan(1);
    expect(styles.figures?.[0]?.split(" ")).toHaveLength(figures);
    expect(styles.event?.[0]?.split(" ").slice(0, 2)).toEqual(["64px", "64px"]);
    expect(styles.entry?.[0]?.split(" ")[0]).toBe("56px");
    const { settings: _settings, figures: _figures, event: _event, entry: _entry, ...rest } = styles;
    expect(rest).toEqual({
      strip: ["10px", "rgb(43, 52, 61)", "rgb(23, 28, 34)"],
      dot: ["9px", "9px"],
      figure: ["10px", "rgb(23, 28, 34)"],
      figureLabel: ["12px"],
      profit: ["20px", "700", "tabular-nums", "rgb(240, 138, 125)"],
      note: ["10px", "13px", "rgb(23, 38, 64)"],
      snapshot: ["10px", "rgb(30, 37, 44)"],
      chevron: ["matrix(-1, 0, 0, -1, 0, 0)"],
      ruleBead: ["26px", "26px", "rgb(63, 26, 22)", "rgb(240, 138, 125)"],
      arrow: ["13px", "0.78px"],
      timeline: ["20px", "14px", "rgb(23, 28, 34)", "rgba(0, 0, 0, 0.4) 0px 1px 2px 0px", "16px"],
      timelineTitle: ["15px", "700"],
      eventBead: ["16px", "16px"],
      decision: ["rgb(127, 168, 234)"],
      settled: ["rgb(95, 207, 141)"],
      state: ["rgb(98, 205, 195)"],
    });
  };
  await detailLook(4);
  await detail.locator(".rule-snapshot").scrollIntoViewIfNeeded();
  await page.screenshot({ path: test.info().outputPath("history-legacy-rule.png") });
  await page.setViewportSize({ width: 1920, height: 1080 });
  await detailLook(4);
  await page.screenshot({ path: test.info().outputPath("history-legacy-detail-1920.png") });
  // The narrow rule begins at 960px: one pixel wider keeps four figures in the row.
  await page.setViewportSize({ width: 961, height: 960 });
  await detailLook(4);
  await page.setViewportSize({ width: 960, height: 960 });
  await detailLook(2);
  await page.setViewportSize({ width: 900, height: 960 });
  await detailLook(2);
  await page.screenshot({ path: test.info().outputPath("history-legacy-detail-900.png") });
  await page.setViewportSize({ width: 1440, height: 960 });

  // A failed run whose settings are lost: the strip in the danger tone with the tone mixed into its border, the warn
  // notice with its tone border and icon, the failure in the timeline, and the table filter as a labelled field.
  await detail.getByRole("button", { name: "← 지난 실행 목록" }).click();
  await tid(`history-legacy-run-${FAILED_RUN}`).getByRole("button", { name: "상세" }).click();
  await expect(tid("history-legacy-unrestorable")).toBeVisible();
  await expect(detail).toContainText("기록 타임라인 (4)");
  await page.screenshot({ path: test.info().outputPath("history-legacy-failed-head.png") });
  const tableFilter = detail.getByRole("combobox", { name: "테이블" });
  await tableFilter.focus();
  expect(
    await lookOf(detail, {
      strip: [".status-banner", ["border-top-color", "color"]],
      title: [".status-banner-title", ["color"]],
      warn: [".notice.tone-warn", ["background-color", "border-top-color"]],
      icon: [".notice.tone-warn .notice-icon", ["color"]],
      failure: [".kind-error", ["color"]],
      label: [".field-label", ["font-size", "font-weight"]],
      input: [".field-input", ["border-radius", "border-top-color", "box-shadow"]],
    }),
  ).toEqual({
    strip: ["rgb(132, 91, 90)", "rgb(240, 138, 125)"],
    title: ["rgb(240, 138, 125)"],
    warn: ["rgb(58, 43, 13)", "rgba(240, 185, 90, 0.3)"],
    icon: ["rgb(240, 185, 90)"],
    failure: ["rgb(240, 138, 125)"],
    label: ["13px", "600"],
    input: ["6px", "rgb(63, 184, 173)", "rgba(63, 184, 173, 0.35) 0px 0px 0px 3px"],
  });
  await tableFilter.selectOption("evo_b");
  await expect(detail.locator(".event")).toHaveCount(1);
  await page.screenshot({ path: test.info().outputPath("history-legacy-failed.png") });
  await detail.getByRole("button", { name: "← 지난 실행 목록" }).click();

  // More than a page of runs: the pager reads the next page from the server, newest first.
  const many = Array.from({ length: 21 }, (_, index) => ({
    ...olderRun(),
    id: (index + 1).toString(16).padStart(32, "0"),
    startedAt: new Date(Date.UTC(2026, 0, 6, 3, index)).toISOString(),
  }));
  writeOlderRuns(desktop.practice.practiceDir, [olderRun(), ...many]);
  await tid("history-legacy").getByRole("button", { name: "새로 고침" }).click();
  const pager = tid("history-legacy").locator(".hb-hist-pager");
  await expect(pager).toContainText("총 22건 · 1/2 페이지");
  await expect(tid(`history-legacy-run-${OLDER_RUN}`)).toHaveCount(0);
  await pager.getByRole("button", { name: "다음" }).click();
  await expect(pager).toContainText("총 22건 · 2/2 페이지");
  await expect(tid(`history-legacy-run-${OLDER_RUN}`)).toBeVisible();
  await expect(tid("history-legacy-runs").locator("tbody tr")).toHaveCount(2);
  await page.screenshot({ path: test.info().outputPath("history-legacy-pages.png") });
  await pager.getByRole("button", { name: "이전" }).click();
  await expect(pager).toContainText("1/2 페이지");
  await tid("history-view-live").click();
  await tid("settings-close").click();
});

test("start requests whose reply never came show in the connection and history tabs", async () => {
  // Two starts kept by an earlier page: the server knows the run of the first one, and not yet the second.
  writeOlderRuns(desktop.practice.practiceDir, [{ ...olderRun(), startKey: "start-key-found-0001" }]);
  const path = statePath(desktop.practice.practiceDir);
  const state = JSON.parse(readFileSync(path, "utf8"));
  const account = state.accounts[0].id as string;
  state.drafts[account] = {
    ...state.drafts[account],
    [`recovery.session-start.${account}`]: [
      { key: "start-key-found-0001", savedAt: "2026-01-05T03:00:00Z", dataAsOf: null, ruleName: "뱅커 둘 뒤 뱅커" },
      { key: "start-key-lost-00002", savedAt: "2026-01-05T03:20:00Z", dataAsOf: null, ruleName: "플레이어 셋" },
    ],
  };
  writeFileSync(path, JSON.stringify(state));
  // The practice connection host reads its state when it starts: the reload ends the page's bridge session, and the
  // next one starts a host that holds the two records. Nothing writes the state in between, as no run is going.
  await page.reload();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 20_000 });

  await openTab("connect");
  const banner = tid("recovery-banner");
  await expect(banner.locator(".recovery-row")).toHaveCount(2, { timeout: 10_000 });
  await expect(banner).toContainText("시작이 서버에 반영되어 있었습니다.");
  await expect(banner).toContainText("조회 시점에 시작 결과를 확인하지 못했습니다.");
  // Mini buttons, the check in the accent colour; the record the server confirmed in the ok tone.
  const recheck = banner.getByRole("button", { name: "결과 다시 확인" }).first();
  expect(
    await recheck.evaluate((button) => {
      const style = getComputedStyle(button);
      return [style.backgroundColor, style.color, style.minHeight, style.fontSize, style.borderRadius];
    }),
  ).toEqual(["rgb(63, 184, 173)", "rgb(7, 23, 22)", "30px", "12px", "6px"]);
  // Under the mouse the primary button turns to the strong accent; each row's border mixes in its tone.
  await recheck.hover();
  await expect(recheck).toHaveCSS("background-color", "rgb(98, 205, 195)");
  expect(
    await lookOf(banner, {
      found: ['.recovery-row[data-status="confirmed"]', ["border-top-color", "border-radius"]],
      lost: ['.recovery-row[data-status="unconfirmed"]', ["border-top-color"]],
    }),
  ).toEqual({ found: ["rgb(61, 106, 89)", "10px"], lost: ["rgb(132, 112, 74)"] });
  await page.screenshot({ path: test.info().outputPath("recovery-connect.png") });
  // The console views' addresses lead to their tabs: the current session's workspace is the status board.
  await banner.getByRole("link", { name: "현재 세션 보기" }).first().click();
  await expect(tid("settings-tab-panel-logs")).toBeVisible();
  // A session's link leads to that session's record in the history tab, whichever view that tab showed last.
  await openTab("connect");
  await tid("recovery-banner").getByRole("link", { name: "세션 상세 보기" }).click();
  await expect(tid("settings-tab-panel-history")).toBeVisible();
  await expect(tid("history-legacy-detail")).toContainText("뱅커 둘 뒤 뱅커 v2");
  await tid("history-legacy-detail").getByRole("button", { name: "← 지난 실행 목록" }).click();
  await tid("history-view-live").click();

  await openTab("history");
  await tid("recovery-banner").getByRole("link", { name: "세션 상세 보기" }).click();
  await expect(tid("history-legacy-detail")).toContainText("뱅커 둘 뒤 뱅커 v2");
  await page.screenshot({ path: test.info().outputPath("recovery-history.png") });
  await tid("history-legacy-detail").getByRole("button", { name: "← 지난 실행 목록" }).click();
  await tid("history-view-live").click();
  await tid("settings-close").click();
});

/** A small page of the console pieces that no screen of this program places, only carrying their classes: the top
    bar over a workspace (status strip, figures, table cards beside a detail column), two cards with chips, buttons
    and fields, the steps, a compact grid, the rail and chat set in the page, and a wide dialog over it all. */
const CONSOLE_FIXTURE = `
<header class="topbar"><h1 class="topbar-title">작업공간</h1><span class="mode-badge">가상</span>
  <button type="button" class="icon-button" aria-label="새로 고침">↻</button></header>
<main class="page stack">
  <section class="workspace">
    <div class="workspace-status">
      <div class="status-banner tone-ok"><span class="status-banner-dot"></span><div class="status-banner-body">
        <strong class="status-banner-title">실행 중</strong><span class="status-banner-detail">결과를 기다립니다</span></div></div>
      <span class="mode-badge">가상</span>
    </div>
    <div class="stat-row">${["손익", "정산", "관측", "대상"]
      .map(
        (label) =>
          `<div class="stat"><span class="stat-label">${label}</span><strong class="stat-value">0</strong></div>`,
      )
      .join("")}</div>
    <div class="workspace-body with-detail">
      <div class="table-grid" data-probe="grid">${Array.from(
        { length: 8 },
        (_, index) =>
          `<button type="button" class="table-card${index === 0 ? " target" : ""}${index === 1 ? " selected" : ""}">테이블 ${index + 1}</button>`,
      ).join("")}</div>
      <aside class="detail-panel"><strong>테이블 1</strong><p>최근 결과</p></aside>
    </div>
  </section>
  <div class="grid-2">
    <section class="card"><div><button type="button" class="chip active">전체</button>
      <button type="button" class="chip">진행 중</button></div>
      <div><button type="button" class="button danger">삭제</button>
      <button type="button" class="button danger-outline">중지</button></div></section>
    <section class="card"><label class="field has-error"><span class="field-label">금액</span>
      <input class="field-input" value="12"></label>
      <label class="field"><span class="field-label">메모</span><textarea class="field-input"></textarea></label></section>
  </div>
  <ol class="steps">${["규칙", "대상", "확인"]
    .map(
      (label, index) =>
        `<li><a href="#fixture" class="step${index === 0 ? " done" : index === 1 ? " current" : ""}"><span class="step-index">${index + 1}</span><span class="step-label">${label}</span></a></li>`,
    )
    .join("")}</ol>
  <div class="table-grid density-compact"><button type="button" class="table-card">테이블 9</button></div>
  <table class="data-table"><thead><tr><th>시작</th><th>손익</th></tr></thead>
    <tbody><tr><td data-label="시작">10:00</td><td data-label="손익">+1,000</td></tr></tbody></table>
  <div class="grid-2"><aside class="hb-rail">레일</aside><section class="ai-chat">대화</section></div>
</main>
<div class="modal-backdrop"><div class="modal wide" role="dialog" aria-label="확인">
  <header class="modal-head"><h2>실행을 멈출까요?</h2><p>남은 결과는 기록에 남습니다.</p></header>
  <div class="modal-actions"><button type="button" class="button secondary">취소</button>
  <button type="button" class="button danger">멈추기</button></div></div></div>`;

test("the console pieces that no screen places, and the preview note, keep their look at each width", async () => {
  await page.setViewportSize({ width: 1440, height: 960 });
  // The preview note in the main row: a 20px pill 6px above the bottom bar at the right, clear of the open panel.
  await page.evaluate(() => {
    const note = document.createElement("p");
    note.className = "hb-preview-note";
    note.textContent = "미리보기";
    document.querySelector(".hb-main")?.append(note);
  });
  const note = page.locator(".hb-preview-note");
  const placeOf = () =>
    note.evaluate((element) => {
      const box = element.getBoundingClientRect();
      const bar = (document.querySelector(".hb-bottombar") as Element).getBoundingClientRect();
      const { color, borderTopColor } = getComputedStyle(element);
      return { height: box.height, above: bar.top - box.bottom, right: innerWidth - box.right, color, borderTopColor };
    });
  const warn = { height: 20, above: 6, color: "rgb(243, 156, 18)", borderTopColor: "rgb(243, 156, 18)" };
  expect(await placeOf()).toEqual({ ...warn, right: 20 });
  await page.screenshot({ path: test.info().outputPath("preview-note.png") });
  await tid("settings-gear").click();
  await expect.poll(placeOf).toEqual({ ...warn, right: 500 });
  await tid("settings-close").click();
  await note.evaluate((element) => element.remove());

  // The rail's and chat's rules come with the rail's own sheet, loaded once the rail has been opened.
  await page.locator(".hb-rail-strip").click();
  await expect(page.locator(".hb-rail-tabs")).toBeVisible();
  await page.getByRole("button", { name: "AI 레일 접기" }).click();
  await expect(page.locator(".hb-rail-strip")).toBeVisible();

  const fixture = page.locator("#console-fixture");
  await page.evaluate((html) => {
    const holder = document.createElement("div");
    holder.id = "console-fixture";
    // Styled through the object model: the page's policy refuses inline style attributes.
    holder.style.cssText = "position: fixed; inset: 0; z-index: 100000; overflow: auto; background: var(--bg)";
    holder.innerHTML = html;
    document.body.append(holder);
  }, CONSOLE_FIXTURE);
  // The dialog first, over the dimmed and blurred page; then it goes, to show what lies under it.
  expect(
    await lookOf(fixture, {
      backdrop: [".modal-backdrop", ["background-color", "backdrop-filter"]],
      modal: [".modal", ["width", "border-radius", "background-color", "box-shadow"]],
      title: [".modal-head h2", ["font-size"]],
      description: [".modal-head p", ["font-size", "color"]],
      button: [".modal-actions .button", ["min-height", "font-size"]],
    }),
  ).toEqual({
    backdrop: ["rgba(8, 12, 16, 0.5)", "blur(2px)"],
    modal: ["860px", "14px", "rgb(23, 28, 34)", "rgba(0, 0, 0, 0.5) 0px 10px 30px 0px"],
    title: ["17px"],
    description: ["13px", "rgb(139, 152, 164)"],
    button: ["42px", "15px"],
  });
  await page.screenshot({ path: test.info().outputPath("console-fixture-modal.png") });
  await page.evaluate(() => document.querySelector("#console-fixture .modal-backdrop")?.remove());

  expect(
    await lookOf(fixture, {
      topbar: [".topbar", ["min-height", "padding-left", "background-color", "backdrop-filter", "z-index"]],
      topbarTitle: [".topbar-title", ["font-size", "font-weight"]],
      page: [".page", ["max-width", "padding", "row-gap"]],
      icon: [".icon-button", ["width", "height"]],
      modeBadge: [".mode-badge", ["border-radius", "background-color", "color"]],
      chip: [".chip:not(.active)", ["min-height", "border-radius", "border-top-color"]],
      chipActive: [".chip.active", ["background-color", "border-top-color", "color"]],
      danger: [".button.danger", ["background-color", "color"]],
      dangerOutline: [".button.danger-outline", ["border-top-color", "background-color"]],
      error: [".has-error .field-input", ["border-top-color"]],
      textArea: ["textarea.field-input", ["font-family", "font-size", "min-height"]],
      grid: [".table-grid", ["max-height"]],
      card: [".table-card", ["border-radius", "border-top-color"]],
      target: [".table-card.target", ["border-left-width", "border-left-color"]],
      selected: [".table-card.selected", ["box-shadow"]],
      compact: [".density-compact .table-card", ["padding-top"]],
      detail: [".detail-panel", ["border-radius", "box-shadow", "max-height"]],
      done: [".step.done .step-index", ["background-color"]],
      current: [".step.current", ["background-color", "border-top-color"]],
      currentIndex: [".step.current .step-index", ["width", "height", "border-radius", "background-color"]],
      chat: [".ai-chat", ["border-radius", "background-color"]],
    }),
  ).toEqual({
    topbar: ["60px", "32px", "rgba(16, 20, 24, 0.88)", "blur(8px)", "10"],
    topbarTitle: ["17px", "700"],
    page: ["1440px", "24px 32px 40px", "20px"],
    icon: ["34px", "34px"],
    modeBadge: ["6px", "rgb(38, 28, 69)", "rgb(179, 156, 240)"],
    chip: ["30px", "999px", "rgb(61, 73, 84)"],
    chipActive: ["rgb(22, 59, 56)", "rgb(63, 184, 173)", "rgb(63, 184, 173)"],
    danger: ["rgb(240, 138, 125)", "rgb(255, 255, 255)"],
    dangerOutline: ["rgb(240, 138, 125)", "rgb(23, 28, 34)"],
    error: ["rgb(240, 138, 125)"],
    textArea: ['"JetBrains Mono", Consolas, D2Coding, "Noto Sans KR", monospace', "13px", "96px"],
    grid: ["620px"],
    card: ["10px", "rgb(43, 52, 61)"],
    target: ["3px", "rgb(63, 184, 173)"],
    selected: ["rgb(63, 184, 173) 0px 0px 0px 2px"],
    compact: ["6px"],
    detail: ["14px", "rgba(0, 0, 0, 0.4) 0px 1px 2px 0px", "860px"],
    done: ["rgb(20, 48, 31)"],
    current: ["rgb(22, 59, 56)", "rgb(63, 184, 173)"],
    currentIndex: ["22px", "22px", "50%", "rgb(63, 184, 173)"],
    chat: ["14px", "rgb(23, 28, 34)"],
  });

  // What each width changes: the detail column (340px, 300px, then above the list), the figures, the two columns,
  // the rail that stays in view on wide windows, the labels of the steps that are not current, and a table whose rows
  // turn into two-column cards that name each cell's column, its head hidden.
  const rows = { row: "table-row", head: "table-header-group", label: "none" };
  const cards = { row: "grid", head: "none", label: '"시작"' };
  const widths = [
    { width: 1440, detail: "340px", stacked: false, figures: 4, columns: 2, sticky: true, labels: true, table: rows },
    { width: 1100, detail: "300px", stacked: false, figures: 4, columns: 2, sticky: false, labels: true, table: rows },
    { width: 960, detail: null, stacked: true, figures: 2, columns: 1, sticky: false, labels: true, table: cards },
    { width: 900, detail: null, stacked: true, figures: 2, columns: 1, sticky: false, labels: true, table: cards },
    { width: 480, detail: null, stacked: true, figures: 2, columns: 1, sticky: false, labels: false, table: cards },
  ];
  for (const expected of widths) {
    await page.setViewportSize({ width: expected.width, height: 960 });
    const seen = await fixture.evaluate((root) => {
      const style = (selector: string) => getComputedStyle(root.querySelector(selector) as Element);
      const box = (selector: string) => (root.querySelector(selector) as Element).getBoundingClientRect();
      const body = style(".workspace-body").gridTemplateColumns.split(" ");
      return {
        detail: body.length === 2 ? body[1] : null,
        stacked: box(".detail-panel").bottom <= box('[data-probe="grid"]').top,
        figures: style(".stat-row").gridTemplateColumns.split(" ").length,
        columns: style(".grid-2").gridTemplateColumns.split(" ").length,
        sticky: style(".hb-rail").position === "sticky" && style(".hb-rail").top === "76px",
        labels: box(".step:not(.current) .step-label").width > 1,
        currentLabel: box(".step.current .step-label").width > 1,
        table: {
          row: style(".data-table tbody tr").display,
          head: style(".data-table thead").display,
          label: getComputedStyle(root.querySelector(".data-table td") as Element, "::before").content,
        },
        narrowestCard: Math.min(
          ...[...root.querySelectorAll('[data-probe="grid"] .table-card')].map(
            (card) => card.getBoundingClientRect().width,
          ),
        ),
      };
    });
    const { width, ...look } = expected;
    const { narrowestCard, ...rest } = seen;
    expect(rest, `at ${width}px`).toEqual({ ...look, currentLabel: true });
    expect(narrowestCard, `at ${width}px`).toBeGreaterThanOrEqual(230);
    if (width === 1440 || width === 900 || width === 480) {
      await page.screenshot({ path: test.info().outputPath(`console-fixture-${width}.png`) });
    }
    if (width === 480) {
      await fixture.locator(".steps").scrollIntoViewIfNeeded();
      await page.screenshot({ path: test.info().outputPath("console-fixture-480-steps.png") });
    }
  }
  await page.setViewportSize({ width: 1440, height: 960 });
  await page.evaluate(() => document.querySelector("#console-fixture")?.remove());
});

test("any page of the program's own origin shows the interface, and the page address shows the finished guide", async () => {
  // An older version of the program left two rules of its own in this profile's storage.
  await page.evaluate(() => {
    const rule = (id: string, name: string, pattern: string[]) => ({
      id,
      name,
      description: "",
      entries: [{ pattern, bet: "B" }],
      ladder: [{ step: 1, amount: 1_000 }],
      onWin: "reset",
      onLoss: "next",
      updatedAt: "2025-06-01T00:00:00Z",
    });
    localStorage.setItem(
      "tolvek-user.v1",
      JSON.stringify({ rules: [rule("old-1", "예전 규칙 하나", ["P", "P"]), rule("old-2", "예전 규칙 둘", ["B"])] }),
    );
  });
  await page.goto("http://quorvane.localhost/settings/patterns?onboarding=1");
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await expect(tid("onboarding")).toBeVisible();
  await page.screenshot({ path: test.info().outputPath("guide-by-address.png") });
  await page.goto("http://quorvane.localhost/");
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await expect(tid("onboarding")).toHaveCount(0);

  // The older version's rules are offered, to be saved to the server or thrown away.
  await openTab("patterns");
  await expect(tid("patterns-legacy")).toContainText("2개");
  await page.screenshot({ path: test.info().outputPath("legacy-rules.png") });
  await tid("patterns-legacy-save-old-1").click();
  await expect(tid("patterns-legacy")).toContainText("1개");
  const saved = JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8")).rules as Record<
    string,
    { name: string }[]
  >;
  expect(
    Object.values(saved)
      .flat()
      .map((rule) => rule.name),
  ).toEqual(["예전 규칙 하나"]);
  await tid("patterns-legacy-dismiss-old-2").click();
  await expect(tid("patterns-legacy")).toHaveCount(0);
  expect(await page.evaluate(() => localStorage.getItem("tolvek-user.v1"))).toBeNull();
  await tid("settings-close").click();
});

/** Arms real play in the dialog, with no limits beyond the ladder and the three tables. */
async function armReal(): Promise<void> {
  await tid("bottom-real-start").click();
  await expect(tid("real-arm-dialog")).toBeVisible();
  const raise = tid("real-arm-ladder-raise");
  if (await raise.isVisible()) await raise.click();
  if (!(await page.locator(".hb-real-more").evaluate((node) => (node as HTMLDetailsElement).open))) {
    await page.locator(".hb-real-more > summary").click();
  }
  await tid("real-arm-loss-limit").fill("");
  await tid("real-arm-balance-floor").fill("");
  await tid("real-arm-max-tables").fill("3");
  await clearOfDayEnd();
  await tid("real-arm-submit").click();
  await expect(tid("real-arm-dialog")).toBeHidden({ timeout: 60_000 });
  await expect(tid("real-banner")).toHaveAttribute("data-state", "armed");
}

test("an update found while real play is armed waits for it to be switched off", async () => {
  publishRelease(desktop.practice.practiceDir, {
    version: VERSION,
    installer: practiceInstaller(desktop.practice.practiceDir, VERSION),
    // Longer than the gate waits for while play is armed, and long enough to arm in the meantime.
    downloadMs: 45_000,
  });
  // A page start looks for a newer version and starts to fetch it; meanwhile the operator arms real play.
  await page.reload();
  await expect(tid("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await expect(tid("update-toast")).toContainText(`새 버전 ${VERSION} 받는 중`, { timeout: 15_000 });
  await expect(page.locator('[data-testid^="table-card-"]')).toHaveCount(3, { timeout: 30_000 });
  await armReal();
  await expect(tid("update-toast")).toContainText("%");
  await page.screenshot({ path: test.info().outputPath("update-downloading-armed.png") });
  // The download outlasts 20 s while play is armed: the gate leaves it for later and installs nothing.
  await expect(tid("update-toast")).toHaveCount(0, { timeout: 60_000 });
  await expect(tid("update-installing")).toHaveCount(0);
  await expect(tid("real-banner")).toHaveAttribute("data-state", "armed");
  expect(existsSync(installedPath(desktop.practice.practiceDir))).toBe(false);

  await tid("bottom-real-stop").click();
  await expect(tid("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  await expect(tid("run-summary")).toBeVisible({ timeout: 20_000 });
});

test("the update is applied and the program starts again on it", async () => {
  // Nothing runs now: the next page start installs the downloaded version at once.
  await page.reload();
  // The card shows only until the program ends: a picture of it when it can be had, no more.
  await page
    .locator('[data-testid="update-installing"]')
    .waitFor({ timeout: 10_000 })
    .then(() => page.screenshot({ path: test.info().outputPath("update-installing.png") }))
    .catch(() => undefined);
  await until(
    "the installer's record",
    () => (existsSync(installedPath(desktop.practice.practiceDir)) ? true : undefined),
    60_000,
  );
  expect(JSON.parse(readFileSync(installedPath(desktop.practice.practiceDir), "utf8"))).toEqual({ version: VERSION });
  page = await desktop.reconnect();
  watch(page);
  await expect(page.locator('[data-testid="dashboard-shell"]')).toBeVisible({ timeout: 30_000 });
  const log = desktop.hostLog().join("\n");
  expect(log).toMatch(/event=update_apply .*result=runner/);
  expect(log).toContain("event=update_runner result=installed");
  expect(log).toContain("event=update_runner result=relaunched");
  // The next start settles the runner's outcome. The practice installer replaces no executable, so the host's own
  // version stays and the outcome says so; the connection host reports the version the installer recorded.
  const settled = await until("the settled update", () =>
    desktop.hostLog().find((line) => line.includes("event=update_outcome ")),
  );
  expect(settled).toContain(`to=${VERSION}`);
  expect(settled).toContain("exitCode=0");
  // The program now runs the offered version: nothing more is offered.
  await page.waitForTimeout(3_000);
  await expect(page.locator('[data-testid="update-toast"]')).toHaveCount(0);
  await expect(page.locator('[data-testid="update-failed"]')).toHaveCount(0);
});

test("the page reported no error", () => {
  expect(problems).toEqual([]);
});
