import { describe, expect, it } from "vitest";
import { normalise } from "../../domain/strategy";
import { emptyLedger, readEventsReply } from "./serverReply";

const strategy = normalise({});
const placed = (id: string, side: string, amount: number, origin = "auto") => ({
  id,
  tableId: "evo_a",
  roundId: "r1",
  side,
  amount,
  origin,
  step: 2,
  matched: "PP-B",
});
const known = { bets: [], ledger: emptyLedger(10_000), tableStates: {} };
const name = () => "A";

describe("a reply of the server", () => {
  it("writes its own lines for placed and settled bets when it brought no log", () => {
    const first = readEventsReply({ placedBets: [placed("b1", "B", 5_000)] }, known, strategy, name);
    expect(first.lines[0]).toMatchObject({ text: "🔥 [A] 2단계(마틴)", sub: "↳ 뱅커 | 5,000 | PP-B" });
    const second = readEventsReply(
      { settledBets: [{ id: "b1", outcome: "won", profit: 4_750 }] },
      { ...known, bets: first.bets },
      strategy,
      name,
    );
    expect(second.lines[0]).toMatchObject({ text: "🧾 [A] 정산", sub: "↳ 정산 → 적중(+4,750)" });
    expect(second.effects).toEqual([{ tableId: "evo_a", tone: "win", delta: 4_750 }]);
  });

  it("takes the server's log in place of its own lines", () => {
    const logs = [{ at: "2026-12-28T00:00:00Z", kind: "bet", tableId: "evo_a", text: "서버 줄", sub: null }];
    const read = readEventsReply({ placedBets: [placed("b1", "P", 1_000)], logs }, known, strategy, name);
    expect(read.lines.map((line) => line.text)).toEqual(["서버 줄"]);
  });

  it("shows a round whose bets were all cancelled as their stake returned", () => {
    const first = readEventsReply({ placedBets: [placed("m1", "P", 3_000, "manual")] }, known, strategy, name);
    const read = readEventsReply(
      { settledBets: [{ id: "m1", outcome: "cancelled", profit: 0 }] },
      { ...known, bets: first.bets },
      strategy,
      name,
    );
    expect(read.lines[0]?.sub).toBe("↳ 정산 → 취소(원금 3,000원 반환)");
    expect(read.effects[0]).toMatchObject({ tone: "tie", delta: 0 });
  });

  it("keeps the last figures the server leaves out and ignores malformed items", () => {
    const read = readEventsReply(
      {
        ledger: { current: 9_000 },
        placedBets: [{ id: 3 }, "x"],
        tables: [{ tableId: "evo_a", step: 3, stop: { reason: "odd" } }],
      },
      known,
      strategy,
      name,
    );
    expect(read.ledger).toMatchObject({ startBalance: 10_000, balance: 9_000, profit: -1_000 });
    expect(read.bets).toEqual([]);
    expect(read.tableStates.evo_a).toMatchObject({ step: 3, stop: null });
  });
});
