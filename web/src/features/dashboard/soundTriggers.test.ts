import { describe, expect, it } from "vitest";
import type { LogLine } from "../../state/live/logs";
import { dangerLine, newLogLines } from "./soundTriggers";

const line = (id: number, tone: LogLine["tone"], text: string): LogLine => ({
  id,
  at: 0,
  tone,
  text,
  sub: null,
  tableId: null,
});

describe("the log lines that warn", () => {
  it("hears only the lines added since, and warns for an alert naming the danger step", () => {
    const before = [line(1, "alert", "⚠️ [A] 위험 알림 단계(5단계) 진입!")];
    const after = [...before, line(2, "bet", "🔥 [A] 5단계"), line(3, "info", "위험 알림 설정을 바꿨습니다")];
    expect(newLogLines(before, after).map((each) => each.id)).toEqual([2, 3]);
    expect(dangerLine(newLogLines(before, after))).toBe(false);
    expect(dangerLine(newLogLines(after, [...after, line(4, "alert", "⚠️ [B] 위험 알림 단계(6단계) 진입!")]))).toBe(
      true,
    );
    // The oldest lines dropping out of the last 200 are no new lines.
    expect(newLogLines(after, after.slice(1))).toEqual([]);
  });
});
