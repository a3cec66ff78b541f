import { describe, expect, it } from "vitest";
import { ScreenPendingEstimate } from "./screenPending";

const S = 1_000;

/** One round of ours on table "a": sent at `at`, settled 20 s later, with the screen's readings around it. */
function round(
  estimate: ScreenPendingEstimate,
  at: number,
  id: string,
  stake: number,
  payout: number,
  readings: number[],
) {
  estimate.sent(id, "a", id, at);
  for (const [index, amount] of readings.entries()) estimate.balance(amount, at + index * 5 * S);
  estimate.settled("a", id, stake, payout, at + 20 * S);
}

describe("the lost stakes the vendor's screen has not deducted yet", () => {
  it("carries a lost round whose stake came back on screen, until a win takes it off", () => {
    const estimate = new ScreenPendingEstimate();
    estimate.balance(1_000_000, 0);
    // Staked (the screen dips), lost, and the screen shows the stake again.
    round(estimate, 10 * S, "r1", 10_000, 0, [990_000, 1_000_000]);
    expect(estimate.estimate(100 * S)).toEqual({ count: 1, amount: 10_000, since: 10 * S });
    // A win of 10,000 profit: the screen moves by the profit less what it still owed.
    round(estimate, 200 * S, "r2", 10_000, 20_000, [990_000, 1_000_000]);
    expect(estimate.estimate(300 * S)).toEqual({ count: 0, amount: 0, since: null });
  });

  it("carries nothing when the screen took the loss off at once, or while the round is too recent", () => {
    const estimate = new ScreenPendingEstimate();
    estimate.balance(1_000_000, 0);
    round(estimate, 10 * S, "r1", 10_000, 0, [990_000]);
    expect(estimate.estimate(100 * S).count).toBe(0);

    const fresh = new ScreenPendingEstimate();
    fresh.balance(1_000_000, 0);
    round(fresh, 10 * S, "r1", 10_000, 0, [990_000, 1_000_000]);
    expect(fresh.estimate(35 * S).count).toBe(0);
  });

  it("waits for a hand bet's outcome before it counts anything after it", () => {
    const estimate = new ScreenPendingEstimate();
    estimate.balance(1_000_000, 0);
    estimate.hand("a", "h1", 5_000, 50 * S);
    round(estimate, 60 * S, "r1", 10_000, 0, [990_000, 1_000_000]);
    expect(estimate.estimate(100 * S).count).toBe(0);
  });
});
