// Sets up the practice world around one run of Quorvane: the site, the connection host and the browser wrapper.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { behaviourPath, statePath, writeBehaviour } from "../connection-host/behaviour";
import { installConnectionHost } from "../connection-host/install";
import { loadState } from "../connection-host/state";
import { repositoryRoot } from "../paths";
import type { Pace } from "../site/casino";
import { type PracticeSite, startPracticeSite } from "../site/server";
import { writeBrowserWrapper } from "./wrapper";

export interface PracticeOptions {
  /** The run's data folder: LOCALAPPDATA of the executable, with the practice data beside the product's. */
  dataDir: string;
  /** The resources folder beside the executable, into whose `client` folder the connection host goes. */
  resourcesDir?: string;
  headless?: boolean;
  debugPort?: number | null;
  browser?: string;
  port?: number;
  seed?: number;
  tables?: number;
  tableNames?: readonly string[];
  speedRooms?: number;
  roulette?: number;
  unmarkedRoulette?: boolean;
  inStep?: boolean;
  pace?: Partial<Pace>;
}

export interface Practice {
  site: PracticeSite;
  connectionCode: string;
  practiceDir: string;
  resourcesDir: string;
  wrapperPath: string;
  /** What the executable is started with: the wrapper as its browser, the data folder, and no keeper. */
  environment: Record<string, string>;
  behaviourPath: string;
  close(): Promise<void>;
}

function findBrowser(): string {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("No Chromium browser is installed: install Debian's chromium.");
}

export async function startPractice(options: PracticeOptions): Promise<Practice> {
  const practiceDir = join(options.dataDir, "practice");
  const resourcesDir = options.resourcesDir ?? join(repositoryRoot(), "build", "release", "resources");
  const site = await startPracticeSite({
    practiceDir,
    port: options.port ?? 0,
    seed: options.seed,
    tables: options.tables,
    tableNames: options.tableNames,
    speedRooms: options.speedRooms,
    roulette: options.roulette,
    unmarkedRoulette: options.unmarkedRoulette,
    inStep: options.inStep,
    pace: options.pace,
  });
  installConnectionHost(resourcesDir, practiceDir);
  writeBehaviour(practiceDir, { mode: "normal" });
  const connectionCode = loadState(statePath(practiceDir)).accounts[0]?.connectionCode ?? "";
  const wrapperPath = join(practiceDir, "browser", "quorvane-practice-browser");
  writeBrowserWrapper(wrapperPath, {
    browser: options.browser ?? findBrowser(),
    port: site.port,
    spkiHash: site.spkiHash,
    headless: options.headless ?? false,
    debugPort: options.debugPort ?? null,
  });
  return {
    site,
    connectionCode,
    practiceDir,
    resourcesDir,
    wrapperPath,
    environment: { QUORVANE_BROWSER: wrapperPath, LOCALAPPDATA: options.dataDir, QUORVANE_NO_KEEPER: "1" },
    behaviourPath: behaviourPath(practiceDir),
    close: () => site.close(),
  };
}
