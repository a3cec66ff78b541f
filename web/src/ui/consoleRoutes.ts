// The links of the console views («현재 세션 보기», «세션 기록 보기», a session's details) name the current session's
// workspace and the session records by address. On the dashboard those are the status board and the history tab of
// the settings panel: a press on such a link opens the tab, and the address goes back to the page's own.
import { useEffect } from "react";
import { dashActions } from "./dashboardUi";
import type { SettingsTab } from "./settingsTabs";

/** The settings tab that an address of the console views stands for; null for any other address. */
export function consoleRoute(hash: string): SettingsTab | null {
  if (/^#\/workspace\/?$/.test(hash)) return "logs";
  if (/^#\/sessions(\/[^/]+)?\/?$/.test(hash)) return "history";
  return null;
}

/** Follows the console views' addresses while the screen that mounts it is shown. */
export function useConsoleRoutes(): void {
  useEffect(() => {
    const follow = () => {
      const tab = consoleRoute(window.location.hash);
      if (tab === null) return;
      dashActions.openSettings(tab);
      window.history.replaceState(null, "", window.location.pathname + window.location.search);
    };
    follow();
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, []);
}
