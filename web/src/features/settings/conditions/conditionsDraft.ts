import { formatAmount } from "../../../domain/format";
import {
  activePreset,
  DEFAULT_STRATEGY,
  type DistributionBetMode,
  type DistributionType,
  type LiveStrategy,
  PICTURE_CELLS,
  PICTURE_ROWS,
  type PictureMark,
  ROOM_NAMES,
  type RoomMode,
} from "../../../domain/strategy";
import { digitsOnly } from "../widgets/helpers";
import type { Notice } from "../widgets/notice";

/** The fields that hold a number, in the order their ranges are checked. */
export const NUMBER_FIELDS = [
  { key: "singleHoldOnLoss", label: "미적중 시 베팅 유지 횟수", lowest: 0, highest: 999, unit: "단계" },
  { key: "singleHoldOnWin", label: "적중 시 베팅 유지 횟수", lowest: 0, highest: 999, unit: "단계" },
  { key: "startFromRound", label: "베팅 시작 (새 슈 기준)", lowest: 1, highest: 999, unit: "회차" },
  { key: "startJumpStep", label: "N단계 미적중시 N+1단계 시작", lowest: 0, highest: 30, unit: "단계" },
  { key: "distributionTriggerStep", label: "분배 발동 대상", lowest: 0, highest: 30, unit: "단계" },
  { key: "betFrom", label: "베팅 구간 시작", lowest: 1, highest: 999, unit: "회차" },
  { key: "betTo", label: "베팅 구간 끝", lowest: 1, highest: 999, unit: "회차" },
  { key: "waitAfterWin", label: "적중 시 대기 횟수", lowest: 0, highest: 999, unit: "회" },
  { key: "waitAfterLoss", label: "미적중 시 대기 횟수", lowest: 0, highest: 999, unit: "회" },
  { key: "resetTargetProfit", label: "단계 초기화 목표 금액", lowest: 0, highest: 1_000_000_000, unit: "원" },
  { key: "alertStep", label: "위험 알림 설정", lowest: 0, highest: 30, unit: "단계" },
  { key: "stopWin", label: "수익 상한 베팅 중지", lowest: 0, highest: 1_000_000_000, unit: "원" },
  { key: "restartAfterMinutes", label: "베팅 재시작 타임 설정", lowest: 0, highest: 1_440, unit: "분" },
  { key: "stopLoss", label: "손실 도달 시 중지", lowest: 0, highest: 1_000_000_000, unit: "원" },
] as const;

export type NumberField = (typeof NUMBER_FIELDS)[number];
export type NumberKey = NumberField["key"];

export const fieldOf = (key: NumberKey): NumberField => NUMBER_FIELDS.find((field) => field.key === key) as NumberField;

/** Amounts in won are text fields of digits shown grouped; the others are plain number fields. */
export const isAmountField = (key: NumberKey): boolean => fieldOf(key).unit === "원";

export interface ConditionsDraft extends Record<NumberKey, string> {
  roomMode: RoomMode;
  naturalOnly: boolean;
  startIgnorePattern: boolean;
  pictureCells: PictureMark[];
  pictureRepeat: boolean;
  pictureImmediate: boolean;
  distributionBetMode: DistributionBetMode;
  distributionType: DistributionType;
  resetOnShuffle: boolean;
  reverse: boolean;
  allInOnShortage: boolean;
  carryStep: boolean;
  /** Sorted table ids; empty means every visible table. */
  targets: string[];
}

const amountText = (amount: number) => formatAmount(amount);

export function draftFrom(strategy: LiveStrategy, targets: readonly string[]): ConditionsDraft {
  const numbers = {
    singleHoldOnLoss: strategy.singleHoldOnLoss,
    singleHoldOnWin: strategy.singleHoldOnWin,
    startFromRound: strategy.startFromRound,
    startJumpStep: strategy.startJumpStep,
    distributionTriggerStep: strategy.distributionTriggerStep,
    betFrom: strategy.betRange.from,
    betTo: strategy.betRange.to,
    waitAfterWin: strategy.waitAfterWin,
    waitAfterLoss: strategy.waitAfterLoss,
    resetTargetProfit: strategy.resetTargetProfit,
    alertStep: strategy.alertStep,
    stopWin: strategy.stopWin,
    restartAfterMinutes: strategy.restartAfterMinutes,
    stopLoss: strategy.stopLoss,
  } satisfies Record<NumberKey, number>;
  const texts = Object.fromEntries(
    NUMBER_FIELDS.map(({ key }) => [key, isAmountField(key) ? amountText(numbers[key]) : String(numbers[key])]),
  ) as Record<NumberKey, string>;
  return {
    ...texts,
    roomMode: strategy.roomMode,
    naturalOnly: strategy.naturalOnly,
    startIgnorePattern: !strategy.startRememberPattern,
    pictureCells: [...strategy.pictureCells],
    pictureRepeat: strategy.pictureRepeat,
    pictureImmediate: strategy.pictureStartRound === 0,
    distributionBetMode: strategy.distributionBetMode,
    distributionType: strategy.distributionType,
    resetOnShuffle: strategy.resetOnShuffle,
    reverse: strategy.reverse,
    allInOnShortage: strategy.allInOnShortage,
    carryStep: strategy.carryStep,
    targets: [...targets].sort(),
  };
}

export const sameConditions = (a: ConditionsDraft, b: ConditionsDraft): boolean =>
  JSON.stringify(a) === JSON.stringify(b);

// Range checks --------------------------------------------------------------------------------------------------

export interface FieldFailure {
  key: NumberKey;
  line: string;
  note: string;
}

const typedValue = (draft: ConditionsDraft, key: NumberKey): number | null => {
  const text = draft[key].trim();
  if (text === "") return null;
  return Number(isAmountField(key) ? digitsOnly(text) : text);
};

/** The fields the roulette edition shows and checks: it has no room options and no bet range. */
const SIBLING_CHECKED: ReadonlySet<NumberKey> = new Set([
  "waitAfterWin",
  "waitAfterLoss",
  "resetTargetProfit",
  "alertStep",
  "stopWin",
  "restartAfterMinutes",
  "stopLoss",
]);

/** Whether the field's range is checked for this draft. */
function checked(draft: ConditionsDraft, key: NumberKey, sibling: boolean): boolean {
  if (sibling) return SIBLING_CHECKED.has(key);
  if (key !== "distributionTriggerStep") return true;
  return (
    draft.roomMode === "distribution" && draft.distributionBetMode === "multi" && draft.distributionType !== "two_step"
  );
}

/** Every field that fails, in the order of the table, with the bet range's order last. */
export function rangeFailures(draft: ConditionsDraft, sibling = false): FieldFailure[] {
  const failures: FieldFailure[] = [];
  for (const field of NUMBER_FIELDS) {
    const { key, label, lowest, highest, unit } = field;
    if (!checked(draft, key, sibling)) continue;
    const value = typedValue(draft, key);
    if (value === null) continue;
    if (Number.isInteger(value) && value >= lowest && value <= highest) continue;
    const bounds = `${formatAmount(lowest)} ~ ${formatAmount(highest)}${unit}`;
    const typed = draft[key].trim();
    failures.push({
      key,
      line: `· ${label}: ${bounds} (입력한 값 ${typed})`,
      note: `허용 범위 ${bounds} · 입력한 값 ${typed}`,
    });
  }
  if (sibling) return failures;
  const from = typedValue(draft, "betFrom");
  const to = typedValue(draft, "betTo");
  if (from !== null && to !== null && from > to && !failures.some((failure) => failure.key === "betFrom")) {
    failures.push({
      key: "betFrom",
      line: `· 베팅 구간: 시작(${from})이 끝(${to})보다 클 수 없습니다`,
      note: `시작(${from})이 끝(${to})보다 클 수 없습니다`,
    });
  }
  return failures;
}

// Cross-conditions ----------------------------------------------------------------------------------------------

export interface TableContext {
  /** Tables received from the vendor page, shown or not. */
  received: number;
  /** Ids of the visible tables. */
  visible: readonly string[];
}

export const SUBGROUP_MINIMUM = 36;

/** The visible tables that the draft bets on: its targets among them, or all of them. */
export function targetCount(targets: readonly string[], visible: readonly string[]): number {
  return targets.length === 0 ? visible.length : visible.filter((id) => targets.includes(id)).length;
}

export const markedCells = (cells: readonly PictureMark[]): number => cells.filter((cell) => cell !== "").length;

const subgroupShort = (draft: ConditionsDraft, tables: TableContext) =>
  draft.roomMode === "distribution" &&
  draft.distributionBetMode === "multi" &&
  (draft.distributionType === "subgroup_sync" || draft.distributionType === "subgroup_async") &&
  tables.received > 0 &&
  targetCount(draft.targets, tables.visible) < SUBGROUP_MINIMUM;

/** The refusal of a rule that the strategy's other tabs decide, checked before the ranges. */
function ruleRefusal(draft: ConditionsDraft, strategy: LiveStrategy, tables: TableContext): Notice | null {
  if (draft.roomMode === "picture" && markedCells(draft.pictureCells) === 0) {
    return { tone: "danger", title: "⚠️ 적용 불가", msg: "그림방은 최소 한 칸 이상 마킹해야 적용할 수 있습니다." };
  }
  if (draft.roomMode !== "distribution") return null;
  if (subgroupShort(draft, tables)) {
    return {
      tone: "danger",
      title: "🛑 설정 적용 불가",
      msg: `소그룹 맞춤/비동기 모드는 9개 단위로 편성되므로\n최소 36개 이상의 테이블이 활성화되어야 합니다.\n(현재 유효한 연결 테이블: ${targetCount(draft.targets, tables.visible)}개)`,
    };
  }
  const presets = strategy.stepPresets;
  const martingale = activePreset(presets, "martingale");
  const martingaleOn =
    presets.length > 0
      ? martingale !== undefined
      : strategy.system === "martingale" && strategy.ladder.some((a) => a > 0);
  const patternOn =
    strategy.patterns.length > 0 ? strategy.patterns.some((pattern) => pattern.active) : strategy.entries.length > 0;
  if (!martingaleOn || !patternOn) {
    return {
      tone: "danger",
      title: "⚠️ 적용 불가",
      msg: "분배방은 최소 한 개 이상의 서식 활성화와\n마틴게일 금액 방식이 활성화되어야 적용 가능합니다.",
    };
  }
  const stops = presets.length > 0 ? martingale : strategy;
  if (draft.distributionType === "two_step" && !(stops?.stopOnWin && stops.stopOnMaxStepLose)) {
    return {
      tone: "danger",
      title: "⚠️ 적용 불가",
      msg: "2단계 분배는 단계 설정에서 마틴게일의\n[적중 시 중지] 및 [미적중 시 중지] 옵션이\n모두 ON이어야만 사용 가능합니다.",
    };
  }
  return null;
}

// Applying ------------------------------------------------------------------------------------------------------

const DEFAULTS: Record<NumberKey, number> = {
  singleHoldOnLoss: DEFAULT_STRATEGY.singleHoldOnLoss,
  singleHoldOnWin: DEFAULT_STRATEGY.singleHoldOnWin,
  startFromRound: DEFAULT_STRATEGY.startFromRound,
  startJumpStep: DEFAULT_STRATEGY.startJumpStep,
  distributionTriggerStep: DEFAULT_STRATEGY.distributionTriggerStep,
  betFrom: DEFAULT_STRATEGY.betRange.from,
  betTo: DEFAULT_STRATEGY.betRange.to,
  waitAfterWin: DEFAULT_STRATEGY.waitAfterWin,
  waitAfterLoss: DEFAULT_STRATEGY.waitAfterLoss,
  resetTargetProfit: DEFAULT_STRATEGY.resetTargetProfit,
  alertStep: DEFAULT_STRATEGY.alertStep,
  stopWin: DEFAULT_STRATEGY.stopWin,
  restartAfterMinutes: DEFAULT_STRATEGY.restartAfterMinutes,
  stopLoss: DEFAULT_STRATEGY.stopLoss,
};

/** The typed value truncated and held to its range, or the field's default when empty or no number. */
function converted(draft: ConditionsDraft, key: NumberKey): number {
  const value = typedValue(draft, key);
  if (value === null || !Number.isFinite(value)) return DEFAULTS[key];
  const { lowest, highest } = fieldOf(key);
  return Math.min(highest, Math.max(lowest, Math.trunc(value)));
}

/** The strategy fields the draft stands for. */
export function strategyPatch(draft: ConditionsDraft): Partial<LiveStrategy> {
  const from = converted(draft, "betFrom");
  const to = converted(draft, "betTo");
  const single = draft.distributionBetMode === "single";
  const twoStep = draft.distributionType === "two_step";
  return {
    roomMode: draft.roomMode,
    naturalOnly: draft.naturalOnly,
    carryStep: draft.carryStep,
    singleHoldOnLoss: converted(draft, "singleHoldOnLoss"),
    singleHoldOnWin: converted(draft, "singleHoldOnWin"),
    startFromRound: converted(draft, "startFromRound"),
    startJumpStep: converted(draft, "startJumpStep"),
    startRememberPattern: !draft.startIgnorePattern,
    pictureCells: [...draft.pictureCells],
    pictureRepeat: draft.pictureRepeat,
    pictureStartRound: draft.pictureImmediate ? 0 : 1,
    distributionBetMode: draft.distributionBetMode,
    distributionType: single ? "group_sync" : draft.distributionType,
    distributionTriggerStep: twoStep && !single ? 2 : converted(draft, "distributionTriggerStep"),
    resetOnShuffle: draft.resetOnShuffle,
    betRange: { from: Math.min(from, to), to: Math.max(from, to) },
    waitAfterWin: converted(draft, "waitAfterWin"),
    waitAfterLoss: converted(draft, "waitAfterLoss"),
    resetTargetProfit: converted(draft, "resetTargetProfit"),
    alertStep: converted(draft, "alertStep"),
    stopWin: converted(draft, "stopWin"),
    restartAfterMinutes: converted(draft, "restartAfterMinutes"),
    stopLoss: converted(draft, "stopLoss"),
    reverse: draft.reverse,
    allInOnShortage: draft.allInOnShortage,
  };
}

export type Applied =
  { notice: Notice; marked: NumberKey[] | null } | { patch: Partial<LiveStrategy>; targets: string[]; line: string };

/** What an apply does: a refusal (with the fields it marks), or the strategy fields, the targets and the log line. */
export function applyConditions(
  draft: ConditionsDraft,
  strategy: LiveStrategy,
  tables: TableContext,
  sibling = false,
): Applied {
  const refusal = sibling ? null : ruleRefusal(draft, strategy, tables);
  if (refusal) return { notice: refusal, marked: null };
  const failures = rangeFailures(draft, sibling);
  if (failures.length > 0) {
    return {
      notice: {
        tone: "danger",
        title: "⚠️ 적용 불가 (허용 범위 밖)",
        msg: `아래 값이 허용 범위를 벗어났습니다. 고쳐서 다시 적용해 주세요.\n\n${failures.map((f) => f.line).join("\n")}`,
      },
      marked: failures.map((failure) => failure.key),
    };
  }
  return {
    patch: strategyPatch(draft),
    targets: [...draft.targets],
    line: sibling
      ? "[베팅 조건 변경] 설정이 적용되었습니다."
      : `[베팅 조건 변경] ${ROOM_NAMES[draft.roomMode]} 설정이 적용되었습니다.`,
  };
}

export type ApplyState = "violated" | "applied" | "ready";

/** The apply button's text and state. */
export function applyLabel(
  draft: ConditionsDraft,
  changed: boolean,
  tables: TableContext,
  marked: readonly NumberKey[],
  sibling = false,
): { label: string; state: ApplyState } {
  if (!sibling && draft.roomMode === "picture" && markedCells(draft.pictureCells) === 0) {
    return { label: "⚠️ 조건 미달 (마킹 0칸)", state: "violated" };
  }
  if (!sibling && subgroupShort(draft, tables)) {
    return { label: "⚠️ 조건 미달 (유효 테이블 36개 미만)", state: "violated" };
  }
  const failing = rangeFailures(draft, sibling).filter((failure) => marked.includes(failure.key)).length;
  if (failing > 0) return { label: `⚠️ 허용 범위 밖 ${failing}칸`, state: "violated" };
  if (!changed) return { label: "✅ 설정 적용 됨", state: "applied" };
  return { label: "💾 변경된 설정 적용하기", state: "ready" };
}

/** The note under a field marked by the last refused apply, while it still fails. */
export function fieldNote(
  draft: ConditionsDraft,
  marked: readonly NumberKey[],
  key: NumberKey,
  sibling = false,
): string | null {
  if (!marked.includes(key)) return null;
  const failure = rangeFailures(draft, sibling).find((candidate) => candidate.key === key);
  if (!failure) return null;
  const prefix = key === "betFrom" ? "시작 · " : key === "betTo" ? "끝 · " : "";
  return prefix + failure.note;
}

// Targets -------------------------------------------------------------------------------------------------------

export type TargetSwitch = { targets: string[] } | { notice: Notice };

/** Switches one visible table in or out of the targets. A set that covers every visible table is stored as all. */
export function switchTarget(targets: readonly string[], visible: readonly string[], id: string): TargetSwitch {
  const current = targets.length === 0 ? [...visible] : visible.filter((table) => targets.includes(table));
  const next = current.includes(id) ? current.filter((table) => table !== id) : [...current, id];
  if (next.length === 0) {
    return { notice: { tone: "info", title: "⚠️ 걸 테이블 부족", msg: "걸 테이블은 최소 1개 이상이어야 합니다." } };
  }
  const all = visible.every((table) => next.includes(table));
  return { targets: all ? [] : [...next].sort() };
}

export const isTarget = (targets: readonly string[], id: string): boolean =>
  targets.length === 0 || targets.includes(id);

// Texts that follow the typed values ----------------------------------------------------------------------------

/** The explanation of the reset target, with examples drawn from the typed amount. */
export function resetTip(typed: string, sibling = false): string {
  const typedAmount = Number(digitsOnly(typed));
  const r = typedAmount > 0 ? typedAmount : 10_000;
  const inTenThousands = r % 10_000 === 0 && 3 * r < 100_000_000;
  const form = (amount: number) => (inTenThousands ? `${formatAmount(amount / 10_000)}만` : formatAmount(amount));
  const head = `누적 수익이 이 금액씩 늘 때마다(${formatAmount(r)} 이면 ${form(r)} · ${form(2 * r)} · ${form(3 * r)}원째) `;
  // The roulette edition follows no AI and keeps no per-room ladders.
  if (sibling) {
    return `${head}단계를 1단계로 돌립니다. 1단계 = 단계 설정 탭 금액표의 첫 줄 금액입니다. 0 이면 초기화 없이 금액표대로 끝까지 갑니다.`;
  }
  return (
    head +
    "모든 방을 1단계로 돌립니다. 1단계 = 단계 설정 탭 금액표의 첫 줄 금액입니다. " +
    "AI 따라가기도 같이 — «AI 그대로» 는 그 방 AI 가 1단계로 돌아올 때까지 1단계 금액으로 겁니다. " +
    "0 이면 초기화 없이 방마다 금액표대로 끝까지 갑니다."
  );
}

/** The line under the picture grid. */
export function pictureCountLine(cells: readonly PictureMark[]): string {
  const marks = markedCells(cells);
  if (marks === 0) return "마킹 0칸 — 최소 한 칸을 찍어야 시작할 수 있습니다";
  const columns = cells.flatMap((cell, index) => (cell === "" ? [] : [Math.floor(index / PICTURE_ROWS) + 1]));
  const first = Math.min(...columns);
  const last = Math.max(...columns);
  return `마킹 ${marks}칸 · ${(last - first + 1) * PICTURE_ROWS}회차 묶음 (${first}열~${last}열)`;
}

/** A mark on the selected cell, and the selection after it: on to the next cell unless this is the last. */
export function markCell(
  cells: readonly PictureMark[],
  selected: number,
  mark: PictureMark,
): { cells: PictureMark[]; selected: number } {
  const next = [...cells];
  next[selected] = mark;
  const moves = mark !== "" && selected < PICTURE_CELLS - 1;
  return { cells: next, selected: moves ? selected + 1 : selected };
}

export const cellLabel = (index: number): string =>
  `${Math.floor(index / PICTURE_ROWS) + 1}열 ${(index % PICTURE_ROWS) + 1}행`;
