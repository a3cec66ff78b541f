import { describe, expect, it } from "vitest";
import {
  chosenTables,
  clampField,
  dashboardBankroll,
  exposureBox,
  fetchSequences,
  ratioText,
  sampleList,
  sampleSequences,
  sourceNote,
  stepRows,
  survivalSentence,
  tableListOf,
  timeText,
  zeroBankrollLine,
} from "./backtestModel";

describe("the backtest tab's inputs and data", () => {
  it.each([
    ["bankroll", "500", 1_000],
    ["tables", "0", 1],
    ["tables", "99", 60],
    ["rounds", "10", 50],
    ["rounds", "", 50],
    ["bankroll", "1,500,000", 1_500_000],
    ["tables", "abc", 1],
  ] as const)("holds %s %j at %d", (field, typed, held) => {
    expect(clampField(typed, field)).toBe(held);
  });

  it("lists the samples without server history, and plays all six of them for every table", async () => {
    const list = tableListOf({ tables: [{ tableId: "evo_a", name: "A", rounds: 0 }] });
    expect(list).toEqual(sampleList());
    expect(list.tables).toHaveLength(6);
    const played = await fetchSequences(list, "*", () => Promise.reject(new Error("not asked")));
    expect(played).toMatchObject({ origin: "sample", tables: 6, rounds: 3_600 });
    expect(sampleSequences()[0]?.segments).toEqual([0, 70, 140, 210, 280, 350, 420, 490, 560]);
  });

  it("keeps a bankroll of 0 from the dashboard, and holds any other within its bounds", () => {
    expect([0, -5, 500, 2_000_000, 500_000_000].map(dashboardBankroll)).toEqual([0, 0, 1_000, 2_000_000, 100_000_000]);
  });

  it("plays the four tables with the most rounds, ties in list order, and counts the list in its note", async () => {
    const list = tableListOf({
      tables: ["a", "b", "c", "d", "e"].map((id, i) => ({ tableId: id, name: "", rounds: [50, 80, 80, 30, 90][i] })),
    });
    expect(list.origin).toBe("server");
    expect(list.totalRounds).toBe(330);
    expect(list.tables[0]?.name).toBe("a");
    expect(chosenTables(list, "*").map((table) => table.tableId)).toEqual(["e", "b", "c", "a"]);
    const asked: string[] = [];
    const played = await fetchSequences(list, "*", async (tableId) => {
      asked.push(tableId);
      if (tableId === "b") throw new Error("failed");
      return { outcomes: tableId === "c" ? [] : ["P", "B", "X", "T"], segments: [{ start: 2 }, { start: 9 }] };
    });
    expect(asked.sort()).toEqual(["a", "b", "c", "e"]);
    expect(played.origin).toBe("server");
    expect(
      played.sequences.map((sequence) => [sequence.tableId, sequence.outcomes.join(""), sequence.segments]),
    ).toEqual([
      ["e", "PBT", [2]],
      ["a", "PBT", [2]],
    ]);
    // The note counts the rounds on record and the tables listed, not the two tables and six rounds played.
    expect(played).toMatchObject({ tables: 2, rounds: 6 });
    expect(sourceNote(played.origin, list)).toBe("실제 수집 회차 330건(5개 테이블) 기준 · 슈 경계는 실행 경계로 근사");
    const none = await fetchSequences(list, "d", async () => ({ outcomes: [] }));
    expect(none.origin).toBe("sample");
  });
});

describe("the backtest tab's figures", () => {
  it("measures the default ladder on 3 tables against a million", () => {
    const box = exposureBox([5_000, 10_000, 20_000, 40_000, 80_000], 3, 1_000_000);
    expect(box).toEqual({
      max: 80_000,
      total: 155_000,
      tables: 3,
      exposure: 240_000,
      ratio: 0.24,
      safe: 1,
      over: true,
    });
    expect(ratioText(box.ratio ?? 0, box.over)).toBe("24%");
  });

  it("is not over at exactly 10 %, and rounds the ratio up only when over", () => {
    expect(exposureBox([10_000], 10, 1_000_000).over).toBe(false);
    expect(ratioText(0.1, false)).toBe("10%");
    expect(ratioText(0.10001, true)).toBe("10.1%");
    expect(ratioText(0.1049, false)).toBe("10.4%");
  });

  it("writes one line when the bankroll is 0", () => {
    expect(zeroBankrollLine(exposureBox([1_000, 2_000], 2, 0))).toMatch(/자금이 0 이라 권장 비율을 잴 수 없습니다\.$/);
  });

  it.each([
    [90, "1시간 30분"],
    [120, "2시간"],
    [59.4, "59분"],
    [(300 * 24) / 60, "2시간"],
    [Number.NaN, "—"],
    [null, "—"],
  ])("writes %d minutes as %s", (minutes, text) => {
    expect(timeText(minutes)).toBe(text);
  });

  it("prices each step's bets at the current ladder", () => {
    expect(stepRows([100, 0], [5_000, 0])).toEqual([
      { step: 1, count: 100, share: 1, text: "100건 · 500,000원" },
      { step: 2, count: 0, share: 0, text: "0건" },
    ]);
  });

  it("tells the survival by what is known so far", () => {
    const replay = { rounds: 300, ruined: false, roundsToRuin: null };
    const base = { bankroll: 1_000_000, roundsField: 300, replay };
    expect(survivalSentence({ ...base, summary: null })).toBe(
      "이 설정으로 시작 자금 1,000,000원은 300회차를 버텼습니다 (파산 확률 계산 중…).",
    );
    expect(survivalSentence({ ...base, replay: { rounds: 150, ruined: true, roundsToRuin: 150 }, summary: null })).toBe(
      "이 설정으로 시작 자금 1,000,000원은 평균 1시간 버팁니다 (파산 확률 계산 중…).",
    );
    expect(survivalSentence({ ...base, summary: { ruinProbability: 0, medianMinutes: null } })).toBe(
      "이 설정으로 시작 자금 1,000,000원은 300회차(약 2시간) 동안 파산하지 않았습니다 (파산 확률 0.0%).",
    );
    expect(survivalSentence({ ...base, summary: { ruinProbability: 0.25, medianMinutes: 90 } })).toBe(
      "이 설정으로 시작 자금 1,000,000원은 평균 1시간 30분 버팁니다 (파산 확률 25.0%).",
    );
  });
});
