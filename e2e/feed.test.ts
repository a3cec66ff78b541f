// The vendor window on the practice multiplay page: what the page dealt (its tables, each round's opening, cards and
// result, and the wallet) reaches the main window's live channel once each, as the practice site's ledger has it.
import { expect, type Frame, type Page, test } from "@playwright/test";
import { type DealtRecord, type LedgerReading, readLedger } from "../practice/launcher/index";
import { type Desktop, startDesktop, until } from "./desktop";

const TABLES = 4;
const PACE = { bettingMs: 5_000, cardMs: 300, resultMs: 1_200, shuffleMs: 2_000 };
// Each table finishes this many rounds while the page is watched.
const WATCHED_ROUNDS = 3;
const STAKE = 10_000;

interface LiveMessage {
  type: string;
  state?: string;
  events?: PageEvent[];
  at: string;
}
type PageEvent = Record<string, unknown> & { kind: string; tableId?: string; roundId?: string };

/** Listens on the main window's live transport and opens the vendor window on `address`, as the interface does. */
async function openVendor(page: Page, address: string): Promise<void> {
  await page.waitForFunction(() => "__quorvaneLive" in window);
  await page.evaluate(async (address) => {
    const view = window as unknown as {
      __feedMessages: unknown[];
      __quorvaneLive: { onMessage(listener: (message: unknown) => void): () => void; open(url: string): Promise<void> };
    };
    view.__feedMessages = [];
    view.__quorvaneLive.onMessage((message) => view.__feedMessages.push(message));
    await view.__quorvaneLive.open(address);
  }, address);
}

const received = (page: Page): Promise<LiveMessage[]> =>
  page.evaluate(() => (window as unknown as { __feedMessages: LiveMessage[] }).__feedMessages);

const eventsOf = (messages: LiveMessage[]): PageEvent[] =>
  messages.filter((message) => message.type === "events").flatMap((message) => message.events ?? []);

/** The room list inside the multiplay page's sidebar frame. */
async function roomList(desktop: Desktop): Promise<{ vendor: Page; frame: Frame }> {
  return until(
    "the practice multiplay page in the vendor window",
    () => {
      const vendor = desktop.browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((page) => page.url().includes("/frontend/evo/"));
      const frame = vendor?.frames().find((candidate) => candidate.url().includes("mwLayout=sidebar"));
      return vendor && frame ? { vendor, frame } : undefined;
    },
    30_000,
  );
}

/** Stakes the selected chip on the Player spot of a table that takes bets for a few seconds more, as a person would. */
async function betOnPlayer(frame: Frame): Promise<void> {
  const row = await until("a table that takes bets", async () => {
    for (const candidate of await frame.locator('[data-role="table"][data-phase="betting"]').all()) {
      const seconds = Number(await candidate.locator('[data-role="timer"]').textContent());
      // At least three seconds left, so that the click lands while the table still takes it.
      if (seconds >= 4) return candidate;
    }
    return undefined;
  });
  await row.locator('[data-role="bet-spot-Player"]').click();
}

const roundKey = (event: { tableId?: unknown; roundId?: unknown }) => `${event.tableId}/${event.roundId}`;
const byTable = (left: { tableId: string }, right: { tableId: string }) => left.tableId.localeCompare(right.tableId);

/** Every table of the page, each once, by the names that the page shows. */
function expectTables(events: PageEvent[], ledger: LedgerReading): void {
  const lists = events.filter((event) => event.kind === "tables");
  const last = (lists.at(-1)?.tables ?? []) as { id: string; name: string; provider: string; gameType: string }[];
  expect(
    last.map(({ id, name, provider, gameType }) => ({ tableId: id, name, provider, gameType })).sort(byTable),
  ).toEqual(ledger.tables.map((table) => ({ ...table, provider: "evolution", gameType: "baccarat" })).sort(byTable));
}

/** Each result once and as dealt; none lost of the rounds that ended while the page was watched. */
function expectResults(events: PageEvent[], ledger: LedgerReading, watchedFrom: string): DealtRecord[] {
  const results = events.filter((event) => event.kind === "result");
  expect(results.map(roundKey)).toEqual([...new Set(results.map(roundKey))]);
  const dealt = new Map(ledger.rounds.map((round) => [roundKey(round), round]));
  const told = results.map((result) => {
    const round = dealt.get(roundKey(result));
    expect(round, roundKey(result)).toBeDefined();
    expect({ result: result.result, score: result.score, natural: result.natural }).toEqual({
      result: round?.winner,
      score: { player: round?.player, banker: round?.banker },
      natural: round?.natural,
    });
    return round as DealtRecord;
  });
  const lost = ledger.rounds.filter((round) => round.at > watchedFrom && !told.includes(round));
  expect(lost).toEqual([]);
  return told;
}

/**
 * Each told round: opened and closed once before its cards (but for the first of a table, which may have opened
 * before the page came), every card in the order dealt, the result last. No round is told that the tables did not
 * deal, but for the one each table stopped in.
 */
function expectRounds(events: PageEvent[], told: DealtRecord[], ledger: LedgerReading, stoppedIn: Set<string>): void {
  for (const round of told) {
    const steps = events.filter((event) => roundKey(event) === roundKey(round));
    const cards = steps.filter((event) => event.kind === "card").map(({ place, card }) => ({ place, card }));
    expect(cards, roundKey(round)).toEqual(round.cards);
    const kinds = steps.map((event) => event.kind);
    const first = told.find((other) => other.tableId === round.tableId) === round;
    const opened = kinds[0] === "betsopen" ? ["betsopen", "closed"] : [];
    if (!first) expect(opened, roundKey(round)).toHaveLength(2);
    expect(kinds, roundKey(round)).toEqual([...opened, ...cards.map(() => "card"), "result"]);
  }
  const dealt = new Set(ledger.rounds.map(roundKey));
  const strays = events.filter(
    (event) => typeof event.roundId === "string" && !dealt.has(roundKey(event)) && !stoppedIn.has(roundKey(event)),
  );
  expect(strays).toEqual([]);
}

/**
 * The wallet after each stake and payout of the ledger, from its start: what the page showed, in order. A lost stake's
 * payout of nothing leaves the wallet as it was.
 */
function walletSteps(ledger: LedgerReading): number[] {
  const changes = [
    ...ledger.bets.map((bet) => ({ at: bet.at, delta: -bet.amount })),
    ...ledger.payouts
      .filter((payout) => payout.amount !== 0)
      .map((payout) => ({ at: payout.at, delta: payout.amount })),
  ].sort((left, right) => left.at.localeCompare(right.at));
  const steps = [ledger.startBalance];
  for (const change of changes) steps.push((steps.at(-1) ?? 0) + change.delta);
  return steps;
}

let desktop: Desktop;
test.beforeAll(async () => {
  desktop = await startDesktop({ tables: TABLES, seed: 41, pace: PACE });
});
test.afterAll(async () => {
  await desktop?.close();
});

test("the page's tables, rounds, results and wallet reach the live channel once each", async () => {
  const site = desktop.practice.site;
  // The window comes in on tables already under way, as an operator's does.
  await until("a round dealt on every table", async () => {
    const ledger = await readLedger(site, "evolution");
    return ledger.tables.every((table) => ledger.rounds.some((round) => round.tableId === table.tableId))
      ? true
      : undefined;
  });
  await openVendor(desktop.page, site.gameUrl);
  const { vendor, frame } = await roomList(desktop);
  const watchedFrom = await until("the first page events", async () => {
    const first = (await received(desktop.page)).find((message) => message.type === "events");
    return first?.at;
  });

  await betOnPlayer(frame);
  await until(
    "the watched rounds",
    async () => {
      const ledger = await readLedger(site, "evolution");
      const done = ledger.tables.every(
        (table) =>
          ledger.rounds.filter((round) => round.tableId === table.tableId && round.at > watchedFrom).length >=
          WATCHED_ROUNDS,
      );
      return done ? true : undefined;
    },
    90_000,
  );
  await vendor.screenshot({ path: test.info().outputPath("vendor-window.png") });
  // The functions that native input and the round peek call on the page answer in its top document.
  const functions = await vendor.evaluate(() => {
    const view = window as unknown as Record<string, unknown>;
    const peek = view.__quorvaneEvolutionPeek as ((request: unknown) => { state: string; why: string }) | undefined;
    return {
      mount: typeof view.__quorvaneEvolutionMount,
      autoBet: typeof view.__quorvaneDemoAutoBet,
      demoSet: typeof view.__quorvaneDemoNativeSet,
      peek: peek?.({ action: "status" }),
    };
  });
  expect(functions).toEqual({
    mount: "function",
    autoBet: "function",
    demoSet: "function",
    peek: { state: "ended", why: "gone", seconds: null, ms: 0 },
  });
  // The tables stop where they are; what they showed last is given time to arrive, and judged whatever came.
  site.evolution.stop();
  const ledger = await readLedger(site, "evolution");
  const ended = ledger.rounds.filter((round) => round.at > watchedFrom).map(roundKey);
  await until("the last results and the wallet", async () => {
    const told = eventsOf(await received(desktop.page));
    const results = new Set(told.filter((event) => event.kind === "result").map(roundKey));
    const wallet = told.filter((event) => event.kind === "balance").at(-1)?.amount;
    return ended.every((key) => results.has(key)) && wallet === ledger.balance ? true : undefined;
  }).catch(() => undefined);
  const messages = await received(desktop.page);
  const events = eventsOf(messages);
  const states = messages.filter((message) => message.type === "state").map((message) => message.state);
  expect(states.slice(0, 2)).toEqual(["opening", "open"]);
  expect(states.slice(2).filter((state) => state !== "navigated")).toEqual([]);

  expectTables(events, ledger);
  const told = expectResults(events, ledger, watchedFrom);
  const stoppedIn = new Set(site.evolution.views().map((table) => `evo_${table.pageId}/${table.roundId}`));
  expectRounds(events, told, ledger, stoppedIn);

  // The wallet: the stake and its payout, in order, each once, ending where the ledger ends. The page tells an
  // unchanged wallet again now and then, for a main window that reloaded; those repeats say nothing new.
  expect(ledger.bets).toHaveLength(1);
  expect(ledger.bets[0]?.amount).toBe(STAKE);
  const balances = events
    .filter((event) => event.kind === "balance")
    .map((event) => event.amount)
    .filter((amount, index, all) => index === 0 || amount !== all[index - 1]);
  expect(balances).toEqual(walletSteps(ledger));
  expect(balances.at(-1)).toBe(ledger.balance);
  expect(ledger.refusals).toEqual([]);
});

/** A table list that names every table of the page as the page shows it, told since `from`. */
async function namedTablesSince(page: Page, from: number, ledger: LedgerReading): Promise<true | undefined> {
  const lists = eventsOf((await received(page)).slice(from)).filter((event) => event.kind === "tables");
  const last = (lists.at(-1)?.tables ?? []) as { id: string; name: string }[];
  const named = new Map(last.map((table) => [table.id, table.name]));
  return ledger.tables.every((table) => named.get(table.tableId) === table.name) ? true : undefined;
}

test("after the vendor page or the main window reloads, the feed comes back by itself, tables named", async () => {
  const site = desktop.practice.site;
  site.evolution.start();
  const ledger = await readLedger(site, "evolution");
  const { vendor } = await roomList(desktop);

  // The vendor page reloads under the same main window: its feed starts over on the new document.
  const before = (await received(desktop.page)).length;
  const reloadedAt = new Date().toISOString();
  await vendor.reload();
  await until("the table list again after the vendor page reloaded", () =>
    namedTablesSince(desktop.page, before, ledger),
  );
  await until(
    "a result dealt after the vendor page reloaded",
    async () => {
      const told = eventsOf((await received(desktop.page)).slice(before));
      const dealt = (await readLedger(site, "evolution")).rounds.filter((round) => round.at > reloadedAt);
      const results = new Set(told.filter((event) => event.kind === "result").map(roundKey));
      return dealt.some((round) => results.has(roundKey(round))) ? true : undefined;
    },
    30_000,
  );

  // The main window reloads and opens the vendor window on the same address, as the interface does by itself. The
  // vendor page stays as it was, so its rooms are not shown anew; the table list still comes, with the names.
  await desktop.page.reload();
  await openVendor(desktop.page, site.gameUrl);
  await until("the table list in the reloaded main window", () => namedTablesSince(desktop.page, 0, ledger), 30_000);
  const wallet = (await readLedger(site, "evolution")).balance;
  await until("the wallet in the reloaded main window", async () => {
    const told = eventsOf(await received(desktop.page)).filter((event) => event.kind === "balance");
    return told.at(-1)?.amount === wallet ? true : undefined;
  });
  site.evolution.stop();
});
