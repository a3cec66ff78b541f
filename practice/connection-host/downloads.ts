// The practice server's installers: a release that a scenario publishes in the practice folder, offered by
// `downloads.latest` and fetched by `downloads.fetch` into the updates folder of the product. A fetch is answered at
// once every time it is asked, as a poll: the first asks start the download and report its progress, and only when
// the copied file's hash is the one published is its path given.
import { createHash } from "node:crypto";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { z } from "zod";
import { hostFolder } from "./behaviour";

const release = z.strictObject({
  version: z.string().regex(/^\d+\.\d+\.\d+$/),
  edition: z.enum(["quorvane", "tarnwick"]),
  fileName: z.string().regex(/^[A-Za-z0-9._-]{1,120}$/),
  sha256: z.string().regex(/^[0-9a-f]{64}$/),
  sizeBytes: z.number().int().nonnegative(),
  signed: z.boolean(),
  /** How long a download takes, from its first ask. */
  downloadMs: z.number().int().nonnegative(),
});
export type Release = z.infer<typeof release>;

const releasesFolder = (practiceDir: string) => join(hostFolder(practiceDir), "releases");
const releasePath = (practiceDir: string, edition: Release["edition"]) =>
  join(releasesFolder(practiceDir), `${edition}.json`);
const payloadPath = (practiceDir: string, edition: Release["edition"]) =>
  join(releasesFolder(practiceDir), `${edition}.bin`);

const sha256Of = (bytes: Buffer): string => createHash("sha256").update(bytes).digest("hex");

export interface Publishing {
  version: string;
  edition?: Release["edition"];
  /** The installer's bytes: for the practice world, a script that the update runner starts with "/S". */
  installer: Buffer | string;
  signed?: boolean;
  downloadMs?: number;
  /** A hash to publish in place of the true one, as a damaged mirror would. */
  sha256?: string;
}

/** Publishes a release, which the connection host offers from its next ask on. */
export function publishRelease(practiceDir: string, publishing: Publishing): Release {
  const edition = publishing.edition ?? "quorvane";
  const bytes = Buffer.from(publishing.installer);
  const product = edition === "tarnwick" ? "Tarnwick" : "Quorvane";
  const published = release.parse({
    version: publishing.version,
    edition,
    fileName: `${product}-Windows-${publishing.version}-https-setup.exe`,
    sha256: publishing.sha256 ?? sha256Of(bytes),
    sizeBytes: bytes.length,
    signed: publishing.signed ?? false,
    downloadMs: publishing.downloadMs ?? 3_000,
  });
  mkdirSync(releasesFolder(practiceDir), { recursive: true });
  writeFileSync(payloadPath(practiceDir, edition), bytes);
  writeFileSync(releasePath(practiceDir, edition), JSON.stringify(published));
  return published;
}

function readRelease(practiceDir: string, edition: Release["edition"]): Release | null {
  const path = releasePath(practiceDir, edition);
  if (!existsSync(path)) return null;
  const parsed = release.safeParse(JSON.parse(readFileSync(path, "utf8")));
  return parsed.success ? parsed.data : null;
}

/** Whether `offered` is a later release than `running`, by its three numbers. */
export function isNewer(offered: string, running: string): boolean {
  const a = offered.split(".").map(Number);
  const b = running.split(".").map(Number);
  for (let i = 0; i < 3; i += 1) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) > (b[i] ?? 0);
  }
  return false;
}

export class DownloadRefusal extends Error {
  constructor(readonly code: "download_not_found" | "download_hash_mismatch") {
    super(code);
  }
}

export interface FetchReply {
  updateAvailable: boolean;
  version?: string;
  downloading?: boolean;
  path?: string;
  receivedBytes?: number;
  sizeBytes?: number;
}

/** The downloads of one connection-host process: the first ask of a release starts its clock. */
export class Downloads {
  readonly #started = new Map<string, number>();

  constructor(
    private readonly practiceDir: string,
    /** The folder that the installers go to: the product's updates folder. */
    private readonly updatesFolder: (edition: Release["edition"]) => string,
    private readonly now: () => number,
  ) {}

  latest(edition: Release["edition"]) {
    const found = readRelease(this.practiceDir, edition);
    if (!found) throw new DownloadRefusal("download_not_found");
    const { downloadMs: _ms, ...shown } = found;
    return { ...shown, url: `https://downloads.practice.test/${found.fileName}` };
  }

  fetch(edition: Release["edition"], runningVersion: string): FetchReply {
    const found = readRelease(this.practiceDir, edition);
    if (!found || !isNewer(found.version, runningVersion)) return { updateAvailable: false };
    const base = { updateAvailable: true, version: found.version, sizeBytes: found.sizeBytes };
    // An installer downloaded before, by an earlier run of the host, is kept and offered again at once.
    const kept = this.#kept(found);
    if (kept !== null) return { ...base, downloading: false, receivedBytes: found.sizeBytes, path: kept };
    const key = `${edition}/${found.version}/${found.sha256}`;
    const now = this.now();
    const started = this.#started.get(key) ?? now;
    this.#started.set(key, started);
    const elapsed = now - started;
    if (elapsed < found.downloadMs) {
      const receivedBytes = Math.floor((found.sizeBytes * elapsed) / Math.max(1, found.downloadMs));
      return { ...base, downloading: true, receivedBytes };
    }
    return { ...base, downloading: false, receivedBytes: found.sizeBytes, path: this.#place(found, key) };
  }

  #kept(found: Release): string | null {
    const target = join(this.updatesFolder(found.edition), found.fileName);
    return existsSync(target) && sha256Of(readFileSync(target)) === found.sha256 ? target : null;
  }

  /** Copies the installer into the updates folder and offers it only when its bytes hash to the published value. */
  #place(found: Release, key: string): string {
    const folder = this.updatesFolder(found.edition);
    mkdirSync(folder, { recursive: true });
    const target = join(folder, found.fileName);
    const partial = `${target}.part`;
    copyFileSync(payloadPath(this.practiceDir, found.edition), partial);
    if (sha256Of(readFileSync(partial)) !== found.sha256) {
      rmSync(partial, { force: true });
      this.#started.delete(key);
      throw new DownloadRefusal("download_hash_mismatch");
    }
    renameSync(partial, target);
    chmodSync(target, 0o755);
    return target;
  }
}

/** What the practice installer leaves behind once it ran: the version that the program now reports. */
export const installedPath = (practiceDir: string): string => join(hostFolder(practiceDir), "installed.json");

export function installedVersion(practiceDir: string): string | null {
  try {
    const parsed = JSON.parse(readFileSync(installedPath(practiceDir), "utf8")) as { version?: unknown };
    return typeof parsed.version === "string" && /^\d+\.\d+\.\d+$/.test(parsed.version) ? parsed.version : null;
  } catch {
    return null;
  }
}

/** A practice installer: a script that records the version it installs, as the update runner starts it. */
export function practiceInstaller(practiceDir: string, version: string): string {
  const quoted = (text: string) => `'${text.replaceAll("'", `'\\''`)}'`;
  return [
    "#!/bin/sh",
    "# Practice installer: records the version it installs. Not a real installer.",
    `printf '%s' ${quoted(JSON.stringify({ version }))} > ${quoted(installedPath(practiceDir))}`,
    "",
  ].join("\n");
}
