import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../client/errors";
import {
  BY_KEY_UNAVAILABLE_TEXT,
  checkOutcome,
  emptyRecovery,
  NO_PROFILE_TEXT,
  type RecoveryState,
  readRecords,
  StartRecords,
} from "./startRecords";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const NOW = 1_000_000;
const error = (status: number, code: string, retryAfterSec: number | null = null) =>
  new ApiError({ status, code, retryAfterSec });

describe("one check of a start by its key", () => {
  it.each([
    ["the server found it", { session: { id: "s-1" } }, "confirmed", null],
    ["the host cannot ask", { error: error(0, "host_update_required") }, "unsupported", null],
    ["the device is signed out", { error: error(401, "revoked") }, "error", null],
    ["the key is not known yet", { error: error(404, "session_key_not_found") }, "unconfirmed", NOW + 15_000],
    ["the server has no such lookup", { error: error(404, "not_found") }, "unavailable", null],
    ["nothing answered", { error: error(0, "network") }, "retry_later", NOW + 15_000],
    ["the server is busy for a while", { error: error(503, "storage_busy", 40) }, "retry_later", NOW + 40_000],
    ["the server failed", { error: error(500, "unknown") }, "error", null],
  ])("%s", (_, answer, status, retryAt) => {
    expect(checkOutcome(answer, NOW)).toMatchObject({ status, retryAt });
  });

  it("says where to look when the server cannot find starts by key", () => {
    expect(checkOutcome({ error: error(404, "not_found") }, NOW).message).toBe(BY_KEY_UNAVAILABLE_TEXT);
  });
});

it("keeps from a stored value only the newest five records with a valid key, without any check's outcome", () => {
  const stored = [
    { key: "short", savedAt: "t" },
    ...Array.from({ length: 6 }, (_, i) => ({ key: `start-key-${i}`, savedAt: "t", status: "confirmed", ruleId: i })),
  ];
  const records = readRecords(stored);
  expect(records.map((record) => record.key)).toEqual([1, 2, 3, 4, 5].map((i) => `start-key-${i}`));
  expect(records[0]).toEqual({ key: "start-key-1", savedAt: "t", dataAsOf: null, ruleId: 1 });
  expect(readRecords("garbage")).toEqual([]);
});

/** A keeper over a drafts store in memory and a server that answers `sessions.byKey` by a script. */
function keeper(byKey: (key: string) => Promise<unknown>, profileId: string | null = "42") {
  let recovery: RecoveryState = emptyRecovery();
  const drafts = new Map<string, unknown>();
  const client = {
    supports: () => true,
    sessionByKey: vi.fn(byKey),
    draftLoad: vi.fn(async (key: string) => ({ found: drafts.has(key), value: drafts.get(key) ?? null })),
    draftSave: vi.fn(async (key: string, value: unknown) => {
      drafts.set(key, value);
      return { saved: true };
    }),
  };
  const records = new StartRecords({
    client,
    profileId: () => profileId,
    read: () => recovery,
    write: (next) => {
      recovery = next;
    },
  });
  return { records, client, drafts, state: () => recovery };
}

describe("the start records of a profile", () => {
  it("checks a start not known yet again by itself at most three times, 15 s apart", async () => {
    const { records, client, state } = keeper(() => Promise.reject(error(404, "session_key_not_found")));
    expect(await records.remember({ key: "start-key-a", dataAsOf: "2026-12-28T03:00:00Z", ruleId: 7 })).toEqual({
      ok: true,
    });
    await records.load();
    expect(state().items).toMatchObject([{ key: "start-key-a", ruleId: 7, status: "unconfirmed", autoChecks: 0 }]);
    for (let check = 1; check <= 3; check += 1) {
      await vi.advanceTimersByTimeAsync(15_000);
      expect(client.sessionByKey).toHaveBeenCalledTimes(check + 1);
    }
    await vi.advanceTimersByTimeAsync(60_000);
    expect(client.sessionByKey).toHaveBeenCalledTimes(4);
    expect(state().items[0]).toMatchObject({ status: "unconfirmed", autoChecks: 3 });
  });

  it("lets a confirmed start be dismissed, and marks one whose removal failed", async () => {
    const { records, client, drafts, state } = keeper(async () => ({ id: "s-9", state: "running" }));
    await records.remember({ key: "start-key-b", dataAsOf: null });
    await records.remember({ key: "start-key-c", dataAsOf: null });
    await records.load();
    expect(state().items.map((item) => item.status)).toEqual(["confirmed", "confirmed"]);
    expect(state().items[0]?.session).toEqual({ id: "s-9", state: "running" });

    await records.dismiss("start-key-b");
    expect(drafts.get("recovery.session-start.42")).toMatchObject([{ key: "start-key-c" }]);
    client.draftSave.mockRejectedValueOnce(error(0, "network"));
    await records.dismiss("start-key-c");
    expect(state().items).toMatchObject([{ key: "start-key-c", cleanupFailed: true }]);
  });

  it("keeps nothing without a signed-in profile", async () => {
    const { records, client } = keeper(async () => null, null);
    expect(await records.remember({ key: "start-key-d", dataAsOf: null })).toEqual({
      ok: false,
      reason: NO_PROFILE_TEXT,
    });
    expect(client.draftSave).not.toHaveBeenCalled();
  });
});
