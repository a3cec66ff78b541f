import { describe, expect, it } from "vitest";
import { isForToday, newerToday, readRealToday, realTodayText, todayChip } from "./realToday";

// 2026-12-29 10:00 in Asia/Seoul.
const NOW = Date.parse("2026-12-29T01:00:00Z");

describe("today's real result", () => {
  it("is read from the server's figures, the newer record winning and an identical one kept", () => {
    const first = readRealToday({ result: -12_345.6, dailyLossLimit: 300_000, updatedAt: "2026-12-29T00:59:00Z" }, NOW);
    expect(first).toMatchObject({ result: -12_346, openStake: 0, dailyLossLimit: 300_000, reached: false });
    const older = readRealToday({ result: 0, updatedAt: "2026-12-29T00:58:00Z" }, NOW);
    expect(newerToday(first, older)).toBe(first);
    const again = readRealToday({ result: -12_346, dailyLossLimit: 300_000, updatedAt: "2026-12-29T00:59:00Z" }, NOW);
    expect(newerToday(first, again)).toBe(first);
    expect(readRealToday({ openStake: 5 }, NOW)).toBeNull();
    expect(todayChip(first as NonNullable<typeof first>)).toBe("오늘 −12,346원 / −300,000원");
    // Without a limit of its own the default one is shown.
    expect(todayChip({ ...(first as NonNullable<typeof first>), dailyLossLimit: null })).toBe(
      "오늘 −12,346원 / −500,000원",
    );
  });

  it.each([
    [{ day: "2026-12-29" }, NOW, true],
    [{ day: "2026-12-28" }, NOW, false],
    // Without a day the time it was read tells: 23:59 on the 28th in Seoul is yesterday.
    [{}, Date.parse("2026-12-28T14:59:00Z"), false],
    [{}, Date.parse("2026-12-28T15:00:00Z"), true],
  ])("counts for today when its day, else the day it was read, is today in Seoul (%o)", (fields, readAt, today) => {
    const record = readRealToday({ result: 1_000, ...fields }, readAt);
    expect(record && isForToday(record, NOW)).toBe(today);
  });

  it.each([
    [{ result: 12_000, dailyLossLimit: 300_000 }, "오늘 +12,000원 · 하루 한도 −300,000원"],
    [{ result: -5_500 }, "오늘 −5,500원 · 하루 한도 −500,000원"],
    [{ result: 0, dailyLossLimit: 0 }, "오늘 0원 · 하루 한도 없음"],
  ])("writes %o as the dialog's line", (fields, text) => {
    const record = readRealToday(fields, NOW);
    expect(record && realTodayText(record)).toBe(text);
  });
});
