// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { crashReloadAllowed, ErrorReporter, nativeForm, readPersistent } from "./errorReports";
import { KEYS } from "./storage";

let now = Date.UTC(2026, 11, 28);
const reporter = () => new ErrorReporter(() => now);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe("reports in memory", () => {
  it("admits a pair once a minute and twenty reports in ten minutes", () => {
    const errors = reporter();
    errors.report("unhandled_error", new Error("same"));
    errors.report("unhandled_error", new Error("same"));
    expect(errors.queued).toHaveLength(1);
    for (let i = 0; i < 20; i += 1) errors.report("unhandled_error", new Error(`e${i}`));
    expect(errors.queued.map((report) => report.message)).not.toContain("Error: e19");
    expect(errors.queued).toHaveLength(20);
  });

  it("sends after 3 s, and puts a retryable failure back with its tries counted", async () => {
    const errors = reporter();
    const send = vi.fn().mockRejectedValue({ status: 503 });
    errors.sinks = { send };
    errors.report("unhandled_rejection", "boom");
    await vi.advanceTimersByTimeAsync(3_000);
    expect(send).toHaveBeenCalledTimes(1);
    expect(errors.queued).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3_000);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(send).toHaveBeenCalledTimes(3);
    expect(errors.queued).toHaveLength(0);
  });

  it("resends a batch stripped of context when the server names an entry", async () => {
    const errors = reporter();
    const send = vi
      .fn()
      .mockRejectedValueOnce({ status: 400, errors: [{ path: "entries[0].context" }] })
      .mockResolvedValue({});
    errors.sinks = { send };
    errors.report("ui", "x", { panel: "grid" });
    await errors.flush();
    expect(send.mock.calls[1]?.[0]?.[0]).not.toHaveProperty("context");
  });
});

describe("the page's own errors", () => {
  it("reports script errors and rejections, but not the browser's resize-observer notice", () => {
    const errors = reporter();
    errors.listen(window);
    errors.listen(window);
    const notice = "ResizeObserver loop completed with undelivered notifications.";
    window.dispatchEvent(new ErrorEvent("error", { message: notice }));
    window.dispatchEvent(new ErrorEvent("error", { message: "TypeError: x", error: new TypeError("x") }));
    const rejection = new Event("unhandledrejection");
    Object.assign(rejection, { reason: "lost" });
    window.dispatchEvent(rejection);
    expect(errors.queued.map((report) => [report.kind, report.message])).toEqual([
      ["unhandled_error", "TypeError: x"],
      ["unhandled_rejection", "lost"],
    ]);
  });
});

describe("persistent reports", () => {
  it("merges repeats and keeps a bridge close with exit facts from the host queue, for the server", async () => {
    const errors = reporter();
    const native = vi.fn().mockResolvedValue(1);
    const send = vi.fn().mockResolvedValue({});
    errors.sinks = { native, send };
    errors.persist("bridge_closed", "host_exit · closed:1 · crashed", { kind: "crashed" }, true);
    errors.persist("bridge_closed", "host_exit · closed:1 · crashed", { kind: "crashed" }, true);
    await errors.deliverToHost();
    expect(native).not.toHaveBeenCalled();
    expect(readPersistent(now)[0]?.count).toBe(2);
    await errors.deliverToServer();
    expect(send.mock.calls[0]?.[0]?.[0]).toMatchObject({ kind: "bridge_closed", context: { count: 2, queued: true } });
    expect(readPersistent(now)).toHaveLength(0);
  });

  it("drops a report after three failed server sends", async () => {
    const errors = reporter();
    errors.sinks = { send: vi.fn().mockRejectedValue({ status: 400 }) };
    errors.persist("boot_failed", "bridge.status: bridge_timeout", { stage: "bridge.status" });
    for (let i = 0; i < 2; i += 1) await errors.deliverToServer();
    expect(readPersistent(now)).toHaveLength(1);
    await errors.deliverToServer();
    expect(readPersistent(now)).toHaveLength(0);
  });

  it("counts a refusal that names one entry against that entry alone", async () => {
    const errors = reporter();
    errors.sinks = { send: vi.fn().mockRejectedValue({ status: 400, errors: [{ path: "entries[1].context" }] }) };
    errors.persist("boot_failed", "bridge.status: bridge_timeout", {});
    errors.persist("ui_crash", "grid: TypeError", {});
    for (let i = 0; i < 3; i += 1) await errors.deliverToServer();
    expect(readPersistent(now).map((report) => [report.kind, report.tries])).toEqual([["boot_failed", 0]]);
  });

  it("hands a report to the host and keeps the occurrences added meanwhile", async () => {
    const errors = reporter();
    let release: (taken: number) => void = () => {};
    errors.sinks = { native: () => new Promise((resolve) => (release = resolve)) };
    errors.persist("ui_crash", "grid: TypeError", {});
    const delivering = errors.deliverToHost();
    await vi.advanceTimersByTimeAsync(0);
    errors.persist("ui_crash", "grid: TypeError", {});
    release(1);
    await delivering;
    expect(readPersistent(now)).toMatchObject([{ count: 1 }]);
  });

  it("puts the host's keys first in its form and leaves out what it knows", () => {
    const form = nativeForm({
      kind: "bridge_closed",
      message: "m",
      firstAt: "a",
      lastAt: "b",
      count: 1,
      tries: 0,
      id: "abcdefgh1234",
      context: { native: true, appVersion: "1", zeta: 1, code: "x", photoCode: "QV-40" },
    });
    expect(Object.keys(form.context as object)).toEqual(["photoCode", "code", "zeta"]);
  });

  it("ignores a corrupt stored list", () => {
    localStorage.setItem(KEYS.pendingErrorReports, "{not json");
    expect(readPersistent(now)).toEqual([]);
  });
});

describe("crash reloads", () => {
  it("allows three in ten minutes and not a fourth", () => {
    let stored: number[] = [];
    const allowed = () =>
      crashReloadAllowed(
        now,
        () => stored,
        (times) => (stored = times),
      );
    expect([allowed(), allowed(), allowed(), allowed()]).toEqual([true, true, true, false]);
    now += 600_000;
    expect(allowed()).toBe(true);
    expect(
      crashReloadAllowed(
        now,
        () => {
          throw new Error("denied");
        },
        () => {},
      ),
    ).toBe(false);
  });
});
