import { createContext, useContext, useEffect } from "react";

/** The settings panel gives each tab body its own reporter. */
export const DraftContext = createContext<(hasDraft: boolean) => void>(() => {});

/** Tells the settings panel whether this tab holds changes that are not applied yet. */
export function useReportDraft(hasDraft: boolean): void {
  const report = useContext(DraftContext);
  useEffect(() => {
    report(hasDraft);
    return () => report(false);
  }, [report, hasDraft]);
}
