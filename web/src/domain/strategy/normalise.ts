import { isOutcome, isSide } from "../baccarat";
import {
  DEFAULT_STRATEGY,
  DISTRIBUTION_TYPES,
  type LiveStrategy,
  MAX_JUMP_STEP,
  type PatternEntry,
  ROAD_PICKS,
  ROOM_MODES,
  type StepPreset,
  type StrategyPattern,
  SYSTEMS,
  TWO_STEP_TRIGGER,
} from "./model";
import { roadFromPatterns } from "./patterns";

type Fields = Record<string, unknown>;

const isFields = (value: unknown): value is Fields => typeof value === "object" && value !== null;
const isNumber = (value: unknown): value is number => Number.isFinite(value);
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const oneOf = <T>(choices: readonly T[], value: unknown) => choices.find((choice) => choice === value);

/** The defaults, overlaid with each of their numbers and flags that the input holds as the same kind of value. */
function overlayScalars<T extends object>(defaults: T, input: unknown): T {
  const fields = isFields(input) ? input : {};
  const entries = Object.entries(defaults).map(([key, fallback]) => {
    const value = fields[key];
    const fits = (isNumber(value) || typeof value === "boolean") && typeof value === typeof fallback;
    return [key, fits ? value : fallback];
  });
  return Object.fromEntries(entries) as T;
}

function readEntry(fields: Fields): PatternEntry[] {
  const pattern = listOf(fields.pattern).filter(isOutcome);
  if (pattern.length === 0 || !isSide(fields.bet)) return [];
  return [{ id: String(fields.id ?? ""), pattern, bet: fields.bet, ...(fields.exact === true && { exact: true }) }];
}

function readPattern(fields: Fields): StrategyPattern {
  const chineseType = oneOf(ROAD_PICKS, fields.chineseType);
  return {
    id: String(fields.id ?? ""),
    type: fields.type === "chinese" ? "chinese" : "normal",
    name: String(fields.name ?? ""),
    // A sequence with an unreadable bet is emptied, not dropped, so that the others keep their entry ids.
    sequences: listOf(fields.sequences)
      .map(listOf)
      .map((sequence) => (isOutcome(sequence.at(-1)) ? sequence.filter(isOutcome) : [])),
    active: fields.active === true,
    ...(fields.exact === true && { exact: true }),
    ...(chineseType && { chineseType }),
    ...(Boolean(fields.password) && { password: String(fields.password) }),
  };
}

function readPreset(fields: Fields): StepPreset {
  return {
    id: String(fields.id ?? ""),
    type: oneOf(SYSTEMS, fields.type) ?? "martingale",
    name: String(fields.name ?? ""),
    amounts: readAmounts(fields.amounts),
    ...overlayScalars({ active: false, stopOnWin: false, stopOnMaxStepLose: false, dalembertMaxStep: 0 }, fields),
  };
}

const readAmounts = (value: unknown) =>
  listOf(value)
    .filter(isNumber)
    .filter((amount) => amount >= 0);

function readFields(fields: Fields): LiveStrategy {
  const cells = listOf(fields.pictureCells);
  return {
    ...overlayScalars(DEFAULT_STRATEGY, fields),
    entries: listOf(fields.entries).filter(isFields).flatMap(readEntry),
    chineseRoad: oneOf(ROAD_PICKS, fields.chineseRoad) ?? "",
    system: oneOf(SYSTEMS, fields.system) ?? "martingale",
    ladder: readAmounts(fields.ladder ?? DEFAULT_STRATEGY.ladder),
    roomMode: oneOf(ROOM_MODES, fields.roomMode) ?? "multi",
    betRange: overlayScalars(DEFAULT_STRATEGY.betRange, fields.betRange),
    pictureCells: DEFAULT_STRATEGY.pictureCells.map((_, index) => oneOf(["P", "B"] as const, cells[index]) ?? ""),
    distributionType: oneOf(DISTRIBUTION_TYPES, fields.distributionType) ?? "group_sync",
    distributionBetMode: fields.distributionBetMode === "single" ? "single" : "multi",
    patterns: listOf(fields.patterns).filter(isFields).map(readPattern),
    stepPresets: listOf(fields.stepPresets).filter(isFields).map(readPreset),
  };
}

/**
 * Makes a whole, consistent strategy of anything stored or received. A value of the wrong kind falls back on its
 * own, so one bad field never costs the operator the rest. Ranges are the editors' concern.
 */
export function normalise(input?: unknown): LiveStrategy {
  const strategy = readFields(isFields(input) ? input : {});
  const jumpStep = strategy.startJumpStep > 0 ? strategy.startJumpStep : DEFAULT_STRATEGY.startJumpStep;
  strategy.startJumpStep = Math.min(MAX_JUMP_STEP, Math.trunc(jumpStep));
  if (strategy.roomMode !== "multi") strategy.carryStep = false;
  if (strategy.distributionBetMode === "single") strategy.distributionType = "group_sync";
  if (strategy.distributionType === "two_step") strategy.distributionTriggerStep = TWO_STEP_TRIGGER;
  if (strategy.system !== "martingale") {
    strategy.stopOnWin = false;
    strategy.stopOnMaxStepLose = false;
  }
  if (strategy.system !== "dalembert") strategy.dalembertMaxStep = 0;
  if (strategy.patterns.length > 0) strategy.chineseRoad = roadFromPatterns(strategy.patterns);
  return strategy;
}
