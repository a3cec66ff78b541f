// Korean particles and the Korean day, as the rail and the conversation write them.

const HANGUL_FIRST = 0xac00;
const HANGUL_LAST = 0xd7a3;

// Digits as they are read: 0 영, 1 일, 3 삼, 6 육, 7 칠, 8 팔 end in a consonant, and so do 십, 백, 천 and 만 of a
// number ending in 0; 2 이, 4 사, 5 오, 9 구 do not.
const DIGITS_WITH_FINAL = new Set(["0", "1", "3", "6", "7", "8"]);
// Capital letters read by their names: L 엘, M 엠, N 엔, R 알 end in a consonant.
const LETTERS_WITH_FINAL = new Set(["L", "M", "N", "R"]);

/**
 * Whether a word, as it is read, ends in a final consonant: a Hangul syllable by its own letters, a number by its
 * last digit, a run of capitals by the name of its last letter. Other endings read as vowels.
 */
export function hasFinalConsonant(word: string): boolean {
  const trimmed = word.trim();
  const last = trimmed.at(-1) ?? "";
  if (/[0-9]/.test(last)) return DIGITS_WITH_FINAL.has(last);
  if (/[A-Z]/.test(last) && /(^|[^A-Za-z])[A-Z]+$/.test(trimmed)) return LETTERS_WITH_FINAL.has(last);
  const code = trimmed.codePointAt(trimmed.length - 1) ?? 0;
  return code >= HANGUL_FIRST && code <= HANGUL_LAST && (code - HANGUL_FIRST) % 28 !== 0;
}

export const topic = (word: string) => `${word}${hasFinalConsonant(word) ? "은" : "는"}`;
export const subject = (word: string) => `${word}${hasFinalConsonant(word) ? "이" : "가"}`;
export const object = (word: string) => `${word}${hasFinalConsonant(word) ? "을" : "를"}`;
export const and = (word: string) => `${word}${hasFinalConsonant(word) ? "과" : "와"}`;

const SEOUL_OFFSET_MS = 32_400_000;

/** The Asia/Seoul day of a time, "2026-12-29". */
export function koreanDay(ms: number): string {
  return new Date(ms + SEOUL_OFFSET_MS).toISOString().slice(0, 10);
}

/** The Asia/Seoul day before that of a time. */
export const koreanYesterday = (ms: number): string => koreanDay(ms - 86_400_000);

/** "2026.12.29", or "12.29" with `short`. */
export function dottedDay(ms: number, short = false): string {
  const [year, month, day] = koreanDay(ms).split("-");
  return short ? `${month}.${day}` : `${year}.${month}.${day}`;
}

/** Whole calendar days between two Asia/Seoul days. */
export function daysBetween(fromMs: number, toMs: number): number {
  return Math.round((Date.parse(koreanDay(toMs)) - Date.parse(koreanDay(fromMs))) / 86_400_000);
}
