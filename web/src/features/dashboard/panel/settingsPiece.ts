// The settings piece, loaded on demand: the bodies of the settings panel's tabs.
export { SettingsTabBody } from "./plainTabs";
