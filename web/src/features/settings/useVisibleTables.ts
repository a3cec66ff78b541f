import { useMemo } from "react";
import type { TableState } from "../../domain/feed";
import { tableShown } from "../../state/live/scope";
import { useLive } from "../../state/providers";

/** The received tables that neither a hidden id, a name keyword nor a built-in exclusion takes out. */
export function useVisibleTables(): TableState[] {
  const tables = useLive((state) => state.tables);
  const hidden = useLive((state) => state.hidden);
  const keywords = useLive((state) => state.keywords);
  return useMemo(() => {
    const hiddenIds = new Set(hidden);
    return tables.filter((table) => tableShown(table.id, table.name, hiddenIds, keywords));
  }, [tables, hidden, keywords]);
}
