import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { chmodSync, cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { type Browser, chromium, type Page } from "@playwright/test";

export const executable = resolve(import.meta.dirname, "../build/release/quorvane");
export const entryPage = "http://quorvane.localhost/index.html";
/** Whether `url` is the main window's page: the vendor window's menu is a page of the same origin. */
export const isMainPage = (url: string) => url.startsWith(entryPage);

function browserPath(): string {
  for (const candidate of (process.env.PATH ?? "").split(":")) {
    const path = join(candidate, "chromium");
    if (candidate !== "" && existsSync(path)) return path;
  }
  throw new Error("The scenarios need chromium on PATH.");
}

export async function freePort(): Promise<number> {
  return new Promise((done, failed) => {
    const server = createServer();
    server.once("error", failed);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address !== null ? done(address.port) : failed()));
    });
  });
}

export async function waitFor<T>(what: string, check: () => T | undefined | Promise<T | undefined>, limitMs = 15_000) {
  const deadline = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}.`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** A script for the main window's page that runs a command and gives how it settled. */
export const invoke = (command: string, args: Record<string, unknown> = {}) =>
  `globalThis.__quorvaneHost.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})` +
  `.then((value) => ({ value }), (error) => ({ error: String(error) }))`;

export interface Ended {
  code: number | null;
  signal: NodeJS.Signals | null;
  stderr: string;
}

/** One run of the executable in a folder of its own, with the data folder, the instance names and the browser. */
export class Session {
  readonly folder = mkdtempSync(join(tmpdir(), "quorvane-e2e-"));
  readonly localAppData = join(this.folder, "appdata");
  readonly dataDir = join(this.localAppData, "Quorvane", "Desktop");
  readonly profile = join(this.dataDir, "browser");
  port = 0;
  host?: ChildProcess;
  browser?: Browser;
  private stderr = "";
  private ended?: Promise<Ended>;

  /** Whether the application starts its keeper; off unless a scenario is about it. */
  keeper = false;

  environment(): NodeJS.ProcessEnv {
    const environment: NodeJS.ProcessEnv = {
      ...process.env,
      LOCALAPPDATA: this.localAppData,
      XDG_RUNTIME_DIR: join(this.folder, "run"),
      QUORVANE_NO_KEEPER: "1",
      QUORVANE_BROWSER: join(this.folder, "browser"),
    };
    if (this.keeper) delete environment.QUORVANE_NO_KEEPER;
    return environment;
  }

  /** Starts the executable with `args` and waits for its end. */
  run(args: string[], limitMs = 15_000, environment: NodeJS.ProcessEnv = {}, program = executable): Promise<Ended> {
    const child = spawn(program, args, {
      env: { ...this.environment(), ...environment },
      stdio: ["ignore", "ignore", "pipe"],
    });
    return ended(child, limitMs);
  }

  /** A copy of the executable whose packaged configuration is `config`. */
  copyWithConfig(config: string): string {
    const folder = join(this.folder, "copy");
    cpSync(join(dirname(executable), "resources"), join(folder, "resources"), { recursive: true });
    cpSync(executable, join(folder, "quorvane"));
    writeFileSync(join(folder, "resources", "desktop-config.json"), config);
    return join(folder, "quorvane");
  }

  /**
   * Starts the application (`program`, the built one unless a copy is named) and connects to its browser once the main
   * window shows the entry page.
   */
  async start(program = executable, environment: NodeJS.ProcessEnv = {}): Promise<Page> {
    if (this.port === 0) this.port = await freePort();
    writeFileSync(
      join(this.folder, "browser"),
      `#!/bin/sh\nexec ${browserPath()} --headless --remote-debugging-port=${this.port} --disable-gpu --no-first-run ` +
        `--disable-background-networking --disable-component-update --disable-sync "$@"\n`,
    );
    chmodSync(join(this.folder, "browser"), 0o755);
    const host = spawn(program, [], {
      env: { ...this.environment(), ...environment },
      stdio: ["ignore", "ignore", "pipe"],
    });
    host.stderr?.on("data", (bytes: Buffer) => {
      this.stderr += bytes.toString();
    });
    this.host = host;
    this.ended = ended(host, 600_000);
    return this.connect(() => (host.exitCode !== null ? `The host ended: ${this.stderr}` : undefined));
  }

  /**
   * Connects to the browser of whichever application runs on this session's data folder, the one `start` began or one
   * that the program started again itself.
   */
  async connect(gone: () => string | undefined = () => undefined): Promise<Page> {
    await this.browser?.close().catch(() => undefined);
    const address = `http://127.0.0.1:${this.port}`;
    await waitFor("the browser's port", () =>
      fetch(`${address}/json/version`).then(
        (reply) => (reply.ok ? true : undefined),
        () => {
          const why = gone();
          return why === undefined ? undefined : Promise.reject(new Error(why));
        },
      ),
    );
    this.browser = await chromium.connectOverCDP(address);
    return this.mainPage();
  }

  async mainPage(): Promise<Page> {
    const browser = this.browser;
    if (!browser) throw new Error("Not started.");
    return waitFor("the main window", () =>
      browser
        .contexts()
        .flatMap((context) => context.pages())
        .find((page) => isMainPage(page.url())),
    );
  }

  hostLog(): string {
    const path = join(this.dataDir, "logs", "host.log");
    return existsSync(path) ? readFileSync(path, "utf8") : "";
  }

  /** What follows "event=" on each line of host.log that names `event`. */
  logEvents(event: string): string[] {
    return this.hostLog()
      .split("\r\n")
      .filter((line) => line.includes(` event=${event} `) || line.endsWith(` event=${event}`))
      .map((line) => line.slice(line.indexOf(" event=") + 7));
  }

  /** Waits for a host.log line of `event` that carries `fields`, and gives what follows its "event=". */
  waitForEvent(event: string, fields: string, limitMs = 15_000): Promise<string> {
    return waitFor(`${event} ${fields}`, () => this.logEvents(event).find((line) => line.includes(fields)), limitMs);
  }

  /**
   * Ends a process that the program started for this session (a relaunched application, a keeper), by its id, once
   * its environment shows that it belongs here.
   */
  killOwn(pid: number): void {
    if (this.belongsHere(pid)) process.kill(pid, "SIGKILL");
  }

  /** The processes that run for this session: the application, its browser, keepers, runners and relaunches. */
  ownProcesses(): number[] {
    return readdirSync("/proc")
      .filter((name) => /^\d+$/.test(name))
      .map(Number)
      .filter((pid) => pid !== process.pid && this.belongsHere(pid));
  }

  private belongsHere(pid: number): boolean {
    return readFileOrEmpty(`/proc/${pid}/environ`).split("\0").includes(`LOCALAPPDATA=${this.localAppData}`);
  }

  /** The processes whose command line names this session's browser profile. */
  browserProcesses(): string[] {
    try {
      return execFileSync("pgrep", ["-f", this.profile], { encoding: "utf8" }).split("\n").filter(Boolean);
    } catch {
      return [];
    }
  }

  hostEnded(): Promise<Ended> {
    if (!this.ended) throw new Error("Not started.");
    return this.ended.then((end) => ({ ...end, stderr: this.stderr }));
  }

  async stop(): Promise<void> {
    await this.browser?.close().catch(() => undefined);
    if (this.host && this.host.exitCode === null && this.host.signalCode === null) this.host.kill("SIGKILL");
    // What the program started again by itself is not the harness's child: it is found by its environment.
    for (const pid of this.ownProcesses()) this.killOwn(pid);
    await waitFor("the browser's end", () => (this.browserProcesses().length === 0 ? true : undefined), 10_000).catch(
      () => undefined,
    );
    rmSync(this.folder, { recursive: true, force: true });
  }
}

function readFileOrEmpty(path: string): string {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
}

function ended(child: ChildProcess, limitMs: number): Promise<Ended> {
  let stderr = "";
  child.stderr?.on("data", (bytes: Buffer) => {
    stderr += bytes.toString();
  });
  return new Promise((done, failed) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      failed(new Error(`The process did not end within ${limitMs} ms.`));
    }, limitMs);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      done({ code, signal, stderr });
    });
  });
}
