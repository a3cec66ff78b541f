// The faults that the faults scenario injects into one run of the program, and where each lands: the program's own
// process, its browser, a page of it, the connection host it started, or the execution store's folder.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync, rmSync, statfsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser } from "@playwright/test";

export const KINDS = [
  "host_kill",
  "host_hang",
  "browser_kill",
  "browser_hang",
  "main_crash",
  "main_hang",
  "vendor_crash",
  "vendor_hang",
  "connection_host_kill",
  "connection_host_hang",
  "store_full",
  "store_read_only",
] as const;
export type Kind = (typeof KINDS)[number];

export interface Fault {
  kind: Kind;
  /** Armed play before the fault. */
  afterMs: number;
  /** How long a hang or a failing store lasts. */
  holdMs: number;
}

/** A small seeded generator, so that a seed gives the same faults at the same moments again. */
export function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

/** `count` faults: each run of the kinds in a shuffled order, so that a short round still meets every kind. */
export function plan(seed: number, count: number): Fault[] {
  const next = random(seed);
  const faults: Fault[] = [];
  while (faults.length < count) {
    const kinds = [...KINDS];
    for (let index = kinds.length - 1; index > 0; index--) {
      const other = Math.floor(next() * (index + 1));
      [kinds[index], kinds[other]] = [kinds[other] as Kind, kinds[index] as Kind];
    }
    for (const kind of kinds.slice(0, count - faults.length)) {
      faults.push({ kind, afterMs: 200 + Math.floor(next() * 2_800), holdMs: 1_000 + Math.floor(next() * 5_000) });
    }
  }
  return faults;
}

const read = (path: string): string => {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
};

/** The processes of this run's data folder: the program, its browser's processes, and the connection host. */
function processes(dataDir: string): { pid: number; exe: string; cmdline: string[] }[] {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => pid !== process.pid)
    .flatMap((pid) => {
      const environment = read(`/proc/${pid}/environ`).split("\0");
      if (!environment.includes(`LOCALAPPDATA=${dataDir}`)) return [];
      let exe = "";
      try {
        exe = readlinkSync(`/proc/${pid}/exe`);
      } catch {
        return [];
      }
      const state = /^\d+ \(.*\) (\S)/.exec(read(`/proc/${pid}/stat`))?.[1];
      if (state === "Z" || state === "X") return [];
      return [{ pid, exe, cmdline: read(`/proc/${pid}/cmdline`).split("\0") }];
    });
}

export const hostPids = (dataDir: string): number[] =>
  processes(dataDir)
    .filter((each) => each.exe.endsWith("/quorvane"))
    .map((each) => each.pid);
export const browserPids = (dataDir: string): number[] =>
  processes(dataDir)
    .filter((each) => /chrom/.test(each.exe) && !each.cmdline.some((word) => word.startsWith("--type=")))
    .map((each) => each.pid);
export const connectionHostPids = (dataDir: string): number[] =>
  processes(dataDir)
    .filter((each) => each.cmdline.some((word) => word.endsWith("practice-connection-host.mjs")))
    .map((each) => each.pid);

export function signal(pids: number[], name: NodeJS.Signals): number {
  let reached = 0;
  for (const pid of pids) {
    try {
      process.kill(pid, name);
      reached++;
    } catch {
      // It ended meanwhile.
    }
  }
  return reached;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Stops the processes for `holdMs` and lets them run on. */
export async function hang(pids: number[], holdMs: number): Promise<number> {
  const reached = signal(pids, "SIGSTOP");
  await pause(holdMs);
  signal(pids, "SIGCONT");
  return reached;
}

/** Sends one DevTools call to the first page whose address holds `part`, without waiting for its answer. */
export async function pageCall(
  browser: Browser,
  part: string,
  method: string,
  params: Record<string, unknown> = {},
): Promise<boolean> {
  const session = await browser.newBrowserCDPSession();
  try {
    const { targetInfos } = (await session.send("Target.getTargets")) as {
      targetInfos: { targetId: string; type: string; url: string }[];
    };
    const target = targetInfos.find((info) => info.type === "page" && info.url.includes(part));
    if (!target) return false;
    const { sessionId } = (await session.send("Target.attachToTarget", {
      targetId: target.targetId,
      flatten: false,
    })) as { sessionId: string };
    const message = JSON.stringify({ id: 1, method, params });
    void session.send("Target.sendMessageToTarget" as never, { sessionId, message } as never).catch(() => undefined);
    await pause(200);
    return true;
  } finally {
    await session.detach().catch(() => undefined);
  }
}

/** Keeps a page's main thread busy for `holdMs`, as a page that hangs does. */
export const busyLoop = (holdMs: number): string =>
  `{ const end = Date.now() + ${holdMs}; while (Date.now() < end) {} }`;

/**
 * The execution store's folder on a small file system of its own, so that the scenario can fill it or make it
 * read-only while the program runs, whoever runs the scenario: with a tmpfs where this user may mount one, else by
 * taking the folder's write permission away (which only binds a user other than root).
 */
export class StoreFolder {
  private constructor(
    readonly folder: string,
    readonly mounted: boolean,
  ) {}

  static create(folder: string): StoreFolder {
    try {
      execFileSync("mount", ["-t", "tmpfs", "-o", "size=8m,mode=0700", "tmpfs", folder], { stdio: "ignore" });
      return new StoreFolder(folder, true);
    } catch {
      return new StoreFolder(folder, false);
    }
  }

  /** Whether a fault of this kind can be made here. */
  can(kind: "store_full" | "store_read_only"): boolean {
    return this.mounted || (kind === "store_read_only" && process.getuid?.() !== 0);
  }

  private get filler(): string {
    return join(this.folder, "fill");
  }

  /** Leaves no byte free. */
  fill(): void {
    const chunk = Buffer.alloc(64 * 1024);
    const { bavail, bsize } = statfsSync(this.folder);
    writeFileSync(this.filler, Buffer.alloc(Math.max(0, Number(bavail) * Number(bsize) - chunk.length)));
    for (;;) {
      try {
        writeFileSync(this.filler, chunk, { flag: "a" });
      } catch {
        break;
      }
    }
    // The last blocks go to files of one byte, until not even an inode's worth is left.
    for (let index = 0; index < 64; index++) {
      try {
        writeFileSync(join(this.folder, `fill-${index}`), "x");
      } catch {
        break;
      }
    }
  }

  unfill(): void {
    rmSync(this.filler, { force: true });
    for (let index = 0; index < 64; index++) rmSync(join(this.folder, `fill-${index}`), { force: true });
  }

  readOnly(on: boolean): void {
    if (this.mounted && on) {
      // A read-only view of the same file system over it: the program's open files stay writable, as they would on
      // a disk that turned read-only under them, but nothing new can be made.
      execFileSync("mount", ["--bind", this.folder, this.folder], { stdio: "ignore" });
      execFileSync("mount", ["-o", "remount,bind,ro", this.folder], { stdio: "ignore" });
    } else if (this.mounted) {
      execFileSync("umount", [this.folder], { stdio: "ignore" });
    } else {
      execFileSync("chmod", [on ? "a-w" : "u+w", this.folder], { stdio: "ignore" });
    }
  }

  release(): void {
    if (!this.mounted) return;
    for (let layer = 0; layer < 3; layer++) {
      try {
        execFileSync("umount", ["-l", this.folder], { stdio: "ignore" });
      } catch {
        return;
      }
    }
  }
}
