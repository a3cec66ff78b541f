import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { chmodSync, cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { type Browser, chromium, type Page } from "@playwright/test";

export const executable = resolve(import.meta.dirname, "../build/release/quorvane");
export const entryPage = "http://quorvane.localhost/index.html";

function browserPath(): string {
  for (const candidate of (process.env.PATH ?? "").split(":")) {
    const path = join(candidate, "chromium");
    if (candidate !== "" && existsSync(path)) return path;
  }
  throw new Error("The scenarios need chromium on PATH.");
}

async function freePort(): Promise<number> {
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

  environment(): NodeJS.ProcessEnv {
    return {
      ...process.env,
      LOCALAPPDATA: this.localAppData,
      XDG_RUNTIME_DIR: join(this.folder, "run"),
      QUORVANE_NO_KEEPER: "1",
      QUORVANE_BROWSER: join(this.folder, "browser"),
    };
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

  /** Starts the application and connects to its browser once the main window shows the entry page. */
  async start(): Promise<Page> {
    this.port = await freePort();
    writeFileSync(
      join(this.folder, "browser"),
      `#!/bin/sh\nexec ${browserPath()} --headless --remote-debugging-port=${this.port} --disable-gpu --no-first-run ` +
        `--disable-background-networking --disable-component-update --disable-sync "$@"\n`,
    );
    chmodSync(join(this.folder, "browser"), 0o755);
    const host = spawn(executable, [], { env: this.environment(), stdio: ["ignore", "ignore", "pipe"] });
    host.stderr?.on("data", (bytes: Buffer) => {
      this.stderr += bytes.toString();
    });
    this.host = host;
    this.ended = ended(host, 600_000);
    const address = `http://127.0.0.1:${this.port}`;
    await waitFor("the browser's port", () =>
      fetch(`${address}/json/version`).then(
        (reply) => (reply.ok ? true : undefined),
        () => (host.exitCode !== null ? Promise.reject(new Error(`The host ended: ${this.stderr}`)) : undefined),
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
        .find((page) => page.url().startsWith("http://quorvane.localhost/")),
    );
  }

  hostLog(): string {
    const path = join(this.dataDir, "logs", "host.log");
    return existsSync(path) ? readFileSync(path, "utf8") : "";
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
    await waitFor("the browser's end", () => (this.browserProcesses().length === 0 ? true : undefined), 10_000).catch(
      () => undefined,
    );
    rmSync(this.folder, { recursive: true, force: true });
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
