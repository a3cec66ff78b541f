import { describe, expect, it } from "vitest";
import { emptyCopyBook } from "./copy";
import { emptyLeagueBook, type LeagueDesk, league, roundOpened, roundSettled, startFollow, stopFollow } from "./league";

const ACCOUNT = "account-1";
const desk = (book = emptyLeagueBook(), now = Date.parse("2026-12-29T01:00:00Z")): LeagueDesk => ({
  book,
  accountId: ACCOUNT,
  now,
  rules: () => [],
});

describe("the practice league", () => {
  it("decides on the rounds the feed opens, settles on their results and copies to a running follower", () => {
    const d = desk();
    const copy = emptyCopyBook();
    startFollow(d, "evo-practice-banker", { settings: { multiplier: 2 }, source: "app" });
    const table = { id: "evo_t1", name: "연습 1", history: ["B", "T", "B"] as const };
    roundOpened(
      d.book,
      copy,
      { ...table, history: [...table.history] },
      "r1",
      10,
      [{ accountId: ACCOUNT, sessionId: "s1" }],
      d.now,
    );
    // Only the banker line fits two Bankers (the tie is not counted).
    expect(d.book.decisions.map((x) => [x.aiId, x.side, x.amount])).toEqual([["evo-practice-banker", "B", 10_000]]);
    expect(copy.deliveries).toMatchObject([
      { tableId: "evo_t1", roundId: "r1", side: "B", amount: 20_000, sessionId: "s1" },
    ]);

    roundSettled(d.book, "evo_t1", "r1", "P");
    const entry = league(d, "light").entries.find((e) => e.profile.id === "evo-practice-banker");
    expect(entry?.stats).toMatchObject({ decisions: 1, winRatePct: 0, profit: -10_000, followers: 1 });
    expect(league(d, "light").follows[0]?.result).toMatchObject({ copied: 1, profit: -20_000 });

    // The loss moved the ladder: the next pick on the table stakes the second step.
    roundOpened(
      d.book,
      copy,
      { id: "evo_t1", name: "연습 1", history: ["B", "B", "P", "B", "B"] },
      "r2",
      10,
      [],
      d.now,
    );
    expect(d.book.decisions.at(-1)).toMatchObject({ step: 2, amount: 20_000, outcome: "pending" });
    expect(copy.deliveries).toHaveLength(1);
  });

  it("stops a follow once, and refuses a second stop as not following", () => {
    const d = desk();
    startFollow(d, "evo-practice-chop", {});
    stopFollow(d, "evo-practice-chop", { source: "chat" });
    expect(() => stopFollow(d, "evo-practice-chop", {})).toThrow("not_following");
    expect(league(d, "light").follows).toMatchObject([{ aiId: "evo-practice-chop", active: false }]);
  });
});
