// Start to the connect screen beside the bare browser showing an empty page, both started through the same practice
// browser wrapper on a fresh profile, in turn, so that a busy moment of the machine weighs on both alike.
// Each start is timed from the spawn to the first frame that shows the screen, read inside the page on the wall
// clock that the page and this process share: the connect screen's frame is found by a frame loop started once the
// driver reaches the page, and the empty page's frame is its first contentful paint.
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type Browser, chromium, type Page } from "@playwright/test";
import { freePort } from "../e2e/harness";
import { startPractice } from "../practice/launcher/practice";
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

async function main(): Promise<void> {
  const root = repositoryRoot();
  const executable = join(root, "build", "release", "quorvane");
  if (!existsSync(executable)) throw new Error(`${executable} is not built: run ./dev build`);
  const programMs: number[] = [];
  const bareMs: number[] = [];
  // Where the program's time goes: the spawn to the entry page's navigation, and that to its scripts being run.
  const navigationMs: number[] = [];
  const scriptsMs: number[] = [];
  // Then from the scripts run to the connect screen, which waits for the session's status from the connection host.
  const statusMs: number[] = [];
  for (let start = 0; start < STARTS; start += 1) {
    const dataDir = mkdtempSync(join(tmpdir(), "quorvane-bench-start-"));
    const port = await freePort();
    const practice = await startPractice({ dataDir, headless: true, debugPort: port });
    try {
      // The program, on a data folder of its own.
      const runtimeDir = join(dataDir, "run");
      mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
      let spawned = now();
      const app = spawn(executable, [], {
        env: { ...process.env, ...practice.environment, XDG_RUNTIME_DIR: runtimeDir },
        stdio: "ignore",
      });
      try {
        const { browser, page } = await attach(port, (url) => url.startsWith("http://quorvane.localhost/"));
        const shownAt = (await connectScreenShown(page)) - spawned;
        const steps = await page.evaluate(() => {
          const navigation = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming | undefined;
          return { started: performance.timeOrigin, scripts: navigation?.domContentLoadedEventEnd ?? 0 };
        });
        navigationMs.push(steps.started - spawned);
        scriptsMs.push(steps.scripts);
        statusMs.push(shownAt - (steps.started - spawned) - steps.scripts);
        programMs.push(shownAt);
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

      // The bare browser through the same wrapper, on a fresh profile of its own.
      const profile = join(dataDir, "bare-profile");
      spawned = now();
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
      rmSync(dataDir, { recursive: true, force: true });
    }
  }
  const ok = report({
    what: "start to the connect screen",
    figureMs: median(programMs),
    floorMs: median(bareMs),
    floorWhat: "the bare browser showing an empty page",
    goal: ALLOWED_RATIO,
    samples: STARTS,
    // The interface's own loading, after the browser is up, is most of the difference (see the line below).
    binding: false,
  });
  console.log(
    `  of which: spawn to the entry page's navigation ${median(navigationMs).toFixed(0)} ms, ` +
      `navigation to its scripts run ${median(scriptsMs).toFixed(0)} ms, ` +
      `scripts run to the connect screen ${median(statusMs).toFixed(0)} ms`,
  );
  process.exitCode = ok ? 0 : 1;
}

await main();
