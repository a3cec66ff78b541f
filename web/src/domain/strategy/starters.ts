import type { Side } from "../baccarat";
import type { StepPreset, StrategyPattern } from "./model";

export const STARTER_PATTERNS: readonly { key: string; name: string; sequence: readonly Side[] }[] = [
  { key: "bb-b", name: "뱅커 둘 뒤 뱅커", sequence: ["B", "B", "B"] },
  { key: "pp-p", name: "플레이어 둘 뒤 플레이어", sequence: ["P", "P", "P"] },
  { key: "bbb-b", name: "뱅커 셋 뒤 뱅커", sequence: ["B", "B", "B", "B"] },
];

export const STARTER_PRESETS: readonly { key: string; name: string; amounts: readonly number[] }[] = [
  { key: "k1", name: "1천 시작 (마틴 5단계)", amounts: [1_000, 2_000, 4_000, 8_000, 16_000] },
  { key: "k10", name: "1만 시작 (마틴 5단계)", amounts: [10_000, 20_000, 40_000, 80_000, 160_000] },
];

export type StarterPattern = (typeof STARTER_PATTERNS)[number];
export type StarterPreset = (typeof STARTER_PRESETS)[number];

const starterId = (key: string, nowMs: number) => `onb-${key}-${nowMs}`;

/** A catalogue pattern as the operator's own: normal, active, its one sequence copied. */
export function patternOfStarter(starter: StarterPattern, nowMs: number): StrategyPattern {
  const sequences = [[...starter.sequence]];
  return { id: starterId(starter.key, nowMs), type: "normal", name: starter.name, sequences, active: true };
}

/** A catalogue ladder as the operator's own preset: martingale, active, its amounts copied. */
export function presetOfStarter(starter: StarterPreset, nowMs: number): StepPreset {
  return {
    id: starterId(starter.key, nowMs),
    type: "martingale",
    name: starter.name,
    amounts: [...starter.amounts],
    active: true,
    stopOnWin: false,
    stopOnMaxStepLose: false,
    dalembertMaxStep: 0,
  };
}

export function starterPattern(key: string, nowMs: number): StrategyPattern | null {
  const starter = STARTER_PATTERNS.find((candidate) => candidate.key === key);
  return starter ? patternOfStarter(starter, nowMs) : null;
}

export function starterPreset(key: string, nowMs: number): StepPreset | null {
  const starter = STARTER_PRESETS.find((candidate) => candidate.key === key);
  return starter ? presetOfStarter(starter, nowMs) : null;
}
