import { describe, expect, it } from "vitest";
import { EngineDriver } from "./testDriver";

const LADDER = [5_000, 10_000, 20_000, 40_000, 80_000];
const room = (distributionType: string, extra: object = {}) => ({
  roomMode: "distribution",
  distributionType,
  distributionTriggerStep: 5,
  ladder: LADDER,
  resetTargetProfit: 0,
  entries: [
    { id: "p", pattern: ["P"], bet: "P" },
    { id: "b", pattern: ["B"], bet: "P" },
  ],
  ...extra,
});

const tableIds = (count: number) => Array.from({ length: count }, (_, i) => `t${String(i).padStart(2, "0")}`);

/** A driver whose tables are known and whose first table stands at the trigger step. */
function atTrigger(type: string, tables: number, extra: object = {}) {
  const driver = new EngineDriver(room(type, extra));
  const ids = tableIds(tables);
  for (const id of ids) driver.play(id, "P");
  driver.engine.table("t00").step = 5;
  return { driver, ids };
}

describe("a big group", () => {
  it.each([
    [12, 6_600, true],
    [16, 5_000, false],
    [20, 4_000, false],
  ])("over %i tables shares %i and starts: %s", (tables, share, starts) => {
    const { driver } = atTrigger("group_sync", tables);
    expect(driver.open("t00")).toBeNull();
    const { distribution } = driver.engine;
    expect(distribution.active).toBe(starts);
    if (starts) expect(distribution.share).toBe(share);
    else expect(driver.texts().at(-1)).toContain(`나누기 할당금(${share.toLocaleString("ko-KR")}원)`);
    expect([...driver.engine.tables.values()].every((table) => table.step === 1)).toBe(true);
  });

  it("plays its share once on every target and spreads what was lost over the next round", () => {
    const { driver, ids } = atTrigger("group_sync", 12);
    driver.open("t00");
    driver.close("t00", "P");
    for (const [index, id] of ids.entries()) {
      expect(driver.open(id)).toMatchObject({ amount: 6_600, step: 1, matched: "P-P · 분배 1단계" });
      driver.close(id, index < 10 ? "B" : "P");
    }
    expect(driver.texts()).toContain("📊 [분배 1단계 종료] 미적중 베팅금 합계: 66,000원.");
    const { distribution } = driver.engine;
    expect(distribution).toMatchObject({ round: 2, total: 66_000, share: 5_500 });
  });

  it("is not held up by a target that was hidden or stopped meanwhile", () => {
    const { driver, ids } = atTrigger("group_sync", 12);
    driver.open("t00");
    driver.close("t00", "P");
    driver.hidden.add("t11");
    driver.engine.stopTable("t10", "excluded", 0);
    for (const id of ids.slice(0, 10)) driver.play(id, "P");
    expect(driver.texts()).toContain("🎉 [분배 해제 성공] 라운드 전원 적중 (미적중 금액 0원) 조건 만족! 과정 종료.");
    expect(driver.engine.distribution.active).toBe(false);
  });

  it("takes only the tables that may decide as its targets", () => {
    const { driver } = atTrigger("group_sync", 13);
    driver.hidden.add("t12");
    driver.open("t00");
    expect(driver.engine.distribution.targets).not.toContain("t12");
    expect(driver.engine.distribution.share).toBe(6_600);
  });
});

describe("cohorts", () => {
  /** A launched cohort of nine members, led by t00. */
  function launched(type: string) {
    const { driver, ids } = atTrigger(type, 9, { distributionTriggerStep: 5 });
    for (const id of ids) driver.play(id, "P");
    return { driver, ids, cohort: driver.engine.distribution.cohorts[0] };
  }

  it("recruits nine tables and launches them with the trigger rung divided among them", () => {
    const { driver, cohort } = launched("subgroup_sync");
    expect(cohort).toMatchObject({ launched: true, round: 1, members: tableIds(9) });
    expect(cohort?.nextBets.get("t03")).toBe(8_800);
    expect(driver.texts()).toContain("🔥 [1조 시작] [t00] 주도 9개 방 성립! (소그룹 맞춤) 각 8,800원 시작");
  });

  it("lets a synchronous cohort spread 206 % of its losses", () => {
    const { driver, ids } = launched("subgroup_sync");
    // Three members lose 8,800 each (26,400); the other six win.
    for (const [index, id] of ids.entries()) {
      driver.open(id);
      driver.close(id, index < 3 ? "B" : "P");
    }
    const cohort = driver.engine.distribution.cohorts[0];
    expect(cohort).toMatchObject({ round: 2 });
    // ⌊26,400 × 206 / 100⌋ = 54,384 over nine members: 6,000 each.
    expect(cohort?.nextBets.get("t05")).toBe(6_000);
  });

  it("lets an asynchronous member double its next bet, at least 1,000", () => {
    const { driver, cohort } = launched("subgroup_async");
    cohort?.nextBets.set("t02", 300);
    driver.open("t02");
    driver.close("t02", "B");
    expect(cohort?.nextBets.get("t02")).toBe(1_000);
    expect(cohort?.steps.get("t02")).toBe(2);
    driver.open("t03");
    driver.close("t03", "P");
    expect(cohort?.members).not.toContain("t03");
  });
});

describe("the two-step cycle", () => {
  it("asks once every target stopped, and spreads a losing cycle at 206 %", () => {
    const driver = new EngineDriver(
      room("two_step", { stopOnWin: true, stopOnMaxStepLose: true, ladder: [5_000, 10_000] }),
    );
    driver.play("a", "P");
    driver.play("b", "P");
    driver.play("a", "B");
    driver.play("a", "B");
    driver.play("b", "P");
    // a lost 10,000 in its last round, b won 5,000.
    expect(driver.engine.distribution.cycle).toEqual({ kind: "lose", amount: 5_000, tables: ["a", "b"] });
    driver.engine.confirmCycle();
    expect(driver.engine.distribution).toMatchObject({ active: true, share: 5_100, targets: ["a", "b"] });
    expect(driver.engine.stops.size).toBe(0);
  });
});
