// The stake progressions of roulette runs: the amount at each step and the step after a result.

export const PROGRESSIONS = ["martingale", "hkcruise", "1324", "flat"] as const;
export type ProgressionKind = (typeof PROGRESSIONS)[number];

export const PROGRESSION_LABELS: Readonly<Record<ProgressionKind, string>> = {
  martingale: "마틴",
  hkcruise: "홍콩크루즈",
  "1324": "1-3-2-4",
  flat: "고정 금액",
};

export const DEFAULT_ROULETTE_LADDER = [5_000, 10_000, 20_000, 40_000, 80_000] as const;
const FACTORS_1324 = [1, 3, 2, 4] as const;

export interface Progression {
  kind: ProgressionKind;
  currentStep: number;
  isOnWinLine: boolean;
  isMaxStepExceeded: boolean;
}

export const newProgression = (kind: ProgressionKind): Progression => ({
  kind,
  currentStep: 1,
  isOnWinLine: false,
  isMaxStepExceeded: false,
});

const down100 = (amount: number) => Math.floor(amount / 100) * 100;

/** The first positive amount of the ladder, else 5,000. */
export const baseAmount = (ladder: readonly number[]): number => ladder.find((amount) => amount > 0) ?? 5_000;

/** The amounts of each step as the progression uses them. */
export function progressionLadder(kind: ProgressionKind, ladder: readonly number[]): number[] {
  const usable = ladder.length > 0 ? ladder : DEFAULT_ROULETTE_LADDER;
  if (kind === "1324") return FACTORS_1324.map((factor) => down100(baseAmount(usable) * factor));
  if (kind === "flat") return [down100(baseAmount(usable))];
  return usable.map(down100);
}

/** The amount of `step` (from 1); on the win line of Hong Kong cruise twice the step's amount. */
export function amountAt(kind: ProgressionKind, ladder: readonly number[], step: number, onWinLine = false): number {
  const amounts = progressionLadder(kind, ladder);
  const amount = amounts[Math.min(Math.max(step, 1), amounts.length) - 1] ?? 0;
  return kind === "hkcruise" && onWinLine ? down100(amount * 2) : amount;
}

export const progressionAmount = (progression: Progression, ladder: readonly number[]): number =>
  amountAt(progression.kind, ladder, progression.currentStep, progression.isOnWinLine);

/** The progression after a won or lost round; past the last step it marks itself exceeded and starts again at 1. */
export function advance(progression: Progression, ladder: readonly number[], won: boolean): Progression {
  const steps = progressionLadder(progression.kind, ladder).length;
  const next = { ...progression, isMaxStepExceeded: false };
  switch (progression.kind) {
    case "flat":
      return { ...next, currentStep: 1 };
    case "1324":
      return { ...next, currentStep: won ? (progression.currentStep % 4) + 1 : 1 };
    case "martingale":
      if (won) return { ...next, currentStep: 1 };
      break;
    case "hkcruise":
      if (won) {
        return progression.isOnWinLine
          ? { ...next, currentStep: 1, isOnWinLine: false }
          : { ...next, isOnWinLine: true };
      }
      next.isOnWinLine = false;
      break;
  }
  const up = progression.currentStep + 1;
  return up > steps ? { ...next, currentStep: 1, isMaxStepExceeded: true } : { ...next, currentStep: up };
}
