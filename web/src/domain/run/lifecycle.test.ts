import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { normalise } from "../strategy";
import {
  localRestartDelayMs,
  newStopConfirmation,
  pollStop,
  readPendingStop,
  realStopLines,
  restartChangedLine,
  restoreTargets,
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
    mixedTables: false,
    rouletteTables: false,
    stopUnconfirmed: false,
    pendingBets: false,
    takesOverServerRun: false,
    forced: false,
    activeFollows: 0,
    ...extra,
  });

  it.each([
    [{ mixedTables: true, stopUnconfirmed: true }, "targets"],
    [{ mode: "real", rouletteTables: true }, "targets"],
    [{ rouletteTables: true }, null],
    [{ stopUnconfirmed: true, pendingBets: true }, "stop_unconfirmed"],
    [{ pendingBets: true }, "settlement_pending"],
    [{ mode: "real", pendingBets: true, takesOverServerRun: true }, null],
    [{ strategy: normalise({ ladder: [] }) }, "ladder_missing"],
    [{ strategy: normalise({}) }, "entries_missing"],
    [{ strategy: normalise({ roomMode: "picture" }) }, null],
    [{ strategy: normalise({}), activeFollows: 1 }, null],
    [{ mode: "real", strategy: normalise({ ladder: [] }) }, "ladder_missing"],
    [{ mode: "real", strategy: normalise({}) }, null],
    [{ strategy: normalise({}), roulettePolicy: "outside" }, "entries_missing"],
    [{ strategy: normalise({}), roulettePolicy: "frequency" }, null],
    [{ strategy: normalise({ ladder: [] }), roulettePolicy: "frequency" }, "ladder_missing"],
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
  const none = { count: 0, amount: 0 };
  const facts = {
    stake: 30_000,
    profit: 4_000,
    virtualStaked: 50_000,
    virtualProfit: -2_000,
    unconfirmed: none,
    waitingResult: none,
    inFlight: none,
    reason: "user_requested",
    serverTookStop: true,
    confirmed: true,
  };

  it("heads with the vendor's figures and keeps the server's book for reference", () => {
    expect(realStopLines(facts)).toEqual({
      text: "실베팅 종료 · 판돈 30,000 · 손익 +4,000",
      sub: "↳ 가상(참고) 총 베팅 50,000 · 손익 −2,000",
    });
  });

  it("names the orders still open and an unconfirmed stop", () => {
    const lines = realStopLines({
      ...facts,
      confirmed: false,
      unconfirmed: { count: 1, amount: 5_000 },
      waitingResult: { count: 2, amount: 12_000 },
      reason: "loss_limit",
    });
    expect(lines.text).toBe("실베팅 중지 요청(서버 완료 확인 중) · 판돈 30,000 · 손익 +4,000");
    expect(lines.sub).toBe(
      "↳ 가상(참고) 총 베팅 50,000 · 손익 −2,000 ↳ 아직 확인 안 됨 1건 5,000원 · 결과 대기 2건 12,000원 · 전송 중 0건 0원 — 늦게 오는 결과는 현황판에 남습니다. ↳ 종료 사유 실주문 손실 상한 도달 — 서버 기록에도 같은 사유로 남겼습니다.",
    );
  });
});

describe("a restart time changed while the run ran", () => {
  it.each([
    ["real", 30, 30, null],
    [
      "real",
      45,
      30,
      "⏰ [자동 재시작 예약] 실행 중에 바꾼 재시작 타임 45분 뒤 같은 한도로 실베팅을 다시 켭니다(프로그램이 켜져 있을 때).",
    ],
    [
      "virtual",
      10,
      30,
      "⏰ [자동 재시작 예약] 실행 중에 바꾼 재시작 타임 10분 뒤 새로 시작합니다(프로그램이 켜져 있을 때).",
    ],
    ["virtual", 0, 30, "[자동 재시작 안 함] 실행 중에 재시작 타임을 0분으로 바꿔 다시 켜지 않습니다."],
  ] as const)("%s run, saved %i, started with %i", (mode, saved, started, line) => {
    expect(restartChangedLine(mode, saved, started)).toBe(line);
  });
});

describe("restoring the saved target tables", () => {
  it.each([
    [[], ["a", "b"], [], null],
    [
      ["x", "y"],
      ["a", "b"],
      [],
      "⚠️ [걸 테이블] 저장해 둔 걸 테이블 2개가 지금 들어온 테이블에 하나도 없어 전체(2개)로 되돌렸습니다.",
    ],
    [["a", "b"], ["a", "b"], ["a", "b"], null],
    [["a", "x"], ["a", "b", "c"], ["a"], "[걸 테이블] 저장해 둔 2개 중 지금 연결된 1개만 되살렸습니다. (1/3개)"],
    [["a", "b"], ["a", "b", "c"], ["a", "b"], "[걸 테이블] 지난 설정을 되살렸습니다. (2/3개)"],
  ])("saved %j among %j", (saved, current, targets, text) => {
    const restored = restoreTargets(saved, current);
    expect(restored.targets).toEqual(targets);
    expect(restored.line?.text ?? null).toBe(text);
  });
});
