// A one-chip order by native input on the practice multiplay page, from `live_send` in the main window to the press
// of the spot reaching the page, beside its floor in a bare browser that this process drives over the DevTools pipe:
// the same evaluations of the same script, the same mouse events and one flushed file.
// The order's chip is the one the page already has selected and its room is in the list without scrolling, so that
// no prescribed wait (a chip pick's pauses, the readings after bringing a room in) lies between the two ends; an order
// whose log shows a chip pick is left out of the figure. Both ends are stamped inside the pages, on the wall clock
// that the pages and this process share.
import { randomBytes } from "node:crypto";
import { closeSync, fsyncSync, mkdirSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { join } from "node:path";
import type { CDPSession, Frame } from "@playwright/test";
import { type Desktop, startDesktop } from "../e2e/desktop";
import { multiplayPage, roomsSettled } from "../e2e/screens";
import { ask, connectAndStart, prepare, reportedOpen } from "../e2e/transports";
import { repositoryRoot } from "../practice/paths";
import { bareBrowser, median, now, pause, report, sendTimed, until } from "./measure";

const ORDERS = 12;
const GOAL = 1.3;
const AMOUNT = 10_000;
// The rooms that the list shows without scrolling.
const SHOWN = ["tbl01", "tbl02", "tbl03"];
const PACE = { bettingMs: 12_000, cardMs: 300, resultMs: 1_500, shuffleMs: 1_000 };
const LIMITS = { perBet: 200_000, maxTables: 6, maxRoundExposure: 500_000, perSession: 5_000_000 };
const SERVER_CAPS = {
  perBet: 200_000,
  perSession: 0,
  perDay: 5_000_000,
  maxTables: 6,
  lossLimit: 0,
  balanceFloor: 0,
  dailyLossLimit: 0,
};

/** The script that the host evaluates for each reading and press, as it is built into the executable. */
function demoInputScript(): string {
  const header = readFileSync(
    join(repositoryRoot(), "build", "release", "generated", "scripts", "vendor", "demo_input.h"),
    "utf8",
  );
  const start = header.indexOf('R"script(');
  const end = header.lastIndexOf(')script"');
  if (start < 0 || end < start) throw new Error("the built page script was not found: run ./dev build");
  return header.slice(start + 'R"script('.length, end);
}

/** Stamps each trusted click in the room list's frame, where the spots are. */
async function stampClicks(frame: Frame): Promise<void> {
  await frame.evaluate(() => {
    const stamps: number[] = [];
    document.addEventListener(
      "click",
      (event) => {
        if (event.isTrusted) stamps.push(performance.timeOrigin + performance.now());
      },
      true,
    );
    Object.assign(window, { __benchClicks: stamps });
  });
}

const clickAfter = (frame: Frame, since: number) =>
  frame.evaluate(
    (since) => (window as unknown as { __benchClicks: number[] }).__benchClicks.find((at) => at >= since),
    since,
  );

/** A shown room whose round takes bets for at least `leftMs` more, in a round not in `used`. */
async function openRound(desktop: Desktop, used: Set<string>, leftMs: number) {
  const site = desktop.practice.site.evolution;
  return await until(
    "a shown room that takes bets",
    () =>
      site
        .views()
        .find(
          (view) =>
            SHOWN.includes(view.pageId) &&
            view.phase === "betting" &&
            (view.closesAt ?? 0) - site.now() >= leftMs &&
            !used.has(`${view.pageId}/${view.roundId}`),
        ),
    60_000,
    20,
  );
}

async function nativeOrders(desktop: Desktop): Promise<number[]> {
  const page = desktop.page;
  await prepare(page);
  const run = await connectAndStart(page, desktop.practice.connectionCode, SERVER_CAPS);
  await page.evaluate(
    (url) =>
      (window as unknown as { __quorvaneLive: { open(url: string): Promise<unknown> } }).__quorvaneLive.open(url),
    desktop.practice.site.gameUrl,
  );
  const { frame } = await multiplayPage(() => desktop.browser.contexts().flatMap((context) => context.pages()));
  // The orders wait for the room settings and the walk of the list to end, as a round of real play would find them.
  await roomsSettled(() => desktop.hostLog());
  await pause(2_000);
  await stampClicks(frame);
  const armed = (await page.evaluate(
    (options) =>
      (
        window as unknown as { __quorvaneLive: { arm(options: unknown): Promise<{ bindingId: string }> } }
      ).__quorvaneLive.arm(options),
    { enabled: true, sessionId: run, uid: "practice-player", ...LIMITS },
  )) as { bindingId: string };
  const binding = { sessionId: run, bindingId: armed.bindingId };

  const timesMs: number[] = [];
  const used = new Set<string>();
  // The first order selects the chip; each later one finds it selected.
  for (let number = 0; number <= ORDERS; number += 1) {
    const view = await openRound(desktop, used, 6_000);
    used.add(`${view.pageId}/${view.roundId}`);
    await reportedOpen(page, `evo_${view.pageId}`, view.roundId);
    const order = {
      orderId: `bench-${randomBytes(6).toString("hex")}`,
      tableId: `evo_${view.pageId}`,
      roundId: view.roundId,
      side: number % 2 === 0 ? "P" : "B",
      amount: AMOUNT,
    };
    await ask(page, "live.realOrder", { id: run, body: { clientOrderId: order.orderId, ...order, origin: "manual" } });
    const logged = desktop.hostLog().length;
    const sent = await sendTimed(page, order, binding);
    if (sent.refused) throw new Error(`the order was refused: ${sent.refused}`);
    const pressedAt = await until("the press on the page", () => clickAfter(frame, sent.at), 10_000, 20);
    const lines = desktop.hostLog().slice(logged);
    const picked = lines.some((line) => line.includes("event=evolution_press") && /step=chip .*tries=[1-9]/.test(line));
    const mounted = lines.some((line) => line.includes("event=evolution_press") && line.includes("step=tray"));
    if (number > 0 && !picked && !mounted) timesMs.push(pressedAt - sent.at);
  }
  if (timesMs.length < ORDERS / 2) throw new Error(`only ${timesMs.length} orders found their chip selected`);
  return timesMs;
}

const evaluate = (session: CDPSession, expression: string) =>
  session.send("Runtime.evaluate", { expression, returnByValue: true });

const mouse = (session: CDPSession, type: "mouseMoved" | "mousePressed" | "mouseReleased", x: number, y: number) =>
  session.send("Input.dispatchMouseEvent", {
    type,
    x,
    y,
    button: type === "mouseMoved" ? "none" : "left",
    clickCount: type === "mouseMoved" ? 0 : 1,
  });

/**
 * The same road, bare: one flushed record, the room read twice, the spot's place read, the mouse moved there, the
 * place read again and the button pressed and released, each a bare evaluation of the same script or a bare mouse
 * event over the pipe. The keep-alive call that the host makes without waiting is made here too.
 */
async function floor(desktop: Desktop, script: string, folder: string): Promise<number[]> {
  const site = desktop.practice.site;
  const bare = await bareBrowser([
    `--host-resolver-rules=MAP *.test 127.0.0.1:${site.port}`,
    `--ignore-certificate-errors-spki-list=${site.spkiHash}`,
  ]);
  try {
    const context = await bare.newContext({ viewport: { width: 1280, height: 800 } });
    const opened = await context.newPage();
    await opened.goto(site.gameUrl);
    const { page, frame } = await multiplayPage(() => context.pages());
    await frame.waitForSelector(`[data-tableid="${SHOWN[0]}"]`, { timeout: 30_000 });
    await stampClicks(frame);
    const session = await context.newCDPSession(page);
    const call = (request: unknown) => `${script}(${JSON.stringify(request)})`;
    mkdirSync(folder, { recursive: true });
    const record = Buffer.alloc(700, "r");
    const timesMs: number[] = [];
    const used = new Set<string>();
    for (let number = 0; number < ORDERS; number += 1) {
      const view = await openRound(desktop, used, 3_000);
      used.add(`${view.pageId}/${view.roundId}`);
      const tableId = `evo_${view.pageId}`;
      const side = number % 2 === 0 ? "Player" : "Banker";
      const started = now();
      const descriptor = openSync(join(folder, `record-${number}`), "wx");
      writeSync(descriptor, record);
      fsyncSync(descriptor);
      closeSync(descriptor);
      await evaluate(session, call({ action: "evo_probe", tableId }));
      void evaluate(session, "window.__quorvaneDemoAutoBet && window.__quorvaneDemoAutoBet();");
      await evaluate(session, call({ action: "evo_probe", tableId, side }));
      const spot = { action: "evo_spot", side, tableId };
      const first = (await evaluate(session, call(spot))) as { result: { value?: { x: number; y: number } } };
      const point = first.result.value;
      if (!point) throw new Error(`the bare page shows no spot on ${tableId}`);
      await mouse(session, "mouseMoved", point.x, point.y);
      await evaluate(session, call(spot));
      await mouse(session, "mousePressed", point.x, point.y);
      await mouse(session, "mouseReleased", point.x, point.y);
      const pressedAt = await until("the bare press", () => clickAfter(frame, started), 10_000, 20);
      timesMs.push(pressedAt - started);
    }
    return timesMs;
  } finally {
    await bare.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

async function main(): Promise<void> {
  const desktop = await startDesktop({ tables: 6, seed: 31, pace: PACE });
  let ok = true;
  try {
    const figure = await nativeOrders(desktop);
    const bare = await floor(desktop, demoInputScript(), join(desktop.dataDir, "bench-floor"));
    ok = report({
      what: "a one-chip native order, live_send to the press on the page (no prescribed wait on its road)",
      figureMs: median(figure),
      floorWhat: "the same evaluations, mouse events and flush, bare",
      floorMs: median(bare),
      goal: GOAL,
      samples: figure.length,
    });
  } finally {
    await desktop.close();
  }
  process.exitCode = ok ? 0 : 1;
}

await main();
