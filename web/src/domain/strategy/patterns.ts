import { isSide } from "../baccarat";
import { roadLabel } from "./labels";
import type { LiveStrategy, PatternEntry, RoadPick, StrategyPattern } from "./model";

function entriesOf({ id, sequences, exact }: StrategyPattern): PatternEntry[] {
  return sequences.flatMap((sequence, index) => {
    const bet = sequence.at(-1);
    if (sequence.length < 2 || !isSide(bet)) return [];
    return [{ id: `${id}-${index}`, pattern: sequence.slice(0, -1), bet, ...(exact && { exact }) }];
  });
}

export function entriesFromPatterns(patterns: readonly StrategyPattern[]): PatternEntry[] {
  return patterns.filter((pattern) => pattern.active && pattern.type === "normal").flatMap(entriesOf);
}

export function roadFromPatterns(patterns: readonly StrategyPattern[]): RoadPick | "" {
  const chinese = patterns.find((pattern) => pattern.active && pattern.type === "chinese");
  return chinese ? (chinese.chineseType ?? "majority") : "";
}

/** Turns a condition table that came from the server into patterns that the operator can edit and switch. */
export function seedPatterns(strategy: LiveStrategy, nowMs: number): StrategyPattern[] {
  const { patterns, entries, chineseRoad } = strategy;
  if (patterns.length > 0) return patterns;
  const seeded: StrategyPattern[] = [];
  const sequences = entries.map((entry) => [...entry.pattern, entry.bet]).filter((sequence) => sequence.length >= 2);
  if (sequences.length > 0) {
    seeded.push({ id: `seeded-${nowMs}`, type: "normal", name: "서버에서 받은 서식", sequences, active: true });
  }
  if (chineseRoad) {
    seeded.push({
      id: `seeded-cn-${nowMs}`,
      type: "chinese",
      name: roadLabel(chineseRoad),
      sequences: [],
      active: true,
      chineseType: chineseRoad,
    });
  }
  return seeded;
}

export const hasRules = (strategy: LiveStrategy): boolean => strategy.entries.length > 0 || strategy.chineseRoad !== "";

export function usesPatterns({ roomMode, naturalOnly }: LiveStrategy): boolean {
  return roomMode !== "picture" && !(roomMode === "multi" && naturalOnly);
}
