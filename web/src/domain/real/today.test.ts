import { describe, expect, it } from "vitest";
import { newerRealToday, readRealToday, realTodayIsToday, realTodayText } from "./today";

// 2026-12-28 12:00 in Asia/Seoul.
const NOON = Date.UTC(2026, 11, 28, 3, 0, 0);
const read = (fields: Record<string, unknown>, at = NOON) => readRealToday(fields, at);

describe("today's real result", () => {
  it("reads the server's record, rounding and leaving out what is not given", () => {
    expect(
      read({ result: -12_345.6, openStake: -5, dailyLossLimit: "x", day: "2026-12-28", updatedAt: "bad" }),
    ).toEqual({
      result: -12_346,
      openStake: 0,
      dailyLossLimit: null,
      reached: false,
      day: "2026-12-28",
      updatedAt: null,
      readAt: NOON,
    });
    expect(read({ result: 0, dailyLossLimit: 0, reached: true })).toMatchObject({ dailyLossLimit: 0, reached: true });
    expect(read({ openStake: 1_000 })).toBeNull();
    expect(readRealToday(null, NOON)).toBeNull();
  });

  it("keeps the newer record by the server's time, and the old one when the figures are the same", () => {
    const early = read({ result: -1_000, updatedAt: "2026-12-28T03:00:00Z" });
    const late = read({ result: -3_000, updatedAt: "2026-12-28T03:00:05Z" }, NOON + 5_000);
    const again = read({ result: -1_000, updatedAt: "2026-12-28T03:00:00Z" }, NOON + 9_000);
    expect(newerRealToday(early, late)).toBe(late);
    expect(newerRealToday(late, early)).toBe(late);
    expect(newerRealToday(early, again)).toBe(early);
    expect(newerRealToday(early, null)).toBe(early);
  });

  it.each([
    ["the day the server named", { result: 0, day: "2026-12-28" }, NOON - 86_400_000, true],
    ["yesterday, named by the server", { result: 0, day: "2026-12-27" }, NOON, false],
    ["the day it was read, without a day", { result: 0 }, NOON, true],
    ["the day before midnight in Seoul", { result: 0 }, Date.UTC(2026, 11, 27, 14, 59, 59), false],
  ])("counts for today by %s", (_, fields, readAt, counts) => {
    const record = readRealToday(fields, readAt);
    expect(record && realTodayIsToday(record, NOON)).toBe(counts);
  });

  it.each([
    [{ result: 12_000, dailyLossLimit: 300_000 }, "오늘 +12,000원 · 하루 한도 −300,000원"],
    [{ result: -5_500 }, "오늘 −5,500원 · 하루 한도 −500,000원"],
    [{ result: 0, dailyLossLimit: 0 }, "오늘 0원 · 하루 한도 없음"],
  ])("writes %o as its line", (fields, text) => {
    const record = read(fields);
    expect(record && realTodayText(record)).toBe(text);
  });
});
