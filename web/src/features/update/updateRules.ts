// When the interface installs a newer version: the version rules, the markers of an earlier attempt, the download
// with progress, and the start-up gate as one function over the operations it is handed.

import type { Edition } from "../../state/edition";
import { readJson, removeKey, writeJson } from "../../state/storage";

export const UPDATE_KEYS = { attempt: "quorvane.updateAttempt", autoRetry: "quorvane.updateAutoRetry" } as const;
export const FETCH_POLL_MS = 2_000;
export const FETCH_LIMIT_MS = 900_000;
export const LATEST_WAIT_MS = 6_000;
export const SLOW_FETCH_MS = 20_000;
export const ATTEMPT_FRESH_MS = 1_800_000;
export const AUTO_RETRY_AFTER_MS = 8_000;
export const BANNER_FIRST_MS = 600_000;
export const BANNER_EVERY_MS = 1_800_000;

const VERSION = /^v?(\d+(?:\.\d+)*)$/i;

function parts(version: unknown): number[] | null {
  if (typeof version !== "string") return null;
  const match = VERSION.exec(version.trim());
  return match ? (match[1] as string).split(".").map(Number) : null;
}

/** Whether `offered` is a later version than `running`; anything that is not numbers between dots never is. */
export function isNewerVersion(offered: unknown, running: unknown): boolean {
  const a = parts(offered);
  const b = parts(running);
  if (!a || !b) return false;
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

export interface LatestInfo {
  version?: unknown;
  edition?: unknown;
  fileName?: unknown;
}

export function belongsToEdition(info: LatestInfo, edition: Edition): boolean {
  const named = typeof info.edition === "string" ? info.edition.trim().toLowerCase() : "";
  if (edition === "tarnwick") return named === "tarnwick";
  const file = typeof info.fileName === "string" ? info.fileName.toLowerCase() : "";
  return named !== "tarnwick" && !file.startsWith("tarnwick-");
}

export interface FetchReply {
  updateAvailable?: unknown;
  path?: unknown;
  downloading?: unknown;
  version?: unknown;
  receivedBytes?: unknown;
  sizeBytes?: unknown;
}

export function progressPercent(reply: FetchReply): number | null {
  const received = Number(reply.receivedBytes);
  const size = Number(reply.sizeBytes);
  if (!Number.isFinite(received) || !Number.isFinite(size) || size <= 0 || received < 0) return null;
  return Math.min(99, Math.floor((received / size) * 100));
}

const pathOf = (reply: FetchReply | null): string | null =>
  reply && typeof reply.path === "string" && reply.path !== "" ? reply.path : null;

export interface Waiting {
  sleep(ms: number): Promise<void>;
  now(): number;
  /** Whether the caller went away. */
  gone(): boolean;
}

/**
 * Asks for the installer every 2 s while it is still downloading, reporting its progress; the last answer, or null
 * when the limit passed or the caller went away.
 */
export async function fetchWithProgress(
  fetchUpdate: () => Promise<unknown>,
  onProgress: (version: string | null, percent: number | null) => void,
  waiting: Waiting,
  limitMs = FETCH_LIMIT_MS,
): Promise<FetchReply | null> {
  const began = waiting.now();
  for (;;) {
    if (waiting.gone()) return null;
    const reply = ((await fetchUpdate()) ?? {}) as FetchReply;
    if (waiting.gone()) return null;
    const still = reply.updateAvailable === true && pathOf(reply) === null && reply.downloading === true;
    if (!still) return reply;
    onProgress(typeof reply.version === "string" ? reply.version : null, progressPercent(reply));
    if (waiting.now() - began + FETCH_POLL_MS > limitMs) return null;
    await waiting.sleep(FETCH_POLL_MS);
  }
}

// Markers --------------------------------------------------------------------------------------------------------

export interface AttemptMarker {
  to: string;
  from: string | null;
  at: number;
}
export interface RetryMarker {
  to: string;
  at: number;
}

export function readAttempt(): AttemptMarker | null {
  const value = readJson(UPDATE_KEYS.attempt) as Partial<AttemptMarker> | null;
  if (!value || typeof value.to !== "string" || typeof value.at !== "number" || !Number.isFinite(value.at)) return null;
  return { to: value.to, from: typeof value.from === "string" ? value.from : null, at: value.at };
}

export function readRetry(): RetryMarker | null {
  const value = readJson(UPDATE_KEYS.autoRetry) as Partial<RetryMarker> | null;
  if (!value || typeof value.to !== "string" || typeof value.at !== "number" || !Number.isFinite(value.at)) return null;
  return { to: value.to, at: value.at };
}

export const writeAttempt = (marker: AttemptMarker) => writeJson(UPDATE_KEYS.attempt, marker);
export const writeRetry = (marker: RetryMarker) => writeJson(UPDATE_KEYS.autoRetry, marker);
export function clearMarkers(): void {
  removeKey(UPDATE_KEYS.attempt);
  removeKey(UPDATE_KEYS.autoRetry);
}

/** The usage trail's text: "stage=<stage> result=<result>" and each detail that has a value. */
export function usageText(stage: string, result: string, details: Record<string, unknown> = {}): string {
  const pairs = Object.entries(details)
    .map(([key, value]) => [key, value === null || value === undefined ? "" : String(value)] as const)
    .filter(([, value]) => value !== "")
    .map(([key, value]) => `${key}=${value.replace(/\s/g, "_").slice(0, 24)}`);
  return [`stage=${stage}`, `result=${result}`, ...pairs].join(" ");
}

// The gate -------------------------------------------------------------------------------------------------------

export type GateView =
  | { state: "idle" }
  | { state: "downloading"; version: string; percent: number | null }
  | { state: "updating"; version: string }
  | { state: "failed"; version: string; path: string | null; retrying: boolean };

export interface GateOperations extends Waiting {
  edition: Edition;
  runningVersion: string | null;
  latest(): Promise<unknown>;
  fetchUpdate(): Promise<unknown>;
  apply(path: string, via: "start" | "auto" | "user" | "open"): Promise<unknown>;
  busy(): boolean;
  event(stage: string, result: string, details?: Record<string, unknown>): void;
  report(kind: string, error: unknown, context?: Record<string, unknown>): void;
  presenceEnd(): Promise<void>;
  show(view: GateView): void;
}

const shortCode = (failure: unknown): string => {
  const code = (failure as { code?: unknown } | null)?.code;
  return typeof code === "string" && code !== "" ? code : "failed";
};

async function withLimit<T>(work: Promise<T>, ms: number, waiting: Waiting): Promise<T | "timeout"> {
  return Promise.race([work, waiting.sleep(ms).then(() => "timeout" as const)]);
}

/** The update gate of a page start: installs a newer version at once, retries an attempt that did not take once. */
export async function runGate(op: GateOperations): Promise<void> {
  const from = op.runningVersion;
  const began = op.now();
  let version = "";
  let known: string | null = null;
  try {
    let info: LatestInfo | "timeout";
    try {
      info = await withLimit(op.latest() as Promise<LatestInfo>, LATEST_WAIT_MS, op);
    } catch (failure) {
      op.event("check", "failed", { why: shortCode(failure), via: "start", from });
      return;
    }
    if (info === "timeout" || !info || typeof info.version !== "string" || info.version === "") {
      op.event("check", "failed", { why: info === "timeout" ? "timeout" : "no_version", via: "start", from });
      return;
    }
    if (!belongsToEdition(info, op.edition)) {
      op.event("check", "failed", { why: "edition_mismatch", via: "start", from });
      return;
    }
    version = info.version;
    if (from !== null && !isNewerVersion(version, from)) {
      clearMarkers();
      return;
    }
    op.event("check", "ready", { to: version, from, via: "start" });
    op.show({ state: "downloading", version, percent: null });
    const fetchBegan = op.now();
    const reply = await fetchWithProgress(
      op.fetchUpdate,
      (shown, percent) => op.show({ state: "downloading", version: shown ?? version, percent }),
      op,
    );
    if (!reply) {
      op.report("update_download_slow", new Error("update_download_slow"), { version, slow: true });
      op.event("fetch", "slow", { to: version });
      op.show({ state: "idle" });
      return;
    }
    const path = pathOf(reply);
    known = path;
    if (reply.updateAvailable !== true || path === null) {
      op.event("fetch", "none", { why: reply.updateAvailable === true ? "no_path" : "not_newer", to: version });
      if (reply.updateAvailable !== true) removeKey(UPDATE_KEYS.attempt);
      op.show({ state: "idle" });
      return;
    }
    if (op.now() - fetchBegan > SLOW_FETCH_MS && op.busy()) {
      op.event("apply", "busy_skip", { to: version, waitS: Math.round((op.now() - fetchBegan) / 1_000) });
      op.show({ state: "idle" });
      return;
    }
    const attempt = readAttempt();
    if (attempt && attempt.to === version && op.now() - attempt.at < ATTEMPT_FRESH_MS) {
      const minutesAgo = Math.floor((op.now() - attempt.at) / 60_000);
      const retried = readRetry()?.to === version;
      let busy = false;
      if (!retried) {
        const wait = began + AUTO_RETRY_AFTER_MS - op.now();
        if (wait > 0) await op.sleep(wait);
        busy = op.busy();
        if (!busy) {
          writeAttempt({ to: version, from, at: op.now() });
          writeRetry({ to: version, at: op.now() });
          op.show({ state: "updating", version });
          op.event("apply", "applied", { to: version, via: "auto", minutesAgo });
          await op.presenceEnd();
          await op.apply(path, "auto");
          return;
        }
        op.event("apply", "busy_skip", { to: version, via: "auto" });
      }
      op.report("update_did_not_install", new Error("update_did_not_install"), {
        version,
        from,
        minutesAgo,
        autoRetried: retried,
        busy,
      });
      op.show({ state: "failed", version, path, retrying: false });
      return;
    }
    writeAttempt({ to: version, from, at: op.now() });
    op.show({ state: "updating", version });
    op.event("apply", "applied", { to: version, via: "start" });
    await op.presenceEnd();
    await op.apply(path, "start");
  } catch (failure) {
    op.report("update_failed", failure, { version });
    op.show({ state: "failed", version, path: known, retrying: false });
  }
}
