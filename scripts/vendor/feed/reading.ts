// Readings of the vendor page's texts, as the vendor writes them.

const bidiMarks = /[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** An amount as the page shows it: "10,000", "₩5,000", "1.5K", "2만"; null when the text is anything else. */
export function readAmount(text: string): number | null {
  const plain = text
    .replace(bidiMarks, "")
    .trim()
    .replace(/^[₩$€£¥]\s*/, "");
  if (/^(0|[1-9]\d*)$/.test(plain) || /^[1-9]\d{0,2}(,\d{3})+$/.test(plain)) return Number(plain.replaceAll(",", ""));
  const scaled = /^(\d+(?:\.\d{1,2})?)([kKmM만천])$/.exec(plain);
  if (!scaled?.[1] || !scaled[2]) return null;
  const factor = { k: 1e3, K: 1e3, m: 1e6, M: 1e6, 만: 1e4, 천: 1e3 }[scaled[2]] ?? 0;
  return Math.round(Number(scaled[1]) * factor);
}

/** The balance in won: "₩" and a plain or grouped amount, after a "잔고" or "잔액" label; null otherwise. */
export function readWallet(text: string): number | null {
  const plain = text
    .replace(bidiMarks, "")
    .trim()
    .replace(/^(잔고|잔액)\s*:\s*/, "");
  const match = /^₩\s*((?:0|[1-9]\d*)|[1-9]\d{0,2}(?:,\d{3})+)$/.exec(plain);
  return match?.[1] ? Number(match[1].replaceAll(",", "")) : null;
}

/** Whole seconds of a countdown; null when the text is not a count. */
export function readSeconds(text: string): number | null {
  const plain = text.replace(bidiMarks, "").trim();
  return /^\d{1,3}$/.test(plain) ? Number(plain) : null;
}

/** A card of rank 0-9, J, Q, K or A and suit S, H, D or C. */
export function isCard(text: string): boolean {
  return /^[0-9JQKA][SHDC]$/.test(text);
}
