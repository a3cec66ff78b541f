// The real-order figures of the top statistics, read from the orders of the run.
import type { RealOrder } from "../../../domain/real";

export interface RealTotals {
  /** Orders still on the table: sent and waiting for the vendor, or taken and waiting for the round's result. */
  openCount: number;
  openAmount: number;
  /** What the vendor took, what went out without a confirmation, and what still waits for one. */
  total: number;
}

const WAITING = new Set(["intent", "relay_submitted", "sent"]);
const TAKEN = new Set(["acked", "ack_timeout", "unknown"]);

export function realTotals(orders: readonly RealOrder[]): RealTotals {
  let openCount = 0;
  let openAmount = 0;
  let total = 0;
  for (const order of orders) {
    if (order.cancel) continue;
    const amount = order.ackedAmount ?? order.amount;
    const waiting = WAITING.has(order.state);
    if (waiting || TAKEN.has(order.state)) total += amount;
    if (waiting || (TAKEN.has(order.state) && !order.settled)) {
      openCount += 1;
      openAmount += amount;
    }
  }
  return { openCount, openAmount, total };
}
