import { describe, expect, it } from "vitest";
import type { RealOrder } from "../../domain/real";
import type { LogLine } from "../../state/live/logs";
import { dangerLine, newLogLines, newlySentOrders } from "./soundTriggers";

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

describe("the real orders that click", () => {
  const order = (orderId: string, patch: Partial<RealOrder> = {}): RealOrder => ({
    orderId,
    tableId: "evo_a",
    tableName: "A",
    roundId: "r1",
    side: "P",
    amount: 10_000,
    cancel: false,
    state: "sent",
    origin: "auto",
    at: 0,
    secondsLeft: null,
    step: 1,
    ...patch,
  });

  it("are the automatic orders sent for the first time, never a cancel, a manual or copy order, or one not sent", () => {
    const heard = new Set<string>();
    const list = [
      order("auto-1"),
      order("c-auto-1", { cancel: true, side: null, amount: 0 }),
      order("manual-1", { origin: "manual" }),
      order("copy-1", { origin: "copy" }),
      order("intent-1", { state: "intent" }),
    ];
    expect(newlySentOrders(list, heard).map((each) => each.orderId)).toEqual(["auto-1"]);
    // The same order again, acknowledged later or still "sent" in a rebuilt list, stays silent.
    expect(newlySentOrders([order("auto-1", { state: "acked" })], heard)).toEqual([]);
    expect(newlySentOrders([order("auto-1")], heard)).toEqual([]);
    expect(newlySentOrders([order("auto-1"), order("intent-1")], heard).map((each) => each.orderId)).toEqual([
      "intent-1",
    ]);
  });
});
