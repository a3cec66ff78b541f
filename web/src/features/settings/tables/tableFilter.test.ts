import { describe, expect, it } from "vitest";
import { appliedLine, filteredTables, filtersUnsaved, hideAll, parseKeywords, showAll } from "./tableFilter";

const tables = [
  { id: "a", name: "스피드 바카라 A" },
  { id: "b", name: "코리안 바카라" },
  { id: "c", name: "VIP 바카라" },
];

describe("the visible tables filter", () => {
  it("cuts keywords at commas, trimmed, dropping empty ones", () => {
    expect(parseKeywords(" 스피드 ,, VIP ")).toEqual(["스피드", "VIP"]);
  });

  it("leaves tables that a keyword excludes out of both bulk buttons", () => {
    const filtered = filteredTables(tables, ["VIP"]);
    expect(filtered.map((table) => table.id)).toEqual(["a", "b"]);
    expect(showAll(["a", "c"], filtered)).toEqual(["c"]);
    expect(hideAll(["c"], filtered)).toEqual(["c", "a", "b"]);
    expect(hideAll(["a"], filtered)).toEqual(["a", "b"]);
  });

  it.each([
    [["b", "a"], "스피드", false],
    [["a"], "스피드", true],
    [["a", "b"], "스피드, VIP", true],
    [["a", "b"], "VIP, 스피드", true],
    [["a", "b"], " 스피드 ,", false],
  ])("hidden %j and keywords %j differ from the stored ones: %s", (hidden, text, unsaved) => {
    expect(filtersUnsaved(hidden, text, { hidden: ["a", "b"], keywords: ["스피드"] })).toBe(unsaved);
  });

  it("counts the received tables that stay connected", () => {
    expect(appliedLine(tables, ["a"], ["VIP"])).toBe("[테이블 변경] 1개 방이 연결되었습니다.");
  });
});
