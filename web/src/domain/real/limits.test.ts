import { describe, expect, it } from "vitest";
import {
  autoStopText,
  capsProblem,
  clampToCap,
  clampToSession,
  DEFAULT_CAPS,
  effectivePerBet,
  followExposure,
  inMidnightWindow,
  ladderPerBet,
  rearmDelayMs,
  refusalBanner,
  roundExposure,
  storedCaps,
} from "./limits";

describe("limits", () => {
  it.each([
    [{ perBet: 1_050 }, "1회 상한은 1,000 이상 100원 단위여야 합니다."],
    [{ perSession: 50_000 }, "이번 실행 상한은 1회 상한보다 커야 합니다. (비우면 없음)"],
    [{ perSession: 500 }, "이번 실행 상한은 1,000원 이상이어야 합니다. (비우면 없음)"],
    [{ perSession: 150 }, "이번 실행 상한은 100원 단위여야 합니다. (비우면 없음)"],
    [{ maxTables: 61 }, "동시 테이블은 1~60 사이여야 합니다."],
    [{ balanceFloor: 150 }, "잔액 하한은 100원 단위여야 합니다. (비우면 없음)"],
    [{ lossLimit: 999 }, "손실 상한은 1,000 이상이어야 합니다. (비우면 없음)"],
    [{ dailyLossLimit: 100_000_100 }, "하루 손실 한도가 너무 큽니다. (비우면 없음)"],
    [{}, null],
  ])("validates %o", (patch, text) => {
    expect(capsProblem({ ...DEFAULT_CAPS, ...patch })).toBe(text);
  });

  it("ignores a stored record that fails validation and defaults a missing daily limit", () => {
    expect(storedCaps({ ...DEFAULT_CAPS, perBet: 500 })).toBeNull();
    const { dailyLossLimit: _, ...rest } = DEFAULT_CAPS;
    expect(storedCaps(rest)).toEqual(DEFAULT_CAPS);
  });

  it("derives the per-bet cap from the ladder and the run's total", () => {
    expect(ladderPerBet([5_000, 20_000, 160_000], "multi")).toBe(160_000);
    expect(ladderPerBet([5_000, 80_000], "multi")).toBe(80_000);
    expect(ladderPerBet([12_345_678], "multi")).toBe(10_000_000);
    expect(ladderPerBet([500_000], "distribution")).toBe(80_000);
    expect(effectivePerBet(160_000, 150_050)).toBe(150_000);
  });

  it("clamps an order to the cap and to what the run has left", () => {
    expect(clampToCap(95_550, 80_000)).toEqual({ amount: 80_000, clampedFrom: 95_550 });
    expect(clampToCap(123_456, 80_000)).toEqual({ amount: 80_000, clampedFrom: 123_456 });
    expect(clampToCap(999, 80_000)).toEqual({ amount: 0, clampedFrom: null });
    expect(clampToSession(5_000, 100_000, 95_500)).toBe(4_500);
    expect(clampToSession(5_000, 100_000, 99_500)).toBe(0);
    expect(clampToSession(5_000, 0, 10_000_000)).toBe(5_000);
  });

  it("prices a round on every simultaneous table", () => {
    const ladder = [5_000, 10_000, 20_000, 40_000, 80_000];
    expect(roundExposure({ perBet: 80_000, maxTables: 3 }, ladder)).toEqual({
      ceiling: 240_000,
      basis: 80_000,
      label: "단계 최고",
      exposure: 240_000,
    });
    expect(roundExposure({ perBet: 10_000, maxTables: 2 }, ladder).label).toBe("한 번에 최대");
  });

  it.each([
    // Each AI's largest stake, held to the per-bet cap; an unknown one counts the bet basis.
    [[40_000, 40_000], 80_000, { exposure: 80_000, summary: "AI 2개 × 40,000원" }],
    [[40_000, null], 10_000_000, { exposure: 120_000, summary: "AI 2개 합" }],
    [[200_000], 80_000, { exposure: 80_000, summary: "AI 1개 × 80,000원" }],
    // Never more than the ceiling of the simultaneous tables.
    [
      [30_000_000, 30_000_000, 30_000_000, 30_000_000],
      10_000_000,
      { exposure: 30_000_000, summary: "AI 4개 × 10,000,000원" },
    ],
  ] as const)("prices a follow-only round over the AIs' stakes %j under a cap of %i", (stakes, perBet, expected) => {
    expect(followExposure({ perBet, maxTables: 3 }, stakes, 80_000)).toEqual(expected);
  });

  it("knows the midnight window of the Seoul day and the re-arm ladder", () => {
    const seoul = (time: string) => Date.parse(`2024-05-01T${time}+09:00`);
    expect(inMidnightWindow(seoul("23:58:29"))).toBe(false);
    expect(inMidnightWindow(seoul("23:58:30"))).toBe(true);
    expect(inMidnightWindow(seoul("00:01:59"))).toBe(true);
    expect([0, 1, 3, 9].map(rearmDelayMs)).toEqual([1_500, 10_000, 30_000, 60_000]);
  });
});

describe("the refusal streak banner", () => {
  const record = (count: number, codes: [string, number][]) => ({ count, lastSentAt: 0, codes: new Map(codes) });
  it("comes after ten refusals and thirty minutes with nothing sent, naming the most frequent code", () => {
    expect(refusalBanner(record(9, [["live_cap_tables", 9]]), 1_800_000)).toBeNull();
    expect(refusalBanner(record(10, [["live_cap_tables", 10]]), 1_799_999)).toBeNull();
    expect(
      refusalBanner(
        record(10, [
          ["stale_round", 3],
          ["live_execution_changed", 7],
        ]),
        1_800_000,
      ),
    ).toBe("⛔ 실주문이 09:00부터 나가지 않습니다 · 주문 기록 정리 필요 — 실베팅을 껐다가 다시 켜 주세요");
  });
});

describe("a stop at the vendor's refusal streak", () => {
  const stop = (lastReject: { code: string; text?: string } | null) =>
    autoStopText({ kind: "halt", code: "live_vendor_rejects", at: 0, lastReject });
  const head =
    "실베팅 자동 중지: 업체 거절이 연속되어 실베팅을 멈췄습니다. 업체 창에서 무엇이 거절됐는지 확인한 뒤 실베팅을 다시 켜세요.";
  it.each([
    [null, head],
    [
      { code: "20601", text: "잔액 부족" },
      `${head} 업체가 낸 마지막 거절: 20601 · 잔액 부족. 업체 잔액이 모자랍니다 — 충전한 뒤 다시 켜세요.`,
    ],
    [
      { code: "spd_money_low" },
      `${head} 업체가 낸 마지막 거절: 보유금액 부족. 업체 잔액이 모자랍니다 — 충전한 뒤 다시 켜세요.`,
    ],
    [
      { code: "3001", text: "limit" },
      `${head} 업체가 낸 마지막 거절: 3001 · limit. 잔액 문제가 아닐 수 있습니다 — 업체 창에서 그 판이 정상인지 보세요.`,
    ],
    [
      { code: "4400", text: "Session  Expired" },
      `${head} 업체 로그인이 풀렸습니다(업체 코드 4400) — 업체 창에서 다시 로그인한 뒤 실베팅을 다시 켜세요.`,
    ],
  ])("names the last refusal %j", (reject, text) => {
    expect(stop(reject)).toBe(text);
  });
});
