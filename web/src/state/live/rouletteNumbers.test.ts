// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { RouletteNumberStore } from "./rouletteNumbers";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

describe("kept roulette numbers", () => {
  it("keeps a table's numbers 3 s after a change and gives them back within 15 minutes only", () => {
    vi.useFakeTimers();
    let now = 1_000_000;
    const store = new RouletteNumberStore(() => now);
    store.note("evo_rou01", [3, 0, 26]);
    expect(new RouletteNumberStore(() => now).restore("evo_rou01")).toEqual([]);
    vi.advanceTimersByTime(3_000);
    now += 14 * 60_000;
    expect(new RouletteNumberStore(() => now).restore("evo_rou01")).toEqual([3, 0, 26]);
    now += 2 * 60_000;
    expect(new RouletteNumberStore(() => now).restore("evo_rou01")).toEqual([]);
  });

  it("writes the versioned record of the eight most recent tables and skips one from the future", () => {
    vi.useFakeTimers();
    let now = 1_000_000;
    const store = new RouletteNumberStore(() => now);
    for (let table = 0; table < 9; table += 1) {
      now += 1_000;
      store.note(`rou_${table}`, [table]);
      store.flush();
    }
    const stored = JSON.parse(localStorage.getItem("tolvek-user.roulette.numbers.v1") ?? "{}");
    expect(stored.v).toBe(1);
    expect(Object.keys(stored.tables).sort()).toEqual([
      "rou_1",
      "rou_2",
      "rou_3",
      "rou_4",
      "rou_5",
      "rou_6",
      "rou_7",
      "rou_8",
    ]);
    expect(new RouletteNumberStore(() => now - 61_000).restore("rou_8")).toEqual([]);
    expect(new RouletteNumberStore(() => now - 59_000).restore("rou_8")).toEqual([8]);
  });
});
