const grouping = new Intl.NumberFormat("ko-KR");

/** Newest first: ids that are both numbers compare as numbers, larger first; any others as text, descending. */
export function newestFirst(a: { id: string }, b: { id: string }): number {
  const left = Number(a.id);
  const right = Number(b.id);
  if (a.id !== "" && b.id !== "" && Number.isFinite(left) && Number.isFinite(right)) return right - left;
  return a.id < b.id ? 1 : a.id > b.id ? -1 : 0;
}

export const digitsOnly = (text: string): string => text.replace(/\D/g, "");

/** "" stays "", anything else is the number its digits make, with thousands separators. */
export function groupDigits(text: string): string {
  const digits = digitsOnly(text);
  return digits === "" ? "" : grouping.format(Number(digits));
}
