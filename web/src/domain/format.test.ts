import { expect, it } from "vitest";
import { byTableName, formatAmount, formatDuration, formatSigned, formatTime } from "./format";

it("shows times in Seoul, with midnight as hour 00, and a dash for an unreadable one", () => {
  expect(["2026-01-01T15:04:05Z", "soon", null].map(formatTime)).toEqual(["00:04:05", "—", "—"]);
  expect(formatDuration(90_061_000)).toBe("25:01:01");
});

it("rounds amounts before it gives them a sign", () => {
  expect([1234.6, -9500, -0.2].map(formatSigned)).toEqual(["+1,235", "−9,500", "0"]);
  expect(formatAmount(-0.2)).toBe("0");
});

it("orders tables by name as Korean reads them, Hangul first and numbers read as numbers", () => {
  const names = ["스피드 10", "Speed 2", "스피드 2", "가 테이블"];
  expect(
    names
      .map((name) => ({ name }))
      .sort(byTableName)
      .map((table) => table.name),
  ).toEqual(["가 테이블", "스피드 2", "스피드 10", "Speed 2"]);
});
