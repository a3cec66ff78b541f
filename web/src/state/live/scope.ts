/** Tables whose vendor adds a side charge are left out of real play, and so take no decisions at all. */
const BUILT_IN_EXCLUDED_NAMES = ["메가 바카라", "Mega Baccarat", "대박 바카라", "Amazing Baccarat"].map((name) =>
  name.toLowerCase(),
);

/**
 * The program's own exclusion, in any case: by the name, or by the id when the name is missing or is the id itself.
 * Every place that leaves a table out by name asks here.
 */
export function excludedByName(tableId: string, name: string | null | undefined): boolean {
  if (name && name !== tableId) {
    const lower = name.toLowerCase();
    return BUILT_IN_EXCLUDED_NAMES.some((excluded) => lower.includes(excluded));
  }
  const id = tableId.toLowerCase();
  return /^mbc\d/.test(id) || id.startsWith("amazingbac");
}

/** A table is shown unless hidden by id, by a name keyword, or by the built-in exclusions. */
export function tableShown(
  tableId: string,
  name: string,
  hidden: ReadonlySet<string>,
  keywords: readonly string[],
): boolean {
  if (hidden.has(tableId)) return false;
  if (keywords.some((keyword) => keyword.trim() && name.includes(keyword.trim()))) return false;
  return !excludedByName(tableId, name);
}
