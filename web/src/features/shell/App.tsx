import { useStore } from "../../state/providers";
import { ConnectScreen } from "../connect/ConnectScreen";
import { Dashboard } from "../dashboard/Dashboard";
import { UpdateGate } from "../update/UpdatePrompts";
import { ScreenBoundary } from "./boundaries";
import { Dialogs } from "./Dialogs";

/** Which screen the session state calls for. */
export function ScreenSwitch() {
  const status = useStore((state) => state.auth.status);
  if (status === "booting") {
    return (
      <main className="hb-boot" aria-busy="true">
        <span className="hb-spinner" aria-hidden="true" />
        <p>접속 상태를 확인하고 있습니다</p>
      </main>
    );
  }
  return status === "connected" ? <Dashboard /> : <ConnectScreen />;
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
