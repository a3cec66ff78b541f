import { formatAmount } from "../../../domain/format";
import {
  DEFAULT_STRATEGY,
  type ProgressionSystem,
  presetLadder,
  type StepPreset,
  SYSTEM_NAMES,
  SYSTEMS,
} from "../../../domain/strategy";
import { digitsOnly, groupDigits } from "../widgets/helpers";
import type { Notice } from "../widgets/notice";

export const MAX_DALEMBERT_STEP = 999;

export const SYSTEM_CHOICES: Readonly<Record<ProgressionSystem, string>> = {
  martingale: "마틴게일 (Martingale)",
  paroli: "파롤리 (Paroli)",
  hkcruise: "홍콩크루즈 (Hong Kong Cruise)",
  dalembert: "다람베르 (D'Alembert)",
};

/** What the editor holds while it is open; amounts are texts as typed. */
export interface PresetDraft {
  system: ProgressionSystem;
  name: string;
  /** One amount per line. */
  amounts: string;
  start: string;
  change: string;
  maxStep: string;
  stopOnWin: boolean;
  stopOnMaxStepLose: boolean;
}

export function newPresetDraft(presets: readonly StepPreset[]): PresetDraft {
  return {
    system: "martingale",
    name: `금액 설정 ${presets.length + 1}`,
    amounts: "",
    start: "",
    change: "",
    maxStep: "",
    stopOnWin: false,
    stopOnMaxStepLose: false,
  };
}

const grouped = (amount: number | undefined) => (amount === undefined ? "" : groupDigits(String(amount)));

export function presetDraftOf(preset: StepPreset): PresetDraft {
  const dalembert = preset.type === "dalembert";
  return {
    system: preset.type,
    name: preset.name,
    amounts: dalembert ? "" : preset.amounts.map(grouped).join("\n"),
    start: dalembert ? grouped(preset.amounts[0]) : "",
    change: dalembert ? grouped(preset.amounts[1]) : "",
    maxStep: dalembert && preset.dalembertMaxStep > 0 ? String(preset.dalembertMaxStep) : "",
    stopOnWin: preset.stopOnWin,
    stopOnMaxStepLose: preset.stopOnMaxStepLose,
  };
}

export const samePresetDraft = (a: PresetDraft, b: PresetDraft): boolean =>
  (Object.keys(a) as (keyof PresetDraft)[]).every((key) => a[key] === b[key]);

/** The amounts area keeps digits only on each line and shows each line grouped. */
export const cleanAmountLines = (text: string): string => text.split("\n").map(groupDigits).join("\n");

const amountOf = (text: string) => Number(digitsOnly(text));
const lineAmounts = (text: string) =>
  text
    .split("\n")
    .filter((line) => digitsOnly(line) !== "")
    .map(amountOf);

/** The ladder the typed amounts make, as the preview and the saved preset see it. */
export function previewLadder(draft: PresetDraft): number[] {
  if (draft.system !== "dalembert") return lineAmounts(draft.amounts);
  if (digitsOnly(draft.start) === "" || digitsOnly(draft.change) === "") return [];
  const dalembertMaxStep = Math.min(amountOf(draft.maxStep), MAX_DALEMBERT_STEP);
  return presetLadder({
    type: "dalembert",
    amounts: [amountOf(draft.start), amountOf(draft.change)],
    dalembertMaxStep,
  });
}

export const maxStepInvalid = (draft: PresetDraft): boolean => amountOf(draft.maxStep) > MAX_DALEMBERT_STEP;

export const maxStepNote = (draft: PresetDraft): string => `허용 범위 0 ~ 999단계 · 입력한 값 ${draft.maxStep}`;

// The exposure of a ladder --------------------------------------------------------------------------------------

export interface Exposure {
  text: string;
  over: boolean;
}

const won = (amount: number) => `${formatAmount(amount)}원`;

function percent(ratio: number, up: boolean): string {
  const tenths = up ? Math.ceil(ratio * 1_000 - 1e-7) : Math.floor(ratio * 1_000 + 1e-7);
  const value = tenths / 10;
  return `${Number.isInteger(value) ? value : value.toFixed(1)}%`;
}

/** What one round of the ladder could put on the visible tables, against the working balance. */
export function exposureOf(ladder: readonly number[], tables: number, balance: number): Exposure {
  const max = ladder.length > 0 ? Math.max(...ladder) : 0;
  if (!(max > 0))
    return { text: "금액을 입력하면 이 사다리가 한 회차에 얼마를 거는지 여기서 알려 드립니다.", over: false };
  const total = ladder.filter((amount) => amount > 0).reduce((sum, amount) => sum + amount, 0);
  const base = `한 테이블 사다리 합계 ${won(total)} · 최고 단계 ${won(max)}`;
  if (tables <= 0)
    return { text: `${base} · 표시 중인 테이블이 없어 한 판 최대 금액은 아직 잴 수 없습니다.`, over: false };
  const exposure = max * tables;
  const line = `${base} · 표시 테이블 ${tables}개면 한 판 최대 금액 ${won(exposure)}`;
  if (!(balance > 0)) return { text: `${line} · 자금이 0 이라 권장 비율을 잴 수 없습니다.`, over: false };
  const ratio = exposure / balance;
  const safe = Math.floor((0.1 * balance) / max);
  const over = ratio > 0.1;
  const text = over
    ? `⚠️ ${line} = 자금 ${won(balance)}의 ${percent(ratio, true)}. 권장 10% 를 넘습니다 — 이 자금에서 권장하는 동시 테이블은 ${safe}개입니다. 막지는 않습니다.`
    : `✅ ${line} = 자금 ${won(balance)}의 ${percent(ratio, false)} · 권장 ${safe}개 이내입니다.`;
  return { text, over };
}

/** The balance the exposure is measured against. */
export function workingBalance(input: {
  realMode: boolean;
  vendorBalance: number | null;
  running: boolean;
  ledgerBalance: number;
  startBalance: number;
}): number {
  if (input.realMode) return Math.max(input.vendorBalance ?? 0, 0);
  if (input.running && input.ledgerBalance > 0) return input.ledgerBalance;
  return Math.max(input.startBalance, 0);
}

// The system's explanation --------------------------------------------------------------------------------------

const EXAMPLE_LADDER = [10_000, 20_000, 40_000, 80_000];

/** The explanation of a system, with examples drawn from the typed amounts: one line each. */
export function systemTip(draft: PresetDraft): string[] {
  const positive = previewLadder(draft).filter((amount) => amount > 0);
  const ladder = positive.length >= 3 ? positive : EXAMPLE_LADDER;
  const [a, b, c] = ladder.map(won) as [string, string, string];
  const z = won(ladder.at(-1) as number);
  const name = SYSTEM_NAMES[draft.system];
  switch (draft.system) {
    case "martingale":
      return [
        `${name}: 지면 다음 단계, 맞히면 1단계로 돌아갑니다.`,
        `예) ${a} 짐 → ${b} 짐 → ${c} 맞힘 → 다시 ${a}`,
        `마지막 단계(${z})에서 지면 1단계부터 다시 시작합니다(손절).`,
      ];
    case "paroli":
      return [
        `${name}: 맞히면 다음 단계(딴 돈을 얹어 키움), 지면 1단계로 돌아갑니다.`,
        `예) ${a} 맞힘 → ${b} 맞힘 → ${c} 짐 → 다시 ${a}`,
        `마지막 단계(${z})까지 맞히면 1단계로 돌아갑니다(딴 돈 챙기기).`,
      ];
    case "hkcruise":
      return [
        `${name}: 지면 다음 단계. 맞히면 1단계에서는 2단계로 한 번 더, 2단계 이상에서는 1단계로 돌아갑니다.`,
        `예) ${a} 맞힘 → ${b} 맞힘 → 다시 ${a}`,
        `예) ${a} 짐 → ${b} 짐 → ${c} 맞힘 → 다시 ${a}`,
        `마지막 단계(${z})에서 지면 1단계부터 다시 시작합니다(손절).`,
      ];
    case "dalembert": {
      const s = amountOf(draft.start) || 10_000;
      const d = amountOf(draft.change) || 10_000;
      return [
        `${name}: 지면 한 칸 올리고(변동 금액만큼), 맞히면 한 칸 내립니다.`,
        `예) 시작 ${won(s)} · 변동 ${won(d)}: ${won(s)} 짐 → ${won(s + d)} 짐 → ${won(s + 2 * d)} 맞힘 → ${won(s + d)} 맞힘 → ${won(s)}`,
        "최고 단계에서 지면 1단계로 돌아갑니다.",
      ];
    }
  }
}

/** The example of the martingale stop-on-win switch: the first three steps of the martingale example. */
export function stopOnWinExample(draft: PresetDraft): string {
  const example = systemTip({ ...draft, system: "martingale" })[1] as string;
  return `${example.split(" → ").slice(0, 3).join(" → ")} → 이 테이블 멈춤`;
}

// The list and its log ------------------------------------------------------------------------------------------

/** The amounts of a ladder as a running run's notice names them. */
export function ladderText(ladder: readonly number[]): string {
  const positive = ladder.filter((amount) => amount > 0);
  if (positive.length === 0) return "금액표 없음";
  const more = positive.length > 5 ? ` 외 ${positive.length - 5}단계` : "";
  return `${positive.slice(0, 5).map(formatAmount).join(" → ")}원${more}`;
}

/**
 * What a start bets while no preset is saved: the ladder in force. That is the default one on a fresh start, but a
 * ladder raised to a vendor's minimum or taken from the server stays in force too, and deleting the last preset
 * leaves none.
 */
export function inForceText(ladder: readonly number[], system: ProgressionSystem): string {
  if (ladder.length === 0) return "지금은 켜진 금액표가 없어 시작할 수 없습니다. 금액표를 만들어 켜 주세요.";
  const isDefault =
    system === DEFAULT_STRATEGY.system &&
    ladder.length === DEFAULT_STRATEGY.ladder.length &&
    ladder.every((amount, index) => amount === DEFAULT_STRATEGY.ladder[index]);
  const amounts = ladder.map((amount) => formatAmount(amount)).join(" → ");
  return `지금은 ${isDefault ? "기본 금액표" : "이 금액표"}로 겁니다: ${amounts}원 (${SYSTEM_NAMES[system]}, ${ladder.length}단계). 금액표를 만들어 켜면 그 금액표로 겁니다.`;
}

export function presetLogLine(presets: readonly StepPreset[], running: boolean): string {
  const systems = SYSTEMS.filter((system) => presets.some((preset) => preset.active && preset.type === system));
  const text =
    systems.length === 0
      ? "[단계 설정 변경] 모든 단계 설정이 해제되었습니다."
      : `[단계 설정 변경] ${systems.map((system) => SYSTEM_NAMES[system]).join("과 ")}로 설정되었습니다.`;
  return running ? `${text} (다음 실행부터 적용)` : text;
}

/** A switched preset: an active one goes off alone, an inactive one comes on alone. */
export function switchedPresets(presets: readonly StepPreset[], id: string): StepPreset[] {
  const target = presets.find((preset) => preset.id === id);
  if (!target) return [...presets];
  if (target.active) return presets.map((preset) => (preset.id === id ? { ...preset, active: false } : preset));
  return presets.map((preset) => {
    const active = preset.id === id;
    return preset.active === active ? preset : { ...preset, active };
  });
}

// Saving --------------------------------------------------------------------------------------------------------

export interface PresetSaveInput {
  draft: PresetDraft;
  presets: readonly StepPreset[];
  editing: StepPreset | null;
  nowMs: number;
  tables: number;
  balance: number;
  /** The ladder of the running run, when one runs. */
  runningLadder: readonly number[] | null;
}

export type PresetSaved = { presets: StepPreset[]; notice: Notice | null } | { refusal: string };

/** The list with the editor's preset saved as the only active one, and the notice that tells what changed. */
export function savePreset({
  draft,
  presets,
  editing,
  nowMs,
  tables,
  balance,
  runningLadder,
}: PresetSaveInput): PresetSaved {
  if (draft.name.trim() === "") return { refusal: "설정 이름을 입력하세요." };
  let amounts: number[];
  if (draft.system === "dalembert") {
    if (digitsOnly(draft.start) === "" || digitsOnly(draft.change) === "") {
      return { refusal: "시작금액과 변동금액을 모두 입력하세요." };
    }
    if (maxStepInvalid(draft)) {
      return { refusal: `최고 단계는 0 ~ 999단계까지입니다. (입력한 값 ${draft.maxStep})\n0 은 기본 30단계입니다.` };
    }
    amounts = [amountOf(draft.start), amountOf(draft.change)];
  } else {
    amounts = lineAmounts(draft.amounts);
    if (amounts.length === 0) return { refusal: "최소 1단계 이상의 금액을 입력하세요." };
  }
  const martingale = draft.system === "martingale";
  const saved: StepPreset = {
    id: editing?.id ?? String(nowMs),
    type: draft.system,
    name: draft.name,
    amounts,
    active: true,
    stopOnWin: martingale && draft.stopOnWin,
    stopOnMaxStepLose: martingale && draft.stopOnMaxStepLose,
    dalembertMaxStep: draft.system === "dalembert" ? amountOf(draft.maxStep) : 0,
  };
  const switchedOff = presets.filter((preset) => preset.active && preset.id !== saved.id);
  const list = (editing ? presets : [...presets, saved]).map((preset) =>
    preset.id === saved.id ? saved : preset.active ? { ...preset, active: false } : preset,
  );

  const paragraphs: { text: string; danger: boolean }[] = [];
  if (switchedOff.length > 0 || (editing && !editing.active)) {
    const off = switchedOff.map((preset) => `‘${preset.name}’`).join(" · ");
    paragraphs.push({
      text: `‘${saved.name}’ 금액표로 겁니다.${off ? ` ${off} 금액표는 껐습니다.` : ""}`,
      danger: false,
    });
  }
  const exposure = exposureOf(previewLadder(draft), tables, balance);
  if (exposure.over) paragraphs.push({ text: exposure.text, danger: true });
  if (amounts[0] === 0) {
    paragraphs.push({ text: "첫 단계 금액이 0 이라 첫 단계는 공베팅(베팅 없음)으로 지나갑니다.", danger: true });
  }
  if (runningLadder) {
    paragraphs.push({
      text: `▶ 지금 실행은 시작 때 금액표(${ladderText(runningLadder)})로 겁니다. ‘${saved.name}’ 금액표는 ⏹ 중지 → ▶ 시작하면 적용됩니다.`,
      danger: false,
    });
  }
  const notice: Notice | null =
    paragraphs.length === 0
      ? null
      : {
          tone: paragraphs.some((paragraph) => paragraph.danger) ? "danger" : "info",
          msg: paragraphs.map((paragraph) => paragraph.text).join("\n\n"),
        };
  return { presets: list, notice };
}
