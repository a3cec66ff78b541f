// Starts the built executable on the practice tables, with its own data folder, and connects to its browser.
import { type ChildProcess, spawn } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type Browser, chromium, type Page } from "@playwright/test";
import { type Practice, type PracticeOptions, startPractice } from "../practice/launcher/practice";
import { repositoryRoot } from "../practice/paths";
import { freePort, isMainPage } from "./harness";

export interface Desktop {
  practice: Practice;
  /** This run's copy of the executable, with its resources beside it. */
  executable: string;
  app: ChildProcess;
  browser: Browser;
  /** The main window's page. */
  page: Page;
  /** LOCALAPPDATA of the program: the product's data folder lies under it. */
  dataDir: string;
  /** The lines of the host event log so far. */
  hostLog(): string[];
  /** Kills the program at once, as a crash would, and starts it again on the same data folder. */
  restart(): Promise<void>;
  /**
   * Connects again once the program has started itself anew (after an update): to its browser, and to the main
   * window's page, which `page` then names.
   */
  reconnect(): Promise<Page>;
  /** The browser's debugging port. */
  debugPort: number;
  close(): Promise<void>;
}

function readOrEmpty(path: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

/**
 * The processes that run on this data folder, a folder of this run's own: the program, whatever it started again,
 * and their browsers (which name their profile in it).
 */
function processesOf(dataDir: string): number[] {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => pid !== process.pid)
    .filter(
      (pid) =>
        readOrEmpty(`/proc/${pid}/environ`).split("\0").includes(`LOCALAPPDATA=${dataDir}`) ||
        readOrEmpty(`/proc/${pid}/cmdline`).includes(`${dataDir}/`),
    );
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function until<T>(what: string, probe: () => Promise<T | undefined> | T | undefined, limitMs = 20_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const found = await probe();
    if (found !== undefined) return found;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await pause(100);
  }
}

/** `options` sets the tables' count, seed and pace; the data folder, the browser and its port are the harness's. */
export async function startDesktop(
  options: Pick<
    PracticeOptions,
    "tables" | "tableNames" | "seed" | "pace" | "speedRooms" | "roulette" | "unmarkedRoulette" | "inStep"
  > = {},
): Promise<Desktop> {
  const built = join(repositoryRoot(), "build", "release");
  if (!existsSync(join(built, "quorvane"))) throw new Error(`${built}/quorvane is not built: run ./dev build`);
  const dataDir = mkdtempSync(join(tmpdir(), "quorvane-e2e-"));
  // Each run has a copy of the executable and its resources, into whose `client` folder this run's practice
  // connection host goes, so that scenarios can run side by side.
  const appDir = join(dataDir, "app");
  cpSync(join(built, "resources"), join(appDir, "resources"), { recursive: true });
  cpSync(join(built, "quorvane"), join(appDir, "quorvane"));
  const executable = join(appDir, "quorvane");
  const debugPort = await freePort();
  const practice = await startPractice({
    ...options,
    dataDir,
    resourcesDir: join(appDir, "resources"),
    headless: true,
    debugPort,
  });

  // The instance lock and socket of this run lie in its own folder, so that another copy of the program elsewhere
  // on the machine does not take the start as a second instance.
  const runtimeDir = join(dataDir, "run");
  mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  const connect = async () => {
    const browser = await until(
      "the browser's debugging port",
      async () => {
        try {
          return await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`);
        } catch {
          return undefined;
        }
      },
      60_000,
    );
    const page = await until("the main window", () =>
      browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((candidate) => isMainPage(candidate.url())),
    );
    return { browser, page };
  };
  const launch = async (): Promise<{ app: ChildProcess; browser: Browser; page: Page }> => {
    const app = spawn(executable, [], {
      env: { ...process.env, ...practice.environment, XDG_RUNTIME_DIR: runtimeDir },
      stdio: "ignore",
    });
    return { app, ...(await connect()) };
  };
  const exited = (app: ChildProcess) =>
    app.exitCode !== null || app.signalCode !== null
      ? Promise.resolve()
      : Promise.race([new Promise((resolve) => app.once("exit", resolve)), pause(10_000)]);
  const logPath = join(dataDir, "Quorvane", "Desktop", "logs", "host.log");
  const desktop: Desktop = {
    practice,
    executable,
    ...(await launch()),
    dataDir,
    debugPort,
    hostLog: () => (existsSync(logPath) ? readFileSync(logPath, "utf8").split(/\r?\n/).filter(Boolean) : []),
    restart: async () => {
      await desktop.browser.close().catch(() => {});
      desktop.app.kill("SIGKILL");
      await exited(desktop.app);
      // The browser ends when its pipe closes; its port is free again once it has.
      await until("the old browser's end", async () => {
        try {
          const old = await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`, { timeout: 500 });
          await old.close();
          return undefined;
        } catch {
          return true;
        }
      });
      Object.assign(desktop, await launch());
    },
    reconnect: async () => {
      await desktop.browser.close().catch(() => {});
      const next = await connect();
      desktop.browser = next.browser;
      desktop.page = next.page;
      return next.page;
    },
    close: async () => {
      await desktop.browser.close().catch(() => {});
      if (desktop.app.exitCode === null && desktop.app.signalCode === null) {
        desktop.app.kill("SIGTERM");
        await exited(desktop.app);
      }
      // A program that started itself again is not this harness's child: it is found by its data folder.
      for (const pid of processesOf(dataDir)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // It ended meanwhile.
        }
      }
      await until("the end of the program's processes", () =>
        processesOf(dataDir).length === 0 ? true : undefined,
      ).catch(() => undefined);
      await practice.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
  return desktop;
}

export { pause, until };
