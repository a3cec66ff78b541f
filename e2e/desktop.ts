// Starts the built executable on the practice tables, with its own data folder, and connects to its browser.
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { type Browser, chromium, type Page } from "@playwright/test";
import { type Practice, type PracticeOptions, startPractice } from "../practice/launcher/practice";
import { repositoryRoot } from "../practice/paths";

export interface Desktop {
  practice: Practice;
  app: ChildProcess;
  browser: Browser;
  /** The main window's page. */
  page: Page;
  /** The lines of the host event log so far. */
  hostLog(): string[];
  /** The local application data folder of this run, and the browser's debugging port. */
  dataDir: string;
  debugPort: number;
  close(): Promise<void>;
}

async function freePort(): Promise<number> {
  return await new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => resolve(typeof address === "object" && address !== null ? address.port : 0));
    });
  });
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
export async function startDesktop(options: Pick<PracticeOptions, "tables" | "seed" | "pace"> = {}): Promise<Desktop> {
  const root = repositoryRoot();
  const executable = join(root, "build", "release", "quorvane");
  if (!existsSync(executable)) throw new Error(`${executable} is not built: run ./dev build`);
  const dataDir = mkdtempSync(join(tmpdir(), "quorvane-e2e-"));
  const debugPort = await freePort();
  const practice = await startPractice({ ...options, dataDir, headless: true, debugPort });

  // The instance lock and socket of this run lie in its own folder, so that another copy of the program elsewhere
  // on the machine does not take the start as a second instance.
  const runtimeDir = join(dataDir, "run");
  mkdirSync(runtimeDir, { mode: 0o700 });
  const app = spawn(executable, [], {
    env: { ...process.env, ...practice.environment, XDG_RUNTIME_DIR: runtimeDir },
    stdio: "ignore",
  });
  const browser = await until("the browser's debugging port", async () => {
    try {
      return await chromium.connectOverCDP(`http://127.0.0.1:${debugPort}`);
    } catch {
      return undefined;
    }
  });
  const page = await until("the main window", () =>
    browser
      .contexts()
      .flatMap((context) => context.pages())
      .find((candidate) => candidate.url().startsWith("http://quorvane.localhost/")),
  );
  const logPath = join(dataDir, "Quorvane", "Desktop", "logs", "host.log");
  return {
    practice,
    app,
    browser,
    page,
    dataDir,
    debugPort,
    hostLog: () => (existsSync(logPath) ? readFileSync(logPath, "utf8").split(/\r?\n/).filter(Boolean) : []),
    close: async () => {
      await browser.close().catch(() => {});
      if (app.exitCode === null && app.signalCode === null) {
        app.kill("SIGTERM");
        await Promise.race([new Promise((resolve) => app.once("exit", resolve)), pause(10_000)]);
      }
      await practice.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export { pause, until };
