import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Casino, payout, type Spot } from "./casino";

const pace = { bettingMs: 1_000, cardMs: 10, resultMs: 100, shuffleMs: 50 };
const hand = (pair: boolean) => ({ cards: [], total: 0, pair });

describe("payouts", () => {
  it.each<[Spot, "P" | "B" | "T", boolean, boolean, number]>([
    ["Player", "P", false, false, 20_000],
    ["Player", "B", false, false, 0],
    ["Player", "T", false, false, 10_000],
    ["Banker", "B", false, false, 19_500],
    ["Banker", "T", false, false, 10_000],
    ["Banker", "P", false, false, 0],
    ["Tie", "T", false, false, 90_000],
    ["Tie", "P", false, false, 0],
    ["PlayerPair", "B", true, false, 120_000],
    ["BankerPair", "B", true, false, 0],
    ["BankerPair", "P", false, true, 120_000],
  ])(
    "%s when %s wins (player pair %s, banker pair %s) returns %i",
    (spot, winner, playerPair, bankerPair, returned) => {
      expect(payout(spot, 10_000, { winner, player: hand(playerPair), banker: hand(bankerPair) })).toBe(returned);
    },
  );

  it("rounds the banker's commission down", () => {
    expect(payout("Banker", 1_050, { winner: "B", player: hand(false), banker: hand(false) })).toBe(1_050 + 997);
  });
});

describe("the ledger", () => {
  let casino: Casino;
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
    casino = new Casino({
      seed: 4,
      tables: [
        { pageId: "a", name: "A", min: 10_000, max: 50_000 },
        { pageId: "b", name: "B", min: 10_000, max: 50_000 },
      ],
      pace,
      startBalance: 100_000,
      idPrefix: "evo_",
    });
    casino.start();
    vi.advanceTimersByTime(0);
  });
  afterEach(() => {
    casino.stop();
    vi.useRealTimers();
  });

  const table = (pageId: string) => casino.views().find((view) => view.pageId === pageId);

  it("takes stakes only while the round's betting is open, within the limits and the wallet", () => {
    const round = table("a")?.roundId;
    expect(table("a")?.phase).toBe("betting");
    expect(casino.bet("a", round, "Banker", 5_000)).toBe("below_min");
    expect(casino.bet("a", round, "Banker", 10_000)).toBeNull();
    expect(casino.bet("a", round, "Banker", 5_000)).toBeNull(); // 15,000 on the spot: above the minimum
    expect(casino.bet("a", round, "Banker", 40_000)).toBe("over_max");
    expect(casino.bet("a", "a-1-99", "Player", 10_000)).toBe("closed");
    expect(casino.bet("a", round, "Side", 10_000)).toBe("bad_request");
    expect(casino.bet("a", round, "Player", 10.5)).toBe("bad_request");
    expect(casino.bet("a", round, "Player", 50_000)).toBeNull();
    expect(casino.bet("a", round, "Tie", 40_000)).toBe("funds");
    expect(table("a")?.stakes).toMatchObject({ Banker: 15_000, Player: 50_000, Tie: 0 });

    vi.advanceTimersByTime(pace.bettingMs);
    expect(casino.bet("a", round, "Player", 10_000)).toBe("closed");
    expect(casino.ledger.bets.map((bet) => [bet.tableId, bet.spot, bet.amount])).toEqual([
      ["evo_a", "Banker", 10_000],
      ["evo_a", "Banker", 5_000],
      ["evo_a", "Player", 50_000],
    ]);
    expect(casino.ledger.refusals.map((refusal) => refusal.reason)).toEqual([
      "below_min",
      "over_max",
      "closed",
      "bad_request",
      "bad_request",
      "funds",
      "closed",
    ]);
  });

  it("pays each round once, so that the wallet is what was staked and paid", () => {
    let rounds = 0;
    while (casino.ledger.payouts.length < 40 && rounds < 500) {
      for (const pageId of ["a", "b"]) {
        const view = table(pageId);
        if (view?.phase === "betting" && view.stakes.Player === 0) casino.bet(pageId, view.roundId, "Player", 10_000);
      }
      vi.advanceTimersByTime(100);
      rounds += 1;
    }
    const { bets, payouts, startBalance, balance } = casino.ledger;
    const staked = bets.reduce((sum, bet) => sum + bet.amount, 0);
    const paid = payouts.reduce((sum, entry) => sum + entry.amount, 0);
    expect(payouts.length).toBeGreaterThanOrEqual(40);
    expect(balance).toBe(startBalance - staked + paid);
    expect(new Set(payouts.map((entry) => entry.roundId)).size).toBe(payouts.length);
    // Every paid round is among the rounds dealt, with the same winner.
    const dealt = new Map(casino.ledger.rounds.map((round) => [round.roundId, round.winner]));
    for (const entry of payouts) expect(dealt.get(entry.roundId)).toBe(entry.winner);
    for (const entry of payouts) {
      expect(entry.amount).toBe(entry.winner === "P" ? 20_000 : entry.winner === "T" ? 10_000 : 0);
    }
  });

  it("closes a round early, caps what a round takes and sets the wallet, as a scenario asks", () => {
    const round = table("a")?.roundId;
    casino.setBalance(5_000);
    expect(casino.bet("a", round, "Tie", 10_000)).toBe("funds");
    casino.setBalance(100_000);

    casino.capRound("a", 20_000);
    expect(casino.bet("a", round, "Player", 10_000)).toBeNull();
    expect(casino.bet("a", round, "Banker", 15_000)).toBe("over_max");
    expect(casino.bet("a", round, "Banker", 10_000)).toBeNull();

    expect(casino.closeBettingIn("a", 200)).toBe(true);
    expect(table("a")?.closesAt).toBe(Date.now() + 200);
    vi.advanceTimersByTime(200);
    expect(table("a")?.phase).toBe("dealing");
    expect(casino.bet("a", round, "Player", 10_000)).toBe("closed");
    expect(casino.closeBettingIn("a", 200)).toBe(false);
    // The next round takes the table's usual limits again.
    while (table("a")?.phase !== "betting") vi.advanceTimersByTime(10);
    expect(casino.bet("a", table("a")?.roundId, "Player", 30_000)).toBeNull();
  });

  it("deals the same rounds from the same seed", () => {
    const winners = (subject: Casino) => {
      const seen: string[] = [];
      subject.subscribe((view) => {
        if (view?.phase === "result" && view.pageId === "a" && view.result) seen.push(view.result.winner);
      });
      return seen;
    };
    const twin = new Casino({
      seed: 4,
      tables: [{ pageId: "a", name: "A", min: 10_000, max: 50_000 }],
      pace,
      startBalance: 0,
      idPrefix: "evo_",
    });
    const first = winners(casino);
    const second = winners(twin);
    twin.start();
    vi.advanceTimersByTime(30_000);
    twin.stop();
    expect(first.length).toBeGreaterThan(10);
    expect(second.slice(0, first.length)).toEqual(first.slice(0, second.length));
  });
});

describe("tables in step", () => {
  afterEach(() => vi.useRealTimers());

  it("open every round together, across uneven hands and the shoes' shuffles", () => {
    vi.useFakeTimers({ now: 5_000_000 });
    const tables = ["a", "b", "c"].map((pageId) => ({ pageId, name: pageId, min: 1_000, max: 50_000 }));
    const casino = new Casino({ seed: 9, tables, pace, startBalance: 0, idPrefix: "evo_", inStep: true });
    const opened = new Map<string, number[]>();
    casino.subscribe((view) => {
      if (view?.phase === "betting" && view.openedAt === Date.now() && !opened.get(view.pageId)?.includes(Date.now()))
        opened.set(view.pageId, [...(opened.get(view.pageId) ?? []), Date.now()]);
    });
    casino.start();
    // Long enough for a shoe of each table to run out and be shuffled.
    vi.advanceTimersByTime(120 * (pace.bettingMs + 7 * pace.cardMs + pace.resultMs));
    casino.stop();
    const [a = [], b = [], c = []] = ["a", "b", "c"].map((pageId) => opened.get(pageId) ?? []);
    const shared = a.filter((at) => b.includes(at) && c.includes(at));
    // Each table skips the beats of its own shuffles; every other opening is shared with the others.
    expect(shared.length).toBeGreaterThan(90);
    expect(new Set(a.map((at) => (at - 5_000_000) % (pace.bettingMs + 7 * pace.cardMs + pace.resultMs)))).toEqual(
      new Set([0]),
    );
  });
});
