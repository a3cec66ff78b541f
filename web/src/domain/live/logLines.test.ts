import { describe, expect, it } from "vitest";
import { highlightLog } from "./logHighlight";
import { mergeServerBets, type ServerBet, serverBetLine, serverBetOf } from "./serverBetLine";

const styled = (text: string) =>
  highlightLog(text)
    .filter((piece) => piece.style !== null)
    .map((piece) => [piece.text, piece.style]);

describe("log highlighting", () => {
  it.each([
    // The earlier row wins at one position: the automatic hit before the plain one.
    ["자동 적중(+9,500) 끝", [["자동 적중(+9,500)", "win"]]],
    ["누적 수익이 +12,000원 입니다", [["+12,000원", "info"]]],
    ["🔥 [바카라 1] 3단계(마틴)", [["(마틴)", "phaseMartin"]]],
    // The reason of a sub line is muted, after the side and the amount.
    [
      "↳ (역)플레이어 | 10,000 | BB-P → 적중(+10,000)",
      [
        ["(역)플레이어", "spotP"],
        ["| 10,000", "amt"],
        ["| BB-P", "muted"],
        ["적중(+10,000)", "win"],
      ],
    ],
    ["⚠️ [바카라 2] 위험 알림 단계(5단계) 진입!", [["[바카라 2]", "tie"]]],
    ["아무 강조 없음", []],
  ])("%s", (text, expected) => {
    expect(styled(text)).toEqual(expected);
  });

  it("gives the text back whole when its pieces are joined", () => {
    const text = "↳ 뱅커 | 5,000 (공베팅) | — → 무승부(원금반환) · 수동 베팅";
    expect(
      highlightLog(text)
        .map((piece) => piece.text)
        .join(""),
    ).toBe(text);
  });
});

describe("server bet lines", () => {
  const base = { id: "b1", tableId: "evo_a", placedAt: "2026-12-29T01:00:00Z", side: "B", amount: 10_000 };

  it.each([
    [
      { ...base, origin: "manual", outcome: "push", profit: 0 },
      false,
      "🧾 [바카라 1] 수동 베팅",
      "↳ 뱅커 | 10,000 | 직접 선택 → 무승부(원금반환)",
    ],
    [
      { ...base, origin: "auto", step: 3, system: "martingale", matched: "BB-B", outcome: "won", profit: 9_500 },
      true,
      "🧾 [바카라 1] 3단계(마틴) · 가상(참고)",
      "↳ 뱅커 | 10,000 | BB-B → 적중(+9,500)",
    ],
    [
      { ...base, origin: "auto", system: "fibonacci", side: "P", outcome: "lost", profit: -10_000 },
      false,
      "🧾 [바카라 1] 1단계(fibonacci)",
      "↳ 플레이어 | 10,000 | — → 미적중(-10,000)",
    ],
    [{ ...base, origin: "auto", step: 2, outcome: null }, false, "🔥 [바카라 1] 2단계", "↳ 뱅커 | 10,000 | —"],
  ])("%j", (item, real, message, sub) => {
    const bet = serverBetOf(item);
    expect(bet).not.toBeNull();
    expect(serverBetLine(bet as ServerBet, "바카라 1", real)).toMatchObject({ id: "srv-b1", message, sub });
  });

  it("adds only the bets of a page that are not loaded yet", () => {
    const bets = (...ids: string[]) => ids.map((id) => serverBetOf({ ...base, id, origin: "auto" }) as ServerBet);
    expect(mergeServerBets(bets("1", "2"), bets("2", "3", "3")).map((bet) => bet.id)).toEqual(["1", "2", "3"]);
  });
});
