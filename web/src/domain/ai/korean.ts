// Korean particles and the Korean day, as the rail and the conversation write them.

const HANGUL_FIRST = 0xac00;
const HANGUL_LAST = 0xd7a3;

/** Whether the last character of a word is a Hangul syllable with a final consonant. */
export function hasFinalConsonant(word: string): boolean {
  const code = word.trim().codePointAt(word.trim().length - 1) ?? 0;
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
