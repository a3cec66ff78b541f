import { createContext } from "react";

/** The layer over the settings panel in which the tabs' notices and confirmations open. */
export const PanelLayer = createContext<HTMLElement | null>(null);
