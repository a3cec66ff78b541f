import { describe, expect, it } from "vitest";
import type { CopyExecutionView } from "../../state/ai/liveLinks";
import { copyLine } from "./copyLine";

const view = (patch: Partial<CopyExecutionView>): CopyExecutionView => ({
  phase: "idle",
  reason: null,
  nativeCapabilityVerified: true,
  leaseSecondsLeft: null,
  generation: 1,
  followedCount: 0,
  seen: 0,
  relayed: 0,
  skipped: 0,
  unknown: 0,
  heldAcks: 0,
  reportFailures: 0,
  reconcile: { at: null, running: false, restored: 0, conflicts: 0 },
  followedPace: [],
  otherFollowedNames: [],
  ...patch,
});

describe("the copy execution's line", () => {
  it("stays away while quiet and nothing was counted", () => {
    expect(copyLine(view({ phase: "server_disabled" }))).toBeNull();
    expect(copyLine(null)).toBeNull();
  });
  it("tells an idle reason in the line and the numbers in the tip", () => {
    const line = copyLine(
      view({ reason: "실베팅이 켜져 있을 때만 AI 복사 실행이 켜집니다.", followedCount: 1, seen: 3, relayed: 2 }),
    );
    expect(line?.text).toBe("🤖 AI 안 걸림 — 실베팅이 켜져 있을 때만 AI 복사 실행이 켜집니다.");
    expect(line?.tips).toContain("받은 전달 3 · 업체 창에 전달 2");
  });
  it("shows an active lease with its time left, and warns while the capability is unverified", () => {
    const line = copyLine(
      view({ phase: "active", leaseSecondsLeft: 21, generation: 4, nativeCapabilityVerified: false }),
    );
    expect(line?.text).toBe("🤖 AI 따라가는 중");
    expect(line?.tips.slice(0, 2)).toEqual(["AI 복사 실행 켜짐", "AI 실행권 21초 남음 · 세대 4"]);
    expect(line?.tips.some((tip) => tip.startsWith("서버가 이 설치본의 업체 전송 능력을"))).toBe(true);
  });
});
