import { DEFAULT_DALEMBERT_STEPS, DEFAULT_STRATEGY, type LiveStrategy, type StepPreset } from "./model";

const PRESET_PRECEDENCE = ["martingale", "hkcruise", "dalembert", "paroli"] as const;

export const activePreset = (presets: readonly StepPreset[], type: StepPreset["type"]): StepPreset | undefined =>
  presets.find((preset) => preset.active && preset.type === type);

/** The preset in force. An older record can hold several active ones. */
export function chosenPreset(presets: readonly StepPreset[]): StepPreset | undefined {
  return PRESET_PRECEDENCE.map((type) => activePreset(presets, type)).find(Boolean);
}

/** The steps that a preset's amounts stand for: d'Alembert's two amounts generate theirs. */
export function presetLadder(preset: Pick<StepPreset, "type" | "amounts" | "dalembertMaxStep">): number[] {
  const [start, change] = preset.amounts;
  if (preset.type !== "dalembert" || start === undefined || change === undefined) return [...preset.amounts];
  const length = preset.dalembertMaxStep > 0 ? preset.dalembertMaxStep : DEFAULT_DALEMBERT_STEPS;
  return Array.from({ length }, (_, index) => start + change * index);
}

/** The fields of a strategy that its presets dictate. Without an active preset the ladder is empty. */
export function fieldsFromPresets(presets: readonly StepPreset[]): Partial<LiveStrategy> {
  const chosen = chosenPreset(presets);
  const martingale = activePreset(presets, "martingale");
  const options = {
    stopOnWin: martingale?.stopOnWin ?? false,
    stopOnMaxStepLose: martingale?.stopOnMaxStepLose ?? false,
    dalembertMaxStep: activePreset(presets, "dalembert")?.dalembertMaxStep ?? 0,
  };
  if (!chosen) return { ...options, ladder: [] };
  const ladder = presetLadder(chosen);
  return { ...options, system: chosen.type, ladder: ladder.length > 0 ? ladder : [...DEFAULT_STRATEGY.ladder] };
}

export function activateOnly(presets: readonly StepPreset[], id: string): StepPreset[] {
  return presets.map((preset) => {
    const active = preset.id === id;
    return preset.active === active ? preset : { ...preset, active };
  });
}

export function ladderReady({ ladder, stepPresets }: LiveStrategy): boolean {
  return ladder.length > 0 && (stepPresets.length === 0 || stepPresets.some((preset) => preset.active));
}

export const maxStepOf = (ladder: readonly number[]): number => Math.max(1, ladder.length);

/** The stake of a step; a step beyond the ladder takes the last rung. */
export const rungAt = (ladder: readonly number[], step: number): number =>
  ladder[Math.min(step, ladder.length) - 1] ?? 0;
