import { fieldsFromPresets } from "./ladder";
import type { LiveStrategy, StepPreset, StrategyPattern } from "./model";
import { entriesFromPatterns, roadFromPatterns, seedPatterns } from "./patterns";

const fieldsFromPatterns = (patterns: readonly StrategyPattern[]) => ({
  entries: entriesFromPatterns(patterns),
  chineseRoad: roadFromPatterns(patterns),
});

/** Recomputes what the operator's lists dictate. An empty list leaves in force what came from the server. */
export function derive(strategy: LiveStrategy): LiveStrategy {
  return {
    ...strategy,
    ...(strategy.patterns.length > 0 && fieldsFromPatterns(strategy.patterns)),
    ...(strategy.stepPresets.length > 0 && fieldsFromPresets(strategy.stepPresets)),
  };
}

/** Replaces the pattern list; an empty one takes its rules with it. */
export function setPatterns(strategy: LiveStrategy, patterns: StrategyPattern[]): LiveStrategy {
  return derive({ ...strategy, patterns, ...fieldsFromPatterns(patterns) });
}

/** Replaces the preset list; an empty one takes its ladder with it, as switching the last preset off does. */
export function setPresets(strategy: LiveStrategy, stepPresets: StepPreset[]): LiveStrategy {
  return derive({ ...strategy, stepPresets, ...fieldsFromPresets(stepPresets) });
}

/** Switches every pattern off, keeping a received condition table as patterns that can be switched on again. */
export function patternsOff(strategy: LiveStrategy, nowMs: number): LiveStrategy {
  const patterns = seedPatterns(strategy, nowMs).map((pattern) => ({ ...pattern, active: false }));
  return setPatterns(strategy, patterns);
}
