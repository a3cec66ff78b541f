import { describe, expect, it } from "vitest";
import { newTableState, type TableState } from "../feed";
import { keepAliveDue, keepAliveSettings, pickKeepAliveTable } from "./keepAlive";

const NOW = 1_000_000;
const open = (id: string, secondsLeft: number, patch: Partial<TableState> = {}): TableState => ({
  ...newTableState(id, id, "pragmatic", "baccarat"),
  phase: "betting",
  roundId: `${id}-r1`,
  betsCloseAt: NOW + secondsLeft * 1_000,
  ...patch,
});
const none = {
  avoid: new Set<string>(),
  excludedByName: () => false,
  ordered: () => false,
  reserved: () => false,
};

describe("keep-alive bets", () => {
  it.each([
    [
      { enabled: true, idleMinutes: 5, amount: 1_000 },
      { idleMinutes: 5, amount: 1_000 },
    ],
    [{ enabled: true, idleMinutes: 0, amount: 1_000 }, null],
    [{ enabled: true, idleMinutes: 5, amount: 900 }, null],
    [{ enabled: "true", idleMinutes: 5, amount: 1_000 }, null],
    [null, null],
  ])("reads the settings %j", (value, settings) => {
    expect(keepAliveSettings(value)).toEqual(settings);
  });

  it("is due only once the idle minutes passed since the arming or the last acceptance", () => {
    const input = { idleMinutes: 5, armedAt: 0, lastAcceptedAt: null, nextAttemptAt: 0, resting: false };
    expect(keepAliveDue({ ...input, now: 4 * 60_000 })).toBe(false);
    expect(keepAliveDue({ ...input, now: 5 * 60_000 })).toBe(true);
    expect(keepAliveDue({ ...input, now: 5 * 60_000, lastAcceptedAt: 2 * 60_000 })).toBe(false);
    expect(keepAliveDue({ ...input, now: 5 * 60_000, nextAttemptAt: 6 * 60_000 })).toBe(false);
    // During a rest an acceptance before the arming counts as the base.
    expect(keepAliveDue({ ...input, now: 5 * 60_000, armedAt: 60_000, lastAcceptedAt: 0, resting: true })).toBe(true);
  });

  it("takes the table with the most seconds left within 8 to 14, never one the program presses itself", () => {
    const tables = [
      open("t9", 9),
      open("t12", 12),
      open("t15", 15),
      open("evo_x", 13, { provider: "evolution" }),
      open("spd_1", 13),
      open("rl", 13, { gameType: "roulette" }),
      // A roulette table known only by its id: its game type and name say nothing.
      open("rou_1", 13.5),
      open("sr-rou7", 13.5),
      open("pv-rou2", 13.5),
    ];
    expect(pickKeepAliveTable(tables, NOW, none)?.table.id).toBe("t12");
    expect(pickKeepAliveTable([open("t15", 15)], NOW, none)).toBeNull();
    expect(pickKeepAliveTable(tables, NOW, { ...none, avoid: new Set(["t12"]) })?.table.id).toBe("t9");
    expect(pickKeepAliveTable(tables, NOW, { ...none, ordered: (id) => id !== "t9" })?.table.id).toBe("t9");
    expect(pickKeepAliveTable([open("t12", 12, { phase: "closed" })], NOW, none)).toBeNull();
  });
});
