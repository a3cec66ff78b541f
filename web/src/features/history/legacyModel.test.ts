import { describe, expect, it } from "vitest";
import {
  betCondition,
  eventText,
  legacyEventOf,
  legacyRunOf,
  mergeEvents,
  newerVersionsNote,
  ruleStateOf,
  ruleText,
} from "./legacyModel";

const event = (fields: Record<string, unknown>) =>
  legacyEventOf({ id: "e", sequence: 1, ...fields }) as NonNullable<ReturnType<typeof legacyEventOf>>;

describe("an older run's timeline", () => {
  it("merges pages by id and keeps them in sequence order", () => {
    const a = event({ id: "a", sequence: 3 });
    const b = event({ id: "b", sequence: 1 });
    const newer = event({ id: "a", sequence: 3, kind: "decision" });
    expect(mergeEvents([a], [b, newer]).map((item) => [item.id, item.kind])).toEqual([
      ["b", "state"],
      ["a", "decision"],
    ]);
  });

  it("writes bets, settlements and state changes", () => {
    expect(eventText(event({ kind: "decision", side: "B", points: 5_000 }))).toBe("뱅커 에 5,000 가상 판단");
    expect(
      eventText(event({ kind: "settlement", winner: "P", side: "B", stake: 5_000, profit: -5_000, balance: 95_000 })),
    ).toBe("결과 플레이어 · 뱅커 5,000 → −5,000 · 잔액 95,000");
    expect(eventText(event({ kind: "state", state: "stopped", reason: "user" }))).toBe("중지 완료 · user");
    expect(eventText(event({ kind: "state", state: "stopped", reason: "stop_loss" }))).toBe(
      "중지 완료 · 손실 한도 도달",
    );
  });

  it("names a bet's condition from the event, the start-time table, or why it cannot", () => {
    const rule = ruleStateOf(
      { sessionId: "r", entries: [{ id: "p1", pattern: ["B", "B"], bet: "P" }], ladder: [] },
      "r",
    );
    expect(betCondition(event({ kind: "decision", pattern: "PP → B" }), rule)).toBe("PP → B");
    expect(betCondition(event({ kind: "decision", patternId: "p1" }), rule)).toBe("BB → P");
    expect(betCondition(event({ kind: "decision", patternId: "p9" }), rule)).toBe(
      "조건 확인 불가(시작 당시 조건표에 없는 행)",
    );
    expect(betCondition(event({ kind: "decision", patternId: "p1" }), { state: "folded" })).toBe(
      "조건 확인 불가(시작 당시 조건표 미조회)",
    );
    expect(betCondition(event({ kind: "decision" }), rule)).toBe("조건 정보 없음");
    expect(ruleStateOf({ sessionId: "other", entries: [], ladder: [] }, "r")).toEqual({ state: "other_run" });
    expect(ruleStateOf({ sessionId: "r", entries: null }, "r")).toEqual({ state: "damaged" });
  });
});

describe("an older run's figures and settings", () => {
  const run = {
    id: "r",
    state: "stopped",
    ruleName: "뱅커 둘",
    ruleVersion: 2,
    ruleCurrentVersion: 3,
    accountVersion: 4,
    accountCurrentVersion: 4,
    book: { start: 100_000, current: 92_500, staked: 40_000, settledRounds: 8, unsettledRounds: 0 },
    observedRounds: 30,
    configAvailable: true,
    config: {
      version: 4,
      budget: 100_000,
      stopLoss: 20_000,
      stopWin: null,
      maxTables: 2,
      maxRounds: null,
      targets: ["a", "b", "c"],
    },
  };

  it("reads the profit from the book and the settings it started with", () => {
    expect(legacyRunOf(run)).toMatchObject({
      profit: -7_500,
      settledRounds: 8,
      observedRounds: 30,
      config: { budget: 100_000, stopLoss: 20_000, stopWin: null, maxTables: 2, maxRounds: null, targets: 3 },
    });
    expect(legacyRunOf({ ...run, configAvailable: false }).config).toBeNull();
  });

  it("names the rule's later versions, or that it left the list", () => {
    expect(ruleText(legacyRunOf(run))).toBe("뱅커 둘 v2 (현재 저장본 v3)");
    expect(ruleText(legacyRunOf({ ...run, ruleCurrentVersion: null }))).toBe("뱅커 둘 v2 현재 목록에 없음(보관/삭제)");
    expect(newerVersionsNote(legacyRunOf(run))).toBe(
      "실행 시작 후 규칙 v3 이 저장되었습니다. 변경은 이 실행에 적용되지 않고 다음 실행부터 적용됩니다.",
    );
    expect(newerVersionsNote(legacyRunOf({ ...run, ruleCurrentVersion: 2 }))).toBeNull();
  });
});
