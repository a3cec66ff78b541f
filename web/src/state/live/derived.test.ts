import { describe, expect, it } from "vitest";
import { newTableState, type TableState } from "../../domain/feed";
import type { Bet } from "../../domain/live";
import { nextTargetProfit, type OrderFacts, trackerOf, visibleTables } from "./derived";

const table = (id: string, extra: Partial<TableState> = {}): TableState => ({ ...newTableState(id, id), ...extra });
const pendingAuto = (tableId: string, roundId = "r1"): Bet => ({
  id: `${roundId}-${tableId}-auto`,
  tableId,
  roundId,
  side: "P",
  amount: 5_000,
  origin: "auto",
  placedAt: 0,
  step: 1,
  system: "martingale",
  matched: "P-P",
  outcome: "pending",
  profit: 0,
  settledAt: null,
});

const facts = (extra: Partial<OrderFacts>): OrderFacts => ({
  tables: [],
  hidden: [],
  keywords: [],
  sortKey: "step",
  strategy: { roomMode: "multi", system: "martingale" },
  tableStates: {},
  bets: [],
  roomBadges: {},
  distribution: { active: false, targets: [] },
  now: 10_000,
  ...extra,
});

const order = (extra: Partial<OrderFacts>) => visibleTables(facts(extra)).map((shown) => shown.id);

describe("the order of the shown tables", () => {
  const tables = ["바카라 10", "바카라 2", "바카라 1"].map((name, i) => table(`evo_${i}`, { name }));

  it.each([
    ["names, numbers as numbers", { sortKey: "name" as const }, ["evo_2", "evo_1", "evo_0"]],
    [
      "the higher step first",
      { tableStates: { evo_0: { step: 3, waitRounds: 0, stop: null } } },
      ["evo_0", "evo_2", "evo_1"],
    ],
    ["a waiting automatic bet before its step's equals", { bets: [pendingAuto("evo_0")] }, ["evo_0", "evo_2", "evo_1"]],
    [
      "paroli's steps counted low, but still higher first",
      {
        strategy: { roomMode: "multi" as const, system: "paroli" as const },
        tableStates: { evo_1: { step: 2, waitRounds: 0, stop: null } },
      },
      ["evo_1", "evo_2", "evo_0"],
    ],
    [
      "fewer results first when newest",
      { sortKey: "newest" as const, tables: [table("a", { history: ["P", "B"] }), table("b", { history: ["P"] })] },
      ["b", "a"],
    ],
    [
      "distribution groups first, by group, then targets",
      {
        sortKey: "name" as const,
        roomBadges: { evo_0: { text: "", colorIndex: 1, groupId: 2 }, evo_1: { text: "", colorIndex: 0, groupId: 1 } },
        distribution: { active: true, targets: ["evo_2"] },
      },
      ["evo_1", "evo_0", "evo_2"],
    ],
    [
      "in the single room, a table just settled first",
      {
        sortKey: "name" as const,
        strategy: { roomMode: "single" as const, system: "martingale" as const },
        tables: [table("evo_0", { name: "바카라 10", phase: "result", lastEventAt: 9_000 }), ...tables.slice(1)],
      },
      ["evo_0", "evo_2", "evo_1"],
    ],
    ["without hidden ones or names with a keyword", { hidden: ["evo_1"], keywords: ["10"] }, ["evo_2"]],
  ])("%s", (_, extra, expected) => {
    expect(order({ tables, ...extra })).toEqual(expected);
  });
});

describe("the table to watch", () => {
  const shown = [table("a", { roundId: "r1" }), table("b", { roundId: "r1" }), table("c", { roundId: "r1" })];
  const at = (step: number) => ({ step, waitRounds: 0, stop: null });

  it("is the highest step of 2 or more, a later table winning a tie", () => {
    expect(trackerOf("running", "martingale", shown, { a: at(3), b: at(2), c: at(3) }, [])?.tableId).toBe("c");
  });

  it("counts a table at step 1 with its automatic bet waiting", () => {
    expect(trackerOf("running", "dalembert", shown, {}, [pendingAuto("b")])).toMatchObject({ tableId: "b", step: 1 });
  });

  it.each([
    ["stopped", "martingale"],
    ["running", "paroli"],
  ] as const)("is none while %s under %s", (run, system) => {
    expect(trackerOf(run, system, shown, { a: at(4) }, [])).toBeNull();
  });
});

it.each([
  [0, 10_000, 10_000],
  [-5_000, 10_000, 10_000],
  [10_000, 10_000, 20_000],
  [25_000, 10_000, 30_000],
  [25_000, 0, null],
])("after a profit of %i with a target every %i the next target is %s", (profit, every, next) => {
  expect(nextTargetProfit(profit, every)).toBe(next);
});
