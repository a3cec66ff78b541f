export interface NamedTable {
  id: string;
  name: string;
}

/** The keywords of the typed text: cut at commas, trimmed, empty ones dropped, in typed order. */
export const parseKeywords = (text: string): string[] =>
  text
    .split(",")
    .map((keyword) => keyword.trim())
    .filter(Boolean);

export const excludedBy = (name: string, keywords: readonly string[]): boolean =>
  keywords.some((keyword) => name.includes(keyword));

/** The received tables that no keyword excludes. */
export const filteredTables = <T extends NamedTable>(tables: readonly T[], keywords: readonly string[]): T[] =>
  tables.filter((table) => !excludedBy(table.name, keywords));

/** "✅ 전체 표시": every filtered table leaves the hidden list; tables that keywords exclude stay as they are. */
export const showAll = (hidden: readonly string[], filtered: readonly NamedTable[]): string[] =>
  hidden.filter((id) => !filtered.some((table) => table.id === id));

/** "❌ 전체 숨김": every filtered table joins the hidden list once. */
export const hideAll = (hidden: readonly string[], filtered: readonly NamedTable[]): string[] => [
  ...hidden,
  ...filtered.map((table) => table.id).filter((id) => !hidden.includes(id)),
];

export const toggleHidden = (hidden: readonly string[], id: string): string[] =>
  hidden.includes(id) ? hidden.filter((hiddenId) => hiddenId !== id) : [...hidden, id];

const sorted = (ids: readonly string[]) => [...ids].sort().join("\n");

/** The tab differs from what is stored: the hidden set compared sorted, the keywords in order. */
export function filtersUnsaved(
  hidden: readonly string[],
  keywordText: string,
  stored: { hidden: readonly string[]; keywords: readonly string[] },
): boolean {
  const keywords = parseKeywords(keywordText);
  return (
    sorted(hidden) !== sorted(stored.hidden) ||
    keywords.length !== stored.keywords.length ||
    keywords.some((keyword, index) => keyword !== stored.keywords[index])
  );
}

/** The log line of an apply: the received tables that are neither excluded nor hidden. */
export function appliedLine(tables: readonly NamedTable[], hidden: readonly string[], keywords: readonly string[]) {
  const count = filteredTables(tables, keywords).filter((table) => !hidden.includes(table.id)).length;
  return `[테이블 변경] ${count}개 방이 연결되었습니다.`;
}
