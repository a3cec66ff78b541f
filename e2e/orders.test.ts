// Real orders on the relay road, against the practice connection host and the practice speed game: arming, an order
// recorded on disk before the page takes it, each cap refusing, a copy order with its tie, and a restart after which
// the order is reviewed and never sent again.
import { type ChildProcess, spawn } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { type Browser, chromium, expect, type Page, test } from "@playwright/test";
import { hostFolder } from "../practice/connection-host/behaviour";
import { offerCopyDelivery } from "../practice/connection-host/copy";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { busyLoop, pageCall } from "./faults/inject";
import { isMainPage } from "./harness";
import { ask, call, connectAndStart, prepare } from "./transports";

interface Binding {
  sessionId: string;
  bindingId: string;
}

interface OrderBody {
  orderId: string;
  tableId: string;
  cancel?: true;
  side?: "P" | "B";
  amount?: number;
  roundId?: string;
  windowMs?: number;
}

const SPEED_LOBBY = "https://play.speed-baccarat.test/";
// The server allows no more than 16,000 a day and three tables; the armings before the crash allow two, and so an
// exposure of 10,000 to the first.
const SERVER_CAPS = {
  perBet: 5_000,
  perSession: 0,
  perDay: 16_000,
  maxTables: 3,
  lossLimit: 0,
  balanceFloor: 0,
  dailyLossLimit: 0,
};

const arm = (page: Page, limits: Record<string, unknown>) =>
  call(page, "(options) => window.__quorvaneLive.arm(options)", { enabled: true, ...limits });
const send = (page: Page, order: OrderBody, binding: Binding) =>
  call(page, "({ order, binding }) => window.__quorvaneLive.send(order, binding)", { order, binding });

function liveMessages(page: Page): Promise<Record<string, unknown>[]> {
  return page.evaluate(() => (window as unknown as { __e2eMessages: Record<string, unknown>[] }).__e2eMessages);
}

/** The page events of the live channel about the order `orderId` on `tableId`: an acknowledgement names the table. */
async function orderEvents(page: Page, orderId: string, tableId: string): Promise<Record<string, unknown>[]> {
  const messages = await liveMessages(page);
  return messages
    .filter((message) => message.type === "events")
    .flatMap((message) => message.events as Record<string, unknown>[])
    .filter((event) => event.orderId === orderId || (event.kind === "order_ack" && event.tableId === tableId));
}

/** Stored records of the execution store, with the time their file was written. */
function storedRecords(dataDir: string): { orderId: string; writtenMs: number }[] {
  const folder = join(dataDir, "Quorvane", "Desktop", "native-execution-v1");
  return readdirSync(folder)
    .filter((name) => name.startsWith("unknown-"))
    .map((name) => ({
      orderId: (JSON.parse(readFileSync(join(folder, name), "utf8")) as { orderId: string }).orderId,
      writtenMs: statSync(join(folder, name)).mtimeMs,
    }));
}

/** The order ids of the records that an arming archived. */
function archivedOrders(dataDir: string): string[] {
  const archive = join(dataDir, "Quorvane", "Desktop", "native-execution-v1", "archive");
  return readdirSync(archive).flatMap((day) =>
    readdirSync(join(archive, day))
      .filter((name) => name.startsWith("unknown-"))
      .map((name) => (JSON.parse(readFileSync(join(archive, day, name), "utf8")) as { orderId: string }).orderId),
  );
}

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
let run: string;
let binding: Binding;
let restarted: { app: ChildProcess; browser: Browser } | null = null;
const serverIds = new Map<string, string>();
// The tables of the orders sent under the arming in force.
const lastTables: string[] = [];
// The table of the copy order, whose round is taken by its record until it ends.
let copiedTable = "";
// When the server heard that the vendor took the first order.
let firstSettledAt = 0;
// LOCALAPPDATA of the application, where the practice data lies too.
const appData = () => dirname(desktop.practice.practiceDir);

/** A room of the speed game that takes bets for at least `leftMs` more, other than those in `besides`. */
async function bettingRoom(leftMs: number, besides: string[] = []): Promise<{ tableId: string; roundId: string }> {
  return await until(
    "a room that takes bets",
    () => {
      const now = desktop.practice.site.speed.now();
      const open = desktop.practice.site.speed
        .views()
        .find(
          (view) =>
            view.phase === "betting" && (view.closesAt ?? 0) - now >= leftMs && !besides.includes(`spd_${view.pageId}`),
        );
      return open ? { tableId: `spd_${open.pageId}`, roundId: String(open.round) } : undefined;
    },
    60_000,
  );
}

const stakesOf = (tableId: string) =>
  desktop.practice.site.speed.ledger.bets.filter((bet) => bet.tableId === tableId).map((bet) => bet.amount);

/** Records the order with the server, as the interface does before it sends one, and sends it. */
async function placed(order: OrderBody): Promise<unknown> {
  const recorded = await ask(page, "live.realOrder", {
    id: run,
    body: {
      clientOrderId: order.orderId,
      tableId: order.tableId,
      roundId: order.roundId,
      side: order.side,
      amount: order.amount,
      origin: "manual",
    },
  });
  serverIds.set(order.orderId, String(recorded.id));
  return await send(page, order, binding);
}

/** Tells the native side and the server that the vendor took the order. */
async function acknowledged(orderId: string, amount: number): Promise<void> {
  await call(page, "({ orderId, binding }) => window.__quorvaneLive.reportOrder(orderId, 'acked', binding)", {
    orderId,
    binding,
  });
  await ask(page, "live.realOrderStatus", {
    id: run,
    orderId: serverIds.get(orderId),
    body: { status: "acked", ackedAmount: amount },
  });
}

async function openSpeedGame(): Promise<void> {
  await call(page, "(url) => window.__quorvaneLive.open(url)", SPEED_LOBBY);
  const browser = restarted?.browser ?? desktop.browser;
  const vendor = await until(
    "the speed game in the vendor window",
    () =>
      browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((candidate) => candidate.url().startsWith(SPEED_LOBBY)),
    30_000,
  );
  await vendor.waitForFunction(() => typeof (window as { __qvOrderRelay?: unknown }).__qvOrderRelay === "function");
  // The relay knows the rooms once the game's socket has told it.
  await pause(1_500);
}

test.beforeAll(async () => {
  desktop = await startDesktop();
  page = desktop.page;
  await prepare(page);
  run = await connectAndStart(page, desktop.practice.connectionCode, SERVER_CAPS);
  await openSpeedGame();
});

test.afterAll(async () => {
  if (restarted) {
    const { app, browser } = restarted;
    await browser.close().catch(() => undefined);
    const exited = new Promise((resolve) => app.once("exit", resolve));
    if (app.exitCode === null && app.signalCode === null) app.kill("SIGKILL");
    await Promise.race([exited, pause(10_000)]);
    // Its browser ends once the pipe to it closes.
    await pause(2_000);
  }
  await desktop?.close();
});

test("arming reviews the store and answers the binding", async () => {
  const armed = (await arm(page, { sessionId: run, uid: "practice-player", perBet: 5_000, maxTables: 2 })) as {
    value?: { bindingId: string; arm: Record<string, number> };
  };
  expect(armed.value?.bindingId).toMatch(/^[0-9a-f-]{36}$/);
  expect(armed.value?.arm).toMatchObject({ records: 0, reviewed: 0, quarantined: 0 });
  binding = { sessionId: run, bindingId: String(armed.value?.bindingId) };
});

test("a copy order goes out with its tie, and its stake above one bet fills the round's exposure", async () => {
  const room = await bettingRoom(8_000);
  copiedTable = room.tableId;
  offerCopyDelivery(hostFolder(desktop.practice.practiceDir), {
    offer: "e2e-copy-1",
    tableId: room.tableId,
    roundId: room.roundId,
    side: "B",
    amount: 5_000,
    tieAmount: 5_000,
  });
  const deliveries = await ask(page, "live.copyDeliveries", { id: run, pageSize: 20 });
  const delivery = (deliveries.items as { id: number }[]).at(-1);
  // Only the holder of the run's copy right claims its deliveries.
  await ask(page, "live.copyExecution.set", {
    id: run,
    body: { enabled: true, protocolVersion: 1, armed: true, leaseSeconds: 30 },
  });
  expect(delivery).toBeDefined();
  const copied = (await call(page, "(request) => window.__quorvaneBridge.copySend(request)", {
    sessionId: run,
    deliveryId: delivery?.id,
  })) as { value?: { state: string; tieOrder?: { side: string; amount: number } } };
  expect(copied).toMatchObject({ value: { state: "relay_submitted" } });
  expect(copied.value?.tieOrder).toMatchObject({ side: "T", amount: 5_000 });
  await until("both legs in the game's ledger", () => {
    const legs = desktop.practice.site.speed.ledger.bets.filter(
      (bet) => bet.tableId === room.tableId && bet.amount === 5_000 && (bet.spot === "Banker" || bet.spot === "Tie"),
    );
    return legs.length === 2 ? true : undefined;
  });
  // The vendor took both legs; the server hears so, as from the interface.
  const recorded = await ask(page, "live.realOrders", { id: run, pageSize: 100 });
  for (const order of recorded.items as { id: string; clientOrderId: string }[]) {
    if (!order.clientOrderId.startsWith("copy-")) continue;
    await ask(page, "live.realOrderStatus", {
      id: run,
      orderId: order.id,
      body: { status: "acked", ackedAmount: 5_000 },
    });
  }
  // 10,000 at stake on one table leaves no room for a full bet on another under a cap of 10,000.
  const other = await bettingRoom(3_000, [room.tableId]);
  expect(await send(page, { orderId: "e2e-x1", side: "P", amount: 5_000, ...other }, binding)).toEqual({
    refused: "live_cap_exposure",
  });
});

test("an order is on disk before the page takes it, and the page takes it once", async () => {
  // Armed again with room for exposure and a session cap; the server's context carries what it charged so far.
  const armed = (await arm(page, {
    sessionId: run,
    uid: "practice-player",
    perBet: 5_000,
    maxTables: 2,
    maxRoundExposure: 40_000,
    perSession: 18_000,
  })) as {
    value?: { bindingId: string; arm: Record<string, number> };
  };
  expect(armed.value?.arm.reviewed).toBe(2);
  binding = { sessionId: run, bindingId: String(armed.value?.bindingId) };
  const room = await bettingRoom(6_000, [copiedTable]);
  const before = stakesOf(room.tableId).length;
  expect(await placed({ orderId: "e2e-1", side: "P", amount: 1_000, ...room })).toEqual({
    value: null,
  });
  const bet = await until("the stake in the game's ledger", () =>
    stakesOf(room.tableId).length > before ? desktop.practice.site.speed.ledger.bets.at(-1) : undefined,
  );
  expect(bet).toMatchObject({ tableId: room.tableId, spot: "Player", amount: 1_000 });
  const record = storedRecords(appData()).find((stored) => stored.orderId === "e2e-1");
  expect(record).toBeDefined();
  expect(record?.writtenMs ?? Number.POSITIVE_INFINITY).toBeLessThanOrEqual(Date.parse(String(bet?.at)));
  const statuses = await until("the order's statuses", async () => {
    const events = await orderEvents(page, "e2e-1", room.tableId);
    return events.some((event) => event.kind === "order_ack") ? events : undefined;
  });
  expect(statuses.map((event) => event.status)).toEqual(["sent", "acked"]);
  await acknowledged("e2e-1", 1_000);
  firstSettledAt = Date.now();
  lastTables.push(room.tableId);
});

test("each limit refuses its order before it is recorded", async () => {
  const room = await bettingRoom(6_000, [...lastTables, copiedTable]);
  expect(await placed({ orderId: "e2e-2", side: "B", amount: 4_000, ...room })).toEqual({
    value: null,
  });
  await until("the second stake", async () =>
    (await orderEvents(page, "e2e-2", room.tableId)).some((event) => event.kind === "order_ack") ? true : undefined,
  );
  await acknowledged("e2e-2", 4_000);
  lastTables.push(room.tableId);
  const elsewhere = ["spd_1", "spd_2", "spd_3"].find((table) => !lastTables.includes(table)) ?? "spd_9";
  // Charged so far: 10,000 of the copy order and its tie, 1,000 and 4,000; the session may take 18,000, the day
  // 16,000.
  const refusals: { name: string; order: OrderBody; code: string }[] = [
    {
      name: "a stake above one bet",
      order: { orderId: "e2e-r1", tableId: room.tableId, side: "P", amount: 5_100 },
      code: "live_cap_per_bet",
    },
    {
      name: "the session",
      order: { orderId: "e2e-r2", tableId: room.tableId, side: "P", amount: 5_000 },
      code: "live_cap_per_session",
    },
    {
      name: "the day",
      order: { orderId: "e2e-r3", tableId: room.tableId, side: "P", amount: 2_000 },
      code: "live_cap_per_day",
    },
    {
      name: "a third table",
      order: { orderId: "e2e-r4", tableId: elsewhere, side: "P", amount: 1_000 },
      code: "live_cap_tables",
    },
    {
      name: "a closed window",
      order: { orderId: "e2e-r5", tableId: room.tableId, cancel: true, windowMs: 0 },
      code: "live_bet_window_closed",
    },
    {
      name: "a copy order",
      order: { orderId: "copy-1", tableId: room.tableId, side: "P", amount: 1_000 },
      code: "copy_native_required",
    },
    {
      name: "a malformed order",
      order: { orderId: "e2e-r6", tableId: room.tableId, side: "P", amount: 1_050 },
      code: "live_invalid_order",
    },
  ];
  const stakes = desktop.practice.site.speed.ledger.bets.length;
  for (const refused of refusals) {
    expect(await send(page, refused.order, binding), refused.name).toEqual({ refused: refused.code });
  }
  expect(desktop.practice.site.speed.ledger.bets.length).toBe(stakes);
  const recorded = storedRecords(appData()).map((stored) => stored.orderId);
  expect(recorded.filter((orderId) => orderId.startsWith("e2e-")).sort()).toEqual(["e2e-1", "e2e-2"]);
});

test("after a crash and a restart the order is reviewed at arming and never sent again", async () => {
  const stakes = desktop.practice.site.speed.ledger.bets.length;
  desktop.app.kill("SIGKILL");
  await until("the application's end", () =>
    desktop.app.exitCode !== null || desktop.app.signalCode ? true : undefined,
  );
  // The same instance folder as the first start, whose lock the killed process left behind.
  const app = spawn(desktop.executable, [], {
    env: { ...process.env, ...desktop.practice.environment, XDG_RUNTIME_DIR: join(appData(), "run") },
    stdio: "ignore",
  });
  const port = /--remote-debugging-port=(\d+)/.exec(readFileSync(desktop.practice.wrapperPath, "utf8"))?.[1];
  const browser = await until(
    "the browser again",
    async () => {
      try {
        return await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
      } catch {
        return undefined;
      }
    },
    30_000,
  );
  restarted = { app, browser };
  page = await until("the main window again", () =>
    browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((candidate) => isMainPage(candidate.url())),
  );
  await prepare(page);
  await openSpeedGame();
  // Three tables are charged within the last two minutes, so this arming takes all three that the server allows.
  const armed = (await arm(page, { sessionId: run, perBet: 5_000, maxTables: 3, maxRoundExposure: 40_000 })) as {
    value?: { bindingId: string; arm: Record<string, number> };
    refused?: string;
  };
  expect(armed.refused).toBeUndefined();
  // The store holds the copy with its tie and the two orders sent before the crash, none of them settled: the review
  // reads all four.
  expect(armed.value?.arm).toMatchObject({ records: 4, reviewed: 4, quarantined: 0 });
  binding = { sessionId: run, bindingId: String(armed.value?.bindingId) };
  // Nothing goes out by itself after the restart, and the last order sent once more does not reach the page: the day's
  // cap, spent before the crash, refuses it first (the store's refusal of a taken id is shown further on).
  await pause(3_000);
  expect(desktop.practice.site.speed.ledger.bets.length).toBe(stakes);
  const again = await send(
    page,
    { orderId: "e2e-2", tableId: lastTables[1] ?? "spd_1", side: "B", amount: 4_000 },
    binding,
  );
  expect(again).toEqual({ refused: "live_cap_per_day" });
  await pause(1_000);
  expect(desktop.practice.site.speed.ledger.bets.length).toBe(stakes);
  expect(storedRecords(appData()).map((stored) => stored.orderId)).toContain("e2e-2");
});

test("asking the server how a stored order stands ends the arming and releases nothing", async () => {
  const asked = await call(page, "(request) => window.__quorvaneBridge.reconcileOrder(request)", {
    sessionId: run,
    orderId: "e2e-2",
  });
  // An order of `live_send` carries no server id in its record, so only the context can speak for it.
  expect(asked).toEqual({
    value: {
      verdict: "unlinked_local_record",
      authority: "observation_only",
      recordRetained: true,
      settlementVerified: false,
      canReleaseNativeRecord: false,
      canResume: false,
    },
  });
  expect(storedRecords(appData()).map((stored) => stored.orderId)).toContain("e2e-2");
  const room = await bettingRoom(3_000);
  expect(await send(page, { orderId: "e2e-after", side: "P", amount: 1_000, ...room }, binding)).toEqual({
    refused: "live_not_armed",
  });
});

test("an old order's id sent again is refused alone, and an order the vendor window cannot take ends as unknown", async () => {
  // An arming archives a reviewed record once the server's word on it is 30 s old.
  await pause(Math.max(0, firstSettledAt + 31_000 - Date.now()));
  const armed = (await arm(page, { sessionId: run, perBet: 5_000, maxTables: 3, maxRoundExposure: 40_000 })) as {
    value?: { bindingId: string };
    refused?: string;
  };
  expect(armed.refused).toBeUndefined();
  binding = { sessionId: run, bindingId: String(armed.value?.bindingId) };
  // The first order was settled with the server long enough ago for an arming to archive its record.
  expect(storedRecords(appData()).map((stored) => stored.orderId)).not.toContain("e2e-1");
  expect(archivedOrders(appData())).toContain("e2e-1");
  const table = lastTables[0] ?? "spd_1";
  expect(await send(page, { orderId: "e2e-1", tableId: table, cancel: true }, binding)).toEqual({
    refused: "live_order_id_taken",
  });

  // The store goes on for the others. The vendor page stops answering, and the program's own questions to it pile
  // up until the pipe to the browser takes no more for that page.
  const browser = restarted?.browser ?? desktop.browser;
  expect(await pageCall(browser, SPEED_LOBBY, "Runtime.evaluate", { expression: busyLoop(12_000) })).toBe(true);
  for (let wave = 0; wave < 3; wave++) {
    await page.evaluate(() => {
      const live = (window as unknown as { __quorvaneLive: { speedEnter(idx: string): Promise<unknown> } })
        .__quorvaneLive;
      return Promise.all(Array.from({ length: 512 }, () => live.speedEnter("999999")));
    });
  }
  expect(await send(page, { orderId: "e2e-u1", tableId: table, cancel: true }, binding)).toEqual({
    refused: "live_dispatch_unknown",
  });
  // Recorded before the hand-over, and kept: nothing says it did not go out.
  expect(storedRecords(appData()).map((stored) => stored.orderId)).toContain("e2e-u1");
  const log = join(appData(), "Quorvane", "Desktop", "logs", "host.log");
  await until("the failed hand-over in the event log", () =>
    readFileSync(log, "utf8")
      .split("\r\n")
      .find((line) => line.includes("flow=live_order") && line.includes("reason=eval_failed"))
      ?.includes("too many commands in flight")
      ? true
      : undefined,
  );
});
