import { describe, expect, it } from "vitest";
import { type ChecklistInput, checklist } from "./checklist";

const base: ChecklistInput = {
  vendorAvailable: true,
  vendorState: "closed",
  canFocus: true,
  balanceRead: false,
  feed: null,
  tables: 0,
  patternsNeeded: false,
  ladderActive: true,
  stopPending: false,
};

const actions = (input: Partial<ChecklistInput>) => checklist({ ...base, ...input }).steps.map((step) => step.action);

describe("the start checklist", () => {
  it("with the window open and a balance read but no tables, offers the window on the tables step", () => {
    const { steps, ready } = checklist({ ...base, vendorState: "open", balanceRead: true });
    expect(steps.map((step) => [step.key, step.done, step.action])).toEqual([
      ["login", true, null],
      ["tables", false, "focus_vendor"],
      ["start", false, null],
    ]);
    expect(steps[2]?.line).toBe("앞 단계를 먼저 끝내세요");
    expect(ready).toBe(false);
  });

  it.each([
    [{ vendorState: "open" as const }, ["focus_vendor", null, null]],
    [{ vendorState: "closed" as const, patternsNeeded: true }, ["open_vendor", null, "pick_pattern"]],
    [{ vendorState: "open" as const, ladderActive: false }, ["focus_vendor", null, "open_steps"]],
  ])("never offers one action twice: %j", (input, expected) => {
    expect(actions(input)).toEqual(expected);
  });

  it.each([
    [{}, true, "아래 «▶ 가상베팅 시작»을 누르세요 ↓"],
    [{ patternsNeeded: true }, false, "▶ 가상베팅 시작"],
    [{ stopPending: true }, false, "▶ 가상베팅 시작"],
  ])("is ready only with every step done, patterns, a ladder and no pending stop: %j", (input, ready, label) => {
    const done = { vendorState: "open" as const, balanceRead: true, feed: "connected" as const, tables: 4 };
    const list = checklist({ ...base, ...done, ...input });
    expect(list.ready).toBe(ready);
    expect(list.steps[2]?.label).toBe(label);
  });

  it("leaves out the login step where no vendor window can be used", () => {
    const list = checklist({ ...base, vendorAvailable: false, feed: "connected", tables: 2 });
    expect(list.steps.map((step) => step.key)).toEqual(["tables", "start"]);
    expect(list.ready).toBe(true);
  });

  it("tells a lost feed from tables still to come", () => {
    const line = (input: Partial<ChecklistInput>) =>
      checklist({ ...base, vendorState: "open", ...input }).steps[1]?.line;
    expect(line({ tables: 3, feed: "reconnecting" })).toBe("다시 연결하는 중입니다");
    expect(line({ tables: 3, feed: "disconnected" })).toBe("연결이 끊겼습니다 · 업체 창을 확인하세요");
    expect(line({ tables: 0 })).toBe("업체 창에서 바카라 멀티플레이를 여세요");
  });

  it("follows the speed board: logged in by its state, not done in the lobby", () => {
    const speed = (view: "room" | "lobby") =>
      checklist({ ...base, vendorState: "open", feed: "connected", tables: 1, speed: view }).steps;
    expect(speed("lobby").map((step) => [step.key, step.done])).toEqual([
      ["login", true],
      ["tables", false],
      ["start", false],
    ]);
    expect(speed("lobby")[1]?.line).toBe("업체 창에서 방에 들어가거나 아래에서 방을 고르세요");
    expect(speed("room")[1]?.done).toBe(true);
    const frozen = checklist({ ...base, vendorState: "open", feed: "disconnected", tables: 1, speed: "room" });
    expect(frozen.steps[1]?.line).toBe("게임 화면이 멈췄습니다 · 업체 창을 새로고침하세요");
  });
});
