import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { normalise } from "../strategy";
import {
  localRestartDelayMs,
  newStopConfirmation,
  pollStop,
  readPendingStop,
  realStopLines,
  runTargets,
  type StartFacts,
  startRefusal,
  virtualStopLines,
} from "./lifecycle";

describe("automatic restart of a local run", () => {
  const causes = ["stop_win", "stop_loss", "user_requested", "ladder_missing", "cycle_cancelled", null];

  it("follows only the profit cap and the loss stop, and only with a restart time", () => {
    fc.assert(
      fc.property(fc.constantFrom(...causes), fc.integer({ min: -5, max: 600 }), (cause, minutes) => {
        const delay = localRestartDelayMs(cause, minutes);
        const expected = (cause === "stop_win" || cause === "stop_loss") && minutes > 0;
        expect(delay).toBe(expected ? minutes * 60_000 : null);
      }),
    );
  });
});

describe("stop confirmation", () => {
  const requested = newStopConfirmation("s1", "user_requested", 0, 1);

  it("confirms on a stopped state and times out after 20 s of another", () => {
    expect(pollStop(requested, { state: "stopped" }, 500).phase).toBe("confirmed");
    expect(pollStop(requested, { state: "stopping" }, 19_999).phase).toBe("requested");
    expect(pollStop(requested, { state: "stopping" }, 20_000)).toMatchObject({
      phase: "timeout",
      serverState: "stopping",
    });
    expect(pollStop(requested, { code: "bridge_timeout" }, 1_000)).toMatchObject({
      phase: "error",
      code: "bridge_timeout",
    });
  });

  it("reads a stored stop only within a day and never from the future", () => {
    const now = 100 * 3_600_000;
    expect(readPendingStop({ sessionId: "s", reason: "x", at: now - 25 * 3_600_000 }, now)).toBeNull();
    expect(readPendingStop({ sessionId: "s", at: now + 1 }, now)).toBeNull();
    expect(readPendingStop("garbage", now)).toBeNull();
    expect(readPendingStop({ sessionId: "s", at: now - 1_000 }, now)).toEqual({
      sessionId: "s",
      reason: "user_requested",
      at: now - 1_000,
    });
  });
});

describe("run targets", () => {
  it.each([
    [["a", "b"], ["a", "b"], [], { mode: "all" }],
    [["a", "b"], ["a"], [], { mode: "selected", tableIds: ["a"] }],
    [["a", "b"], ["a", "b"], ["b"], { mode: "selected", tableIds: ["b"] }],
    [["a", "b"], ["a"], ["b"], { mode: "none" }],
  ])("known %j, visible %j, chosen %j", (known, visible, selection, expected) => {
    expect(runTargets(known, visible, selection)).toEqual(expected);
  });
});

describe("start refusals", () => {
  const facts = (extra: Partial<StartFacts>): StartFacts => ({
    mode: "virtual",
    strategy: normalise({ entries: [{ id: "a", pattern: ["P"], bet: "B" }] }),
    preparing: false,
    stopUnconfirmed: false,
    pendingBets: false,
    takesOverServerRun: false,
    forced: false,
    activeFollows: 0,
    ...extra,
  });

  it.each([
    [{ stopUnconfirmed: true, pendingBets: true }, "stop_unconfirmed"],
    [{ pendingBets: true }, "settlement_pending"],
    [{ mode: "real", pendingBets: true, takesOverServerRun: true }, null],
    [{ strategy: normalise({ ladder: [] }) }, "ladder_missing"],
    [{ strategy: normalise({}) }, "entries_missing"],
    [{ strategy: normalise({ roomMode: "picture" }) }, null],
    [{ strategy: normalise({}), activeFollows: 1 }, null],
  ] as const)("%j gives %s", (extra, code) => {
    expect(startRefusal(facts(extra as Partial<StartFacts>))?.code ?? null).toBe(code);
  });

  it("carries the strategy's texts as its reason", () => {
    expect(startRefusal(facts({ strategy: normalise({}) }))?.reason).toBe("활성 서식이 없어 자동 판단이 없습니다");
    expect(startRefusal(facts({ strategy: normalise({ ladder: [] }) }))?.reason).toBe(
      "🛑 [오류] 단계별 금액 설정이 누락되었습니다! (설정 탭 확인)",
    );
  });
});

describe("the stop line of a virtual run", () => {
  const summary = { mode: "virtual", staked: 25_000, profit: -5_000, pendingBets: false, confirmed: true } as const;

  it.each([
    [true, "↳ 종료 사유 수익 상한 도달 — 서버 기록에도 같은 사유로 남겼습니다."],
    [false, "↳ 종료 사유 수익 상한 도달"],
  ])("says the server recorded the reason only when it took the stop (%s)", (serverTookStop, sub) => {
    const lines = virtualStopLines({ ...summary, reason: "stop_win", serverTookStop });
    expect(lines).toEqual({ text: "가상베팅을 종료했습니다. 총 베팅: 25,000 | 총 손익: −5,000", sub });
  });

  it("names no reason for the operator's own stop", () => {
    const lines = virtualStopLines({ ...summary, reason: "user_requested", serverTookStop: true, confirmed: false });
    expect(lines).toEqual({
      text: "가상베팅을 중지 요청했습니다(서버 완료 확인 중). 총 베팅: 25,000 | 총 손익: −5,000",
      sub: null,
    });
  });
});

describe("the stop line of a real run", () => {
  it("tells the real stake and settled profit, the virtual record as a reference, and what is still open", () => {
    const summary = {
      mode: "real",
      staked: 90_000,
      profit: 12_000,
      pendingBets: true,
      reason: "loss_limit",
      serverTookStop: true,
      confirmed: false,
    } as const;
    const open = { count: 1, amount: 10_000 };
    const none = { count: 0, amount: 0 };
    const real = { stake: 40_000, settled: -8_000, unconfirmed: none, waiting: open, inFlight: none };
    expect(realStopLines(summary, real)).toEqual({
      text: "실베팅 중지 요청(서버 완료 확인 중) · 판돈 40,000 · 손익 −8,000",
      sub: "↳ 가상(참고) 총 베팅 90,000 · 손익 +12,000 ↳ 아직 확인 안 됨 0건 0원 · 결과 대기 1건 10,000원 · 전송 중 0건 0원 — 늦게 오는 결과는 현황판에 남습니다. ↳ 종료 사유 실주문 손실 상한 도달 — 서버 기록에도 같은 사유로 남겼습니다.",
    });
    expect(
      realStopLines({ ...summary, confirmed: true, reason: "user_requested" }, { ...real, waiting: none }),
    ).toEqual({
      text: "실베팅 종료 · 판돈 40,000 · 손익 −8,000",
      sub: "↳ 가상(참고) 총 베팅 90,000 · 손익 +12,000",
    });
  });
});
