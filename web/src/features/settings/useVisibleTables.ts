import { useMemo } from "react";
import { tableShown } from "../../state/live/scope";
import { useLive } from "../../state/providers";
import type { NamedTable } from "./tables/tableFilter";

const FIELD = "\u0000";
const ROW = "\u0001";

/**
 * The received tables by id and name. The feed replaces the table list on every event; the key keeps the tabs
 * from drawing again unless a table came, went or was renamed.
 */
export function useReceivedTables(): NamedTable[] {
  const key = useLive((state) => state.tables.map((table) => `${table.id}${FIELD}${table.name}`).join(ROW));
  return useMemo(
    () =>
      key === ""
        ? []
        : key.split(ROW).map((row) => {
            const [id = "", name = ""] = row.split(FIELD);
            return { id, name };
          }),
    [key],
  );
}

/** The received tables that neither a hidden id, a name keyword nor a built-in exclusion takes out. */
export function useVisibleTables(): NamedTable[] {
  const tables = useReceivedTables();
  const hidden = useLive((state) => state.hidden);
  const keywords = useLive((state) => state.keywords);
  return useMemo(() => {
    const hiddenIds = new Set(hidden);
    return tables.filter((table) => tableShown(table.id, table.name, hiddenIds, keywords));
  }, [tables, hidden, keywords]);
}
