// A virtual run in the real program on the practice tables, once decided by the page itself (the connection host
// serves no start) and once by the practice server's run ledger, with a reload in the middle of the server run.
// Each settled bet is judged by the practice site's ledger of dealt rounds, which the program never reads, and the
// run's profit by the sum of its bets. Virtual play sends no stake to the page.
import { readFileSync } from "node:fs";
import { expect, type Page, test } from "@playwright/test";
import { statePath } from "../practice/connection-host/behaviour";
import { type DealtRecord, type LedgerReading, readLedger, writeBehaviour } from "../practice/launcher/index";
import {
  type PlacedBet,
  RunLedger,
  type SettledBet,
  type StoredLedger,
  type UploadItem,
} from "../web/src/domain/server";
import { type Desktop, startDesktop, until } from "./desktop";
import { createPattern, openSettings, openVendor, signIn } from "./screens";

const TABLES = 3;
const PACE = { bettingMs: 4_000, cardMs: 150, resultMs: 1_000, shuffleMs: 2_000 };
/** Settled bets that each run (and the server run again after the reload) waits for before it goes on. */
const SETTLED_PER_LEG = 6;

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
let page: Page;
const problems: string[] = [];

test.beforeAll(async () => {
  desktop = await startDesktop({ tables: TABLES, seed: 23, pace: PACE });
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

// What the page showed of its bets ---------------------------------------------------------------------------------

interface FeedNote {
  at: number;
  kind: string;
  tableId?: string;
  roundId?: string;
}
interface LineNote {
  at: number;
  text: string;
}
interface Recording {
  feed: FeedNote[];
  lines: LineNote[];
}

/**
 * Notes, on the page's own clock, each event that the vendor window sends the page and each line added to the log
 * while it is shown. A log line of a table belongs to the round that the table opened or ended last before it: the
 * rounds of one table lie seconds apart, the line follows its event within a reply's time.
 */
async function record(): Promise<void> {
  await page.waitForFunction(() => "__quorvaneLive" in window);
  await page.evaluate(() => {
    const view = window as unknown as {
      __virtualRun: Recording;
      __quorvaneLive: { onMessage(listener: (message: { type: string; events?: FeedNote[] }) => void): () => void };
    };
    const recording: Recording = { feed: [], lines: [] };
    view.__virtualRun = recording;
    view.__quorvaneLive.onMessage((message) => {
      if (message.type !== "events") return;
      for (const { kind, tableId, roundId } of message.events ?? []) {
        recording.feed.push({ at: performance.now(), kind, tableId, roundId });
      }
    });
    new MutationObserver((mutations) => {
      for (const mutation of mutations) {
        for (const node of mutation.addedNodes) {
          if (node instanceof HTMLLIElement && node.parentElement?.matches('[data-testid="log-list"]')) {
            recording.lines.push({ at: performance.now(), text: node.textContent ?? "" });
          }
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

const recording = (): Promise<Recording> =>
  page.evaluate(() => (window as unknown as { __virtualRun: Recording }).__virtualRun);

interface ShownBet {
  tableId: string;
  roundId: string;
  side: "P" | "B";
  amount: number;
  /** Null while the page has shown no settlement for it. */
  profit: number | null;
}

const amountOf = (text: string) => Number(text.replaceAll(",", ""));
/** An amount as the page writes it, with its sign in front and "원" after it. */
const signedAmount = (text: string) => (/^\s*[-−]/.test(text) ? -1 : 1) * Number(text.replace(/[^\d]/g, ""));
const PLACED = /🔥 \[(.+)\] \d+단계\([^)]+\)↳ (플레이어|뱅커) \| ([\d,]+) \|/;
const SETTLED =
  /🧾 \[(.+)\] \d+단계\([^)]+\)↳ 정산 → (?:자동 )?(?:적중\(\+([\d,]+)\)|미적중\(-?([\d,]+)\)|(무승부 \(유지\)))/;

/**
 * The automatic bets that the log showed, each with the round it was placed in: a table has at most one bet open,
 * and its settlement must follow the result of that same round.
 */
function shownBets({ feed, lines }: Recording, ledger: LedgerReading): ShownBet[] {
  // A table goes by its id until the page's room list has named it.
  const idOf = new Map(
    ledger.tables.flatMap(
      ({ tableId, name }) =>
        [
          [name, tableId],
          [tableId, tableId],
        ] as const,
    ),
  );
  const roundBefore = (kind: string, tableId: string, at: number) =>
    feed.findLast((note) => note.kind === kind && note.tableId === tableId && note.at < at)?.roundId;
  const bets: ShownBet[] = [];
  for (const line of lines) {
    const placed = PLACED.exec(line.text);
    const settled = SETTLED.exec(line.text);
    const name = placed?.[1] ?? settled?.[1];
    if (name === undefined) continue;
    const tableId = idOf.get(name) ?? "";
    expect(tableId, `the table of ${line.text}`).not.toBe("");
    const open = bets.find((bet) => bet.tableId === tableId && bet.profit === null);
    if (placed) {
      expect(open, `a second open bet on ${name}: ${line.text}`).toBeUndefined();
      const roundId = roundBefore("betsopen", tableId, line.at) ?? "";
      expect(roundId, `the round of ${line.text}`).not.toBe("");
      const side = placed[2] === "플레이어" ? "P" : "B";
      bets.push({ tableId, roundId, side, amount: amountOf(placed[3] ?? ""), profit: null });
    } else if (settled) {
      expect(open, `the bet of ${line.text}`).toBeDefined();
      if (!open) continue;
      expect(roundBefore("result", tableId, line.at), `the round settled by ${line.text}`).toBe(open.roundId);
      open.profit = settled[4] ? 0 : settled[2] ? amountOf(settled[2]) : -amountOf(settled[3] ?? "");
    }
  }
  return bets;
}

/** What a bet wins on the dealt result: a tie gives the stake back, Banker pays 95 per 100, floored. */
function dealtProfit(bet: ShownBet, round: DealtRecord): number {
  if (round.winner === "T") return 0;
  if (round.winner !== bet.side) return -bet.amount;
  return bet.side === "P" ? bet.amount : Math.floor((bet.amount * 95) / 100);
}

/**
 * Every bet settled, each by the dealt result of its own round; a bet whose result never reached the side that
 * decides (`heard`) is given back as a tie when its table opens the next round.
 */
function expectDealt(bets: ShownBet[], ledger: LedgerReading, heard: ReadonlySet<string>): void {
  const dealt = new Map(ledger.rounds.map((round) => [`${round.tableId}/${round.roundId}`, round]));
  for (const bet of bets) {
    const key = `${bet.tableId}/${bet.roundId}`;
    const round = dealt.get(key);
    expect(round, `the dealt round of ${key}`).toBeDefined();
    const profit = heard.has(key) ? dealtProfit(bet, round as DealtRecord) : 0;
    expect({ ...bet, winner: round?.winner }).toEqual({ ...bet, winner: round?.winner, profit });
  }
}

async function untilSettled(count: () => Promise<number> | number): Promise<void> {
  await until(
    `${SETTLED_PER_LEG} settled bets`,
    async () => ((await count()) >= SETTLED_PER_LEG ? true : undefined),
    90_000,
  );
}

const heardResults = ({ feed }: Recording) =>
  new Set(feed.filter((note) => note.kind === "result").map((note) => `${note.tableId}/${note.roundId}`));

/** Stops the run and waits until the bets it had placed are settled into its summary. */
async function stopAndSettle(): Promise<{ staked: number; profit: number }> {
  await byId("bottom-stop").click();
  await expect(byId("run-summary")).toContainText("⏹ 가상베팅 종료", { timeout: 20_000 });
  await expect(byId("run-summary")).not.toContainText("정산 대기 중", { timeout: 30_000 });
  const [staked, profit] = await byId("run-summary").locator(".hb-sum-fig dd").allTextContents();
  return { staked: signedAmount(staked ?? ""), profit: signedAmount(profit ?? "") };
}

const sum = (bets: ShownBet[], field: "amount" | "profit") => bets.reduce((total, bet) => total + (bet[field] ?? 0), 0);

/**
 * Reloads the main window, after which the bridge session and with it the connection host start again, and opens
 * the vendor window once more so that its feed reaches the new page.
 */
async function reload(): Promise<void> {
  await page.reload();
  await expect(byId("dashboard-shell")).toBeVisible({ timeout: 20_000 });
  await record();
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
}

/**
 * The practice server's own record of its last run: its journal played again through the run ledger, which gives
 * each bet that the server placed and settled, with its round, as the server told the page.
 */
function serverRecord() {
  const state = JSON.parse(readFileSync(statePath(desktop.practice.practiceDir), "utf8"));
  const stored: StoredLedger = state.ledgers[state.accounts[0].id];
  const run = stored.runs.at(-1);
  if (!run) throw new Error("the practice server kept no run");
  const replay = RunLedger.restore({ ...stored, runs: [{ ...run, journal: [] }] }, { newId: () => run.id });
  const placed: PlacedBet[] = [];
  const settled = new Map<string, SettledBet>();
  const heard = new Map<string, string | undefined>();
  for (const entry of run.journal as unknown as Record<string, unknown>[]) {
    const at = Number(entry.at);
    if (entry.op === "events") {
      const reply = replay.events(run.id, entry.events as UploadItem[], at);
      if (!reply.ok) throw new Error(reply.message);
      for (const event of entry.events as UploadItem[]) {
        if (event.kind === "result") heard.set(`${event.tableId}/${event.roundId}`, event.result);
      }
      placed.push(...reply.value.placedBets);
      for (const bet of reply.value.settledBets) settled.set(bet.id, bet);
    } else if (entry.op === "targets") {
      replay.targets(run.id, entry.tableIds as string[] | null, at);
    } else if (entry.op === "stop") {
      replay.stop(run.id, String(entry.reason), at);
    } else {
      throw new Error(`the run journal holds a ${String(entry.op)} this scenario does not play`);
    }
  }
  const record = replay.get(run.id, Date.now());
  const bets = placed.map((bet) => ({ ...bet, settled: settled.get(bet.id) ?? null }));
  return { record: record.ok ? record.value : null, bets, heard, orders: state.orders as unknown[] };
}

// The scenario -----------------------------------------------------------------------------------------------------

test("signs in, opens the practice site and adds the patterns", async () => {
  await signIn(page, desktop.practice.connectionCode);
  await openVendor(page, desktop.practice.site.gameUrl, TABLES);
  // After Player bet Banker and after Banker bet Player: a bet on nearly every round, ties and Banker wins among them.
  await openSettings(page, "patterns");
  await createPattern(page, "P-B\nB-P");
  // One pattern of two lines.
  await expect(page.locator('[data-testid^="pattern-item-"]')).toHaveCount(1);
});

test("a run that the connection host cannot start is decided on the page and settles as dealt", async () => {
  writeBehaviour(desktop.practice.practiceDir, { unserved: ["live.start"] });
  await reload();
  await openSettings(page, "logs");
  await byId("bottom-virtual-start").click();
  await expect(byId("title-mode-badge")).toHaveAttribute("data-engine", "local", { timeout: 10_000 });
  await expect(byId("log-list")).toContainText("서버 기록을 쓸 수 없어 이 PC 에서만 계산합니다.");
  const ledgerNow = () => readLedger(desktop.practice.site, "evolution");
  await untilSettled(
    async () => shownBets(await recording(), await ledgerNow()).filter((bet) => bet.profit !== null).length,
  );
  const summary = await stopAndSettle();

  const shown = await recording();
  const ledger = await ledgerNow();
  const bets = shownBets(shown, ledger);
  expect(bets.filter((bet) => bet.profit === null)).toEqual([]);
  expectDealt(bets, ledger, heardResults(shown));
  expect(summary).toEqual({ staked: sum(bets, "amount"), profit: sum(bets, "profit") });
  await page.screenshot({ path: test.info().outputPath("local-run.png") });
});

test("the conditions tab tells a run decided on this PC in the warning colour", async () => {
  writeBehaviour(desktop.practice.practiceDir, { unserved: ["live.start"] });
  await reload();
  await byId("bottom-virtual-start").click();
  await expect(byId("title-mode-badge")).toHaveAttribute("data-engine", "local", { timeout: 10_000 });
  await openSettings(page, "conditions");
  const notice = byId("cond-running-notice");
  await expect(notice).toContainText("이 PC 판단");
  expect(
    await notice.evaluate((node) => [getComputedStyle(node).borderLeftColor, getComputedStyle(node).backgroundColor]),
  ).toEqual(["rgb(243, 156, 18)", "rgba(243, 156, 18, 0.12)"]);
  await page.screenshot({ path: test.info().outputPath("local-run-conditions.png") });
  await stopAndSettle();
});

test("a run on the practice server settles as dealt and goes on after a reload", async () => {
  writeBehaviour(desktop.practice.practiceDir, { mode: "normal" });
  await reload();
  await openSettings(page, "logs");
  await byId("bottom-virtual-start").click();
  await expect(byId("title-mode-badge")).toContainText("가상 실행중", { timeout: 10_000 });
  await expect(byId("title-mode-badge")).not.toHaveAttribute("data-engine", "local");
  await expect(byId("log-list")).toContainText("가상베팅을 시작했습니다. (서버 기록)");
  await untilSettled(() => serverRecord().bets.filter((bet) => bet.settled !== null).length);

  const reloadedAt = new Date().toISOString();
  await reload();
  await expect(byId("title-mode-badge")).toContainText("가상 실행중", { timeout: 20_000 });
  await expect(byId("title-mode-badge")).not.toHaveAttribute("data-engine", "local");
  await openSettings(page, "logs");
  await expect(byId("log-list")).toContainText("앱을 다시 켜서 돌던 가상 실행을 그대로 이어갑니다.", {
    timeout: 20_000,
  });
  // The resumed run places and settles bets of its own.
  await untilSettled(
    () => serverRecord().bets.filter((bet) => bet.placedAt > reloadedAt && bet.settled !== null).length,
  );
  const summary = await stopAndSettle();

  const ledger = await readLedger(desktop.practice.site, "evolution");
  const { record, bets, heard, orders } = serverRecord();
  // What the page uploaded of each result is what was dealt.
  const dealt = new Map(ledger.rounds.map((round) => [`${round.tableId}/${round.roundId}`, round.winner]));
  for (const [key, result] of heard) expect(result, key).toBe(dealt.get(key));
  expect(bets.filter((bet) => bet.settled === null || bet.origin !== "auto")).toEqual([]);
  const judged = bets.map(({ tableId, roundId, side, amount, settled }) => ({
    tableId,
    roundId,
    side,
    amount,
    profit: settled?.profit ?? null,
  }));
  expectDealt(judged, ledger, new Set(heard.keys()));
  const staked = sum(judged, "amount");
  const profit = sum(judged, "profit");
  expect(record).toMatchObject({ state: "stopped", ledger: { pending: 0, staked, profit } });
  expect(summary).toEqual({ staked, profit });
  expect(orders).toEqual([]);
  await page.screenshot({ path: test.info().outputPath("server-run.png") });
});

test("sent no stake to the page and logged no console error", async () => {
  const ledger = await readLedger(desktop.practice.site, "evolution");
  expect(ledger.bets).toEqual([]);
  expect(ledger.refusals).toEqual([]);
  expect(problems).toEqual([]);
});
