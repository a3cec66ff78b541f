// The settings panel's tabs, loaded as one piece when the panel first needs them, with their style sheet.
import { lazy, Suspense } from "react";
import type { SettingsTab } from "../../../ui/settingsTabs";
import { HelpTab } from "../../help/HelpTab";
import { HistoryTab } from "../../history/HistoryTab";
import { ConditionsTab } from "../conditions/ConditionsTab";
import { ConnectTab } from "../connect/ConnectTab";
import { LogsTab } from "../logs/LogsTab";
import { PatternsTab } from "../patterns/PatternsTab";
import { StepsTab } from "../steps/StepsTab";
import { TablesTab } from "../tables/TablesTab";
import "../settingsTabs.css";

// The backtest is loaded on its first use, with its worker's runner.
const BacktestTab = lazy(() => import("../../backtest/BacktestTab").then((piece) => ({ default: piece.BacktestTab })));

export default function SettingsTabBody({ tab }: { tab: SettingsTab }) {
  switch (tab) {
    case "patterns":
      return <PatternsTab />;
    case "steps":
      return <StepsTab />;
    case "conditions":
      return <ConditionsTab />;
    case "tables":
      return <TablesTab />;
    case "logs":
      return <LogsTab />;
    case "connect":
      return <ConnectTab />;
    case "history":
      return <HistoryTab />;
    case "help":
      return <HelpTab />;
    case "backtest":
      return (
        <Suspense fallback={<p className="hb-panel-loading">불러오는 중…</p>}>
          <BacktestTab />
        </Suspense>
      );
  }
}
