import { describe, expect, it } from "vitest";
import { newerRealToday, readRealToday } from "./today";

describe("today's real result", () => {
  it("reads the server's record, rounding amounts and dropping what does not fit", () => {
    expect(readRealToday({ result: -12_345.6, openStake: -5, dailyLossLimit: -1, reached: "yes" }, 7)).toEqual({
      result: -12_346,
      openStake: 0,
      dailyLossLimit: null,
      reached: false,
      day: null,
      updatedAt: null,
      readAt: 7,
    });
    expect(readRealToday({ openStake: 1_000 }, 7)).toBeNull();
    expect(readRealToday(null, 7)).toBeNull();
  });

  it("keeps the newer of two records, and the known one when they are the same", () => {
    const at = (iso: string, result: number, readAt = 1) =>
      readRealToday({ result, updatedAt: iso, day: "2026-12-29" }, readAt);
    const older = at("2026-12-29T01:00:00Z", 5_000);
    const newer = at("2026-12-29T02:00:00Z", 9_000);
    expect(newerRealToday(newer, older)).toBe(newer);
    expect(newerRealToday(older, newer)).toBe(newer);
    expect(newerRealToday(older, at("2026-12-29T01:00:00Z", 5_000, 99))).toBe(older);
    expect(newerRealToday(null, older)).toBe(older);
    expect(newerRealToday(older, null)).toBe(older);
  });
});
