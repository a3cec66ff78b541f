// The server pattern rule chosen in the stored view seeds the live strategy's condition table and ladder, once per
// page life and only while the strategy has no entries, no road and no patterns of its own.
import type { StoreApi } from "zustand/vanilla";
import { type LiveStrategy, seedFromRule } from "../domain/strategy";
import type { SessionState } from "./session";

interface RuleSource {
  readonly store: StoreApi<Pick<SessionState, "rules" | "view">>;
}

interface StrategyHolder {
  readonly state: { strategy: LiveStrategy };
  setStrategy(patch: Partial<LiveStrategy>): void;
}

/** The rule of that id among the listed rules that are not archived. */
function listedRule(rules: unknown[] | null, id: string): Record<string, unknown> | null {
  for (const rule of rules ?? []) {
    const fields = rule as Record<string, unknown> | null;
    if (fields && typeof fields === "object" && fields.id === id && fields.isArchived !== true) return fields;
  }
  return null;
}

/** Follows the selection and the rules list; answers the function that stops following. */
export function followSelectedRule(session: RuleSource, live: StrategyHolder): () => void {
  // A rule seeds once: an operator who later clears the patterns is not handed the rule again.
  let seeded: string | null = null;
  const apply = ({ rules, view }: Pick<SessionState, "rules" | "view">) => {
    const id = view.selectedRuleId;
    if (id === null || id === seeded) return;
    const rule = listedRule(rules, id);
    if (!rule) return;
    seeded = id;
    const strategy = live.state.strategy;
    const next = seedFromRule(strategy, rule);
    if (next !== strategy) live.setStrategy({ entries: next.entries, ladder: next.ladder });
  };
  apply(session.store.getState());
  return session.store.subscribe(apply);
}
