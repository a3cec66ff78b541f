import { isOutcome, isSide } from "../baccarat";
import { formatAmount } from "../format";
import { chosenPreset, presetLadder } from "./ladder";
import type { LiveStrategy, PatternEntry, ProgressionSystem } from "./model";

export interface LadderDrift {
  /** Identifies the mismatch, so that each one is corrected and logged once. */
  key: string;
  system: ProgressionSystem;
  ladder: number[];
  text: string;
}

/**
 * The active preset against the ladder the engine would play. The preset's derived ladder is compared, so that a
 * d'Alembert preset's two amounts match the steps they generate.
 */
export function ladderDrift(strategy: LiveStrategy): LadderDrift | null {
  if (strategy.stepPresets.length === 0) return null;
  const preset = chosenPreset(strategy.stepPresets);
  if (!preset) return null;
  const ladder = presetLadder(preset).filter((amount) => Number.isFinite(amount) && amount >= 0);
  const same =
    preset.type === strategy.system &&
    ladder.length === strategy.ladder.length &&
    ladder.every((amount, index) => amount === strategy.ladder[index]);
  if (same || ladder.length === 0) return null;
  const key = JSON.stringify([preset.type, preset.amounts, strategy.system, strategy.ladder]);
  const shown = preset.amounts.map(formatAmount).join(" · ");
  const text = `⚠️ [단계 설정] 활성 금액표와 엔진 금액이 어긋나 활성 금액표(${shown})로 되돌렸습니다.`;
  return { key, system: preset.type, ladder, text };
}

/** A server pattern rule, as its list gives it: conditions and a ladder of amounts. */
export interface PatternRule {
  entries?: unknown;
  ladder?: unknown;
}

/** A selected rule seeds the condition table and the ladder of a strategy that has no rules of its own. */
export function seedFromRule(strategy: LiveStrategy, rule: PatternRule): LiveStrategy {
  if (strategy.entries.length > 0 || strategy.chineseRoad || strategy.patterns.length > 0) return strategy;
  const entries: PatternEntry[] = (Array.isArray(rule.entries) ? rule.entries : []).flatMap((item, index) => {
    const fields = (item ?? {}) as Record<string, unknown>;
    const pattern = Array.isArray(fields.pattern) ? fields.pattern.filter(isOutcome) : [];
    if (pattern.length === 0 || !isSide(fields.bet)) return [];
    return [{ id: String(fields.id ?? `rule-${index}`), pattern, bet: fields.bet }];
  });
  const ladder = (Array.isArray(rule.ladder) ? rule.ladder : [])
    .map((rung) => Number((rung as { amount?: unknown })?.amount))
    .filter((amount) => Number.isFinite(amount) && amount >= 0);
  return { ...strategy, entries, ...(ladder.length > 0 && { ladder }) };
}
