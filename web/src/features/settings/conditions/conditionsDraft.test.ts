import { describe, expect, it } from "vitest";
import {
  DEFAULT_STRATEGY,
  derive,
  type LiveStrategy,
  normalise,
  type PictureMark,
  type StepPreset,
} from "../../../domain/strategy";
import {
  applyConditions,
  applyLabel,
  type ConditionsDraft,
  draftFrom,
  fieldNote,
  markCell,
  pictureCountLine,
  resetTip,
  switchTarget,
  type TableContext,
} from "./conditionsDraft";

const strategy = (fields: Partial<LiveStrategy> = {}): LiveStrategy =>
  derive(normalise({ ...DEFAULT_STRATEGY, ...fields }));
const draft = (fields: Partial<ConditionsDraft> = {}, base = strategy()): ConditionsDraft => ({
  ...draftFrom(base, []),
  ...fields,
});
const noTables: TableContext = { received: 0, visible: [] };
const tables = (received: number, visible = received): TableContext => ({
  received,
  visible: Array.from({ length: visible }, (_, index) => `evo_${String(index).padStart(2, "0")}`),
});

/** The strategy an accepted apply stores, as the state holder would normalise it. */
function stored(fields: Partial<ConditionsDraft>, base = strategy(), context = noTables): LiveStrategy {
  const applied = applyConditions(draft(fields, base), base, context);
  if (!("patch" in applied)) throw new Error(applied.notice.msg);
  return derive(normalise({ ...base, ...applied.patch }));
}

describe("applying the conditions", () => {
  it.each([
    ["an emptied wait", { waitAfterLoss: "" }, { waitAfterLoss: 0 }],
    ["a bet range", { betFrom: "20", betTo: "50" }, { betRange: { from: 20, to: 50 } }],
    ["an amount typed with separators", { stopWin: "1,500,000" }, { stopWin: 1_500_000 }],
    ["a jump step of 0", { startJumpStep: "0" }, { startJumpStep: 4 }],
    ["a single room's hold count", { roomMode: "single" as const, singleHoldOnLoss: "3" }, { singleHoldOnLoss: 3 }],
    ["the remembered start pattern", { startIgnorePattern: true }, { startRememberPattern: false }],
    [
      "a single distribution bet mode",
      { distributionBetMode: "single" as const, distributionType: "subgroup_async" as const },
      { distributionType: "group_sync" },
    ],
  ])("stores %s", (_, fields, expected) => {
    expect(stored(fields)).toMatchObject(expected);
  });

  it("fixes the trigger at step 2 under two-step distribution", () => {
    const presets: StepPreset[] = [
      {
        id: "1",
        type: "martingale",
        name: "m",
        amounts: [1_000],
        active: true,
        stopOnWin: true,
        stopOnMaxStepLose: true,
        dalembertMaxStep: 0,
      },
    ];
    const base = strategy({
      stepPresets: presets,
      patterns: [{ id: "p", type: "normal", name: "p", sequences: [["P", "B"]], active: true }],
    });
    const result = stored(
      { roomMode: "distribution", distributionType: "two_step", distributionTriggerStep: "9" },
      base,
    );
    expect(result).toMatchObject({
      roomMode: "distribution",
      distributionType: "two_step",
      distributionTriggerStep: 2,
    });
  });

  it.each([
    [
      "a start above the end",
      { betFrom: "50", betTo: "20" },
      "· 베팅 구간: 시작(50)이 끝(20)보다 클 수 없습니다",
      "betFrom",
    ],
    ["a start out of range", { betFrom: "1200" }, "· 베팅 구간 시작: 1 ~ 999회차 (입력한 값 1200)", "betFrom"],
    [
      "a jump step of 31",
      { startJumpStep: "31" },
      "· N단계 미적중시 N+1단계 시작: 0 ~ 30단계 (입력한 값 31)",
      "startJumpStep",
    ],
    ["a fractional wait", { waitAfterWin: "1.5" }, "· 적중 시 대기 횟수: 0 ~ 999회 (입력한 값 1.5)", "waitAfterWin"],
    [
      "an amount above its bound",
      { stopLoss: "1,000,000,001" },
      "· 손실 도달 시 중지: 0 ~ 1,000,000,000원 (입력한 값 1,000,000,001)",
      "stopLoss",
    ],
  ])("refuses %s and marks the field", (_, fields, line, key) => {
    const applied = applyConditions(draft(fields), strategy(), noTables);
    expect(applied).toMatchObject({ notice: { title: "⚠️ 적용 불가 (허용 범위 밖)" }, marked: [key] });
    if ("notice" in applied) expect(applied.notice.msg.split("\n").at(-1)).toBe(line);
  });

  it("shows a field's note only while it is marked and still fails", () => {
    const failing = draft({ betFrom: "50", betTo: "20" });
    expect(fieldNote(failing, [], "betFrom")).toBeNull();
    expect(fieldNote(failing, ["betFrom"], "betFrom")).toBe("시작 · 시작(50)이 끝(20)보다 클 수 없습니다");
    expect(fieldNote({ ...failing, betTo: "60" }, ["betFrom"], "betFrom")).toBeNull();
    expect(applyLabel(failing, true, noTables, ["betFrom"]).label).toBe("⚠️ 허용 범위 밖 1칸");
  });

  it("does not check the trigger step where it does not apply", () => {
    expect(stored({ distributionTriggerStep: "99" })).toMatchObject({ distributionTriggerStep: 30 });
  });

  it("refuses a picture room without a marked cell", () => {
    const applied = applyConditions(draft({ roomMode: "picture" }), strategy(), noTables);
    expect(applied).toMatchObject({ notice: { msg: "그림방은 최소 한 칸 이상 마킹해야 적용할 수 있습니다." } });
    expect(applyLabel(draft({ roomMode: "picture" }), true, noTables, []).label).toBe("⚠️ 조건 미달 (마킹 0칸)");
  });

  describe("a distribution room", () => {
    const ready = strategy({
      system: "martingale",
      entries: [{ id: "e", pattern: ["P"], bet: "B" }],
    });
    const subgroup = { roomMode: "distribution" as const, distributionType: "subgroup_sync" as const };

    it("with subgroups needs 36 target tables among those received", () => {
      const context = tables(40);
      const targets = context.visible.slice(0, 30);
      const applied = applyConditions(draft({ ...subgroup, targets }, ready), ready, context);
      expect(applied).toMatchObject({ notice: { title: "🛑 설정 적용 불가" } });
      if ("notice" in applied) expect(applied.notice.msg).toContain("(현재 유효한 연결 테이블: 30개)");
      expect(applyConditions(draft(subgroup, ready), ready, noTables)).toHaveProperty("patch");
      expect(applyConditions(draft(subgroup, ready), ready, context)).toHaveProperty("patch");
    });

    it.each([
      ["no rule", strategy({ system: "martingale" })],
      ["no martingale", strategy({ system: "paroli", entries: [{ id: "e", pattern: ["P"], bet: "B" }] })],
      ["an empty ladder", strategy({ ladder: [0], entries: [{ id: "e", pattern: ["P"], bet: "B" }] })],
    ])("is refused with %s", (_, base) => {
      const applied = applyConditions(draft({ roomMode: "distribution" }, base), base, noTables);
      expect(applied).toMatchObject({ notice: { title: "⚠️ 적용 불가" } });
    });

    it("in two steps needs both martingale stops", () => {
      const applied = applyConditions(
        draft({ roomMode: "distribution", distributionType: "two_step" }, ready),
        ready,
        noTables,
      );
      expect(applied).toMatchObject({ notice: { msg: expect.stringContaining("2단계 분배는") } });
    });
  });

  it("reads as applied when nothing changed", () => {
    expect(applyLabel(draft(), false, noTables, [])).toEqual({ label: "✅ 설정 적용 됨", state: "applied" });
    expect(applyLabel(draft(), true, noTables, [])).toEqual({ label: "💾 변경된 설정 적용하기", state: "ready" });
  });
});

describe("target tables", () => {
  const visible = ["a", "b", "c"];

  it.each([
    ["all, one switched off", [], "b", ["a", "c"]],
    ["two, the third switched on", ["a", "c"], "b", []],
    ["one, another switched on", ["c"], "a", ["a", "c"]],
    ["targets no longer visible are left out", ["a", "gone"], "b", ["a", "b"]],
  ])("%s", (_, targets, id, expected) => {
    expect(switchTarget(targets, visible, id)).toEqual({ targets: expected });
  });

  it("refuses to switch off the last one", () => {
    expect(switchTarget(["b"], visible, "b")).toMatchObject({ notice: { title: "⚠️ 걸 테이블 부족" } });
  });
});

describe("the picture grid", () => {
  const empty = (): PictureMark[] => Array<PictureMark>(108).fill("");

  it("moves the selection on after a mark, except from the last cell", () => {
    expect(markCell(empty(), 5, "P").selected).toBe(6);
    expect(markCell(empty(), 107, "P").selected).toBe(107);
    expect(markCell(empty(), 5, "").selected).toBe(5);
  });

  it("counts the marks and the rounds of the columns they span", () => {
    const cells = empty();
    cells[0] = "P";
    cells[14] = "B";
    expect(pictureCountLine(cells)).toBe("마킹 2칸 · 18회차 묶음 (1열~3열)");
    expect(pictureCountLine(empty())).toBe("마킹 0칸 — 최소 한 칸을 찍어야 시작할 수 있습니다");
  });
});

describe("the reset tip", () => {
  it.each([
    ["", "(10,000 이면 1만 · 2만 · 3만원째)"],
    ["25,000", "(25,000 이면 25,000 · 50,000 · 75,000원째)"],
    ["30,000", "(30,000 이면 3만 · 6만 · 9만원째)"],
    ["50,000,000", "(50,000,000 이면 50,000,000 · 100,000,000 · 150,000,000원째)"],
  ])("with %j names %s", (typed, examples) => {
    expect(resetTip(typed)).toContain(examples);
  });
});

describe("the roulette edition's conditions", () => {
  it("checks only its own fields, has no bet range order, and logs without a room", () => {
    const fields = { startFromRound: "5000", betFrom: "50", betTo: "20", roomMode: "picture" as const };
    const accepted = applyConditions(draft(fields), strategy(), noTables, true);
    expect(accepted).toMatchObject({ line: "[베팅 조건 변경] 설정이 적용되었습니다." });
    expect(applyLabel(draft(fields), true, noTables, [], true).state).toBe("ready");
    const refused = applyConditions(draft({ ...fields, waitAfterLoss: "1000" }), strategy(), noTables, true);
    expect(refused).toMatchObject({ marked: ["waitAfterLoss"] });
    expect(resetTip("", true)).toBe(
      "누적 수익이 이 금액씩 늘 때마다(10,000 이면 1만 · 2만 · 3만원째) 단계를 1단계로 돌립니다. 1단계 = 단계 설정 탭 금액표의 첫 줄 금액입니다. 0 이면 초기화 없이 금액표대로 끝까지 갑니다.",
    );
  });
});
