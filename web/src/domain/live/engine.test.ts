import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Outcome } from "../baccarat";
import { EngineDriver } from "./testDriver";

/** Bets `bet` after every result: one decision each round once a table has a history. */
const always = (bet: "P" | "B", extra: object = {}) => ({
  entries: [
    { id: "p", pattern: ["P"], bet },
    { id: "b", pattern: ["B"], bet },
  ],
  resetTargetProfit: 0,
  ...extra,
});

describe("progression on a table", () => {
  it.each([
    ["martingale", "PBBBBBBP", [0, 1, 2, 3, 4, 5, 1, 2]],
    ["paroli", "PPPPPPPB", [0, 1, 2, 3, 4, 5, 1, 2]],
    ["hkcruise", "PPPBBP", [0, 1, 2, 1, 2, 3]],
    ["dalembert", "PBBBBBBPP", [0, 1, 2, 3, 4, 5, 5, 5, 4]],
  ])("%s over %s bets the steps %j", (system, outcomes, steps) => {
    expect(new EngineDriver(always("P", { system })).steps("t1", outcomes)).toEqual(steps);
  });

  it("returns d'Alembert to step 1 after a loss at its highest step", () => {
    const driver = new EngineDriver(always("P", { system: "dalembert", dalembertMaxStep: 3 }));
    expect(driver.steps("t1", "PBBBB")).toEqual([0, 1, 2, 3, 1]);
  });

  it("resets a step beyond the ladder to 1 before betting", () => {
    const driver = new EngineDriver(always("P"));
    driver.engine.table("t1").step = 7;
    driver.play("t1", "P");
    expect(driver.play("t1", "P")?.step).toBe(1);
    expect(driver.texts()).toContain("⚠️ [t1] 단계 초과(7단계)로 1단계로 되돌립니다.");
  });

  it("waits the rounds after a win or a loss", () => {
    const driver = new EngineDriver(always("P", { waitAfterLoss: 2, waitAfterWin: 1 }));
    expect(driver.steps("t1", "PBBBPPP")).toEqual([0, 1, 0, 0, 2, 0, 1]);
  });

  it("carries one step line over the tables of a multi room", () => {
    const driver = new EngineDriver(always("P", { carryStep: true }));
    driver.play("a", "P");
    driver.play("b", "P");
    expect(driver.play("a", "B")?.step).toBe(1);
    expect(driver.play("b", "B")?.step).toBe(2);
  });
});

describe("decisions", () => {
  it("matches patterns on the history without ties", () => {
    const shapes = fc.array(fc.constantFrom<Outcome>("P", "B"), { minLength: 1, maxLength: 12 });
    const ties = fc.array(fc.nat(12), { maxLength: 6 });
    fc.assert(
      fc.property(shapes, ties, (sides, at) => {
        const withTies = [...sides];
        for (const position of at) withTies.splice(Math.min(position, withTies.length), 0, "T");
        const config = {
          entries: [
            { id: "x", pattern: ["B", "P"], bet: "B" },
            { id: "y", pattern: ["P"], bet: "P" },
          ],
        };
        const sideOf = (history: Outcome[]) => {
          const driver = new EngineDriver(config);
          driver.history.set("t", history);
          return driver.open("t")?.side ?? null;
        };
        expect(sideOf(withTies)).toBe(sideOf(sides));
      }),
    );
  });

  it("reverses the side and says so", () => {
    const driver = new EngineDriver(always("P", { reverse: true }));
    driver.play("t", "P");
    expect(driver.play("t", "P")).toMatchObject({ side: "B", matched: "P-P (역베팅)" });
  });

  it("bets the rest of the balance on a shortage, or skips without all-in", () => {
    const allIn = new EngineDriver(always("P"), 3_000);
    allIn.play("t", "P");
    expect(allIn.play("t", "P")?.amount).toBe(3_000);
    const skip = new EngineDriver(always("P", { allInOnShortage: false }), 3_000);
    skip.play("t", "P");
    expect(skip.play("t", "P")).toBeNull();
    expect(skip.texts()).toContain("⚠️ [t] 잔액 부족으로 이번 회차를 건너뜁니다.");
  });

  it("refunds as a tie a bet whose result never came", () => {
    const driver = new EngineDriver(always("P"));
    driver.play("t", "P");
    driver.open("t");
    driver.open("t");
    expect(driver.engine.ledger).toMatchObject({ balance: 10_000_000 - 5_000, pending: 5_000, pushes: 1 });
  });

  it("refunds a stopped run's bet whose round never ended, so that a new run may start", () => {
    const driver = new EngineDriver(always("P"));
    driver.play("t", "P");
    driver.open("t");
    driver.engine.roundOpened("t", "later", driver.at + 1);
    expect(driver.engine.pendingBets()).toHaveLength(0);
    expect(driver.engine.ledger.balance).toBe(10_000_000);
  });

  it("leaves hidden and stopped tables out", () => {
    const driver = new EngineDriver(always("P"));
    driver.play("t", "P");
    driver.hidden.add("t");
    expect(driver.open("t")).toBeNull();
    driver.hidden.delete("t");
    driver.engine.stopTable("t", "excluded", 0);
    expect(driver.open("t")).toBeNull();
    driver.engine.restartTable("t");
    expect(driver.open("t")).not.toBeNull();
  });

  it("plays only the rounds of the range", () => {
    const driver = new EngineDriver(always("P", { betRange: { from: 3, to: 4 } }));
    expect(driver.steps("t", "PPPPPP").map(Boolean)).toEqual([false, false, true, true, false, false]);
  });
});

describe("settlement", () => {
  it.each([
    ["P", "P", 5_000],
    ["B", "B", 4_750],
    ["P", "B", -5_000],
    ["B", "T", 0],
  ] as const)("a %s bet on a %s result makes %i", (bet, outcome, profit) => {
    const driver = new EngineDriver(always(bet));
    driver.play("t", "P");
    driver.open("t");
    const [settled] = driver.close("t", outcome);
    expect(settled?.profit).toBe(profit);
    expect(driver.engine.ledger.balance).toBe(10_000_000 + profit);
    expect(driver.engine.ledger.pending).toBe(0);
  });
});

describe("run rules", () => {
  it("stops the run at the profit cap with its alert", () => {
    const driver = new EngineDriver(always("P", { stopWin: 10_000 }));
    driver.steps("t", "PPP");
    expect(driver.stops()).toEqual(["stop_win"]);
    expect(driver.texts()).toContain("🛑 [수익 상한 도달] 누적 수익이 +10,000원에 도달하여 오토 베팅을 종료합니다.");
    expect(driver.open("t")).toBeNull();
  });

  it("stops the run at the loss stop", () => {
    const driver = new EngineDriver(always("P", { stopLoss: 15_000 }));
    driver.steps("t", "PBB");
    expect(driver.stops()).toEqual(["stop_loss"]);
  });

  it("stops at once without a ladder", () => {
    const driver = new EngineDriver({
      ...always("P"),
      stepPresets: [{ id: "x", type: "martingale", amounts: [1], active: false }],
    });
    driver.play("t", "P");
    expect(driver.stops()).toEqual(["ladder_missing"]);
  });

  it("returns every table to step 1 at each profit target", () => {
    const driver = new EngineDriver(always("P", { resetTargetProfit: 10_000 }));
    driver.steps("a", "PB");
    expect(driver.engine.table("a").step).toBe(2);
    driver.steps("b", "PPPP");
    expect(driver.engine.table("a").step).toBe(1);
    expect(driver.engine.target).toBe(20_000);
  });

  it("locks a martingale table after a win with stopOnWin", () => {
    const driver = new EngineDriver(always("P", { stopOnWin: true }));
    driver.steps("t", "PP");
    expect(driver.engine.stops.get("t")).toMatchObject({ reason: "win", amount: 5_000 });
    expect(driver.open("t")).toBeNull();
  });

  it("goes back to step 1 at a new shoe", () => {
    const driver = new EngineDriver(always("P"));
    driver.steps("t", "PB");
    driver.shuffle("t");
    expect(driver.engine.table("t").step).toBe(1);
    expect(driver.texts()).toContain("🔄 [슈 교체 처음으로] [t] - 처음(1단계)으로");
  });

  it("applies a step set by hand after the pending result", () => {
    const driver = new EngineDriver(always("P"));
    driver.play("t", "P");
    driver.open("t");
    driver.engine.setTableStep("t", 1);
    driver.engine.setTableStep("t", 1);
    driver.close("t", "P");
    expect(driver.engine.table("t").step).toBe(3);
  });
});

describe("room modes", () => {
  it("bets naturals in a multi room with naturalOnly", () => {
    const driver = new EngineDriver({ roomMode: "multi", naturalOnly: true });
    driver.play("t", "B", [7, 9]);
    expect(driver.open("t")?.side).toBe("B");
    driver.close("t", "T", [8, 8]);
    expect(driver.open("t")?.side).toBe("B");
    driver.close("t", "P", [5, 3]);
    expect(driver.open("t")).toBeNull();
  });

  it("holds the single room's table for the losses of singleHoldOnLoss", () => {
    const driver = new EngineDriver(always("P", { roomMode: "single", singleHoldOnLoss: 2 }));
    driver.play("a", "P");
    driver.play("b", "P");
    driver.play("a", "B");
    expect(driver.texts().at(-1)).toBe("🔒 [미적중 잠금 유지] [a] 연속 타격 대기 (1/2)");
    expect(driver.open("b")).toBeNull();
    driver.play("a", "B");
    expect(driver.texts().at(-1)).toBe("🔓 [미적중 잠금 풀림] [a] 횟수 초과, 다른 방으로 이동합니다.");
    expect(driver.play("b", "P")?.step).toBe(3);
  });

  it("releases a single-room hold when a win breaks it", () => {
    const driver = new EngineDriver(always("P", { roomMode: "single", singleHoldOnLoss: 2 }));
    driver.steps("a", "PBP");
    expect(driver.texts()).toContain("🔓 [반전 풀림] [a] 미적중 잠금 도중 적중! 다른 방으로 이동합니다.");
    expect(driver.engine.session.lockedTableId).toBeNull();
  });

  it("keeps the single room's table after a push", () => {
    const driver = new EngineDriver(always("P", { roomMode: "single" }));
    driver.play("a", "P");
    driver.play("a", "T");
    expect(driver.engine.session.lockedTableId).toBe("a");
    expect(driver.open("b")).toBeNull();
  });

  it("lets a start room table that joined after its start round wait for the next shoe", () => {
    const driver = new EngineDriver(always("P", { roomMode: "start", startFromRound: 3 }));
    driver.engine.shoe("t", 4, 0);
    expect(driver.open("t")).toBeNull();
    expect(driver.texts()).toContain("⚠️ [t] 3회차 시작 타이밍을 놓쳤습니다. 다음 슈를 기다립니다.");
  });

  it("starts a start room table at its round and remembers a jump after a loss", () => {
    const driver = new EngineDriver(always("P", { roomMode: "start", startFromRound: 3, startJumpStep: 1 }));
    driver.shuffle("t");
    expect(driver.steps("t", "PBB")).toEqual([0, 0, 1]);
    driver.shuffle("t");
    expect(driver.steps("t", "PBP")).toEqual([0, 0, 2]);
    expect(driver.texts()).toContain("🚀 [t] 저장된 패턴 PB 출현으로 2단계 베팅을 시작합니다.");
  });

  it("follows the marked cells of the picture room and ends its block on a win", () => {
    const cells = Array(108).fill("");
    for (let i = 6; i < 18; i += 1) cells[i] = i % 2 === 0 ? "B" : "P";
    const driver = new EngineDriver({ roomMode: "picture", pictureCells: cells, resetTargetProfit: 0 });
    driver.shuffle("t");
    const losing = Array.from({ length: 20 }, () => {
      const bet = driver.open("t");
      driver.close("t", bet?.side === "P" ? "B" : "P");
      return bet?.side ?? "-";
    });
    expect(losing.join("")).toBe(`------${"BP".repeat(6)}--`);
    expect(driver.texts()).toContain("⏹️ [t] [단일 회차 묶음] 패턴 묶음이 끝나 새 슈를 기다립니다.");

    driver.shuffle("t");
    const winning = [..."PPPPPPBPPP"].map((outcome) => driver.play("t", outcome as Outcome)?.side ?? "-");
    expect(winning.join("")).toBe("------B---");
    expect(driver.texts()).toContain("🎉 [t] 그림방 대상 적중! 남은 회차를 버리고 새 슈를 기다립니다.");
  });
});
