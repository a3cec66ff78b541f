import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import { DEFAULT_STRATEGY, derive, type LiveStrategy, normalise } from "../domain/strategy";
import { followSelectedRule } from "./ruleSeed";
import { DEFAULT_VIEW } from "./storedView";

const rule = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: `규칙 ${id}`,
  entries: [{ id: `${id}-0`, pattern: ["B", "B"], bet: "P" }],
  ladder: [{ amount: 3_000 }, { amount: 6_000 }],
  ...extra,
});

function world(strategy: LiveStrategy = DEFAULT_STRATEGY) {
  const store = createStore(() => ({ rules: null as unknown[] | null, view: DEFAULT_VIEW }));
  let current = strategy;
  const writes: Partial<LiveStrategy>[] = [];
  const live = {
    get state() {
      return { strategy: current };
    },
    setStrategy(patch: Partial<LiveStrategy>) {
      writes.push(patch);
      current = derive(normalise({ ...current, ...patch }));
    },
  };
  followSelectedRule({ store }, live);
  const select = (id: string | null) => store.setState({ view: { ...DEFAULT_VIEW, selectedRuleId: id } });
  return { store, live, writes, select };
}

describe("the selected server rule", () => {
  it("seeds the entries and the ladder of a strategy without rules when the rules list names it", () => {
    const { store, live, select } = world();
    select("r2");
    expect(live.state.strategy.entries).toEqual([]);
    store.setState({ rules: [rule("r1"), rule("r2")] });
    expect(live.state.strategy.entries).toEqual([{ id: "r2-0", pattern: ["B", "B"], bet: "P" }]);
    expect(live.state.strategy.ladder).toEqual([3_000, 6_000]);
  });

  it("leaves alone a strategy with patterns, and a rule that is archived or not listed", () => {
    const pattern = { id: "p", type: "normal" as const, name: "내 서식", sequences: [["P", "P", "P"]], active: true };
    const own = world(derive(normalise({ patterns: [pattern] })));
    own.select("r1");
    own.store.setState({ rules: [rule("r1")] });
    const other = world();
    other.store.setState({ rules: [rule("r1", { isArchived: true })] });
    other.select("r1");
    other.select("gone");
    expect(own.writes).toEqual([]);
    expect(other.writes).toEqual([]);
  });

  it("seeds once: a strategy emptied afterwards is not handed the rule again on the next read", () => {
    const { store, live, writes, select } = world();
    store.setState({ rules: [rule("r1")] });
    select("r1");
    live.setStrategy({ entries: [] });
    store.setState({ rules: [rule("r1")] });
    expect(live.state.strategy.entries).toEqual([]);
    expect(writes).toHaveLength(2);
  });
});
