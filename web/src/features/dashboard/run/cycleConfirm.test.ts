import { describe, expect, it } from "vitest";
import { cycleKey, cycleQuestion } from "./cycleConfirm";

describe("the question of a finished two-step cycle", () => {
  it("asks to start again after a win and to spread a loss, amounts grouped", () => {
    expect(cycleQuestion({ kind: "win", amount: 12_500, tables: ["evo_a"] })).toMatchObject({
      title: "축하합니다. 1단계 베팅 완료!",
      amount: "+12,500원",
      msg: "의 수익이 발생하였습니다.\n다시 1단계 베팅을 시작하시겠습니까?",
      confirmLabel: "확인 (재시작)",
      cancelLabel: "취소 (종료)",
    });
    expect(cycleQuestion({ kind: "lose", amount: 30_000, tables: [] })).toMatchObject({
      title: "1단계 베팅 종료",
      amount: "-30,000원",
      confirmLabel: "확인 (분배 시작)",
    });
  });

  it("tells cycles apart by kind, amount and tables", () => {
    const keys = new Set([
      cycleKey({ kind: "win", amount: 1_000, tables: ["a", "b"] }),
      cycleKey({ kind: "lose", amount: 1_000, tables: ["a", "b"] }),
      cycleKey({ kind: "win", amount: 1_000, tables: ["a"] }),
      cycleKey({ kind: "win", amount: 2_000, tables: ["a", "b"] }),
    ]);
    expect(keys.size).toBe(4);
  });
});
