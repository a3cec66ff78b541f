import { derive } from "./derive";
import { chosenPreset } from "./ladder";
import type { LiveStrategy, StepPreset } from "./model";

const SCALE_UNIT_WON = 10_000;

function scaleAmount(amount: number, first: number, minimum: number): number {
  if (amount <= 0) return amount;
  return Math.max(minimum, Math.round((amount * minimum) / first / SCALE_UNIT_WON) * SCALE_UNIT_WON);
}

function scalePreset(preset: StepPreset, first: number, minimum: number): StepPreset {
  const [, change, ...further] = preset.amounts;
  const amounts =
    preset.type === "dalembert" && change !== undefined
      ? [minimum, Math.max(SCALE_UNIT_WON, scaleAmount(change, first, minimum)), ...further]
      : preset.amounts.map((amount) => scaleAmount(amount, first, minimum));
  const name = minimum === first * 10 ? preset.name.replace(/^1천 시작/, "1만 시작") : preset.name;
  return { ...preset, name, amounts };
}

/** Raises the ladder in proportion so that it starts at a vendor's smallest stake; null when there is nothing to do. */
export function scaleLadderTo(strategy: LiveStrategy, minimum: number): LiveStrategy | null {
  const first = strategy.ladder.find((amount) => amount > 0);
  if (first === undefined || !(minimum > first)) return null;
  if (strategy.stepPresets.length === 0) {
    return { ...strategy, ladder: strategy.ladder.map((amount) => scaleAmount(amount, first, minimum)) };
  }
  const chosen = chosenPreset(strategy.stepPresets);
  if (!chosen) return null;
  const stepPresets = strategy.stepPresets.map((preset) =>
    preset === chosen ? scalePreset(preset, first, minimum) : preset,
  );
  return derive({ ...strategy, stepPresets });
}
