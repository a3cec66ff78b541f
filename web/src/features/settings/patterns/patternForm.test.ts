import { describe, expect, it } from "vitest";
import type { StrategyPattern } from "../../../domain/strategy";
import { DEFAULT_STRATEGY } from "../../../domain/strategy";
import { lockOf, lockOpens } from "./lock";
import {
  activationLine,
  keyStates,
  newDraft,
  type PatternDraft,
  parsePatternText,
  pressKey,
  readBack,
  receivedTable,
  savePattern,
  sequencesText,
  switchRefusal,
  withType,
} from "./patternForm";

const normal = (id: string, active: boolean, sequences: StrategyPattern["sequences"] = [["P", "B"]]) =>
  ({ id, type: "normal", name: `서식 ${id}`, sequences, active }) satisfies StrategyPattern;
const chinese = (id: string, active: boolean): StrategyPattern => ({
  id,
  type: "chinese",
  name: "중국매 종합",
  sequences: [],
  active,
  chineseType: "majority",
});
const plainLock = async (digits: string) => `locked:${digits}`;

describe("the pattern text", () => {
  it.each([
    [
      "ppb-p : bpb-b",
      {
        sequences: [
          ["P", "P", "B", "P"],
          ["B", "P", "B", "B"],
        ],
      },
    ],
    [
      "PPB-P\n\nBPB - B\n",
      {
        sequences: [
          ["P", "P", "B", "P"],
          ["B", "P", "B", "B"],
        ],
      },
    ],
    ["P P B-P", { sequences: [["P", "P", "B", "P"]] }],
    ["PP-BB", { title: "⚠️ 입력 규격 오류", msg: "1번째 줄의 형식이 올바르지 않습니다.\n올바른 예시: PPB-P" }],
    ["PB-P:PP--B", { title: "⚠️ 입력 규격 오류", msg: "2번째 줄의 형식이 올바르지 않습니다.\n올바른 예시: PPB-P" }],
    ["-P", { title: "⚠️ 입력 규격 오류" }],
    ["PPB", { title: "⚠️ 입력 규격 오류" }],
    ["PPX-B", { title: "⚠️ 입력 오류" }],
    ["PPT-B", { title: "⚠️ 입력 오류" }],
    [" :\n ", { editorNote: "최소 1개 이상의 서식을 입력하세요." }],
  ])("%j reads as %j", (text, expected) => {
    const parsed = parsePatternText({ digits: "", text });
    if ("notice" in parsed) expect(parsed.notice).toMatchObject(expected);
    else expect(parsed).toEqual(expected);
  });

  it("reports a lock of the wrong length before anything in the text", () => {
    for (const digits of ["123", "1234567"]) {
      const parsed = parsePatternText({ digits, text: "" });
      expect(parsed).toMatchObject({ notice: { title: "⚠️ 비밀번호 오류" } });
    }
    expect(parsePatternText({ digits: "1234", text: "" })).toEqual({
      editorNote: "최소 1개 이상의 서식을 입력하세요.",
    });
  });

  it("is rebuilt from a pattern's sequences, one line each, leaving out those too short to bet", () => {
    expect(sequencesText([["P", "P", "B"], ["B"], ["B", "T", "P"]])).toBe("PP-B\nBT-P");
  });
});

describe("saving a pattern", () => {
  const draft = (fields: Partial<PatternDraft>): PatternDraft => ({ ...newDraft([]), text: "PB-P", ...fields });

  it("saves a new normal pattern switched off when a chinese one is active, and says so", async () => {
    const patterns = [chinese("1", true)];
    const saved = await savePattern({ draft: draft({}), patterns, editing: null, nowMs: 42, lock: plainLock });
    expect(saved).toMatchObject({ savedOff: true, saved: { id: "42", active: false, sequences: [["P", "B", "P"]] } });
    // And it cannot be switched on while the chinese one is.
    if (!("patterns" in saved)) throw new Error("refused");
    expect(switchRefusal(saved.patterns, "42")?.title).toBe("⚠️ 활성화 불가");
  });

  it("keeps an edited pattern's id and active state, drops its chinese pick and locks it in digest form", async () => {
    const editing = { ...chinese("7", false), type: "normal" as const };
    const saved = await savePattern({
      draft: draft({ digits: "4321", exact: true }),
      patterns: [editing, normal("8", true)],
      editing,
      nowMs: 99,
      lock: plainLock,
    });
    if (!("saved" in saved)) throw new Error("refused");
    expect(saved.saved).toEqual({
      id: "7",
      type: "normal",
      name: "서식 1",
      sequences: [["P", "B", "P"]],
      active: false,
      exact: true,
      password: "locked:4321",
    });
    expect(saved.patterns.map((pattern) => pattern.id)).toEqual(["7", "8"]);
  });

  it.each([
    ["nothing else is active", [normal("1", false)], true],
    ["another pattern is active", [normal("1", true)], false],
  ])("a new chinese pattern is switched on only when %s", async (_, patterns, active) => {
    const saved = await savePattern({
      draft: draft({ type: "chinese", name: "중국매 종합", text: "" }),
      patterns,
      editing: null,
      nowMs: 5,
      lock: plainLock,
    });
    expect(saved).toMatchObject({ saved: { active, sequences: [], chineseType: "majority" } });
    expect(saved).not.toHaveProperty("saved.password");
  });

  it("refuses a chinese pattern without a name", async () => {
    const saved = await savePattern({
      draft: draft({ type: "chinese", name: "  " }),
      patterns: [],
      editing: null,
      nowMs: 5,
      lock: plainLock,
    });
    expect(saved).toEqual({ editorNote: "서식 제목을 입력하세요." });
  });
});

describe("switching patterns", () => {
  it.each([
    ["a chinese pattern beside an active normal one", [normal("1", true), chinese("2", false)], "2", true],
    ["a normal pattern beside an active chinese one", [chinese("1", true), normal("2", false)], "2", true],
    ["a normal pattern beside another normal one", [normal("1", true), normal("2", false)], "2", false],
    ["an active chinese pattern off", [chinese("1", true), normal("2", true)], "1", false],
  ])("refuses %s: %s", (_, patterns, id, refused) => {
    expect(switchRefusal(patterns, id) !== null).toBe(refused);
  });

  it("logs the count of active patterns, noting a running run", () => {
    expect(activationLine([normal("1", true), normal("2", false)], false)).toBe(
      "[서식 설정 변경] 서식이 1개 활성화 되었습니다.",
    );
    expect(activationLine([], true)).toBe("[서식 설정 변경] 서식이 0개 활성화 되었습니다. (다음 실행부터 적용)");
  });

  it("renames a default name when the type changes, and drops the lock of a chinese pattern", () => {
    const start = { ...newDraft([normal("1", true)]), digits: "1234" };
    expect(start.name).toBe("서식 2");
    const toChinese = withType(start, "chinese", []);
    expect(toChinese).toMatchObject({ name: "중국매 종합", digits: "" });
    expect(withType({ ...toChinese, name: "중국매 2군" }, "normal", [normal("1", true)]).name).toBe("서식 2");
    expect(withType({ ...start, name: "내 서식" }, "chinese", []).name).toBe("내 서식");
  });
});

describe("the received condition table", () => {
  it("lists twelve entries and counts the rest", () => {
    const entries = Array.from({ length: 15 }, (_, index) => ({
      id: `e${index}`,
      pattern: index % 2 ? (["P", "B"] as const) : (["B"] as const),
      bet: "P" as const,
    })).map((entry) => ({ ...entry, pattern: [...entry.pattern] }));
    const table = receivedTable({ ...DEFAULT_STRATEGY, entries });
    expect(table?.count).toBe(15);
    expect(table?.text.split(" · ")).toHaveLength(12);
    expect(table?.text.endsWith("B-P 외 3개")).toBe(true);
  });

  it("is absent once the operator has patterns of their own", () => {
    const entries = [{ id: "e", pattern: ["P" as const], bet: "B" as const }];
    expect(receivedTable({ ...DEFAULT_STRATEGY, entries, patterns: [normal("1", false)] })).toBeNull();
    expect(receivedTable({ ...DEFAULT_STRATEGY, chineseRoad: "2" })?.text).toBe("중국매 2군");
  });
});

describe("the lock", () => {
  it("keeps a salted digest that opens only with its digits", async () => {
    const first = await lockOf("1234");
    const second = await lockOf("1234");
    expect(first).not.toContain("1234");
    expect(first).not.toBe(second);
    expect(await lockOpens(first, "1234")).toBe(true);
    expect(await lockOpens(first, "4321")).toBe(false);
  });

  it("opens an older pattern that holds its digits plainly", async () => {
    expect(await lockOpens("2580", "2580")).toBe(true);
    expect(await lockOpens("2580", "0852")).toBe(false);
  });
});

describe("the roulette edition's pattern keys", () => {
  const words = { B: "빨강", P: "검정" } as const;

  it.each([
    ["", { side: true, arrow: false, nextLine: false, erase: false }],
    ["BB", { side: true, arrow: true, nextLine: false, erase: true }],
    ["BB-", { side: true, arrow: false, nextLine: false, erase: true }],
    ["BB-P ", { side: false, arrow: false, nextLine: true, erase: true }],
    ["BB-P\n", { side: true, arrow: false, nextLine: false, erase: true }],
  ])("for the text %j allows %o", (text, expected) => {
    expect(keyStates(text)).toEqual(expected);
  });

  it("types a line with the keys, reads it back in words and saves it", () => {
    let text = "";
    for (const key of ["B", "B", "P", "arrow", "P", "nextLine", "P", "arrow", "B", "erase", "B"] as const) {
      text = pressKey(text, key);
    }
    expect(text).toBe("BBP-P\nP-B");
    expect(readBack(text, words)).toEqual(["빨강 빨강 검정 → 검정", "검정 → 빨강"]);
    expect(parsePatternText({ digits: "", text }, words)).toEqual({
      sequences: [
        ["B", "B", "P", "P"],
        ["P", "B"],
      ],
    });
  });

  it.each([
    ["BX-P", "허용되지 않은 문자가 포함되어 있습니다.\n(B(빨강), P(검정), 대쉬, 콜론, 공백, 줄바꿈만 가능)"],
    ["BB-PP", "1번째 줄의 형식이 올바르지 않습니다.\n올바른 예시: BBP-P (빨강 빨강 검정 → 검정)"],
  ])("refuses %j in the side words", (text, msg) => {
    expect(parsePatternText({ digits: "", text }, words)).toMatchObject({ notice: { msg } });
  });
});
