// Start to the connect screen beside the bare browser showing an empty page, both started through the same practice
// browser wrapper on a fresh profile, in turn, so that a busy moment of the machine weighs on both alike.
// Each start is timed from the spawn to the first frame that shows the screen, read inside the page on the wall
// clock that the page and this process share: the connect screen's frame is found by a frame loop started once the
// driver reaches the page, and the empty page's frame is its first contentful paint.
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { type Browser, chromium, type Page } from "@playwright/test";
import { freePort } from "../e2e/harness";
import { installConnectionHost } from "../practice/connection-host/install";
import { type Practice, startPractice } from "../practice/launcher/practice";
import { repositoryRoot } from "../practice/paths";
import { median, now, pause, report, until } from "./measure";

const STARTS = 7;
const ALLOWED_RATIO = 1.3;
const EMPTY_PAGE = "data:text/html,<title>empty</title><p>.</p>";

async function attach(port: number, wanted: (url: string) => boolean): Promise<{ browser: Browser; page: Page }> {
  const browser = await until(
    "the browser's debugging port",
    async () => {
      try {
        return await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 2_000 });
      } catch {
        return undefined;
      }
    },
    30_000,
    5,
  );
  const page = await until(
    "the page",
    () =>
      browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((candidate) => wanted(candidate.url())),
    30_000,
    5,
  );
  return { browser, page };
}

async function ended(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exit = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await Promise.race([exit, pause(10_000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
}

/** The wall-clock time of the first frame that shows the connect screen, or of the check when it was there first. */
async function connectScreenShown(page: Page): Promise<number> {
  return await page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const check = () => {
          if (document.querySelector('[data-testid="connect-code"]')) {
            resolve(performance.timeOrigin + performance.now());
          } else {
            requestAnimationFrame(check);
          }
        };
        check();
      }),
  );
}

async function firstPaint(page: Page): Promise<number> {
  return await until(
    "the empty page's first paint",
    () =>
      page.evaluate(() => {
        const paint = performance.getEntriesByName("first-contentful-paint")[0];
        return paint ? performance.timeOrigin + paint.startTime : undefined;
      }),
    30_000,
    5,
  );
}

/** A browser's helper processes may still write to its profile for a moment after the browser itself ended. */
async function removeFolder(folder: string): Promise<void> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (error) {
      if (attempt >= 50) throw error;
      await pause(100);
    }
  }
}

/** The program's own trace of its start: each step's milliseconds since the process began, from its event log. */
function startSteps(dataDir: string): Map<string, number> {
  const steps = new Map<string, number>();
  const logs = readdirSync(dataDir, { recursive: true, encoding: "utf8" }).filter((path) =>
    path.endsWith(join("logs", "host.log")),
  );
  for (const log of logs) {
    const line = readFileSync(join(dataDir, log), "utf8")
      .split("\r\n")
      .find((candidate) => candidate.includes(" event=start_steps"));
    for (const field of line?.split(" ").slice(4) ?? []) {
      const [name, ms] = field.split("=");
      if (name && ms) steps.set(name, Number(ms));
    }
  }
  return steps;
}

/** One start of a program build to its connect screen, on a data folder of its own. */
interface Start {
  shownMs: number;
  navigationMs: number;
  scriptsMs: number;
  statusMs: number;
  steps: Map<string, number>;
}

async function startProgram(executable: string, practice: Practice, port: number, dataDir: string): Promise<Start> {
  mkdirSync(dataDir, { recursive: true });
  const runtimeDir = join(dataDir, "run");
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  const spawned = now();
  const app = spawn(executable, [], {
    env: { ...process.env, ...practice.environment, LOCALAPPDATA: dataDir, XDG_RUNTIME_DIR: runtimeDir },
    stdio: "ignore",
  });
  let start: Omit<Start, "steps">;
  try {
    const { browser, page } = await attach(port, (url) => url.startsWith("http://quorvane.localhost/"));
    const shownMs = (await connectScreenShown(page)) - spawned;
    const timing = await page.evaluate(() => {
      const navigation = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming | undefined;
      return { started: performance.timeOrigin, scripts: navigation?.domContentLoadedEventEnd ?? 0 };
    });
    const navigationMs = timing.started - spawned;
    start = { shownMs, navigationMs, scriptsMs: timing.scripts, statusMs: shownMs - navigationMs - timing.scripts };
    await browser.close();
  } finally {
    await ended(app);
  }
  await until("the program's browser to end", async () => {
    try {
      await (await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { timeout: 300 })).close();
      return undefined;
    } catch {
      return true;
    }
  });
  return { ...start, steps: startSteps(dataDir) };
}

async function main(): Promise<void> {
  const root = repositoryRoot();
  const executable = join(root, "build", "release", "quorvane");
  if (!existsSync(executable)) throw new Error(`${executable} is not built: run ./dev build`);
  // Another build to compare with, started in the same rounds: QUORVANE_BENCH_BASELINE names its executable, with its
  // resources beside it as the build leaves them.
  const baseline = process.env.QUORVANE_BENCH_BASELINE || undefined;
  if (baseline && !existsSync(baseline)) throw new Error(`${baseline} does not exist`);
  const builds = [executable, ...(baseline ? [baseline] : [])];
  const starts = new Map<string, Start[]>(builds.map((build) => [build, []]));
  const bareMs: number[] = [];
  for (let round = 0; round < STARTS; round += 1) {
    const dataDir = mkdtempSync(join(tmpdir(), "quorvane-bench-start-"));
    const port = await freePort();
    const practice = await startPractice({ dataDir, headless: true, debugPort: port });
    try {
      if (baseline) installConnectionHost(join(dirname(baseline), "resources"), practice.practiceDir);
      // In turn, each build first in every other round.
      const order = round % 2 === 0 ? builds : [...builds].reverse();
      for (const [index, build] of order.entries()) {
        starts.get(build)?.push(await startProgram(build, practice, port, join(dataDir, `program-${index}`)));
      }

      // The bare browser through the same wrapper, on a fresh profile of its own.
      const profile = join(dataDir, "bare-profile");
      const spawned = now();
      const bare = spawn(
        practice.wrapperPath,
        [
          `--user-data-dir=${profile}`,
          "--no-first-run",
          "--no-default-browser-check",
          // As the program passes it: only when run as root.
          ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
          `--app=${EMPTY_PAGE}`,
        ],
        { stdio: "ignore" },
      );
      try {
        const { browser, page } = await attach(port, (url) => url.startsWith("data:text/html"));
        bareMs.push((await firstPaint(page)) - spawned);
        await browser.close();
      } finally {
        await ended(bare);
      }
    } finally {
      await practice.close();
      await removeFolder(dataDir);
    }
  }
  let ok = true;
  for (const build of builds) {
    const measured = starts.get(build) ?? [];
    const of = (figure: (start: Start) => number) => median(measured.map(figure)).toFixed(0);
    const met = report({
      what: build === executable ? "start to the connect screen" : `start to the connect screen of ${build}`,
      figureMs: median(measured.map((start) => start.shownMs)),
      floorMs: median(bareMs),
      floorWhat: "the bare browser showing an empty page",
      goal: ALLOWED_RATIO,
      samples: measured.length,
      // The interface's own loading, after the browser is up, is most of the difference (see the lines below).
      binding: false,
    });
    if (build === executable) ok = met;
    console.log(
      `  of which: spawn to the entry page's navigation ${of((start) => start.navigationMs)} ms, ` +
        `navigation to its scripts run ${of((start) => start.scriptsMs)} ms, ` +
        `scripts run to the connect screen ${of((start) => start.statusMs)} ms`,
    );
    // The program's own steps, by name in the order of their first start.
    const steps = new Map<string, number[]>();
    for (const start of measured) {
      for (const [step, ms] of start.steps) steps.set(step, [...(steps.get(step) ?? []), ms]);
    }
    if (steps.size > 0) {
      const listed = [...steps].map(([step, ms]) => `${step} ${median(ms).toFixed(0)}`);
      console.log(`  its own steps, ms from its start (median): ${listed.join(", ")}`);
    }
  }
  process.exitCode = ok ? 0 : 1;
}

await main();
