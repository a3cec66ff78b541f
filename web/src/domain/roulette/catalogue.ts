// Every bet of the European layout with its code, token, label, payout and the numbers it covers.

export type BetKind =
  "straight" | "zero_split" | "column" | "dozen" | "outside" | "split" | "corner" | "street" | "line";

export interface CatalogueBet {
  code: number;
  token: string;
  label: string;
  kind: BetKind;
  /** What one unit wins beside the stake. */
  payout: number;
  numbers: readonly number[];
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);
const RED = [1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36];

function build(): CatalogueBet[] {
  const bets: CatalogueBet[] = [];
  const add = (token: string, label: string, kind: BetKind, payout: number, numbers: number[]) =>
    bets.push({ code: bets.length, token, label, kind, payout, numbers });
  for (let n = 0; n <= 36; n += 1) add(String(n), `단독 ${n}`, "straight", 35, [n]);
  for (const n of [1, 2, 3]) add(`SP0-${n}`, `스플릿 0-${n}`, "zero_split", 17, [0, n]);
  for (const c of [1, 2, 3]) {
    add(
      `${c}C`,
      `${c}열`,
      "column",
      2,
      range(1, 36).filter((n) => n % 3 === c % 3),
    );
  }
  for (const d of [1, 2, 3]) add(`${d}D`, `${d * 12 - 11}~${d * 12}`, "dozen", 2, range(d * 12 - 11, d * 12));
  add("RED", "빨강", "outside", 1, RED);
  add(
    "BLACK",
    "검정",
    "outside",
    1,
    range(1, 36).filter((n) => !RED.includes(n)),
  );
  add(
    "EVEN",
    "짝",
    "outside",
    1,
    range(1, 36).filter((n) => n % 2 === 0),
  );
  add(
    "ODD",
    "홀",
    "outside",
    1,
    range(1, 36).filter((n) => n % 2 === 1),
  );
  add("LOW", "1~18", "outside", 1, range(1, 18));
  add("HIGH", "19~36", "outside", 1, range(19, 36));
  // Splits side by side in a row of the layout, then one above the other.
  for (let n = 1; n <= 33; n += 1) add(`S${n}-${n + 3}`, `스플릿 ${n}-${n + 3}`, "split", 17, [n, n + 3]);
  for (let n = 1; n <= 35; n += 1)
    if (n % 3 !== 0) add(`S${n}-${n + 1}`, `스플릿 ${n}-${n + 1}`, "split", 17, [n, n + 1]);
  for (let n = 1; n <= 32; n += 1) {
    if (n % 3 !== 0) add(`C${n}`, `코너 ${n}-${n + 4}`, "corner", 8, [n, n + 1, n + 3, n + 4]);
  }
  for (let row = 0; row < 12; row += 1) {
    add(`ST${row * 3 + 1}`, `스트리트 ${row * 3 + 1}-${row * 3 + 3}`, "street", 11, range(row * 3 + 1, row * 3 + 3));
  }
  for (let row = 0; row < 11; row += 1) {
    add(`L${row * 3 + 1}`, `식스라인 ${row * 3 + 1}-${row * 3 + 6}`, "line", 5, range(row * 3 + 1, row * 3 + 6));
  }
  return bets;
}

export const CATALOGUE: readonly CatalogueBet[] = build();

const KOREAN_TOKENS: Readonly<Record<string, string>> = {
  빨: "RED",
  빨강: "RED",
  검: "BLACK",
  검정: "BLACK",
  짝: "EVEN",
  짝수: "EVEN",
  홀: "ODD",
  홀수: "ODD",
  소: "LOW",
  대: "HIGH",
  "1~18": "LOW",
  "19~36": "HIGH",
};

/** The bet that a code or a token (Korean words for the outside bets included) names; null for anything else. */
export function findBet(name: string | number): CatalogueBet | null {
  if (typeof name === "number") return CATALOGUE[name] ?? null;
  const token = KOREAN_TOKENS[name.trim()] ?? name.trim().toUpperCase();
  return CATALOGUE.find((bet) => bet.token === token) ?? null;
}
