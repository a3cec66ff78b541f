import { describe, expect, it } from "vitest";
import type { RealOrder } from "../../../domain/real";
import { realTotals } from "./realStats";

const order = (state: RealOrder["state"], amount: number, extra: Partial<RealOrder> = {}): RealOrder => ({
  orderId: `o-${state}-${amount}`,
  tableId: "t",
  tableName: "T",
  roundId: "r",
  side: "B",
  amount,
  cancel: false,
  state,
  origin: "auto",
  at: 0,
  secondsLeft: null,
  step: 1,
  ...extra,
});

describe("the real-order figures", () => {
  it("counts what the vendor took, what went unconfirmed and what still waits, but no refusal or cancel", () => {
    const totals = realTotals([
      order("acked", 10_000, { settled: "won" }),
      order("acked", 5_000, { ackedAmount: 4_000 }),
      order("ack_timeout", 2_000),
      order("sent", 3_000),
      order("failed", 7_000),
      order("rejected", 8_000),
      order("sent", 9_000, { cancel: true }),
    ]);
    // Open: the unsettled acknowledgement (its taken amount), the unconfirmed order and the one in flight.
    expect(totals).toEqual({ openCount: 3, openAmount: 9_000, total: 19_000 });
  });
});
