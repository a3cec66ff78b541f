// Orders on the practice multiplay page by native input, judged by the practice site's own ledger: each amount lands
// exactly on its table and side, a room out of the list is brought in and the list put back, a page that cannot be
// pressed safely is not pressed, what the page took is reported as what it was, and each result pays out once.
import { randomBytes } from "node:crypto";
import { expect, type Frame, type Page, test } from "@playwright/test";
import type { LedgerBet } from "../practice/site/casino";
import { PRACTICE_CONTROL } from "../practice/site/vocabulary";
import { type Desktop, pause, startDesktop, until } from "./desktop";
import { multiplayPage, roomsSettled } from "./screens";
import { ask, call, connectAndStart, prepare } from "./transports";

const TABLES = 12;
// The result stays up as long as on the vendor's tables, so that a room out of the list is peeked at in time.
const PACE = { bettingMs: 14_000, cardMs: 500, resultMs: 3_000, shuffleMs: 2_000 };
// The rooms that the list shows without scrolling, and one far below them.
const SHOWN = ["tbl01", "tbl02", "tbl03"];
const BELOW = "tbl12";
const LIMITS = { perBet: 200_000, maxTables: 12, maxRoundExposure: 500_000, perSession: 2_000_000 };
const SERVER_CAPS = {
  perBet: 200_000,
  perSession: 0,
  perDay: 2_000_000,
  maxTables: 12,
  lossLimit: 0,
  balanceFloor: 0,
  dailyLossLimit: 0,
};

interface Order {
  orderId: string;
  tableId: string;
  roundId: string;
  side: "P" | "B";
  amount: number;
}
type PageEvent = Record<string, unknown> & { kind: string };

async function pageEvents(page: Page): Promise<PageEvent[]> {
  const messages = await page.evaluate(
    () => (window as unknown as { __e2eMessages: Record<string, unknown>[] }).__e2eMessages,
  );
  return messages.filter((message) => message.type === "events").flatMap((message) => message.events as PageEvent[]);
}

let desktop: Desktop;
let page: Page;
let frame: Frame;
let vendor: Page;
let run: string;
let binding: { sessionId: string; bindingId: string };
// The orders whose stake the page took, for the payouts at the end.
const placedOrders: Order[] = [];
// Every round an order was sent for: a round takes one order of a table.
const sentRounds = new Set<string>();

const site = () => desktop.practice.site.evolution;
const betsOf = (order: Order): LedgerBet[] =>
  site().ledger.bets.filter((bet) => bet.tableId === order.tableId && bet.roundId === order.roundId);
const spotOf = (side: "P" | "B") => (side === "P" ? "Player" : "Banker");

/** The next order on one of `tables` whose round takes bets for at least `leftMs` more. */
async function orderOn(tables: string[], side: "P" | "B", amount: number, leftMs = 9_000): Promise<Order> {
  const open = await until(
    `a round that takes bets on ${tables.join(", ")}`,
    () => {
      const now = site().now();
      return site()
        .views()
        .find(
          (view) =>
            tables.includes(view.pageId) &&
            view.phase === "betting" &&
            (view.closesAt ?? 0) - now >= leftMs &&
            !sentRounds.has(view.roundId),
        );
    },
    60_000,
  );
  const order: Order = {
    orderId: `e2e-${randomBytes(4).toString("hex")}`,
    tableId: `evo_${open.pageId}`,
    roundId: open.roundId,
    side,
    amount,
  };
  // The interface orders only a round that the live channel told it of, and the program refuses any other as over;
  // the practice site knows of a new round before its page has shown it.
  await until(`the live channel's word that ${order.tableId} takes bets for ${order.roundId}`, async () =>
    (await pageEvents(page)).some(
      (event) => event.kind === "betsopen" && event.tableId === order.tableId && event.roundId === order.roundId,
    )
      ? true
      : undefined,
  );
  return order;
}

/** Records the order with the server, as the interface does, and sends it; the reply comes once it was pressed. */
async function send(order: Order): Promise<{ value?: unknown; refused?: string }> {
  sentRounds.add(order.roundId);
  await ask(page, "live.realOrder", {
    id: run,
    body: { clientOrderId: order.orderId, ...order, origin: "manual" },
  });
  const { orderId, tableId, roundId, side, amount } = order;
  return await call(page, "({ order, binding }) => window.__quorvaneLive.send(order, binding)", {
    order: { orderId, tableId, roundId, side, amount },
    binding,
  });
}

/** The statuses that the live channel told of the order: its own events, then the acknowledgement of its table. */
async function told(order: Order, settled: (events: PageEvent[]) => boolean): Promise<PageEvent[]> {
  return await until(`the events of ${order.orderId}`, async () => {
    const events = await pageEvents(page);
    const first = events.findIndex((event) => event.orderId === order.orderId);
    if (first < 0) return undefined;
    const own = events
      .slice(first)
      .filter(
        (event) => event.orderId === order.orderId || (event.kind === "order_ack" && event.tableId === order.tableId),
      )
      .slice(0, 2);
    return settled(own) ? own : undefined;
  });
}

const practiceCall = (method: string, pageId: string, on: boolean) =>
  frame.evaluate(
    ({ name, method, pageId, on }) =>
      (window as unknown as Record<string, Record<string, (id: string, on: boolean) => void>>)[name]?.[method]?.(
        pageId,
        on,
      ),
    { name: PRACTICE_CONTROL, method, pageId, on },
  );

const listTop = () =>
  frame.evaluate(
    (name) => (window as unknown as Record<string, { listTop(): number }>)[name]?.listTop(),
    PRACTICE_CONTROL,
  );

test.describe.configure({ mode: "serial" });

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: TABLES, seed: 23, pace: PACE });
  page = desktop.page;
  await prepare(page);
  run = await connectAndStart(page, desktop.practice.connectionCode, SERVER_CAPS);
  await call(page, "(url) => window.__quorvaneLive.open(url)", desktop.practice.site.gameUrl);
  ({ page: vendor, frame } = await multiplayPage(() =>
    desktop.browser.contexts().flatMap((context) => context.pages()),
  ));
  await vendor.waitForFunction(
    () => typeof (window as { __quorvaneEvolutionMount?: unknown }).__quorvaneEvolutionMount === "function",
  );
  await frame.waitForFunction((name) => name in window, PRACTICE_CONTROL);
  // An order waits for neither the room settings nor the walk of the list after them: the scenario lets both end.
  await roomsSettled(() => desktop.hostLog());
  const armed = await call(page, "(options) => window.__quorvaneLive.arm(options)", {
    enabled: true,
    sessionId: run,
    uid: "practice-player",
    ...LIMITS,
  });
  binding = { sessionId: run, bindingId: String((armed.value as { bindingId?: string } | undefined)?.bindingId) };
});

test.afterAll(async () => {
  await desktop?.close();
});

test("amounts of one chip and of several land exactly, on their table and side", async () => {
  // In this order the chip left selected is known: 1,000 after the first, 10,000 after the second. A chip below the
  // table's minimum is never left selected for a later order, since the table refuses a stake below its minimum.
  const cases = [
    { name: "three chips of the tray", side: "P" as const, amount: 136_000 },
    { name: "two chips of the tray", side: "B" as const, amount: 35_000 },
    { name: "one chip, the selected one, three times", side: "P" as const, amount: 30_000 },
  ];
  for (const { name, side, amount } of cases) {
    const order = await orderOn(SHOWN, side, amount);
    expect(await send(order), name).toEqual({ value: null });
    const bets = betsOf(order);
    expect(
      bets.every((bet) => bet.spot === spotOf(side)),
      name,
    ).toBe(true);
    expect(
      bets.reduce((sum, bet) => sum + bet.amount, 0),
      name,
    ).toBe(amount);
    const events = await told(order, (own) => own.length === 2);
    expect(
      events.map((event) => [event.kind, event.status, event.amount]),
      name,
    ).toEqual([
      ["order", "sent", amount],
      ["order_ack", "acked", amount],
    ]);
    placedOrders.push(order);
  }
  // No other table and no other spot took anything.
  expect(new Set(site().ledger.bets.map((bet) => `${bet.tableId}/${bet.roundId}`))).toEqual(
    new Set(placedOrders.map((order) => `${order.tableId}/${order.roundId}`)),
  );
  expect(site().ledger.refusals).toEqual([]);
});

test("a room scrolled out of the list is brought in for the order, and the list put back", async () => {
  const rendered = () =>
    frame.evaluate((pageId) => document.querySelector(`[data-tableid="${pageId}"]`) !== null, BELOW);
  // The room-settings sweep and the video walk also move the list for a moment; the order starts from a quiet one.
  await expect.poll(rendered, { timeout: 30_000 }).toBe(false);
  const before = await listTop();
  // The page tells of a round only from a row it draws: the room is shown while its round opens, then scrolled away.
  const scrollList = (top: number) =>
    frame.evaluate((top) => {
      const list = document.querySelector('[data-role="tablesList"]');
      if (list) list.scrollTop = top;
    }, top);
  await scrollList(1_000_000);
  const order = await orderOn([BELOW], "B", 10_000);
  await scrollList(before ?? 0);
  await expect.poll(rendered).toBe(false);
  expect(await send(order)).toEqual({ value: null });
  const bets = betsOf(order);
  expect(bets.every((bet) => bet.spot === "Banker")).toBe(true);
  expect(bets.reduce((sum, bet) => sum + bet.amount, 0)).toBe(10_000);
  expect(await listTop()).toBe(before);
  // The page draws its rows again on the scroll event that putting the list back raises.
  await expect.poll(rendered).toBe(false);
  placedOrders.push(order);
});

test("a moving or covered spot, a closing round and a short wallet press nothing", async () => {
  // What the order ends in: refused before any press, or sent to the page and failed there with nothing pressed.
  const cases: {
    name: string;
    arrange(pageId: string): Promise<unknown> | unknown;
    undo(pageId: string): Promise<unknown> | unknown;
    refused?: string;
    failed?: { code: string; stage: string };
  }[] = [
    {
      name: "a moving spot",
      arrange: (pageId) => practiceCall("move", pageId, true),
      undo: (pageId) => practiceCall("move", pageId, false),
      failed: { code: "evo_room_unavailable", stage: "spot" },
    },
    {
      name: "a covered spot",
      arrange: (pageId) => practiceCall("cover", pageId, true),
      undo: (pageId) => practiceCall("cover", pageId, false),
      failed: { code: "evo_room_unavailable", stage: "spot" },
    },
    {
      name: "a round that closes in three seconds",
      arrange: (pageId) => site().closeBettingIn(pageId, 3_000),
      undo: () => undefined,
      refused: "evo_betting_closed",
    },
    {
      name: "a wallet short of the amount",
      arrange: () => site().setBalance(20_000),
      undo: () => site().setBalance(site().ledger.startBalance),
      refused: "evo_insufficient_points",
    },
  ];
  for (const { name, arrange, undo, refused, failed } of cases) {
    const order = await orderOn(SHOWN, "P", 30_000);
    const pageId = order.tableId.slice("evo_".length);
    const stakes = site().ledger.bets.length;
    await arrange(pageId);
    // The page has drawn what changed.
    await pause(500);
    await vendor.screenshot({ path: test.info().outputPath(`${name.replaceAll(" ", "-")}.png`) });
    try {
      const reply = await send(order);
      if (refused) {
        expect(reply, name).toEqual({ refused });
      } else {
        expect(reply, name).toEqual({ value: null });
        const events = await told(order, (own) => own.length >= 1);
        expect(events, name).toHaveLength(1);
        expect(events[0], name).toMatchObject({ kind: "order", status: "send_failed", ...failed });
      }
      expect(site().ledger.bets.length, name).toBe(stakes);
      expect(
        site().ledger.refusals.filter((refusal) => refusal.tableId === order.tableId),
        name,
      ).toEqual([]);
    } finally {
      await undo(pageId);
    }
  }
  expect(desktop.hostLog().some((line) => line.includes("evolution_press") && line.includes("moved"))).toBe(true);
});

test("a partial and an unreadable stake are reported as what they are", async () => {
  // The round takes no more than 10,000 of 30,000, whichever chips the order is pressed with.
  const partial = await orderOn(SHOWN, "B", 30_000);
  site().capRound(partial.tableId.slice("evo_".length), 10_000);
  expect(await send(partial)).toEqual({ value: null });
  const taken = betsOf(partial).reduce((sum, bet) => sum + bet.amount, 0);
  expect(taken).toBeGreaterThan(0);
  expect(taken).toBeLessThan(30_000);
  expect(site().ledger.refusals.filter((refusal) => refusal.roundId === partial.roundId).length).toBeGreaterThan(0);
  const partialEvents = await told(partial, (own) => own.length === 2);
  expect(partialEvents[1]).toMatchObject({
    kind: "order_ack",
    status: "acked",
    amount: taken,
    expected: 30_000,
    mismatch: true,
    code: "evo_partial",
  });
  placedOrders.push(partial);

  // The page takes the stake but draws it so that it cannot be read: the order was sent, and what it holds unknown.
  const unreadable = await orderOn(SHOWN, "P", 10_000);
  const pageId = unreadable.tableId.slice("evo_".length);
  await practiceCall("blurStakes", pageId, true);
  try {
    expect(await send(unreadable)).toEqual({ value: null });
  } finally {
    await practiceCall("blurStakes", pageId, false);
  }
  expect(betsOf(unreadable).map((bet) => bet.amount)).toEqual([10_000]);
  const events = await told(unreadable, (own) => own.length === 2);
  expect(events.map((event) => [event.kind, event.status, event.code])).toEqual([
    ["order", "sent", undefined],
    ["order", "ack_timeout", "evo_input_unknown"],
  ]);
  // Its round stays watched: the result is reported as a stake to check, and no payout is told for what nobody saw.
  const checked = await until(
    "the unread stake's result reported",
    () =>
      desktop
        .hostLog()
        .find((line) => line.includes("reason=stake_unread") && line.includes(`order=${unreadable.orderId}`)),
    60_000,
  );
  expect(checked).toContain(`round=${unreadable.roundId}`);
  const wins = (await pageEvents(page)).filter(
    (event) =>
      event.kind === "order_win" && event.tableId === unreadable.tableId && event.roundId === unreadable.roundId,
  );
  expect(wins).toEqual([]);
});

test("a minimised vendor window still takes the order", async () => {
  const session = await vendor.context().newCDPSession(vendor);
  const { windowId } = (await session.send("Browser.getWindowForTarget")) as { windowId: number };
  await session.send("Browser.setWindowBounds", { windowId, bounds: { windowState: "minimized" } });
  const { bounds } = (await session.send("Browser.getWindowBounds", { windowId })) as {
    bounds: { windowState: string };
  };
  expect(bounds.windowState).toBe("minimized");
  try {
    const order = await orderOn(SHOWN, "P", 20_000);
    expect(await send(order)).toEqual({ value: null });
    const bets = betsOf(order);
    expect(bets.every((bet) => bet.spot === "Player")).toBe(true);
    expect(bets.reduce((sum, bet) => sum + bet.amount, 0)).toBe(20_000);
    placedOrders.push(order);
  } finally {
    await session.send("Browser.setWindowBounds", { windowId, bounds: { windowState: "normal" } });
    await session.detach();
  }
});

test("each result pays out once, as the table paid it", async () => {
  await until(
    "the results of the rounds bet on",
    () =>
      placedOrders.every((order) =>
        site().ledger.rounds.some((round) => round.tableId === order.tableId && round.roundId === order.roundId),
      )
        ? true
        : undefined,
    60_000,
  );
  // The results reach the live channel with the page's next batch.
  await pause(2_000);
  const wins = (await pageEvents(page)).filter((event) => event.kind === "order_win");
  for (const order of placedOrders) {
    const key = `${order.tableId}/${order.roundId}`;
    const payouts = site().ledger.payouts.filter((payout) => `${payout.tableId}/${payout.roundId}` === key);
    expect(payouts, key).toHaveLength(1);
    // What the table paid back on a win or a tie, the live channel tells once; a loss it does not tell.
    const paidBack = payouts[0]?.amount ?? 0;
    const told = wins.filter((win) => `${win.tableId}/${win.roundId}` === key).map((win) => win.amount);
    expect(told, key).toEqual(paidBack > 0 ? [paidBack] : []);
  }
});
