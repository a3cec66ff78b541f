import { useLive, useReal } from "../../state/providers";
import { useDashUi } from "../../ui/dashboardUi";
import { workingBalance } from "./steps/presetForm";

/** The money the dashboard works with, as the exposure lines and the backtest measure against it. */
export function useWorkingBalance(): number {
  const running = useLive((state) => state.run === "running");
  // Real play measures against the vendor's own balance, read from its window.
  const realMode = useLive((state) => state.run === "running" && state.runMode === "real");
  const armed = useReal((state) => state.armed);
  const vendorBalance = useReal((state) => state.balance);
  const ledgerBalance = useLive((state) => state.ledger.balance);
  const configured = useDashUi((state) => state.startBalance);
  const startBalance = useLive((state) => state.ledger.startBalance);
  return workingBalance({
    realMode: realMode || armed,
    vendorBalance,
    running,
    ledgerBalance,
    startBalance: configured > 0 ? configured : startBalance,
  });
}
