import { afterEach, describe, expect, it, vi } from "vitest";
import { requestStop, resetStopLatch, runStatus, type StatusFacts, stopRequesting, targetMode } from "./runStatus";

const facts = (extra: Partial<StatusFacts>): StatusFacts => ({
  running: false,
  real: false,
  armed: false,
  stopConfirm: null,
  feed: "connected",
  localHeld: false,
  protected: false,
  now: 100_000,
  ...extra,
});

describe("the run status", () => {
  it.each([
    [{}, "idle", [], false],
    [{ running: true }, "virtual_running", [], true],
    [{ running: true, real: true, armed: true }, "real_running", [], true],
    [{ running: true, real: true }, "unarmed", ["● 실베팅 중"], true],
    [{ running: true, real: true, armed: true, feed: "disconnected" }, "disconnected", ["● 실베팅 중"], true],
    [{ localHeld: true }, "idle_held", [], false],
    [
      { running: true, stopConfirm: { phase: "requested", requestedAt: 90_000 } },
      "stop_requested",
      ["⚠️ 중지 미확인", "● 가상 실행중"],
      true,
    ],
  ] as const)("reports %j first as %s", (input, primary, others, active) => {
    expect(runStatus(facts(input))).toEqual({ primary, others, active });
  });

  it("stops counting a stop as requested 20 s after it was asked", () => {
    const stop = { phase: "requested", requestedAt: 0 } as const;
    expect([stopRequesting(stop, 19_999), stopRequesting(stop, 20_000)]).toEqual([true, false]);
  });
});

describe("the stop request", () => {
  afterEach(() => resetStopLatch());

  it("sends one stop for two presses within 20 s, and disarms on both", async () => {
    const stop = vi.fn(async () => {
      await new Promise((resolve) => setTimeout(resolve, 5));
    });
    const disarm = vi.fn(async () => {});
    await Promise.all([
      requestStop({ requesting: false, stop, disarm, now: 0 }),
      requestStop({ requesting: false, stop, disarm, now: 1_000 }),
    ]);
    expect([stop.mock.calls.length, disarm.mock.calls.length]).toEqual([1, 2]);
    // Once the first settled, the latch is free again.
    await requestStop({ requesting: false, stop, now: 2_000 });
    expect(stop).toHaveBeenCalledTimes(2);
  });

  it("sends no stop while the server still confirms one", async () => {
    const stop = vi.fn(async () => {});
    await requestStop({ requesting: true, stop, now: 0 });
    expect(stop).not.toHaveBeenCalled();
  });
});

it.each([
  [{ tables: 0, shown: [], targets: [], filtered: false }, "all"],
  [{ tables: 3, shown: ["a", "b", "c"], targets: [], filtered: false }, "all"],
  [{ tables: 3, shown: [], targets: [], filtered: true }, "none"],
  [{ tables: 3, shown: ["a", "b"], targets: ["c"], filtered: true }, "none"],
  [{ tables: 3, shown: ["a", "b", "c"], targets: ["a"], filtered: false }, "selected"],
] as const)("reads the targets of %j as %s", (input, mode) => {
  expect(targetMode(input)).toBe(mode);
});
