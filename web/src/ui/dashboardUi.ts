// The dashboard's own state: which screen and panels are open, how the cards are drawn and sorted. It is shared by
// the shell, the grid, the settings panel and the rail; the choices that outlive the page are kept on this device.

import { createContext, createElement, type ReactNode, useContext } from "react";
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { ROAD_MODES, type RoadMode } from "../domain/roads";
import { usageTrail } from "../domain/usageTrail";
import { KEYS, readChoice, readJson, readPositive, readText, writeJson, writeText } from "../state/storage";
import { SETTINGS_TABS, type SettingsTab } from "./settingsTabs";

export const SCREENS = ["classic", "single"] as const;
export type DashScreen = (typeof SCREENS)[number];
export const DENSITIES = ["dense", "reference"] as const;
export const RAIL_TABS = ["top10", "follow", "chat"] as const;
export type RailTab = (typeof RAIL_TABS)[number];
export type Density = (typeof DENSITIES)[number];

export const DASH_KEYS = {
  screen: "tolvek-user.dash.screen.v1",
  settingsOpen: "tolvek-user.dash.settings-open.v1",
  settingsTab: "tolvek-user.dash.settings-tab.v1",
  railOpen: "tolvek-user.dash.rail-open.v1",
  density: "tolvek-user.dash.density.v2",
  cardRoads: "tolvek-user.dash.card-roads.v1",
  onboarding: "tolvek-user.dash.onboarding.v1",
} as const;

const HIGHLIGHT_MS = 3_000;

export interface DashboardUi {
  screen: DashScreen;
  settingsOpen: boolean;
  settingsTab: SettingsTab;
  railOpen: boolean;
  density: Density;
  /** A card's own road, in place of the one that the view menu sets for every card. */
  cardRoads: Record<string, RoadMode>;
  highlighted: string | null;
  /** Raised when something asks the start checklist to show itself. */
  pointStart: number;
  /** The start balance of the next virtual run; 0 leaves the engine's default. */
  startBalance: number;
  /** The AI rail's tab, which other parts of the dashboard may open. */
  railTab: RailTab;
  /** The first-run guide: finished for good once "done" is stored, and the step it shows. */
  guideDone: boolean;
  guideStep: 2 | 3 | 4;
  /** The guide chose to follow an AI: the follow dialog then starts on the operator's own ladder. */
  guideAi: boolean;
  /** Raised when something asks for the real-arm dialog. */
  armRequest: number;
}

function readCardRoads(): Record<string, RoadMode> {
  const stored = readJson(DASH_KEYS.cardRoads);
  if (!stored || typeof stored !== "object") return {};
  return Object.fromEntries(
    Object.entries(stored).filter((entry): entry is [string, RoadMode] =>
      (ROAD_MODES as readonly unknown[]).includes(entry[1]),
    ),
  );
}

/** "true" while a panel is open; "1" is how an earlier version kept it. */
const readOpen = (key: string): boolean => ["true", "1"].includes(readText(key) ?? "");

/** The page address may show ("1") or hide ("0") the first-run guide, whatever is stored. */
function guideDoneAtStart(): boolean {
  let asked: string | null = null;
  try {
    asked = new URLSearchParams(window.location.search).get("onboarding");
  } catch {
    asked = null;
  }
  if (asked === "1") return false;
  if (asked === "0") return true;
  return readText(DASH_KEYS.onboarding) === "done";
}

function initial(): DashboardUi {
  return {
    screen: readChoice(DASH_KEYS.screen, SCREENS, "classic"),
    settingsOpen: readOpen(DASH_KEYS.settingsOpen),
    settingsTab: readChoice(DASH_KEYS.settingsTab, SETTINGS_TABS, "patterns"),
    railOpen: readOpen(DASH_KEYS.railOpen),
    density: readChoice(DASH_KEYS.density, DENSITIES, "dense"),
    cardRoads: readCardRoads(),
    highlighted: null,
    pointStart: 0,
    startBalance: readPositive(KEYS.startBalance, 0),
    railTab: "top10",
    guideDone: guideDoneAtStart(),
    guideStep: 2,
    guideAi: false,
    armRequest: 0,
  };
}

export const dashboardUi = createStore<DashboardUi>(initial);

let highlightTimer: ReturnType<typeof setTimeout> | null = null;

export const dashActions = {
  openSettings(tab?: SettingsTab): void {
    const settingsTab = tab ?? dashboardUi.getState().settingsTab;
    dashboardUi.setState({ settingsOpen: true, settingsTab });
    writeText(DASH_KEYS.settingsOpen, "true");
    writeText(DASH_KEYS.settingsTab, settingsTab);
  },
  closeSettings(): void {
    dashboardUi.setState({ settingsOpen: false });
    writeText(DASH_KEYS.settingsOpen, "false");
  },
  toggleSettings(): void {
    if (dashboardUi.getState().settingsOpen) dashActions.closeSettings();
    else dashActions.openSettings();
  },
  selectTab(tab: SettingsTab): void {
    dashboardUi.setState({ settingsTab: tab });
    writeText(DASH_KEYS.settingsTab, tab);
  },
  setRail(open: boolean): void {
    dashboardUi.setState({ railOpen: open });
    writeText(DASH_KEYS.railOpen, open ? "true" : "false");
  },
  setScreen(screen: DashScreen): void {
    dashboardUi.setState({ screen });
    writeText(DASH_KEYS.screen, screen);
    usageTrail.record("tab_open", `screen=${screen}`);
  },
  setDensity(density: Density): void {
    dashboardUi.setState({ density });
    writeText(DASH_KEYS.density, density);
  },
  /** The view menu's road is for every card: the cards' own choices give way. */
  clearCardRoads(): void {
    dashboardUi.setState({ cardRoads: {} });
    writeJson(DASH_KEYS.cardRoads, {});
  },
  setCardRoad(tableId: string, road: RoadMode): void {
    const cardRoads = { ...dashboardUi.getState().cardRoads, [tableId]: road };
    dashboardUi.setState({ cardRoads });
    writeJson(DASH_KEYS.cardRoads, cardRoads);
  },
  highlight(tableId: string): void {
    if (highlightTimer) clearTimeout(highlightTimer);
    dashboardUi.setState({ highlighted: tableId });
    highlightTimer = setTimeout(() => dashboardUi.setState({ highlighted: null }), HIGHLIGHT_MS);
  },
  clearHighlight(): void {
    if (dashboardUi.getState().highlighted !== null) dashboardUi.setState({ highlighted: null });
  },
  setStartBalance(amount: number): void {
    dashboardUi.setState({ startBalance: amount });
    writeText(KEYS.startBalance, String(amount));
  },
  /** Opens the AI rail on one of its tabs. */
  openRailTab(tab: RailTab): void {
    dashboardUi.setState({ railTab: tab });
    dashActions.setRail(true);
  },
  /** Opens the AI rail on `tab`, or closes it when it already shows that tab: one button opens and closes it. */
  toggleRailTab(tab: RailTab): void {
    const { railOpen, railTab } = dashboardUi.getState();
    if (railOpen && railTab === tab) dashActions.setRail(false);
    else dashActions.openRailTab(tab);
  },
  selectRailTab(tab: RailTab): void {
    dashboardUi.setState({ railTab: tab });
  },
  setGuideStep(step: 2 | 3 | 4): void {
    dashboardUi.setState({ guideStep: step });
    usageTrail.record("onboarding", `step=${step}`);
  },
  chooseGuideAi(): void {
    dashboardUi.setState({ guideAi: true });
  },
  finishGuide(): void {
    if (dashboardUi.getState().guideDone) return;
    dashboardUi.setState({ guideDone: true });
    writeText(DASH_KEYS.onboarding, "done");
  },
  requestRealArm(): void {
    dashboardUi.setState({ armRequest: dashboardUi.getState().armRequest + 1 });
  },
  pointAtStart(): void {
    dashboardUi.setState({ pointStart: dashboardUi.getState().pointStart + 1 });
  },
};

const DashboardUiContext = createContext<StoreApi<DashboardUi> | null>(null);

/** The innermost holder, below the live engine's: the dashboard's panels and view, for the screens below it. */
export function DashboardUiProvider({ children }: { children: ReactNode }) {
  return createElement(DashboardUiContext.Provider, { value: dashboardUi }, children);
}

export function useDashUi<T>(select: (state: DashboardUi) => T): T {
  const store = useContext(DashboardUiContext);
  if (!store) throw new Error("DashboardUiProvider 밖에서 useDashboardUi 를 호출했습니다.");
  return useStore(store, select);
}
