import { isSiblingEdition } from "../../state/edition";
import { useStore } from "../../state/providers";
import { useDashUi } from "../../ui/dashboardUi";
import { ConnectScreen } from "../connect/ConnectScreen";
import { Dashboard } from "../dashboard/Dashboard";
import { useCycleConfirm } from "../dashboard/run/cycleConfirm";
import { SingleRoom } from "../single/SingleRoom";
import { UpdateGate } from "../update/UpdatePrompts";
import { ScreenBoundary } from "./boundaries";
import { Dialogs } from "./Dialogs";

/** Which screen the session state calls for. */
export function ScreenSwitch() {
  const status = useStore((state) => state.auth.status);
  const screen = useDashUi((state) => state.screen);
  if (status === "booting") {
    return (
      <main className="hb-boot" aria-busy="true">
        <span className="hb-spinner" aria-hidden="true" />
        <p>접속 상태를 확인하고 있습니다</p>
      </main>
    );
  }
  if (status !== "connected") return <ConnectScreen />;
  // The roulette edition has only the one-room screen.
  return (
    <>
      <CycleConfirm />
      {screen === "single" || isSiblingEdition() ? <SingleRoom /> : <Dashboard />}
    </>
  );
}

/** A finished two-step cycle asks its question on either screen. */
function CycleConfirm() {
  useCycleConfirm();
  return null;
}

export function App() {
  return (
    <>
      <ScreenBoundary>
        <ScreenSwitch />
      </ScreenBoundary>
      <Dialogs />
      <UpdateGate />
    </>
  );
}
