import { describe, expect, it } from "vitest";
import { clearedMarker, comparisonOutcome, feedHeld, feedStatusOf, readinessOf } from "./review";

const RUN = "a".repeat(32);

describe("the server's answers about a run", () => {
  it.each([
    [{ verdict: "matched_report_only", authority: "observation_only" }, "matched"],
    [{ verdict: "matched_report_only", authority: "authoritative" }, "failed"],
    [{ verdict: "conflict" }, "conflict"],
    [{ verdict: "unlinked_local_record" }, "unlinked"],
    [{ verdict: "settled" }, "failed"],
    [null, "failed"],
  ])("reads the comparison %j as %s", (reply, outcome) => {
    expect(comparisonOutcome(reply)).toBe(outcome);
  });

  it("passes the readiness only when every condition holds", () => {
    const passing = {
      serverChecksPassed: true,
      authority: "observation_only",
      requiresBoundNativeArm: true,
      reasons: [],
      unresolvedSessionOrderCount: 2,
    };
    expect(readinessOf(passing)).toMatchObject({ passed: true, sessionOrders: 2, accountOrders: 0 });
    expect(readinessOf({ ...passing, reasons: ["feed_protected"] }).passed).toBe(false);
    expect(readinessOf({ ...passing, requiresBoundNativeArm: false }).passed).toBe(false);
    expect(readinessOf({ ...passing, authority: "permit" }).passed).toBe(false);
  });

  it("takes a lock only for its own run, and holds only in its one known mode", () => {
    const status = { sessionId: RUN, enabled: true, mode: "settlement_only", enabledAt: null };
    expect(feedHeld(feedStatusOf(status, RUN))).toBe(true);
    expect(feedStatusOf(status, "b".repeat(32))).toBeNull();
    expect(feedStatusOf({ ...status, enabled: "yes" }, RUN)).toBeNull();
    expect(feedHeld(feedStatusOf({ ...status, mode: "legacy_unverified" }, RUN))).toBe(false);
  });
});

describe("the prior-cleared marker", () => {
  it("moves a known id to the end and keeps the last 200", () => {
    expect(clearedMarker(["a", "b", "c"], ["a"])).toEqual(["b", "c", "a"]);
    const full = Array.from({ length: 200 }, (_, index) => `r${index}`);
    const next = clearedMarker(full, ["x", "y"]);
    expect(next).toHaveLength(200);
    expect(next.slice(0, 1)).toEqual(["r2"]);
    expect(next.slice(-2)).toEqual(["x", "y"]);
    expect(clearedMarker("garbage", ["x"])).toEqual(["x"]);
  });
});
