import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DownloadRefusal, Downloads, isNewer, publishRelease } from "./downloads";

let root: string;
let clock: number;
let downloads: Downloads;
const updates = () => join(root, "appdata", "Quorvane", "Desktop", "updates");

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "practice-downloads-"));
  clock = 1_000;
  downloads = new Downloads(root, updates, () => clock);
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe("the practice downloads", () => {
  it("answers each fetch at once with progress, and gives the path once the copied file hashes as published", () => {
    publishRelease(root, { version: "1.2.0", installer: "#!/bin/sh\nexit 0\n", downloadMs: 2_000 });
    expect(downloads.latest("quorvane")).toMatchObject({ version: "1.2.0", edition: "quorvane", signed: false });
    expect(downloads.fetch("quorvane", "1.1.9")).toMatchObject({ downloading: true, receivedBytes: 0 });
    clock += 1_000;
    const half = downloads.fetch("quorvane", "1.1.9");
    expect(half.downloading).toBe(true);
    expect(half.receivedBytes).toBe(Math.floor((half.sizeBytes ?? 0) / 2));
    expect(half.path).toBeUndefined();
    clock += 1_000;
    const done = downloads.fetch("quorvane", "1.1.9");
    expect(done).toMatchObject({ updateAvailable: true, downloading: false });
    expect(done.path).toBe(join(updates(), "Quorvane-Windows-1.2.0-https-setup.exe"));
    expect(readFileSync(done.path as string, "utf8")).toContain("exit 0");
    expect(statSync(done.path as string).mode & 0o111).not.toBe(0);
    // A later run of the host offers the kept installer at once.
    const later = new Downloads(root, updates, () => clock);
    expect(later.fetch("quorvane", "1.1.9")).toMatchObject({ downloading: false, path: done.path });
  });

  it("offers no installer whose bytes do not match the published hash, and none that is not newer", () => {
    publishRelease(root, { version: "1.2.0", installer: "x", downloadMs: 0, sha256: "0".repeat(64) });
    expect(() => downloads.fetch("quorvane", "1.0.0")).toThrow(DownloadRefusal);
    expect(existsSync(join(updates(), "Quorvane-Windows-1.2.0-https-setup.exe"))).toBe(false);
    expect(downloads.fetch("quorvane", "1.2.0")).toEqual({ updateAvailable: false });
    expect(() => downloads.latest("tarnwick")).toThrow(DownloadRefusal);
  });

  it.each([
    ["1.10.0", "1.9.0", true],
    ["1.2.0", "1.2.0", false],
    ["1.2.0", "1.2.1", false],
    ["2.0.0", "1.99.99", true],
  ])("%s is newer than %s: %s", (offered, running, newer) => {
    expect(isNewer(offered, running)).toBe(newer);
  });
});
