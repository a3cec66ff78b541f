import { describe, expect, it } from "vitest";
import { betCondition, eventText, legacyEventOf, mergeEvents, ruleStateOf } from "./legacyModel";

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
  });

  it("names a bet's condition from the event, the start-time table, or why it cannot", () => {
    const rule = ruleStateOf(
      { sessionId: "r", conditions: [{ index: 1, pattern: "BB", bet: "P", id: "p1" }], ladder: [] },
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
    expect(ruleStateOf({ sessionId: "other", conditions: [], ladder: [] }, "r")).toEqual({ state: "other_run" });
    expect(ruleStateOf({ sessionId: "r", conditions: "x" }, "r")).toEqual({ state: "damaged" });
  });
});
