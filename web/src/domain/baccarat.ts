/** A side that a bet can follow. */
export type Side = "P" | "B";
/** How a round ended. */
export type Outcome = Side | "T";

export const isSide = (value: unknown): value is Side => value === "P" || value === "B";
export const isOutcome = (value: unknown): value is Outcome => isSide(value) || value === "T";
export const oppositeSide = (side: Side): Side => (side === "P" ? "B" : "P");

export const SIDE_LABELS: Readonly<Record<Outcome, string>> = { P: "플레이어", B: "뱅커", T: "타이" };

/** Won paid per won staked on a winning side. */
export const PAYOUT: Readonly<Record<Side, number>> = { P: 1, B: 0.95 };

export const CHIP_AMOUNTS = [1_000, 5_000, 10_000, 25_000, 125_000, 500_000, 1_250_000, 5_000_000] as const;
export type ChipAmount = (typeof CHIP_AMOUNTS)[number];

/** For this long after its result a table counts as recently active, and shows what it won or lost. */
export const RECENT_ACTIVITY_MS = 2_500;

export interface CardFace {
  rank: string;
  suit: string;
  red: boolean;
}

const RANK_FACES: Readonly<Record<string, string>> = { "0": "10", "1": "A" };
const SUIT_FACES: Readonly<Record<string, string>> = { S: "♠", H: "♥", D: "♦" };

/** A card code is its rank ("0" for ten, "1" or "A" for the ace) followed by its suit. */
export function cardValue(code: string): number {
  const rank = code.charAt(0);
  if (rank === "A") return 1;
  return rank >= "1" && rank <= "9" ? Number(rank) : 0;
}

export function handTotal(codes: readonly string[]): number {
  return codes.reduce((sum, code) => sum + cardValue(code), 0) % 10;
}

export function cardFace(code: string): CardFace {
  const rank = code.charAt(0);
  const suit = code.charAt(1);
  return { rank: RANK_FACES[rank] ?? rank, suit: SUIT_FACES[suit] ?? "♣", red: suit === "H" || suit === "D" };
}
