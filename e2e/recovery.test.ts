// The program's recovery from real crashes, on the practice tables: a vendor page whose renderer dies drops the
// arming and is opened again at the same page; a main page whose renderer dies is read again; a browser that is
// killed makes the program start itself anew, which goes back to the last room; a page that hangs is found by the
// heartbeat and opened again after two minutes; and the limits hold, so that a fourth crash within half an hour is
// held back instead of repaired.
import { copyFileSync, existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { type Browser, chromium, expect, type Page, test } from "@playwright/test";
import { PRACTICE_CONTROL, type PracticeControl } from "../practice/site/vocabulary";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { entryPage, isMainPage } from "./harness";
import { call, connectAndStart, prepare } from "./transports";

test.describe.configure({ mode: "serial" });

const SERVER_CAPS = {
  perBet: 200_000,
  perSession: 0,
  perDay: 2_000_000,
  maxTables: 12,
  lossLimit: 0,
  balanceFloor: 0,
  dailyLossLimit: 0,
};
const LIMITS = { perBet: 200_000, maxTables: 12, maxRoundExposure: 500_000, perSession: 2_000_000 };

let desktop: Desktop;
let browser: Browser;
let page: Page;
let relaunchedPid: number | null = null;

const dataDir = () => join(desktop.dataDir, "Quorvane", "Desktop");
const lines = (event: string) => desktop.hostLog().filter((line) => line.includes(` event=${event} `));
const recorded = (file: string): number[] => {
  const path = join(dataDir(), file);
  return existsSync(path) ? (JSON.parse(readFileSync(path, "utf8")) as number[]) : [];
};

const pages = () => browser.contexts().flatMap((context) => context.pages());
const mainPage = () => until("the main window", () => pages().find((candidate) => isMainPage(candidate.url())));
// Pages that were crashed on purpose; the driver may list one for a while after its window went.
const crashed = new Set<Page>();
const vendorPage = () =>
  until(
    "the multiplay page in the vendor window",
    () =>
      pages().find(
        (candidate) => !crashed.has(candidate) && !candidate.isClosed() && candidate.url().includes("/frontend/evo/"),
      ),
    30_000,
  );

/** A new connection to the browser: the driver's page objects stay crashed after a page is read again. */
async function reconnect(): Promise<void> {
  browser = await until(
    "the browser",
    async () => {
      try {
        return await chromium.connectOverCDP(`http://127.0.0.1:${desktop.debugPort}`);
      } catch {
        return undefined;
      }
    },
    30_000,
  );
}

/**
 * A session of its own with the first page whose address holds `part`, through the browser's session: the driver's
 * page object of a page that crashed stays crashed after the program has read the page again.
 */
async function pageSession(part: string) {
  const session = await browser.newBrowserCDPSession();
  const { targetInfos } = (await session.send("Target.getTargets")) as {
    targetInfos: { targetId: string; type: string; url: string }[];
  };
  const target = targetInfos.find((info) => info.type === "page" && info.url.includes(part));
  if (!target) throw new Error(`no page at ${part}`);
  const { sessionId } = (await session.send("Target.attachToTarget", {
    targetId: target.targetId,
    flatten: false,
  })) as { sessionId: string };
  const waiting = new Map<number, (reply: Record<string, unknown>) => void>();
  session.on(
    "Target.receivedMessageFromTarget" as never,
    ((event: { message: string }) => {
      const reply = JSON.parse(event.message) as { id?: number };
      if (reply.id !== undefined) waiting.get(reply.id)?.(reply);
    }) as never,
  );
  let next = 1;
  return {
    /** The reply, or null when none comes within 2 s. */
    send: async (method: string, params: Record<string, unknown> = {}) => {
      const id = next++;
      const reply = new Promise<Record<string, unknown>>((resolve) => waiting.set(id, resolve));
      const message = JSON.stringify({ id, method, params });
      void session.send("Target.sendMessageToTarget" as never, { sessionId, message } as never).catch(() => undefined);
      return await Promise.race([reply, pause(2_000).then(() => null)]);
    },
    close: () => session.detach().catch(() => undefined),
  };
}

/** Kills the renderer of the main page. */
async function crashMain(): Promise<void> {
  const main = await pageSession(entryPage);
  await main.send("Page.crash");
  await main.close();
}

/** Waits until the main page answers again. */
async function mainAnswers(): Promise<void> {
  await until(
    "the main page to answer",
    async () => {
      const main = await pageSession(entryPage);
      const reply = (await main.send("Runtime.evaluate", {
        expression: "typeof window.__quorvaneLive",
        returnByValue: true,
      })) as { result?: { result?: { value?: unknown } } } | null;
      await main.close();
      return reply?.result?.result?.value === "object" ? true : undefined;
    },
    30_000,
  );
}

/** Kills the page's renderer, as a crash does. */
async function crash(target: Page): Promise<void> {
  crashed.add(target);
  const session = await target.context().newCDPSession(target);
  // The crashed page never answers the call itself.
  await Promise.race([session.send("Page.crash").catch(() => undefined), pause(2_000)]);
}

async function liveMessages(): Promise<Record<string, unknown>[]> {
  return await page.evaluate(() => (window as unknown as { __e2eMessages: Record<string, unknown>[] }).__e2eMessages);
}

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: 6, seed: 11 });
  browser = desktop.browser;
  page = desktop.page;
  await prepare(page);
});

test.afterAll(async () => {
  const log = join(dataDir(), "logs", "host.log");
  if (existsSync(log)) copyFileSync(log, join(import.meta.dirname, "..", "build", "e2e-results", "recovery-host.log"));
  if (relaunchedPid !== null) {
    try {
      process.kill(relaunchedPid, "SIGTERM");
    } catch {
      // It has ended already.
    }
    await pause(2_000);
  }
  await browser?.close().catch(() => undefined);
  await desktop?.close();
});

test("a vendor page whose renderer dies drops the arming and is opened again at the same page", async () => {
  const run = await connectAndStart(page, desktop.practice.connectionCode, SERVER_CAPS);
  // Through the site's lobby into the game, as an operator goes, so that the room is remembered for the site.
  expect(await call(page, "(url) => window.__quorvaneLive.open(url)", desktop.practice.site.siteUrl)).toEqual({
    value: null,
  });
  const lobby = await until("the site's lobby", () => pages().find((candidate) => candidate.url().includes("casino")));
  await lobby.waitForSelector("a.lobby-game");
  await lobby.click("a.lobby-game >> nth=0");
  const vendor = await vendorPage();
  await until(
    "the remembered room",
    () => {
      const saved = join(dataDir(), "vendor-resume.json");
      return existsSync(saved) && readFileSync(saved, "utf8").includes("/frontend/evo/") ? true : undefined;
    },
    40_000,
  );
  expect(JSON.parse(readFileSync(join(dataDir(), "vendor-resume.json"), "utf8")).site).toBe(
    new URL(desktop.practice.site.siteUrl).origin,
  );
  const armed = await call(page, "(options) => window.__quorvaneLive.arm(options)", {
    enabled: true,
    sessionId: run,
    uid: "practice-player",
    ...LIMITS,
  });
  const bindingId = (armed.value as { bindingId?: string } | undefined)?.bindingId;
  expect(bindingId).toBeTruthy();
  // An order of the right form whose bet window is already shut: under the arming it passes the arming's checks and
  // is refused at its window, so nothing reaches the table; once the arming is gone it is refused for that.
  const order = {
    orderId: "e2e-after-crash",
    tableId: "evo_tbl01",
    roundId: "eui_r1",
    side: "P",
    amount: 10_000,
    windowMs: 0,
  };
  const send = "({ order, binding }) => window.__quorvaneLive.send(order, binding)";
  expect(await call(page, send, { order, binding: { sessionId: run, bindingId } })).toEqual({
    refused: "live_bet_window_closed",
  });

  await crash(vendor);
  const reopened = await until("the recovery's end", () =>
    lines("vendor_recovery").find((line) => line.includes("phase=done")),
  );
  expect(reopened).toContain("result=reopened");
  expect(lines("vendor_recovery").find((line) => line.includes("phase=reopen"))).toContain("cause=renderer_exited");
  const closed = (await liveMessages()).find((message) => message.type === "state" && message.state === "closed");
  expect(closed?.reason).toBe("unresponsive");
  const again = await vendorPage();
  expect(again.url()).toContain("/frontend/evo/r2/");
  // The window opened again speaks on the channel the interface holds, so the interface hears it open and can arm
  // again on its own.
  const states = async () =>
    (await liveMessages()).filter((message) => message.type === "state").map((message) => message.state);
  const afterClose = await until("the reopened window's open", async () => {
    const seen = await states();
    const rest = seen.slice(seen.indexOf("closed") + 1);
    return rest.includes("open") ? rest : undefined;
  });
  expect(afterClose).toEqual(expect.arrayContaining(["opening", "open"]));
  // The arming went with the page: the same order under it is refused for the arming now.
  expect(await call(page, send, { order, binding: { sessionId: run, bindingId } })).toEqual({
    refused: "live_not_armed",
  });
  expect(recorded("vendor-recoveries.json")).toHaveLength(1);
});

test("a main page whose renderer dies is read again", async () => {
  await crashMain();
  const reload = await until("the reload", () => lines("webview_recovery").find((line) => line.includes("result=")));
  expect(reload).toContain("result=reload");
  expect(reload).toContain("recent=1");
  await mainAnswers();
});

test("a killed browser starts the program anew, which goes back to the last room", async () => {
  const oldPid = desktop.app.pid;
  const session = await browser.newBrowserCDPSession();
  const info = (await session.send("SystemInfo.getProcessInfo")) as { processInfo: { type: string; id: number }[] };
  const browserPid = info.processInfo.find((process) => process.type === "browser")?.id;
  expect(browserPid).toBeTruthy();
  process.kill(browserPid as number, "SIGKILL");
  const relaunch = await until("the relaunch decision", () =>
    lines("webview_recovery").find((line) => line.includes("result=relaunch")),
  );
  expect(relaunch).toContain("recent=2");
  await until("the first program to end", () => (desktop.app.exitCode !== null ? true : undefined));
  relaunchedPid = await until(
    "the program started anew",
    () => {
      const pids = desktop
        .hostLog()
        .map((line) => Number(/ pid=(\d+) /.exec(line)?.[1]))
        .filter((pid) => pid && pid !== oldPid);
      return pids.at(-1);
    },
    30_000,
  );
  await reconnect();
  page = await mainPage();
  await prepare(page);
  expect(await call(page, "(url) => window.__quorvaneLive.open(url)", desktop.practice.site.siteUrl)).toEqual({
    value: null,
  });
  const resumed = await vendorPage();
  expect(resumed.url()).toContain("/frontend/evo/r2/");
  const opened = await until("the resume", () => lines("vendor_resume").find((line) => line.includes("step=open")));
  expect(opened).toContain(`pid=${relaunchedPid}`);
  await until("the room to be kept", () => lines("vendor_resume").find((line) => line.includes("step=kept")), 30_000);
});

test("a vendor page that hangs stops answering the heartbeat and is opened again after two minutes", async () => {
  test.setTimeout(330_000);
  const hung = await vendorPage();
  const frame = await until("the multiplay frame", () =>
    hung.frames().find((candidate) => candidate.url().includes("mwLayout=sidebar")),
  );
  await frame.waitForFunction((name) => name in window, PRACTICE_CONTROL);
  const started = Date.now();
  await frame.evaluate(
    (name) => (window as unknown as Record<string, PracticeControl>)[name]?.hang(),
    PRACTICE_CONTROL,
  );
  crashed.add(hung);
  const reopen = await until(
    "the recovery of the hung page",
    () => lines("vendor_recovery").find((line) => line.includes("phase=reopen") && line.includes("cause=no_answer")),
    260_000,
  );
  // Two minutes of silence and at least three missed probes, as the heartbeat counts them.
  expect(Number(/stallS=(\d+)/.exec(reopen)?.[1])).toBeGreaterThanOrEqual(120);
  expect(Date.now() - started).toBeGreaterThanOrEqual(120_000);
  const timeouts = lines("video_health").filter(
    (line) => line.includes("scope=vendor") && line.includes("phase=probe") && line.includes("callback_timeout"),
  );
  expect(timeouts.length).toBeGreaterThanOrEqual(1);
  await until("the recovery's end", () =>
    lines("vendor_recovery")
      .filter((line) => line.includes("phase=done"))
      .at(-1)
      ?.includes("result=reopened")
      ? true
      : undefined,
  );
  const again = await vendorPage();
  expect(again.url()).toContain("/frontend/evo/r2/");
  expect(recorded("vendor-recoveries.json")).toHaveLength(2);
});

test("the limits hold: a fourth crash in half an hour is held back", async () => {
  test.setTimeout(180_000);
  // The crash and the hang before count two of the three.
  const third = await vendorPage();
  const before = lines("vendor_recovery").filter((line) => line.includes("phase=done")).length;
  await crash(third);
  await until("the recovery's end", () =>
    lines("vendor_recovery").filter((line) => line.includes("phase=done")).length > before ? true : undefined,
  );
  expect(lines("vendor_recovery").at(-1)).toContain("result=reopened");
  const vendor = await vendorPage();
  expect(recorded("vendor-recoveries.json")).toHaveLength(3);
  await crash(vendor);
  const slow = await until("the held-back recovery", () =>
    lines("vendor_recovery").find((line) => line.includes("result=slow")),
  );
  expect(slow).toContain("recent=3");
  // Ten minutes after the latest of the three, which lie within the last minute or so.
  const waitS = Number(/ waitS=(\d+) /.exec(`${slow} `)?.[1]);
  expect(waitS).toBeGreaterThanOrEqual(540);
  expect(waitS).toBeLessThanOrEqual(600);
  expect(recorded("vendor-recoveries.json")).toHaveLength(3);

  // The main page: the reload and the relaunch already count two of its three.
  await crashMain();
  await until("the third recovery", () => lines("webview_recovery").find((line) => line.includes("recent=3")));
  await mainAnswers();
  await crashMain();
  const held = await until("the held-back reload", () =>
    lines("webview_recovery").find((line) => line.includes("result=slow_reload")),
  );
  expect(held).toContain("recent=4");
  expect(recorded("webview-restarts.json")).toHaveLength(4);
});
