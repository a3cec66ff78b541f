// When real betting is blocked by the vendor's side: the site's login was lost, or the game link is down.
import { isSessionExpiry, type RealOrder } from "../../../domain/real";

export const LINK_DOWN_MS = 20_000;

export type VendorProblem = "login" | "link" | null;

export function vendorProblem(input: {
  armed: boolean;
  rejectStreak: number;
  orders: readonly RealOrder[];
  realRunning: boolean;
  linkDownSince: number | null;
  now: number;
}): VendorProblem {
  if (input.armed && input.rejectStreak > 0) {
    const last = input.orders.findLast((order) => order.rejectCode !== undefined);
    if (last?.rejectCode && isSessionExpiry(last.rejectCode, last.rejectText)) return "login";
  }
  if (input.realRunning && input.linkDownSince !== null && input.now - input.linkDownSince >= LINK_DOWN_MS)
    return "link";
  return null;
}
