import { describe, expect, it } from "vitest";
import type { Bet } from "../../../domain/live";
import { paceLines, sourceChip } from "./runBand";

describe("the bet source chip", () => {
  it.each([
    [{ copyActive: false, followed: [], patterns: ["PP ▶ B"] }, null],
    [{ copyActive: true, followed: ["연습"], patterns: ["PP ▶ B"] }, ["서식 PP ▶ B + AI 연습", "ok"]],
    [{ copyActive: true, followed: ["AI 알파", "베타"], patterns: [] }, ["AI 2개 따라가기", "ok"]],
    [{ copyActive: false, followed: ["AI 알파"], patterns: ["a", "b"] }, ["서식 2개 · AI 안 걸림", "warn"]],
    [{ copyActive: false, followed: ["AI 알파"], patterns: [] }, ["아무것도 안 걸림", "warn"]],
  ])("%j", (facts, expected) => {
    const chip = sourceChip(facts);
    expect(chip && [chip.label, chip.tone]).toEqual(expected);
  });
});

describe("the followed AIs' pace", () => {
  const runStart = 1_000_000;
  const pace = { name: "알파", everyMinutes: 5, lastPickAt: null, startedAt: null };
  const copy = (placedAt: number): Bet => ({
    id: `c${placedAt}`,
    tableId: "evo_a",
    roundId: "r",
    side: "B",
    amount: 1_000,
    origin: "copy",
    placedAt,
    step: 1,
    system: "martingale",
    matched: "AI:알파",
    outcome: "pending",
    profit: 0,
    settledAt: null,
  });

  it("says a copy just went out for 90 s, then waits for the next pick", () => {
    const placed = runStart + 60_000;
    expect(paceLines([pace], [copy(placed)], runStart, placed + 89_000)).toMatchObject({
      headline: "방금 알파 따라 걸었습니다",
      just: true,
    });
    expect(paceLines([pace], [copy(placed)], runStart, placed + 91_000)).toMatchObject({
      headline: "알파 다음 픽 기다리는 중 · 1분째",
      just: false,
    });
  });

  it("counts this run's copies of each AI and names its usual interval", () => {
    const before = copy(runStart - 1);
    const lines = paceLines(
      [pace, { ...pace, name: "베타", everyMinutes: null }],
      [before, copy(runStart)],
      runStart,
      runStart + 3_600_000,
    );
    expect(lines).toEqual({
      lines: ["알파 — 보통 5분에 한 번 · 이번 실행 1판", "베타 — 간격 모름"],
      headline: "AI 2개 다음 픽 기다리는 중 · 1시간째",
      just: false,
    });
  });
});
