// What a roulette bet makes on the number the wheel gave.
import type { Side } from "../baccarat";
import { type Axis, mapNumber } from "./wheel";

export interface RouletteStake {
  /** What was staked in all. */
  stake: number;
  /** The amount on each target number; 0 for an outside bet. */
  unit: number;
  /** What one unit wins beside the stake. */
  payout: number;
  /** The numbers the bet covers; empty for an outside bet, which is judged on its axis. */
  numbers: readonly number[];
  side: Side;
  axis: Axis;
}

export type RouletteVerdict = "won" | "lost" | "push";

/**
 * The bet's profit: a bet on numbers that holds the number pays unit × (payout + 1) less the stake at payouts of 35
 * and more, else ⌊stake × payout⌋; an outside bet wins when the number maps to its side, so zero loses it; no
 * number gives the stake back.
 */
export function settleRoulette(
  bet: RouletteStake,
  number: number | null,
): { verdict: RouletteVerdict; profit: number } {
  if (number === null) return { verdict: "push", profit: 0 };
  if (bet.numbers.length > 0) {
    if (!bet.numbers.includes(number)) return { verdict: "lost", profit: -bet.stake };
    const profit = bet.payout >= 35 ? bet.unit * (bet.payout + 1) - bet.stake : Math.floor(bet.stake * bet.payout);
    return { verdict: profit > 0 ? "won" : profit < 0 ? "lost" : "push", profit };
  }
  if (mapNumber(number, bet.axis) === bet.side) return { verdict: "won", profit: Math.floor(bet.stake * bet.payout) };
  return { verdict: "lost", profit: -bet.stake };
}
