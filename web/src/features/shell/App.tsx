import { lazy, Suspense, useEffect } from "react";
import { LiveGate, useLiveEngineLoader, useStore } from "../../state/providers";
import { ConnectScreen } from "../connect/ConnectScreen";
import { UpdateGate } from "../update/UpdatePrompts";
import { ScreenBoundary } from "./boundaries";
import { Dialogs } from "./Dialogs";

const loadConnected = () => import("./ConnectedScreen");
const ConnectedScreen = lazy(async () => ({ default: (await loadConnected()).ConnectedScreen }));

function BootScreen() {
  return (
    <main className="hb-boot" aria-busy="true">
      <span className="hb-spinner" aria-hidden="true" />
      <p>접속 상태를 확인하고 있습니다</p>
    </main>
  );
}

/** Which screen the session state calls for. */
export function ScreenSwitch() {
  const status = useStore((state) => state.auth.status);
  const engine = useLiveEngineLoader();
  const booting = status === "booting";
  // The live engine and the connected screens are fetched once the screen that the session's status calls for has
  // painted, so that neither that screen nor connecting waits for them. A session that turns connected at once loads
  // them there, behind the boot screen. A failed load is recorded by the loader and shown where a screen needs it.
  useEffect(() => {
    if (booting) return;
    let later: ReturnType<typeof setTimeout> | undefined;
    const painted = requestAnimationFrame(() => {
      later = setTimeout(() => {
        engine?.load().catch(() => {});
        void loadConnected();
      }, 0);
    });
    return () => {
      cancelAnimationFrame(painted);
      clearTimeout(later);
    };
  }, [booting, engine]);
  if (booting) return <BootScreen />;
  if (status !== "connected") return <ConnectScreen />;
  return (
    <Suspense fallback={<BootScreen />}>
      <LiveGate>
        <ConnectedScreen />
      </LiveGate>
    </Suspense>
  );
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
