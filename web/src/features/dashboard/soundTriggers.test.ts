import { describe, expect, it } from "vitest";
import type { RealOrder } from "../../domain/real/ledger";
import { type LiveStrategy, normalise } from "../../domain/strategy";
import type { LogLine } from "../../state/live/logs";
import { dangerLine, newLogLines, newlySentOrders, realOrderSounds } from "./soundTriggers";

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

describe("the sounds of real orders", () => {
  const order = (orderId: string, patch: Partial<RealOrder> = {}): RealOrder => ({
    orderId,
    tableId: "evo_a",
    tableName: "A",
    roundId: "r1",
    side: "P",
    amount: 10_000,
    cancel: false,
    state: "intent",
    origin: "auto",
    at: 0,
    secondsLeft: null,
    step: 1,
    ...patch,
  });
  const strategy = (system: LiveStrategy["system"], alertStep: number) =>
    ({ ...normalise({}), system, alertStep }) as LiveStrategy;

  it("clicks once for each automatic order that goes out, whatever state it is first seen in", () => {
    const heard = new Set<string>();
    expect(newlySentOrders(heard, [order("a")])).toEqual([]);
    const out = [
      order("a", { state: "sent" }),
      order("b", { state: "acked" }),
      order("c", { state: "sent", cancel: true }),
      order("d", { state: "sent", origin: "copy" }),
      order("e", { state: "sent", origin: "manual" }),
      order("f", { state: "unknown", restored: true }),
      order("g", { state: "failed" }),
    ];
    expect(newlySentOrders(heard, out).map((each) => each.orderId)).toEqual(["a", "b"]);
    // Accepted and settled later, the same orders play nothing again.
    const later = out.map((each) => (each.state === "failed" ? each : { ...each, state: "acked" as const }));
    expect(newlySentOrders(heard, later)).toEqual([]);
  });

  it.each([
    ["below the alert step", "martingale", 4, 3, ["bet"]],
    ["at the alert step", "martingale", 4, 4, ["bet", "warning"]],
    ["at the alert step of a paroli", "paroli", 4, 5, ["bet"]],
    ["with no alert step", "martingale", 0, 9, ["bet"]],
  ] as const)("warns of an order %s by its own step", (_, system, alertStep, step, sounds) => {
    expect(realOrderSounds([order("a", { step })], strategy(system, alertStep))).toEqual(sounds);
  });
});
