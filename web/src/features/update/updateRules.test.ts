// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import {
  belongsToEdition,
  fetchWithProgress,
  type GateOperations,
  type GateView,
  isNewerVersion,
  progressPercent,
  readAttempt,
  readRetry,
  runGate,
  UPDATE_KEYS,
  usageText,
} from "./updateRules";

afterEach(() => localStorage.clear());

describe("update versions and editions", () => {
  it.each([
    ["v1.2", "1.2.0", false],
    ["1.10.0", "1.9.0", true],
    ["1.2.1", "v1.2", true],
    ["1.2.0-beta", "1.0.0", false],
    ["", "1.0.0", false],
    ["2", "1.99.99", true],
  ])("%s is newer than %s: %s", (offered, running, newer) => {
    expect(isNewerVersion(offered, running)).toBe(newer);
  });

  it("keeps each edition to its own installer", () => {
    expect(belongsToEdition({ edition: " Tarnwick ", fileName: "x.exe" }, "baccarat")).toBe(false);
    expect(belongsToEdition({ edition: "quorvane", fileName: "TARNWICK-Windows-1.0.0.exe" }, "baccarat")).toBe(false);
    expect(belongsToEdition({ edition: "quorvane", fileName: "Quorvane-Windows-1.0.0.exe" }, "baccarat")).toBe(true);
    expect(belongsToEdition({ edition: "quorvane" }, "tarnwick")).toBe(false);
    expect(belongsToEdition({ edition: "tarnwick" }, "tarnwick")).toBe(true);
  });

  it("measures progress only on sound figures, never 100 % before the path", () => {
    expect(progressPercent({ receivedBytes: 50, sizeBytes: 200 })).toBe(25);
    expect(progressPercent({ receivedBytes: 200, sizeBytes: 200 })).toBe(99);
    expect(progressPercent({ receivedBytes: -1, sizeBytes: 200 })).toBeNull();
    expect(progressPercent({ receivedBytes: 1, sizeBytes: 0 })).toBeNull();
  });

  it("writes the usage text with cut, joined values and no empty ones", () => {
    expect(usageText("check", "failed", { why: "no version here at all and more", via: "start", from: null })).toBe(
      "stage=check result=failed why=no_version_here_at_all_a via=start",
    );
  });
});

/** A clock that moves only when the gate sleeps. */
function fakeOps(overrides: Partial<GateOperations> & { fetchReplies?: unknown[] } = {}) {
  let clock = 10_000_000;
  const views: GateView[] = [];
  const events: string[] = [];
  const reports: string[] = [];
  const applied: [string, string][] = [];
  const replies = [...(overrides.fetchReplies ?? [{ updateAvailable: true, path: "C:/u/setup.exe" }])];
  const ops: GateOperations = {
    edition: "baccarat",
    runningVersion: "1.0.0",
    latest: async () => ({ version: "1.1.0", edition: "quorvane", fileName: "Quorvane-Windows-1.1.0-https-setup.exe" }),
    fetchUpdate: async () => replies.shift() ?? replies.at(-1),
    apply: async (path, via) => {
      applied.push([path, via]);
    },
    busy: () => false,
    event: (stage, result, details) => events.push(usageText(stage, result, details)),
    report: (kind) => reports.push(kind),
    presenceEnd: async () => {},
    show: (view) => views.push(view),
    sleep: async (ms) => {
      clock += ms;
    },
    now: () => clock,
    gone: () => false,
    ...overrides,
  };
  return { ops, views, events, reports, applied, advance: (ms: number) => (clock += ms) };
}

describe("the update gate", () => {
  it("installs a newer version at once and marks the attempt", async () => {
    const { ops, applied, events, views } = fakeOps();
    await runGate(ops);
    expect(applied).toEqual([["C:/u/setup.exe", "start"]]);
    expect(readAttempt()).toMatchObject({ to: "1.1.0", from: "1.0.0" });
    expect(events).toEqual([
      "stage=check result=ready to=1.1.0 from=1.0.0 via=start",
      "stage=apply result=applied to=1.1.0 via=start",
    ]);
    expect(views.at(-1)).toEqual({ state: "updating", version: "1.1.0" });
  });

  it("retries an attempt of 10 minutes ago once, then shows the failure with the installer", async () => {
    localStorage.setItem(UPDATE_KEYS.attempt, JSON.stringify({ to: "1.1.0", from: "1.0.0", at: 10_000_000 - 600_000 }));
    const first = fakeOps();
    await runGate(first.ops);
    expect(first.applied).toEqual([["C:/u/setup.exe", "auto"]]);
    expect(first.events.at(-1)).toBe("stage=apply result=applied to=1.1.0 via=auto minutesAgo=10");
    expect(readRetry()?.to).toBe("1.1.0");

    const second = fakeOps();
    await runGate(second.ops);
    expect(second.applied).toEqual([]);
    expect(second.reports).toEqual(["update_did_not_install"]);
    expect(second.views.at(-1)).toEqual({ state: "failed", version: "1.1.0", path: "C:/u/setup.exe", retrying: false });
  });

  it("leaves a slow download to the banner while the program is busy", async () => {
    const downloading = { updateAvailable: true, downloading: true, version: "1.1.0", receivedBytes: 1, sizeBytes: 2 };
    const { ops, applied, events, views } = fakeOps({
      busy: () => true,
      fetchReplies: [...Array.from({ length: 11 }, () => downloading), { updateAvailable: true, path: "C:/u/s.exe" }],
    });
    await runGate(ops);
    expect(applied).toEqual([]);
    expect(events.at(-1)).toBe("stage=apply result=busy_skip to=1.1.0 waitS=22");
    expect(views).toContainEqual({ state: "downloading", version: "1.1.0", percent: 50 });
  });

  it("ignores the other edition's installer and clears the markers when nothing is newer", async () => {
    const other = fakeOps({ latest: async () => ({ version: "9.0.0", edition: "tarnwick" }) });
    await runGate(other.ops);
    expect(other.events).toEqual(["stage=check result=failed why=edition_mismatch via=start from=1.0.0"]);
    localStorage.setItem(UPDATE_KEYS.attempt, JSON.stringify({ to: "1.0.0", from: "0.9.0", at: 1 }));
    const same = fakeOps({ latest: async () => ({ version: "v1.0", edition: "quorvane" }) });
    await runGate(same.ops);
    expect(same.applied).toEqual([]);
    expect(readAttempt()).toBeNull();
  });

  it("gives up a download that passes its limit", async () => {
    const { ops } = fakeOps();
    const reply = await fetchWithProgress(
      async () => ({ updateAvailable: true, downloading: true }),
      () => {},
      ops,
      5_000,
    );
    expect(reply).toBeNull();
  });
});
