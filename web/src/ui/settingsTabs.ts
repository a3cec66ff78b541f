export const SETTINGS_TABS = [
  "patterns",
  "steps",
  "conditions",
  "tables",
  "logs",
  "connect",
  "backtest",
  "history",
  "help",
] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

export const SETTINGS_TAB_LABELS: Readonly<Record<SettingsTab, string>> = {
  patterns: "서식 관리",
  steps: "단계 설정",
  conditions: "베팅 조건",
  tables: "테이블 설정",
  logs: "현황판",
  connect: "연결",
  backtest: "시뮬레이션",
  history: "기록",
  help: "도움말",
};
