// The first-run guide's rules: its default patterns and ladders, when it shows, its state line, and what one round
// of a ladder can put on the shown tables against the money available.

import type { Side } from "../../domain/baccarat";
import { formatAmount } from "../../domain/format";
import {
  type LiveStrategy,
  normalise,
  patternOfStarter,
  presetOfStarter,
  STARTER_PATTERNS,
  STARTER_PRESETS,
  type StarterPattern,
  type StarterPreset,
  type StepPreset,
  type StrategyPattern,
} from "../../domain/strategy";

export const GUIDE_KEY = "tolvek-user.dash.onboarding.v1";
export type GuideStep = 2 | 3 | 4;

export type GuidePattern = StarterPattern;

export const GUIDE_PATTERNS: readonly GuidePattern[] = STARTER_PATTERNS;

/** "BB ▶ B": the shape, then the side it bets. */
export const patternButtonText = (sequence: readonly Side[]): string =>
  `${sequence.slice(0, -1).join("")} ▶ ${sequence.at(-1) ?? ""}`;

export const guidePattern = (pattern: GuidePattern, nowMs: number): StrategyPattern => patternOfStarter(pattern, nowMs);

export type GuideLadder = StarterPreset;

/** "1만", "5천" or the amount grouped, then "시작 (마틴 <steps>단계)". */
export function ladderName(amounts: readonly number[]): string {
  const first = amounts[0] ?? 0;
  let head = formatAmount(first);
  if (first > 0 && first % 10_000 === 0) head = `${first / 10_000}만`;
  else if (first > 0 && first % 1_000 === 0) head = `${first / 1_000}천`;
  return `${head} 시작 (마틴 ${amounts.length}단계)`;
}

const sameAmounts = (a: readonly number[], b: readonly number[]) =>
  a.length === b.length && a.every((amount, i) => amount === b[i]);

/** The ladders the guide offers: the default strategy's first when it is neither of the two fixed ones. */
export function guideLadders(): GuideLadder[] {
  const fixed: GuideLadder[] = [...STARTER_PRESETS];
  const defaults = normalise({});
  const own = defaults.ladder;
  if (defaults.system !== "martingale" || fixed.some((ladder) => sameAmounts(ladder.amounts, own))) return fixed;
  return [{ key: "default", name: ladderName(own), amounts: [...own] }, ...fixed];
}

export const guidePreset = (ladder: GuideLadder, nowMs: number): StepPreset => presetOfStarter(ladder, nowMs);

/** The presets with the chosen one added and the others switched off. */
export const withGuidePreset = (presets: readonly StepPreset[], added: StepPreset): StepPreset[] => [
  ...presets.map((preset) => ({ ...preset, active: false })),
  added,
];

// When the guide shows -----------------------------------------------------------------------------------------

export interface GuideFacts {
  done: boolean;
  step: GuideStep;
  realArmed: boolean;
  realMode: boolean;
  running: boolean;
  nativeVirtual: boolean;
  summaryShown: boolean;
}

/** Whether the guide finishes at once: real betting is armed or the run mode is real. */
export const finishesNow = (facts: GuideFacts): boolean => !facts.done && (facts.realArmed || facts.realMode);

export function guideShown(facts: GuideFacts): boolean {
  if (facts.done || facts.realArmed || facts.realMode) return false;
  if (facts.running) return facts.nativeVirtual && facts.step === 4;
  return !facts.summaryShown;
}

export function stateLine(strategy: LiveStrategy, aiChosen: boolean, following: boolean): string {
  const patterns = strategy.patterns.some((pattern) => pattern.active) || strategy.entries.length > 0;
  const first = aiChosen ? `AI ${following ? "✅" : "⬜"}` : `서식 ${patterns ? "✅" : "⬜"}`;
  const amounts = strategy.stepPresets.some((preset) => preset.active);
  return `${first} · 금액 ${amounts ? "✅" : "⬜"}`;
}

// Exposure -----------------------------------------------------------------------------------------------------

export interface LadderExposure {
  max: number;
  total: number;
  exposure: number;
  ratio: number | null;
  recommended: number;
  over: boolean;
}

export function ladderExposure(amounts: readonly number[], tables: number, bankroll: number): LadderExposure {
  const max = amounts.length > 0 ? Math.max(...amounts) : 0;
  const total = amounts.filter((amount) => amount > 0).reduce((sum, amount) => sum + amount, 0);
  const exposure = max * tables;
  const ratio = bankroll > 0 ? exposure / bankroll : null;
  const recommended = bankroll > 0 && max > 0 ? Math.floor((0.1 * bankroll) / max) : 0;
  return { max, total, exposure, ratio, recommended, over: ratio !== null && ratio > 0.1 };
}

/** The ratio as a percent with one decimal, whole numbers without: up when over, down otherwise. */
export function bankrollPercent(ratio: number, over: boolean): string {
  const tenths = over ? Math.ceil(ratio * 1_000 - 1e-7) : Math.floor(ratio * 1_000 + 1e-7);
  const value = tenths / 10;
  return `${Number.isInteger(value) ? value : value.toFixed(1)}%`;
}

const won = (amount: number) => `${formatAmount(amount)}원`;

/** One preset's line of the guide. */
export function presetExposureLine(name: string, amounts: readonly number[], tables: number, bankroll: number): string {
  const head = `「${name}」 — `;
  const figures = ladderExposure(amounts, tables, bankroll);
  if (amounts.length === 0 || figures.max <= 0) return `${head}금액 없음`;
  if (tables <= 0)
    return `${head}최고 단계 ${won(figures.max)} · 표시 중인 테이블이 없어 한 판 최대 금액은 아직 잴 수 없습니다`;
  const line = `최고 단계 ${won(figures.max)} × 표시 ${tables}개 = 한 판 최대 금액 ${won(figures.exposure)}`;
  if (figures.ratio === null) return `${head}${line}`;
  const percent = bankrollPercent(figures.ratio, figures.over);
  const advice = figures.over ? ` · 권장 10% 넘음, 권장 ${figures.recommended}개` : "";
  return `${head}${figures.over ? "⚠️ " : "✅ "}${line} (자금의 ${percent}${advice})`;
}

/** Without shown tables: each preset's top step on one line. */
export const topStepsLine = (ladders: readonly { name: string; amounts: readonly number[] }[]): string =>
  `최고 단계 — ${ladders.map((ladder) => `「${ladder.name}」 ${won(Math.max(0, ...ladder.amounts))}`).join(" · ")}`;
