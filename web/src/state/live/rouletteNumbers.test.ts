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
});
