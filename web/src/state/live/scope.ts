/** Tables whose vendor adds a side charge are left out of real play, and so take no decisions at all. */
const BUILT_IN_EXCLUDED_NAMES = ["메가 바카라", "Mega Baccarat", "대박 바카라", "Amazing Baccarat"];

export function excludedByName(tableId: string, name: string | null | undefined): boolean {
  if (name) return BUILT_IN_EXCLUDED_NAMES.some((excluded) => name.includes(excluded));
  return /^mbc\d/.test(tableId) || tableId.startsWith("amazingbac");
}

/** A table is shown unless hidden by id, by a name keyword, or by the built-in exclusions. */
export function tableShown(
  tableId: string,
  name: string,
  hidden: ReadonlySet<string>,
  keywords: readonly string[],
): boolean {
  if (hidden.has(tableId)) return false;
  if (keywords.some((keyword) => keyword && name.includes(keyword))) return false;
  return !excludedByName(tableId, name);
}
