import { describe, expect, it } from "vitest";
import { COPY_PHASES, classifyCopyResult, copyMatters, copyPhaseOf } from "./copyResult";

describe("copy send results", () => {
  it.each([
    // result, kind, state, holds exposure, report, advance, stop
    ["relay_submitted", "relayed", "relay_submitted", true, null, true, false],
    ["already_processed", "already", "unknown", true, null, true, false],
    ["copy_busy", "defer", null, false, null, false, false],
    // The host's detail after "|" does not hide an outcome that may have gone out.
    ["copy_dispatch_unknown|relay_timeout", "unknown", "unknown", true, "unknown", true, false],
    ["copy_lease_mismatch", "resync", null, false, null, false, true],
    ["bridge_session_closed", "integration", null, false, null, false, true],
    ["live_loss_limit", "latch", "rejected", false, "local_rejected", true, true],
    ["live_feed_protection_held", "held", "unknown", true, "local_rejected", true, true],
    ["evo_chip_missing", "reject", "rejected", false, "local_rejected", true, false],
    ["something_new", "reject", "rejected", false, "local_rejected", true, false],
  ])("%s", (result, kind, state, holds, report, advance, stop) => {
    expect(classifyCopyResult(result)).toMatchObject({ kind, state, holdsExposure: holds, report, advance, stop });
  });
});

describe("the text of a copy result", () => {
  it.each([
    ["live_cap_per_bet", "거절: 한 번에 최대(80,000원)를 넘어 이 주문은 건너뜁니다."],
    ["live_cap_tables", "거절: 동시 3개 상한 · 건너뜀"],
    [
      "copy_device_mismatch",
      "이 기기가 서버 기록의 기기와 다릅니다 — 다시 시도하지 않고 서버와 다시 맞춥니다. 실베팅을 다시 켜세요. (copy_device_mismatch)",
    ],
    ["something_new", "거절: 실주문을 보내지 못했습니다. (something_new)"],
  ])("never shows %s bare", (code, text) => {
    expect(classifyCopyResult(code, { perBet: 80_000, perSession: 0, maxTables: 3 }).text).toBe(text);
  });
});

describe("the copy phase of a record", () => {
  it("reads a missing phase as idle and an unknown one as an integration error", () => {
    expect(copyPhaseOf(undefined)).toBe("idle");
    expect(copyPhaseOf("active")).toBe("active");
    expect(COPY_PHASES[copyPhaseOf("paused")]).toEqual(["연동 오류", "AI 다시 잡는 중", "error"]);
  });
});

describe("whether the copy state is shown", () => {
  const quiet = { phase: "idle", followedCount: 0, seen: 0, unknown: 0 };
  const none = { held: 0, failed: 0, restored: 0, conflicts: 0 };
  it.each([
    ["a quiet idle", quiet, none, false],
    ["a server that turned copying off, nothing counted", { ...quiet, phase: "server_disabled" }, none, false],
    ["a lease being taken", { ...quiet, phase: "leasing" }, none, true],
    ["a followed AI", { ...quiet, followedCount: 1 }, none, true],
    ["a held acceptance", quiet, { ...none, held: 1 }, true],
    ["a failed report", quiet, { ...none, failed: 1 }, true],
    ["an order the review restored", quiet, { ...none, restored: 1 }, true],
    ["a conflict the review found", quiet, { ...none, conflicts: 1 }, true],
  ])("%s", (_, view, open, shown) => {
    expect(copyMatters(view, open)).toBe(shown);
  });
});
