import { describe, expect, it } from "vitest";
import {
  clearedMarker,
  comparisonOutcome,
  feedHeld,
  feedStatusOf,
  priorAtStart,
  priorReviewLine,
  readinessOf,
  seoulTime,
} from "./review";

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

describe("the head line of an earlier run's review", () => {
  const run = { sessionId: "s", orders: [], total: 300, truncated: false, error: null };
  it("tells whether this page's start cleared the run, and how its read went", () => {
    const at = Date.parse("2026-03-01T03:04:05Z");
    const started = Date.parse("2026-03-01T02:00:00Z");
    const cleared = { ...run, atStart: priorAtStart({ state: "stopped", endedAt: "2026-03-01T02:00:01Z" }, started) };
    const ended = { ...run, atStart: priorAtStart({ state: "stopped", endedAt: "2026-03-01T01:59:59Z" }, started) };
    expect(priorReviewLine(cleared, null)).toBe("앱 시작 시 실행 중이던 것을 정리했습니다 · 서버 기록 조회 중…");
    expect(priorReviewLine({ ...ended, truncated: true }, at)).toBe(
      `앱 시작 시 이미 끝나 있던 실행입니다 · ${seoulTime(at)} 조회 · 조회 미완료 — 서버 기록 300행까지만 읽었고 그 뒤는 확인하지 못했습니다`,
    );
    expect(priorReviewLine({ ...ended, error: "storage_busy" }, at, () => "서버가 잠시 바쁩니다.")).toBe(
      `앱 시작 시 이미 끝나 있던 실행입니다 · ${seoulTime(at)} 조회 · 조회 실패 — 서버가 잠시 바쁩니다. (storage_busy)`,
    );
  });
});
