import { describe, expect, it } from "vitest";
import { newTableState } from "../../domain/feed";
import type { RealOrder } from "../../domain/real";
import { DEFAULT_STRATEGY } from "../../domain/strategy";
import { aiPicks, applyBettingRule, chosenRoom, ladderWindow, nextBetView, pickWord, subjectParticle } from "./model";

const a = { ...newTableState("evo_a", "바카라 A"), roundId: "r9" };
const b = newTableState("evo_b", "바카라 B");

describe("single-room model", () => {
  it("chooses the one target among the offered rooms, names a missing one and none for two", () => {
    expect(chosenRoom(["evo_a"], [a, b], [a, b])).toEqual({ kind: "chosen", table: a });
    expect(chosenRoom(["evo_b"], [a], [a, b])).toEqual({ kind: "missing", name: "바카라 B" });
    expect(chosenRoom(["evo_a", "evo_b"], [a, b], [a, b])).toEqual({ kind: "none" });
  });

  it("shows the pending bet's side summed, then a pattern's full match outside betting, else rest", () => {
    const strategy = { ...DEFAULT_STRATEGY, entries: [{ id: "e", pattern: ["P" as const], bet: "B" as const }] };
    const bet = {
      id: "x",
      tableId: "evo_a",
      roundId: "r9",
      side: "B" as const,
      amount: 5_000,
      origin: "auto" as const,
    };
    const pending = [bet, { ...bet, id: "y", amount: 2_000 }].map((each) => ({
      ...each,
      placedAt: 0,
      step: 2,
      system: "martingale" as const,
      matched: "P-B",
      outcome: "pending" as const,
      profit: 0,
      settledAt: null,
    }));
    const base = { running: true, table: a, strategy, step: 1, betsOpen: true };
    expect(nextBetView({ ...base, bets: pending })).toMatchObject({ kind: "bet", side: "B", amount: 7_000, step: 2 });
    const withP = { ...a, history: ["P" as const] };
    expect(nextBetView({ ...base, table: withP, bets: [], betsOpen: false })).toMatchObject({
      kind: "pattern",
      side: "B",
      amount: 5_000,
    });
    const resting = nextBetView({ ...base, table: withP, bets: [] });
    expect([resting.kind, pickWord(resting)]).toEqual(["rest", "쉼"]);
    expect(pickWord(nextBetView({ ...base, running: false, bets: [] }))).toBe("대기");
  });

  it("in a real run shows the round's first live order, passing over cancels, keep-alives and settled ones", () => {
    const order = (fields: Partial<RealOrder>): RealOrder => ({
      orderId: "o",
      tableId: "evo_a",
      tableName: "바카라 A",
      roundId: "r9",
      side: "P",
      amount: 10_000,
      cancel: false,
      state: "sent",
      origin: "auto",
      at: 0,
      secondsLeft: null,
      step: 3,
      ...fields,
    });
    const base = { running: true, table: a, strategy: DEFAULT_STRATEGY, step: 1, betsOpen: true, bets: [] };
    const real = [
      order({ orderId: "k", origin: "keepalive", side: "B" }),
      order({ orderId: "c", cancel: true, side: "B" }),
      order({ orderId: "w", state: "rejected", side: "B" }),
      order({ orderId: "t", side: "T" }),
      order({ orderId: "m", origin: "manual", state: "acked", ackedAmount: 9_000 }),
    ];
    expect(nextBetView({ ...base, real })).toMatchObject({ kind: "bet", side: "P", amount: 9_000, source: "직접" });
    expect(nextBetView({ ...base, real: [] }).kind).toBe("rest");
  });

  it("shows a pick of a followed AI, or of a league AI, but not the operator's own unfollowed one", () => {
    const entry = (id: string, mine: boolean) => ({
      profile: { id, name: `AI ${id}`, mine },
      decisions: [
        { id: "d", at: "", step: 2, amount: 0, outcome: "pending", side: "B", tableId: "evo_a", roundId: "r9" },
      ],
    });
    const entries = [entry("own", true), entry("lg", false)] as unknown as Parameters<typeof aiPicks>[0]["entries"];
    expect(aiPicks({ entries, follows: {} }, "evo_a", "r9").map((pick) => pick.aiName)).toEqual(["AI lg"]);
    expect(aiPicks({ entries, follows: { own: {} } }, "evo_a", "r9")).toHaveLength(2);
    expect(aiPicks({ entries, follows: {} }, "evo_a", "r8")).toEqual([]);
    const picks = aiPicks({ entries, follows: {} }, "evo_a", "r9");
    const base = { running: true, table: a, strategy: DEFAULT_STRATEGY, step: 1, betsOpen: true, bets: [] };
    expect(nextBetView({ ...base, picks })).toMatchObject({
      kind: "pick",
      side: "B",
      amount: 0,
      source: "AI lg",
      ai: true,
    });
  });

  it("centres the current step in a five-step window where the ladder allows", () => {
    expect(ladderWindow(10, 1)).toEqual([1, 2, 3, 4, 5]);
    expect(ladderWindow(10, 6)).toEqual([4, 5, 6, 7, 8]);
    expect(ladderWindow(10, 10)).toEqual([6, 7, 8, 9, 10]);
    expect(ladderWindow(3, 2)).toEqual([1, 2, 3]);
  });

  it("picks the subject particle by the name's last sound", () => {
    expect(["뱅커", "플레이어", "빨강", "19~36", "1~18"].map(subjectParticle)).toEqual(["가", "가", "이", "이", "이"]);
  });

  it("switches the betting rule between the patterns and one Chinese road, making its pattern once", () => {
    const pattern = {
      id: "p",
      type: "normal" as const,
      name: "서식",
      sequences: [["P" as const, "B" as const]],
      active: true,
    };
    const strategy = { ...DEFAULT_STRATEGY, patterns: [pattern] };
    const road = applyBettingRule(strategy, "2", false);
    expect(road?.chineseRoad).toBe("2");
    expect(road?.patterns.map((each) => [each.id, each.active])).toEqual([
      ["p", false],
      ["sr-cn-2", true],
    ]);
    const back = applyBettingRule({ ...strategy, ...road }, "pattern", false);
    expect(back?.patterns.map((each) => each.active)).toEqual([true, false]);
    expect(applyBettingRule({ ...DEFAULT_STRATEGY, patterns: [] }, "1", false)).toBeNull();
    expect(applyBettingRule(strategy, "majority", true)?.chineseRoad).toBe("");
  });
});
