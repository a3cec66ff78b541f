// What the roulette displays read off a room: the felt's marks and coins, the next bet's explanation, the live bar
// and the status pill.
import type { TableState } from "../../../domain/feed";
import { COLOUR_WORDS, colourOf, type Policy, type RouletteDecision } from "../../../domain/roulette";

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);

/** The outside boxes of the felt and the numbers each covers. */
export const FELT_BOXES: readonly { key: string; label: string; numbers: readonly number[] }[] = [
  { key: "1D", label: "1~12", numbers: range(1, 12) },
  { key: "2D", label: "13~24", numbers: range(13, 24) },
  { key: "3D", label: "25~36", numbers: range(25, 36) },
  { key: "LOW", label: "1~18", numbers: range(1, 18) },
  { key: "EVEN", label: "짝", numbers: range(1, 36).filter((n) => n % 2 === 0) },
  { key: "RED", label: "빨강", numbers: range(1, 36).filter((n) => colourOf(n) === "red") },
  { key: "BLACK", label: "검정", numbers: range(1, 36).filter((n) => colourOf(n) === "black") },
  { key: "ODD", label: "홀", numbers: range(1, 36).filter((n) => n % 2 === 1) },
  { key: "HIGH", label: "19~36", numbers: range(19, 36) },
];

/** The rows of the felt: 3, 6, … 36 on top, then 2, 5, … 35, then 1, 4, … 34. */
export const FELT_ROWS: readonly (readonly number[])[] = [3, 2, 1].map((first) =>
  Array.from({ length: 12 }, (_, column) => first + column * 3),
);

const sameSet = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((n) => b.includes(n));

/** The box marked by a target set equal to its numbers, or null. */
export const markedBox = (targets: readonly number[]): string | null =>
  targets.length === 0 ? null : (FELT_BOXES.find((box) => sameSet(box.numbers, targets))?.key ?? null);

/** Coins go on the numbers when 1 to 12 are targeted and they are not a whole dozen. */
export const coinsOnNumbers = (targets: readonly number[]): boolean =>
  targets.length >= 1 && targets.length <= 12 && !FELT_BOXES.slice(0, 3).some((box) => sameSet(box.numbers, targets));

export type CoinTier = "gold" | "purple" | "green" | "blue" | "red";

export function coinTier(unit: number): CoinTier {
  if (unit >= 100_000) return "gold";
  if (unit >= 40_000) return "purple";
  if (unit >= 20_000) return "green";
  if (unit >= 10_000) return "blue";
  return "red";
}

/** The numbers a decision targets: its own, or the box's of an outside bet. */
export function decisionTargets(decision: RouletteDecision | null): number[] {
  if (!decision?.bet) return [];
  if (decision.numbers.length > 0) return decision.numbers;
  return [...(FELT_BOXES.find((box) => box.key === decision.token)?.numbers ?? [])];
}

const won = (amount: number) => `${amount.toLocaleString("ko-KR")}`;

/** What the next bet stakes and what a hit would make. */
export function betExplanation(decision: RouletteDecision | null): string {
  if (!decision?.bet || decision.total <= 0) return "";
  if (decision.token && decision.numbers.length === 0) {
    return `18칸에 겁니다. 맞으면 +${won(decision.total)}. 0이 나오면 집니다.`;
  }
  const covered = decision.numbers.length;
  const amounts = new Set(decision.perNumber);
  if (amounts.size > 1) return `${covered}칸에 겁니다. 번호마다 금액이 다릅니다.`;
  const gain =
    decision.payout >= 35 ? decision.unit * (decision.payout + 1) - decision.total : decision.total * decision.payout;
  const base =
    decision.spots > 1
      ? `번호당 ${won(decision.unit)} × ${decision.spots}곳 = ${won(decision.total)}.`
      : `${covered}칸에 겁니다.`;
  return gain > 0 ? `${base} 맞으면 +${won(gain)}.` : base;
}

const REST_REASONS: Readonly<Record<Policy, string>> = {
  outside: "서식 기다림",
  custom: "묶음 기다림",
  frequency: "번호 모으는 중",
  zone: "구역 기다림",
  straight: "번호 기다림",
  ai: "점수 낮아 쉼",
};

/** Why a running roulette room rests. */
export function restReason(decision: RouletteDecision | null, linkDown: boolean): string {
  if (linkDown) return "연결 기다림";
  const status = decision?.status ?? "";
  if (status.startsWith("번호 부족") || status.startsWith("기록 부족")) return "번호 모으는 중";
  if (status.startsWith("0 출현")) return "0 나와 쉼";
  return decision ? REST_REASONS[decision.policy] : "번호 모으는 중";
}

export type LiveCue = "open" | "closed" | null;

/** The live bar's text: a cue for 1.6 s after bets open or close, else the phase. */
export function liveBarText(table: TableState, now: number, cue: LiveCue): string {
  if (cue === "open") return "베팅하세요";
  if (cue === "closed") return "베팅 마감";
  if (table.phase === "betting") {
    const left = table.betsCloseAt === null ? null : (table.betsCloseAt - now) / 1_000;
    return left !== null && left <= 5 ? "마감 임박" : "베팅 열림";
  }
  if (table.phase === "result") return "당첨 번호 확정";
  return "휠 회전 중";
}

/** The status pill's clock text outside betting. */
export function clockText(table: TableState): string {
  if (table.phase === "result") {
    const last = table.rouletteNumbers.at(-1);
    return last === undefined ? "결과" : `${last} ${COLOUR_WORDS[colourOf(last)]}`;
  }
  if (table.phase === "shuffling") return "잠시 쉼";
  return "휠 회전 중";
}

/** Which of the screen's height steps the window is in: at most 780 px, at most 860 px, 1,000 px or more, or between. */
export type HeightBand = "780" | "860" | "tall" | "mid";

export function heightBand(height: number): HeightBand {
  if (height <= 780) return "780";
  if (height <= 860) return "860";
  return height >= 1_000 ? "tall" : "mid";
}

/** The cell of the flow card's big road by the window's height; 24 px beside the video. */
export function flowRoadCell(band: HeightBand, video: boolean): number {
  if (video) return 24;
  return { "780": 11, "860": 18, tall: 28, mid: 24 }[band];
}
