// The links of the console views («현재 세션 보기», «세션 기록 보기», a session's details) name the current session's
// workspace and the session records by address. On the dashboard those are the status board and the history tab of
// the settings panel: a press on such a link opens the tab, and the address goes back to the page's own. A link to the
// session records also hands the history tab the session to show, which it takes when it is shown.
import { useEffect } from "react";
import { dashActions } from "./dashboardUi";

export type ConsoleRoute = { tab: "logs" } | { tab: "history"; session: string | null };

/** Where an address of the console views leads; null for any other address. */
export function consoleRoute(hash: string): ConsoleRoute | null {
  if (/^#\/workspace\/?$/.test(hash)) return { tab: "logs" };
  const records = /^#\/sessions(?:\/([^/]+))?\/?$/.exec(hash);
  if (!records) return null;
  let session: string | null = null;
  try {
    session = records[1] ? decodeURIComponent(records[1]) : null;
  } catch {
    // An address that does not decode names no session: the list is shown.
  }
  return { tab: "history", session };
}

const SESSIONS_ROUTE_EVENT = "qv-sessions-route";
let pendingSessions: { session: string | null } | null = null;

/** The session records asked for by the last link and not yet shown, taken once. */
export function takeSessionsRoute(): { session: string | null } | null {
  const pending = pendingSessions;
  pendingSessions = null;
  return pending;
}

/** Calls `show` with each request for the session records: one made before the caller was shown, then later ones. */
export function useSessionsRoute(show: (session: string | null) => void): void {
  useEffect(() => {
    const take = () => {
      const pending = takeSessionsRoute();
      if (pending) show(pending.session);
    };
    take();
    window.addEventListener(SESSIONS_ROUTE_EVENT, take);
    return () => window.removeEventListener(SESSIONS_ROUTE_EVENT, take);
  }, [show]);
}

/** Follows the console views' addresses while the screen that mounts it is shown. */
export function useConsoleRoutes(): void {
  useEffect(() => {
    const follow = () => {
      const route = consoleRoute(window.location.hash);
      if (route === null) return;
      if (route.tab === "history") {
        pendingSessions = { session: route.session };
        window.dispatchEvent(new Event(SESSIONS_ROUTE_EVENT));
      }
      dashActions.openSettings(route.tab);
      window.history.replaceState(null, "", window.location.pathname + window.location.search);
    };
    follow();
    window.addEventListener("hashchange", follow);
    return () => window.removeEventListener("hashchange", follow);
  }, []);
}
