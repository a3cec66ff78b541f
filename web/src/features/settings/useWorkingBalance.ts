import { useLive } from "../../state/providers";
import { useDashUi } from "../../ui/dashboardUi";
import { workingBalance } from "./steps/presetForm";

/** The money the dashboard works with, as the exposure lines and the backtest measure against it. */
export function useWorkingBalance(): number {
  const running = useLive((state) => state.run === "running");
  const ledgerBalance = useLive((state) => state.ledger.balance);
  const configured = useDashUi((state) => state.startBalance);
  const startBalance = useLive((state) => state.ledger.startBalance);
  return workingBalance({
    realMode: false,
    vendorBalance: null,
    running,
    ledgerBalance,
    startBalance: configured > 0 ? configured : startBalance,
  });
}
