import { describe, expect, it } from "vitest";
import { DEFAULT_STRATEGY, type StepPreset, scaleLadderTo, setPresets } from "../../../domain/strategy";
import {
  cleanAmountLines,
  exposureOf,
  inForceText,
  ladderText,
  newPresetDraft,
  type PresetDraft,
  presetDraftOf,
  presetLogLine,
  previewLadder,
  savePreset,
  switchedPresets,
  systemTip,
} from "./presetForm";

const preset = (id: string, active: boolean, fields: Partial<StepPreset> = {}): StepPreset => ({
  id,
  type: "martingale",
  name: `금액 ${id}`,
  amounts: [1_000, 2_000],
  active,
  stopOnWin: false,
  stopOnMaxStepLose: false,
  dalembertMaxStep: 0,
  ...fields,
});
const draft = (fields: Partial<PresetDraft>): PresetDraft => ({ ...newPresetDraft([]), ...fields });
const save = (fields: Partial<PresetDraft>, presets: StepPreset[] = [], editing: StepPreset | null = null) =>
  savePreset({
    draft: draft(fields),
    presets,
    editing,
    nowMs: 77,
    tables: 0,
    balance: 0,
    runningLadder: null,
  });

describe("the amounts of a preset", () => {
  it("keeps digits on each line, grouped, and saves the non-empty lines with their zeros", () => {
    const typed = cleanAmountLines("1000\n\n2,000abc\n0");
    expect(typed).toBe("1,000\n\n2,000\n0");
    const saved = save({ amounts: typed });
    expect(saved).toMatchObject({ presets: [{ id: "77", amounts: [1_000, 2_000, 0], active: true }], notice: null });
  });

  it("says that a first step of zero passes without a stake", () => {
    const saved = save({ amounts: "0\n5,000" });
    expect(saved).toMatchObject({
      notice: { tone: "danger", msg: "첫 단계 금액이 0 이라 첫 단계는 공베팅(베팅 없음)으로 지나갑니다." },
    });
  });

  it.each([
    [{ name: " " }, "설정 이름을 입력하세요."],
    [{ amounts: "\n\n" }, "최소 1단계 이상의 금액을 입력하세요."],
    [{ system: "dalembert" as const, start: "10,000" }, "시작금액과 변동금액을 모두 입력하세요."],
    [
      { system: "dalembert" as const, start: "10,000", change: "1", maxStep: "1000" },
      "최고 단계는 0 ~ 999단계까지입니다. (입력한 값 1000)\n0 은 기본 30단계입니다.",
    ],
  ])("refuses %j with %j", (fields, refusal) => {
    expect(save(fields)).toEqual({ refusal });
  });

  it("previews and saves a d'Alembert preset from its start, change and maximum", () => {
    const typed = { system: "dalembert" as const, start: "10,000", change: "10,000", maxStep: "12" };
    const ladder = previewLadder(draft(typed));
    expect(ladder).toHaveLength(12);
    expect(ladder.at(-1)).toBe(120_000);
    expect(save(typed)).toMatchObject({ presets: [{ amounts: [10_000, 10_000], dalembertMaxStep: 12 }] });
    expect(previewLadder(draft({ ...typed, maxStep: "" }))).toHaveLength(30);
    expect(previewLadder(draft({ ...typed, change: "" }))).toEqual([]);
  });

  it("drops the martingale stop switches from any other system", () => {
    const saved = save({ system: "paroli", amounts: "1,000\n2,000", stopOnWin: true, stopOnMaxStepLose: true });
    expect(saved).toMatchObject({ presets: [{ type: "paroli", stopOnWin: false, stopOnMaxStepLose: false }] });
  });

  it("opens a stored preset as it was typed", () => {
    expect(presetDraftOf(preset("1", true, { amounts: [10_000, 0] })).amounts).toBe("10,000\n0");
    const dalembert = preset("2", true, { type: "dalembert", amounts: [5_000, 1_000], dalembertMaxStep: 0 });
    expect(presetDraftOf(dalembert)).toMatchObject({ start: "5,000", change: "1,000", maxStep: "", amounts: "" });
  });
});

describe("saving into the list", () => {
  it("activates an edited inactive preset alone and names the one it switched off", () => {
    const presets = [preset("1", true), preset("2", false)];
    const saved = save({ name: "금액 2", amounts: "1,000" }, presets, presets[1] as StepPreset);
    if (!("presets" in saved)) throw new Error("refused");
    expect(saved.presets.map((p) => [p.id, p.active])).toEqual([
      ["1", false],
      ["2", true],
    ]);
    expect(saved.notice).toEqual({ tone: "info", msg: "‘금액 2’ 금액표로 겁니다. ‘금액 1’ 금액표는 껐습니다." });
  });

  it("tells a running run that the new ladder waits for the next start", () => {
    const saved = savePreset({
      draft: draft({ amounts: "1,000" }),
      presets: [],
      editing: null,
      nowMs: 1,
      tables: 0,
      balance: 0,
      runningLadder: [5_000, 10_000, 20_000, 40_000, 80_000, 160_000],
    });
    expect(saved).toMatchObject({
      notice: {
        msg: "▶ 지금 실행은 시작 때 금액표(5,000 → 10,000 → 20,000 → 40,000 → 80,000원 외 1단계)로 겁니다. ‘금액 설정 1’ 금액표는 ⏹ 중지 → ▶ 시작하면 적용됩니다.",
      },
    });
  });

  it.each([
    ["an inactive one comes on alone", "2", [false, true, false]],
    ["the active one goes off, the others stay", "1", [false, false, false]],
  ])("switching: %s", (_, id, actives) => {
    const presets = [preset("1", true), preset("2", false), preset("3", false)];
    expect(switchedPresets(presets, id).map((p) => p.active)).toEqual(actives);
  });

  it("logs the systems that have an active preset, or that all are off", () => {
    const presets = [
      preset("1", true, { type: "dalembert" }),
      preset("2", true, { type: "martingale" }),
      preset("3", false, { type: "paroli" }),
    ];
    expect(presetLogLine(presets, false)).toBe("[단계 설정 변경] 마틴게일과 다람베르로 설정되었습니다.");
    expect(presetLogLine([], true)).toBe("[단계 설정 변경] 모든 단계 설정이 해제되었습니다. (다음 실행부터 적용)");
  });

  it("empties the ladder when the last preset is deleted, as switching it off does", () => {
    const withPreset = setPresets(DEFAULT_STRATEGY, [preset("1", true, { amounts: [3_000, 6_000] })]);
    expect(withPreset.ladder).toEqual([3_000, 6_000]);
    const switchedOff = setPresets(withPreset, switchedPresets(withPreset.stepPresets, "1"));
    const deleted = setPresets(withPreset, []);
    expect(switchedOff.ladder).toEqual([]);
    expect(deleted.ladder).toEqual([]);
    expect(presetLogLine(deleted.stepPresets, false)).toBe("[단계 설정 변경] 모든 단계 설정이 해제되었습니다.");
  });
});

describe("the ladder in force without a preset", () => {
  const withPreset = setPresets(DEFAULT_STRATEGY, [preset("1", true, { amounts: [3_000, 6_000] })]);
  it.each([
    [
      "a fresh start",
      DEFAULT_STRATEGY,
      "지금은 기본 금액표로 겁니다: 5,000 → 10,000 → 20,000 → 40,000 → 80,000원 (마틴게일, 5단계). 금액표를 만들어 켜면 그 금액표로 겁니다.",
    ],
    [
      "a ladder raised to the vendor's minimum",
      scaleLadderTo(DEFAULT_STRATEGY, 10_000) ?? DEFAULT_STRATEGY,
      "지금은 이 금액표로 겁니다: 10,000 → 20,000 → 40,000 → 80,000 → 160,000원 (마틴게일, 5단계). 금액표를 만들어 켜면 그 금액표로 겁니다.",
    ],
    [
      "the last preset deleted",
      setPresets(withPreset, []),
      "지금은 켜진 금액표가 없어 시작할 수 없습니다. 금액표를 만들어 켜 주세요.",
    ],
  ])("names what %s bets", (_, strategy, text) => {
    expect(strategy.stepPresets).toEqual([]);
    expect(inForceText(strategy.ladder, strategy.system)).toBe(text);
  });
});

describe("the exposure line", () => {
  it.each([
    [[], 12, 10_000_000, false, "금액을 입력하면 이 사다리가 한 회차에 얼마를 거는지 여기서 알려 드립니다."],
    [
      [10_000, 20_000],
      0,
      10_000_000,
      false,
      "한 테이블 사다리 합계 30,000원 · 최고 단계 20,000원 · 표시 중인 테이블이 없어 한 판 최대 금액은 아직 잴 수 없습니다.",
    ],
    [
      [10_000, 20_000],
      3,
      0,
      false,
      "한 테이블 사다리 합계 30,000원 · 최고 단계 20,000원 · 표시 테이블 3개면 한 판 최대 금액 60,000원 · 자금이 0 이라 권장 비율을 잴 수 없습니다.",
    ],
    [
      [10_000, 20_000, 40_000, 80_000],
      12,
      10_000_000,
      false,
      "✅ 한 테이블 사다리 합계 150,000원 · 최고 단계 80,000원 · 표시 테이블 12개면 한 판 최대 금액 960,000원 = 자금 10,000,000원의 9.6% · 권장 12개 이내입니다.",
    ],
    [
      [100_000],
      11,
      10_000_000,
      true,
      "⚠️ 한 테이블 사다리 합계 100,000원 · 최고 단계 100,000원 · 표시 테이블 11개면 한 판 최대 금액 1,100,000원 = 자금 10,000,000원의 11%. 권장 10% 를 넘습니다 — 이 자금에서 권장하는 동시 테이블은 10개입니다. 막지는 않습니다.",
    ],
    [
      [30_001],
      1,
      100_000,
      true,
      "⚠️ 한 테이블 사다리 합계 30,001원 · 최고 단계 30,001원 · 표시 테이블 1개면 한 판 최대 금액 30,001원 = 자금 100,000원의 30.1%. 권장 10% 를 넘습니다 — 이 자금에서 권장하는 동시 테이블은 0개입니다. 막지는 않습니다.",
    ],
  ])("ladder %j on %d tables with %d won", (ladder, tables, balance, over, text) => {
    expect(exposureOf(ladder, tables, balance)).toEqual({ text, over });
  });
});

describe("the system tip", () => {
  it("draws its examples from the typed amounts once there are three", () => {
    expect(systemTip(draft({ amounts: "1,000\n3,000\n9,000\n27,000" }))[1]).toBe(
      "예) 1,000원 짐 → 3,000원 짐 → 9,000원 맞힘 → 다시 1,000원",
    );
    expect(systemTip(draft({ amounts: "1,000\n3,000" }))[2]).toBe(
      "마지막 단계(80,000원)에서 지면 1단계부터 다시 시작합니다(손절).",
    );
    expect(systemTip(draft({ system: "dalembert", start: "5,000" }))[1]).toBe(
      "예) 시작 5,000원 · 변동 10,000원: 5,000원 짐 → 15,000원 짐 → 25,000원 맞힘 → 15,000원 맞힘 → 5,000원",
    );
  });

  it("names no ladder when none has a positive amount", () => {
    expect(ladderText([0, 0])).toBe("금액표 없음");
  });
});
