// The dashboard with 60 practice tables dealing, in the real program. Two figures, each beside its bound:
// - foreign card redraws: a card drawn again while nothing it shows changed (its markup is the same as after its
//   last drawing) and its own table had no event for 2 s, that is, drawn for another table's event: there must be
//   none. Redraws for an event of the card's own table that changed nothing it shows are counted beside them;
// - the share of the main window's main-thread tasks that stay under 50 ms, and the longest of them, read from a
//   browser trace, with what ran in the longest ones as the timeline names it.
// - the host's own memory (the program's process, not its browser) while the 60 tables deal: under 40 MB and not
//   growing. It is read for QUORVANE_BENCH_MEMORY_MINUTES (3 by default; `./dev bench --full` sets 30) from the
//   moment the cards are up, through the two measurements above; growth compares the last third of the readings
//   with the first third after the first minute.
// The redraws are counted through the component library's developer-tool hook, installed before the page loads;
// the counting stays off while the trace runs, so that it costs the traced tasks nothing.
import { readFileSync } from "node:fs";
import type { Page } from "@playwright/test";
import { type Desktop, startDesktop, until } from "../e2e/desktop";
import { attempt, median } from "./measure";

const TABLES = 60;
const TRACE_MS = 30_000;
const COUNT_MS = 30_000;
const LONG_TASK_MS = 50;
const SHORT_TASKS_AT_LEAST = 0.999;
const LONGEST_TASK_AT_MOST_MS = 200;
const LONG_TASKS_NAMED = 3;
const FOREIGN_REDRAWS_AT_MOST = 0;
const VENDOR_ROW_PX = 168;
const PACE = { bettingMs: 5_000, cardMs: 150, resultMs: 800, shuffleMs: 1_500 };
const MEMORY_MINUTES = Number(process.env.QUORVANE_BENCH_MEMORY_MINUTES ?? "3");
const MEMORY_EVERY_MS = 5_000;
const MEMORY_WARMUP_MS = 60_000;
const MEMORY_AT_MOST_MB = 40;
const GROWTH_AT_MOST_MB = 1;

/** Resident megabytes of one process, from the kernel's own count. */
function residentMb(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, "utf8")
    .split("\n")
    .find((entry) => entry.startsWith("VmRSS:"));
  const kilobytes = Number(line?.split(/\s+/)[1]);
  if (!Number.isFinite(kilobytes)) throw new Error(`no resident size for process ${pid}`);
  return kilobytes / 1024;
}

/** Reads the program's memory every few seconds until `stop` is called; gives the readings after its warm-up. */
function watchMemory(pid: number): { stop(): { warm: number[]; all: number[] } } {
  const started = Date.now();
  const readings: { atMs: number; mb: number }[] = [];
  const read = () => readings.push({ atMs: Date.now() - started, mb: residentMb(pid) });
  read();
  const timer = setInterval(read, MEMORY_EVERY_MS);
  return {
    stop: () => {
      clearInterval(timer);
      read();
      return {
        warm: readings.filter((reading) => reading.atMs >= MEMORY_WARMUP_MS).map((reading) => reading.mb),
        all: readings.map((reading) => reading.mb),
      };
    },
  };
}

/** Prints the memory figure; true when it stays under its bound and does not grow. */
function memoryVerdict(readings: { warm: number[]; all: number[] }, minutes: number): boolean {
  const { warm, all } = readings;
  if (warm.length < 6) throw new Error("too few memory readings after the warm-up");
  const third = Math.floor(warm.length / 3);
  const early = median(warm.slice(0, third));
  const late = median(warm.slice(-third));
  const peak = Math.max(...all);
  const growth = late - early;
  const ok = peak < MEMORY_AT_MOST_MB && growth <= GROWTH_AT_MOST_MB;
  console.log(
    `host memory with ${TABLES} tables dealing for ${minutes.toFixed(1)} min (${all.length} readings): ` +
      `peak ${peak.toFixed(1)} MB (under ${MEMORY_AT_MOST_MB} MB), median ${early.toFixed(1)} MB early and ` +
      `${late.toFixed(1)} MB late, growth ${growth.toFixed(2)} MB (at most ${GROWTH_AT_MOST_MB}) ` +
      `${ok ? "ok" : "too much"}`,
  );
  return ok;
}

interface RedrawCounts {
  redraws: number;
  wasted: number;
  foreign: number;
  commits: number;
}

// Runs in the page before the interface's own scripts. A host element whose id is "table-<id>" is a card; the card
// was drawn in a commit when that element, or any element inside it, got new props. Subtrees whose children are
// the previous commit's are skipped, as nothing under them was drawn.
function installRedrawCounter(): void {
  const counts = { redraws: 0, wasted: 0, foreign: 0, commits: 0 };
  const markup = new Map<string, string>();
  const lastEvent = new Map<string, number>();
  const state = { on: false, counts, lastEvent };
  interface Fiber {
    tag: number;
    child: Fiber | null;
    sibling: Fiber | null;
    alternate: Fiber | null;
    memoizedProps: unknown;
    stateNode: { id?: unknown } | null;
  }
  const HOST = 5;
  // A card may redraw for an event of its own table that changes nothing it shows; within this time of one, a
  // redraw is the table's own.
  const OWN_EVENT_MS = 2_000;
  const visit = (fiber: Fiber, card: string | null, drawn: Set<string>) => {
    for (let child = fiber.child; child; child = child.sibling) {
      let inside = card;
      const previous = child.alternate;
      if (child.tag === HOST) {
        const id = child.stateNode?.id;
        if (typeof id === "string" && id.startsWith("table-")) inside = id;
        if (inside && (previous === null || child.memoizedProps !== previous.memoizedProps)) drawn.add(inside);
      }
      if (previous === null || child.child !== previous.child) visit(child, inside, drawn);
    }
  };
  Object.defineProperty(window, "__REACT_DEVTOOLS_GLOBAL_HOOK__", {
    value: {
      supportsFiber: true,
      renderers: new Map(),
      inject: () => 1,
      checkDCE: () => {},
      onScheduleFiberRoot: () => {},
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
      onCommitFiberRoot: (_renderer: number, root: { current: Fiber }) => {
        if (!state.on) return;
        const drawn = new Set<string>();
        visit(root.current, null, drawn);
        counts.commits += 1;
        for (const id of drawn) {
          const now = document.getElementById(id)?.outerHTML ?? "";
          counts.redraws += 1;
          if (markup.get(id) === now) {
            counts.wasted += 1;
            const own = lastEvent.get(id.slice("table-".length));
            if (own === undefined || performance.now() - own > OWN_EVENT_MS) counts.foreign += 1;
          }
          markup.set(id, now);
        }
      },
    },
  });
  Object.defineProperty(window, "__benchRedraws", { value: state });
}

async function openTables(desktop: Desktop, page: Page): Promise<void> {
  const byId = (id: string) => page.locator(`[data-testid="${id}"]`);
  await byId("connect-code").fill(desktop.practice.connectionCode);
  await byId("connect-submit").click();
  await byId("dashboard-shell").waitFor({ timeout: 20_000 });
  if ((await byId("dashboard-shell").getAttribute("data-settings")) !== "open") await byId("settings-gear").click();
  await byId("settings-tab-connect").click();
  await byId("live-vendor-url").fill(desktop.practice.site.gameUrl);
  await byId("live-vendor-open").click();
  await byId("settings-close").click();
  // The vendor's room list draws only the rows in view, and the page scripts read only those: a window as tall as
  // the whole list keeps every table dealing.
  const vendorPage = await until("the vendor window", () =>
    desktop.browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((candidate) => candidate.url().startsWith(desktop.practice.site.gameUrl.split("#")[0] ?? "")),
  );
  await vendorPage.setViewportSize({ width: 1280, height: TABLES * VENDOR_ROW_PX + 400 });
  // The reference density draws the felt and the road of every card: the heavier of the two.
  await page.getByTestId("view-menu").first().click();
  await page.locator(".hb-view-option", { hasText: "기본" }).click();
  await page.keyboard.press("Escape");
  await until("the reference density", async () =>
    (await byId("dashboard-shell").getAttribute("data-density")) === "reference" ? true : undefined,
  );
  await until(
    `${TABLES} cards`,
    async () => ((await page.locator('[data-testid^="table-card-"]').count()) >= TABLES ? true : undefined),
    60_000,
  );
}

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts?: number;
  dur?: number;
  args?: { name?: string; data?: { url?: string; functionName?: string; type?: string; lineNumber?: number } };
}

interface MainTask {
  ms: number;
  /** The longest pieces of work inside the task, as the timeline names them. */
  inside: string;
}

function pieceName(event: TraceEvent): string {
  const data = event.args?.data;
  const where = data?.functionName || data?.type || (data?.url ? data.url.split("/").pop() : "");
  return where ? `${event.name} ${where}` : event.name;
}

const TASK_EVENTS = new Set(["ThreadControllerImpl::RunTask", "RunTask"]);

/** The tasks on the main thread of the renderer that runs the interface's scripts, with what the longest ran. */
function mainThreadTasks(trace: Buffer): MainTask[] {
  const parsed = JSON.parse(trace.toString("utf8")) as { traceEvents: TraceEvent[] } | TraceEvent[];
  const events = Array.isArray(parsed) ? parsed : parsed.traceEvents;
  const interfacePids = new Set(
    events
      .filter(
        (event) => event.name === "FunctionCall" && event.args?.data?.url?.startsWith("http://quorvane.localhost/"),
      )
      .map((event) => event.pid),
  );
  const threads = new Set(
    events
      .filter(
        (event) =>
          event.name === "thread_name" && event.args?.name === "CrRendererMain" && interfacePids.has(event.pid),
      )
      .map((event) => `${event.pid}:${event.tid}`),
  );
  const onThread = events.filter((event) => event.ph === "X" && threads.has(`${event.pid}:${event.tid}`));
  const pieces = onThread.filter((event) => !TASK_EVENTS.has(event.name));
  return onThread
    .filter((event) => TASK_EVENTS.has(event.name))
    .map((task) => {
      const ms = (task.dur ?? 0) / 1_000;
      if (ms < LONG_TASK_MS) return { ms, inside: "" };
      const start = task.ts ?? 0;
      const end = start + (task.dur ?? 0);
      // By name: how often it ran in the task and for how long in all. Pieces nested in another of the same name
      // count once.
      const within = new Map<string, { count: number; ms: number; until: number }>();
      for (const piece of pieces) {
        const at = piece.ts ?? 0;
        if (piece.tid !== task.tid || at < start || at >= end) continue;
        const name = pieceName(piece);
        const sum = within.get(name) ?? { count: 0, ms: 0, until: 0 };
        if (at >= sum.until) {
          sum.count += 1;
          sum.ms += (piece.dur ?? 0) / 1_000;
          sum.until = at + (piece.dur ?? 0);
        }
        within.set(name, sum);
      }
      const inside = [...within]
        .sort((a, b) => b[1].ms - a[1].ms)
        .slice(0, 4)
        .map(([name, sum]) => `${name} ${sum.count}x ${sum.ms.toFixed(0)} ms`)
        .join(", ");
      return { ms, inside };
    });
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function main(): Promise<void> {
  const desktop = await startDesktop({ tables: TABLES, seed: 60, pace: PACE });
  let failed = false;
  try {
    const { page, browser } = desktop;
    await page.setViewportSize({ width: 1440, height: 960 });
    await page.addInitScript(installRedrawCounter);
    await page.reload();
    await openTables(desktop, page);
    const memoryStarted = Date.now();
    const pid = desktop.app.pid;
    if (pid === undefined) throw new Error("the program has no process id");
    const memory = watchMemory(pid);
    await pause(5_000);

    const tasksWhat = `main-thread tasks with ${TABLES} tables dealing`;
    const tasksOk = await attempt(tasksWhat, async () => {
      await browser.startTracing(page, { categories: ["devtools.timeline", "toplevel"] });
      await pause(TRACE_MS);
      const tasks = mainThreadTasks(await browser.stopTracing());
      if (tasks.length === 0) throw new Error("the trace holds no task of the main window");
      const short = tasks.filter((task) => task.ms < LONG_TASK_MS).length / tasks.length;
      const longest = Math.max(...tasks.map((task) => task.ms));
      const ok = short >= SHORT_TASKS_AT_LEAST && longest <= LONGEST_TASK_AT_MOST_MS;
      console.log(
        `${tasksWhat}: ${tasks.length} in ${TRACE_MS / 1_000} s, ` +
          `${(short * 100).toFixed(2)} % under ${LONG_TASK_MS} ms (at least ${SHORT_TASKS_AT_LEAST * 100} %), ` +
          `longest ${longest.toFixed(1)} ms (at most ${LONGEST_TASK_AT_MOST_MS}) ${ok ? "ok" : "too slow"}`,
      );
      const long = tasks.filter((task) => task.ms >= LONG_TASK_MS).sort((a, b) => b.ms - a.ms);
      for (const task of long.slice(0, LONG_TASKS_NAMED)) {
        console.log(`  a task of ${task.ms.toFixed(0)} ms: ${task.inside || "nothing the timeline names"}`);
      }
      return ok;
    });

    const redrawsWhat = `card redraws with ${TABLES} tables dealing`;
    const redrawsOk = await attempt(redrawsWhat, async () => {
      await page.evaluate(() => {
        const seen = window as unknown as {
          __benchRedraws: { on: boolean; lastEvent: Map<string, number> };
          __quorvaneLive: { onMessage(listener: (message: unknown) => void): unknown };
        };
        const { lastEvent } = seen.__benchRedraws;
        seen.__quorvaneLive.onMessage((message) => {
          const { type, events } = message as { type?: string; events?: { tableId?: unknown }[] };
          if (type !== "events" || !Array.isArray(events)) return;
          for (const event of events)
            if (typeof event.tableId === "string") lastEvent.set(event.tableId, performance.now());
        });
        seen.__benchRedraws.on = true;
      });
      await pause(COUNT_MS);
      const counts = await page.evaluate(() => {
        const state = (window as unknown as { __benchRedraws: { on: boolean; counts: RedrawCounts } }).__benchRedraws;
        state.on = false;
        return state.counts;
      });
      if (counts.redraws === 0) throw new Error("no card was drawn while the tables dealt");
      const ok = counts.foreign <= FOREIGN_REDRAWS_AT_MOST;
      console.log(
        `${redrawsWhat}: ${counts.redraws} in ${counts.commits} commits, ` +
          `${counts.foreign} for another table's event (at most ${FOREIGN_REDRAWS_AT_MOST}), ` +
          `${counts.wasted - counts.foreign} for an own event that changed nothing shown ${ok ? "ok" : "too many"}`,
      );
      return ok;
    });

    const memoryOk = await attempt(`host memory with ${TABLES} tables dealing`, async () => {
      await pause(Math.max(0, memoryStarted + MEMORY_MINUTES * 60_000 - Date.now()));
      return memoryVerdict(memory.stop(), (Date.now() - memoryStarted) / 60_000);
    });
    failed = tasksOk !== true || redrawsOk !== true || memoryOk !== true;
  } finally {
    await desktop.close();
  }
  process.exitCode = failed ? 1 : 0;
}

await main();
