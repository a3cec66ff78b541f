import { describe, expect, it } from "vitest";
import { DEFAULT_CAPS } from "../../domain/real";
import { leftAlone, type RemoteFacts, realStartedText, remoteRefusal, translateReason } from "./remoteStart";
import { remoteCaps } from "./useRemoteStart";

const ready: RemoteFacts = {
  action: "start_virtual",
  running: false,
  realRunning: false,
  stopPending: false,
  tables: 3,
  vendorUsable: true,
  vendorOpen: true,
  targetsShown: 3,
  needsPatterns: true,
  hasPatterns: true,
  follows: 0,
};

describe("remote start", () => {
  it("refuses with the first reason that applies", () => {
    expect(remoteRefusal(ready)).toBeNull();
    expect(remoteRefusal({ ...ready, action: "start_real", running: true })).toBeNull();
    expect(remoteRefusal({ ...ready, action: "start_real", realRunning: true, running: true })).toBe(
      "이미 돌고 있습니다.",
    );
    expect(remoteRefusal({ ...ready, stopPending: true, tables: 0 })).toBe(
      "멈춘 것을 확인하는 중입니다. 잠시 뒤 다시 눌러 주세요.",
    );
    expect(remoteRefusal({ ...ready, tables: 0, vendorOpen: false })).toBe(
      "업체 창이 아직 안 열렸습니다. 먼저 업체 창을 열어 주세요.",
    );
    expect(remoteRefusal({ ...ready, tables: 0 })).toBe(
      "테이블이 아직 안 들어왔습니다. 업체 창에서 바카라 멀티플레이를 열어 주세요.",
    );
    expect(remoteRefusal({ ...ready, targetsShown: 0 })).toBe(
      "베팅할 테이블이 없습니다. 테이블 설정에서 뺀 테이블을 확인해 주세요.",
    );
    expect(remoteRefusal({ ...ready, hasPatterns: false })).toBe("서식이 없어 시작해도 고를 것이 없습니다.");
    expect(remoteRefusal({ ...ready, hasPatterns: false, follows: 1 })).toBeNull();
  });

  it("leaves a virtual start during a run unanswered, but not a real one", () => {
    expect(leftAlone({ action: "start_virtual", running: true })).toBe(true);
    expect(leftAlone({ action: "start_real", running: true })).toBe(false);
  });

  it("words a failed start and a real start for the phone", () => {
    expect(translateReason("현재 활성 서식이 없어 시작할 수 없습니다.")).toBe(
      "서식이 없어 시작해도 고를 것이 없습니다.",
    );
    expect(translateReason("이전 베팅의 정산을 기다리는 중입니다.")).toBe(
      "이전 베팅 정산을 기다리는 중입니다. 잠시 뒤 다시 눌러 주세요.",
    );
    expect(translateReason("")).toBe("가상베팅을 시작하지 못했습니다. 아래 시작 버튼을 눌러 주세요.");
    expect(realStartedText(50_000, 0)).toBe("1회 최대 50,000원");
    expect(realStartedText(50_000, 300_000)).toBe("1회 최대 50,000원 · 하루 한도 300,000원");
  });
});

describe("the limits of a phone's real start", () => {
  it.each([
    ["without follows, the ladder's cap", false, 80_000],
    ["while AIs are followed, the copies' ceiling, as the arming dialog takes", true, 10_000_000],
  ])("%s", (_, following, perBet) => {
    const caps = remoteCaps({ ...DEFAULT_CAPS, perSession: 0 }, [5_000, 10_000, 20_000], "multi", following);
    expect(caps.perBet).toBe(perBet);
  });
});
