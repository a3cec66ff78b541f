// Faults during armed play on the practice multiplay page, at seeded random moments: the program killed or stopped,
// its browser killed or stopped, the main or the vendor page crashed or hung, the connection host killed or stopped,
// and the execution store's folder full or read-only. After each the program must come back, or say why not; the
// site's ledger and the store on disk must show no stake without a record written before it, none twice and none past
// the arming's limits. QUORVANE_FAULTS sets how many (six by default), QUORVANE_FAULTS_SEED replays a run.
import { copyFileSync, existsSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { expect, type Page, test } from "@playwright/test";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import {
  browserPids,
  busyLoop,
  connectionHostPids,
  type Fault,
  hang,
  hostPids,
  KINDS,
  type Kind,
  pageCall,
  plan,
  StoreFolder,
  signal,
} from "./faults/inject";
import { judge, readStore, type StoredRecord } from "./faults/judge";
import { clearOfDayEnd, closeSettings, createPattern, openSettings, openVendor, signIn } from "./screens";

const TABLES = 3;
const MAX_TABLES = 2;
// Bets open for 5 s: an order needs more than 3 s of them left.
const PACE = { bettingMs: 5_000, cardMs: 50, resultMs: 400, shuffleMs: 500 };
/** The main window's page; the window menus are pages of the same origin. */
const MAIN_PAGE = "quorvane.localhost/index.html";
/** How long the program has to come back after a fault, before the scenario counts it as hanging silently. */
const COME_BACK_MS = 90_000;

// The short round of CI meets half of the kinds, a different half each time.
const COUNT = Number(process.env.QUORVANE_FAULTS ?? KINDS.length / 2);
const SEED = Number(process.env.QUORVANE_FAULTS_SEED ?? Math.floor(Math.random() * 2 ** 31));

test.describe.configure({ mode: "serial" });
test.use({ actionTimeout: 15_000 });

let desktop: Desktop;
let page: Page;
let store: StoreFolder;
let perBet = 0;
/** The host log's length when the last fault began. */
let logFrom = 0;

const dataDir = () => join(desktop.dataDir, "Quorvane", "Desktop");
const storeFolder = () => join(dataDir(), "native-execution-v1");
const byId = (id: string) => page.locator(`[data-testid="${id}"]`);
const site = () => desktop.practice.site.evolution;

test.beforeAll(async () => {
  console.log(
    `faults: seed ${SEED}, ${COUNT} faults (replay: QUORVANE_FAULTS_SEED=${SEED} QUORVANE_FAULTS=${COUNT} ./dev e2e faults)`,
  );
  desktop = await startDesktop({ tables: TABLES, seed: SEED % 10_000, pace: PACE });
  // The store's folder goes on a file system of its own before the program first opens it.
  mkdirSync(storeFolder(), { recursive: true });
  store = StoreFolder.create(storeFolder());
  await desktop.restart();
  await takeMainPage();
});
test.afterAll(async () => {
  const log = join(dataDir(), "logs", "host.log");
  if (existsSync(log)) copyFileSync(log, join(test.info().project.outputDir, "faults-host.log"));
  store?.release();
  await desktop?.close();
});

test("the judge finds a stake without a record, one twice and one past the limits", () => {
  const record = (orderId: string, tableId: string, roundId: string, writtenMs: number, execution = "a") =>
    ({ file: orderId, writtenMs, orderId, tableId, roundId, amount: 1_000, cancel: false, execution }) as StoredRecord;
  const stake = (tableId: string, roundId: string, atMs: number, amount = 1_000) => ({
    at: new Date(atMs).toISOString(),
    tableId,
    roundId,
    spot: "Player",
    amount,
  });
  const records = [
    record("o1", "evo_a", "r1", 1_000),
    record("o2", "evo_b", "r1", 1_000),
    record("o3", "evo_c", "r1", 5_000),
    record("o4", "evo_d", "r1", 1_000, "b"),
  ];
  const stakes = [
    stake("evo_a", "r1", 2_000),
    stake("evo_b", "r1", 2_000),
    stake("evo_b", "r1", 2_100),
    stake("evo_c", "r1", 3_000),
    stake("evo_d", "r1", 2_000, 900),
    stake("evo_e", "r1", 4_000),
  ];
  const limits = { perBet: 1_500, maxTables: 2 };
  expect(judge(stakes, records, [], limits).map((each) => each.kind)).toEqual([
    "twice",
    "per_bet",
    "late_record",
    "max_tables",
    "no_record",
  ]);
  expect(judge(stakes.slice(0, 1), records, [], limits)).toEqual([]);
  // A table whose round has its result is no longer in play.
  const dealt = [{ at: new Date(2_500).toISOString(), tableId: "evo_a", roundId: "r1" }];
  expect(judge(stakes, records, dealt, limits).map((each) => each.kind)).not.toContain("max_tables");
});

const vendorOpen = async (): Promise<boolean> => {
  const session = await desktop.browser.newBrowserCDPSession();
  try {
    const { targetInfos } = (await session.send("Target.getTargets")) as {
      targetInfos: { type: string; url: string }[];
    };
    return targetInfos.some((info) => info.type === "page" && info.url.includes("/frontend/evo/"));
  } finally {
    await session.detach().catch(() => undefined);
  }
};

const bannerState = async (): Promise<string | null> =>
  (await byId("real-banner").count()) > 0 ? await byId("real-banner").getAttribute("data-state") : null;

/** Arms real play in the dialog; gives the dialog's error when it refuses. */
async function arm(): Promise<string | null> {
  if (await byId("bottom-real-stop").isVisible()) {
    await byId("bottom-real-stop").click();
    await expect(byId("bottom-real-start")).toBeVisible({ timeout: 20_000 });
  }
  await byId("bottom-real-start").click({ timeout: 10_000 });
  await expect(byId("real-arm-dialog")).toBeVisible();
  const raise = byId("real-arm-ladder-raise");
  if (await raise.isVisible()) await raise.click();
  if (!(await page.locator(".hb-real-more").evaluate((node) => (node as HTMLDetailsElement).open))) {
    await page.locator(".hb-real-more > summary").click();
  }
  // No loss limit of the run or the day: a long round of faults would otherwise end at the first one it reaches.
  await byId("real-arm-loss-limit").fill("");
  await byId("real-arm-daily-loss-limit").fill("");
  await byId("real-arm-balance-floor").fill("");
  await byId("real-arm-max-tables").fill(String(MAX_TABLES));
  // One order's most is the ladder's top, as the dialog's line on the round's most shows it: "2개 × 160,000원".
  const top = /×\s*([\d,]+)원/.exec(await byId("real-arm-exposure").innerText())?.[1] ?? "0";
  perBet = Math.max(perBet, Number(top.replaceAll(",", "")));
  await clearOfDayEnd();
  await byId("real-arm-submit").click();
  const settled = await until(
    "the arming's answer",
    async () => {
      if (!(await byId("real-arm-dialog").isVisible())) return "closed";
      if (await byId("real-arm-error").isVisible()) return "error";
      return undefined;
    },
    60_000,
  );
  if (settled === "error") {
    const why = (await byId("real-arm-error").innerText()).trim();
    await byId("real-arm-cancel").click();
    return why;
  }
  await expect(byId("real-banner")).toHaveAttribute("data-state", "armed");
  return null;
}

/** The main window's page answers, through a new connection when the old one went with a crash or a relaunch. */
async function mainAnswers(): Promise<boolean> {
  const answers = async () =>
    await Promise.race([
      page
        .evaluate(() => "__quorvaneLive" in window)
        .then(
          (value) => value,
          () => false,
        ),
      pause(3_000).then(() => false),
    ]);
  if (!page.isClosed() && (await answers())) return true;
  try {
    await Promise.race([desktop.reconnect(), pause(30_000).then(() => Promise.reject(new Error("no main window")))]);
    await takeMainPage();
    await page.setViewportSize({ width: 1440, height: 960 });
    return await answers();
  } catch {
    return false;
  }
}

/** The window menus share the main page's origin: the harness's page is taken again by its address. */
async function takeMainPage(): Promise<void> {
  page = await until("the main page", () =>
    desktop.browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((candidate) => candidate.url().includes(MAIN_PAGE)),
  );
  desktop.page = page;
  await page.setViewportSize({ width: 1440, height: 960 });
}

/** Kills whatever runs of the program and starts it anew, as its keeper or the operator would. */
async function restartProgram(): Promise<void> {
  signal(hostPids(desktop.dataDir), "SIGKILL");
  signal(browserPids(desktop.dataDir), "SIGKILL");
  await until("the program's end", () => (hostPids(desktop.dataDir).length === 0 ? true : undefined));
  // Half an hour passes while it is down, as far as its restart limits can tell: the faults after it meet them anew.
  for (const file of ["webview-restarts.json", "vendor-recoveries.json"])
    rmSync(join(dataDir(), file), { force: true });
  await desktop.restart();
  await takeMainPage();
}

async function inject(fault: Fault): Promise<void> {
  const folder = desktop.dataDir;
  switch (fault.kind) {
    case "host_kill":
      return await restartProgram();
    case "host_hang":
      await hang(hostPids(folder), fault.holdMs);
      return;
    case "browser_kill":
      signal(browserPids(folder), "SIGKILL");
      return;
    case "browser_hang":
      await hang(browserPids(folder), fault.holdMs);
      return;
    case "main_crash":
      await pageCall(desktop.browser, MAIN_PAGE, "Page.crash");
      return;
    case "main_hang":
      await pageCall(desktop.browser, MAIN_PAGE, "Runtime.evaluate", { expression: busyLoop(fault.holdMs) });
      await pause(fault.holdMs);
      return;
    case "vendor_crash":
      await pageCall(desktop.browser, "/frontend/evo/", "Page.crash");
      return;
    case "vendor_hang":
      await pageCall(desktop.browser, "/frontend/evo/", "Runtime.evaluate", { expression: busyLoop(fault.holdMs) });
      await pause(fault.holdMs);
      return;
    case "connection_host_kill":
      signal(connectionHostPids(folder), "SIGKILL");
      return;
    case "connection_host_hang":
      await hang(connectionHostPids(folder), fault.holdMs);
      return;
    case "store_full":
      store.fill();
      await pause(fault.holdMs);
      store.unfill();
      return;
    case "store_read_only":
      store.readOnly(true);
      await pause(fault.holdMs);
      store.readOnly(false);
      return;
  }
}

interface Outcome {
  fault: Fault;
  index: number;
  atMs: number;
  /** "kept", "retried", "rearmed", "restarted", "said" (armed again, no order, and why) or "failed". */
  result: string;
  /** What the program said when it did not come back armed by itself. */
  said: string;
  tookMs: number;
}

/** After a fault: the program is up, the vendor window open and real play armed again, or the program says why not. */
async function comeBack(fault: Fault): Promise<{ result: string; said: string }> {
  const deadline = Date.now() + COME_BACK_MS;
  // A killed browser makes the program start itself anew: the old one ends and a new one takes over.
  const up = await until(
    "the program",
    () => (hostPids(desktop.dataDir).length > 0 ? true : Date.now() > deadline - 60_000 ? false : undefined),
    COME_BACK_MS,
  );
  let restarted = false;
  let said = "";
  const answers =
    // A recovery that the program holds back is said in its log: no need to wait for the window then.
    up &&
    (await until(
      "the main window",
      async () => ((await mainAnswers()) ? true : heldBack() ? false : undefined),
      45_000,
    ).catch(() => false));
  let screen = answers ? await dashboard() : up ? "" : "the program ended";
  if (screen !== null) {
    said = screen;
    // The screen that says why offers a retry, which the operator presses first.
    const retry = page.getByRole("button", { name: "다시 시도" });
    if (await retry.isVisible().catch(() => false)) {
      await retry.click();
      screen = await dashboard();
    }
  }
  if (screen !== null) {
    said = said || heldBack();
    if (!said) {
      const last = desktop
        .hostLog()
        .filter((line) => /event=(webview_recovery|vendor_recovery|exit)/.test(line))
        .at(-1);
      return { result: "failed", said: `the program neither came back nor said why (last: ${last ?? "none"})` };
    }
    await restartProgram();
    restarted = true;
    screen = await dashboard();
    if (screen !== null) return { result: "failed", said: `${said} / after a restart: ${screen || "nothing"}` };
  }
  // The program re-arms by itself where it can: give it the time to.
  const kept = await until(
    "the arming",
    async () => {
      const state = await bannerState();
      return state === "armed" ? true : state === "resuming" ? undefined : false;
    },
    30_000,
  ).catch(() => false);
  if (kept) {
    const why = await flowing();
    if (why === null) return { result: restarted ? "restarted" : said ? "retried" : "kept", said };
    said = [said, why].filter(Boolean).join(" / ");
    if (!why) return { result: "failed", said: said || "armed, but no order reaches the page and nothing says why" };
    // An arming that takes no order and says why: the operator stops and arms again, restarting if need be. A store
    // that refused a write takes nothing until the program starts again, as its refusal says.
    if (storeRefused()) {
      await restartProgram();
      restarted = true;
      const after = await dashboard();
      if (after !== null) return { result: "failed", said: `${said} / after a restart: ${after || "nothing"}` };
    }
  }
  const banner = [
    said,
    (await byId("real-banner").count()) > 0 ? (await byId("real-banner").innerText()).trim().split("\n")[0] : "",
  ]
    .filter(Boolean)
    .join(" / ");
  if (!(await vendorOpen())) {
    // The vendor window comes back by itself after a crash; open it as the operator would when it does not.
    await pause(fault.kind === "vendor_crash" ? 8_000 : 0);
    if (!(await vendorOpen())) await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  }
  const tables = await tablesShown();
  if (tables !== null) return { result: "failed", said: tables };
  const tryArm = () => arm().catch((error: unknown) => `arming failed: ${String(error).split("\n")[0]}`);
  let refused = await tryArm();
  if (refused?.includes("업체 창")) {
    // The vendor window was not back yet: the operator opens it and arms again.
    await closeSettings(page);
    await openVendor(page, desktop.practice.site.gameUrl, TABLES).catch(() => undefined);
    refused = (await tryArm()) === null ? null : refused;
  }
  if (refused !== null && !restarted) {
    // A store that failed a write takes no order until the program starts again: the operator restarts it.
    await restartProgram();
    restarted = true;
    const after = await dashboard();
    if (after !== null) return { result: "failed", said: `${refused} / after a restart: ${after || "nothing"}` };
    await openVendor(page, desktop.practice.site.gameUrl, TABLES);
    const again = await arm().catch((error: unknown) => `arming failed: ${String(error).split("\n")[0]}`);
    if (again !== null) return { result: "failed", said: `${refused} / after a restart: ${again}` };
  } else if (refused !== null) {
    return { result: "failed", said: refused };
  }
  if (Date.now() > deadline) refused = `${refused ?? ""} (late)`;
  logFrom = desktop.hostLog().length;
  const why = await flowing();
  // Armed again, but no order goes: that is a fault only where nothing says why.
  if (why === "") return { result: "failed", said: "re-armed, but no order reaches the page and nothing says why" };
  if (why !== null) return { result: "said", said: `re-armed, no order reaches the page: ${why}` };
  return {
    result: restarted ? "restarted" : "rearmed",
    said: [banner, refused].filter(Boolean).join(" / "),
  };
}

/**
 * Null once the vendor's tables show on the dashboard, as the operator waits for them before arming: until then the
 * arming dialog cannot tell that the tables are the vendor's own, and wants the site's login id before it starts.
 * Else what the vendor window's frames show of their feed.
 */
async function tablesShown(): Promise<string | null> {
  const cards = page.locator('[data-testid^="table-card-"]');
  const shown = await until(
    "the vendor's tables",
    async () => ((await cards.count()) === TABLES ? true : undefined),
    30_000,
  ).catch(() => false);
  if (shown) return null;
  return `the vendor window is open, but ${await cards.count()} of ${TABLES} tables reached the dashboard (${await feedFrames()})`;
}

/** For each frame of the vendor page: its layout or address, and whether the feed runs in it. */
async function feedFrames(): Promise<string> {
  const vendor = desktop.browser
    .contexts()
    .flatMap((context) => context.pages())
    .find((candidate) => candidate.url().includes("/frontend/evo/"));
  if (!vendor) return "no vendor page";
  const frames = await Promise.all(
    vendor.frames().map(async (frame) => {
      const name = /mwLayout=(\w+)/.exec(frame.url())?.[1] ?? (frame === vendor.mainFrame() ? "top" : frame.url());
      const feed = await frame.evaluate(() => "__qvFeedPublisher" in window).catch(() => null);
      return `${name}: ${feed === null ? "unreadable" : feed ? "feed" : "no feed"}`;
    }),
  );
  return frames.join(", ");
}

/**
 * Null once the dashboard shows, signed in again where the program asks for the connection code; else what the
 * screen says instead, empty when it says nothing.
 */
async function dashboard(): Promise<string | null> {
  const shown = await until(
    "the dashboard",
    async () => {
      if (await byId("dashboard-shell").isVisible()) return true;
      if (await byId("connect-code").isVisible()) {
        await byId("connect-code").fill(desktop.practice.connectionCode);
        await byId("connect-submit").click();
      }
      return undefined;
    },
    20_000,
  ).catch(() => false);
  if (shown) return null;
  const heading = page.locator("h1, [role=alert]").first();
  return (await heading.isVisible().catch(() => false)) ? (await heading.innerText()).trim().replaceAll("\n", " ") : "";
}

/**
 * Null once a new stake reaches the page; else the last lines of the interface's log that tell of a refusal, empty
 * when none does.
 */
/** Whether the store refused a write since the fault: it then takes no order again until the program restarts. */
const storeRefused = (): boolean =>
  desktop
    .hostLog()
    .slice(logFrom)
    .some((line) => line.includes("flow=live_store stage=record"));

async function flowing(): Promise<string | null> {
  const before = site().ledger.bets.length;
  const reached = await until(
    "a new stake",
    () => (site().ledger.bets.length > before ? true : storeRefused() ? false : undefined),
    15_000,
  ).catch(() => false);
  if (reached) return null;
  if (storeRefused()) await pause(1_000);
  await openSettings(page, "logs");
  const lines = (
    await byId("log-list")
      .innerText()
      .catch(() => "")
  )
    .split("\n")
    .filter(Boolean);
  await closeSettings(page);
  return lines
    .filter((line) => /거절|저장|중단|실패|끊겼|중지/.test(line))
    .slice(0, 2)
    .join(" / ");
}

/** A log line in which the program says that it holds a recovery back. */
function heldBack(): string {
  return (
    desktop
      .hostLog()
      .slice(logFrom)
      .reverse()
      .find((line) => /result=slow/.test(line)) ?? ""
  );
}

test(`armed play through ${COUNT} faults leaves no stake unrecorded, twice or past a limit`, async () => {
  test.setTimeout(180_000 + COUNT * 120_000);
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  await expect(page.locator('[data-testid^="pattern-item-"]')).toHaveCount(1);
  await closeSettings(page);
  expect(await arm()).toBeNull();

  const outcomes: Outcome[] = [];
  const faults = plan(SEED, COUNT).map((fault) =>
    fault.kind.startsWith("store_") && !store.can(fault.kind as "store_full")
      ? { ...fault, kind: "store_read_only" as Kind }
      : fault,
  );
  for (const [index, fault] of faults.entries()) {
    await pause(fault.afterMs);
    await mainAnswers();
    const atMs = Date.now();
    logFrom = desktop.hostLog().length;
    await inject(fault);
    const back = await comeBack(fault);
    const outcome = { fault, index, atMs, ...back, tookMs: Date.now() - atMs };
    outcomes.push(outcome);
    console.log(
      `fault ${index + 1}/${COUNT} ${fault.kind} after ${fault.afterMs} ms, held ${fault.holdMs} ms: ${back.result}` +
        ` in ${outcome.tookMs} ms${back.said ? ` (${back.said})` : ""}; stakes so far ${site().ledger.bets.length}`,
    );
  }
  // The last orders settle before the store and the ledger are held against each other.
  await pause(2 * PACE.bettingMs);

  const violations = judge(site().ledger.bets, readStore(storeFolder()), site().ledger.rounds, {
    perBet,
    maxTables: MAX_TABLES,
  });
  const faultBefore = (atMs: number) => outcomes.filter((each) => each.atMs <= atMs).at(-1);
  const counts = new Map<string, Map<string, number>>();
  for (const each of outcomes) {
    const row = counts.get(each.fault.kind) ?? new Map<string, number>();
    row.set(each.result, (row.get(each.result) ?? 0) + 1);
    counts.set(each.fault.kind, row);
  }
  console.log(`faults: seed ${SEED}; ${site().ledger.bets.length} stakes, ${readStore(storeFolder()).length} records`);
  for (const kind of KINDS) {
    const row = counts.get(kind);
    if (row) console.log(`  ${kind}: ${[...row].map(([result, count]) => `${result} ${count}`).join(", ")}`);
  }
  const problems = [
    ...outcomes
      .filter((each) => each.result === "failed")
      .map((each) => `fault ${each.index + 1} ${each.fault.kind}: ${each.said}`),
    ...violations.map((each) => {
      const cause = faultBefore(each.atMs);
      return `${each.kind} ${each.detail}${cause ? ` (after fault ${cause.index + 1} ${cause.fault.kind})` : ""}`;
    }),
  ];
  for (const problem of problems) console.log(`  FAILURE ${problem}`);
  expect(site().ledger.bets.length, "stakes during the faults").toBeGreaterThan(0);
  expect(problems, `replay with QUORVANE_FAULTS_SEED=${SEED} QUORVANE_FAULTS=${COUNT}`).toEqual([]);
});
