import { createContext, type ReactNode, use, useContext, useSyncExternalStore } from "react";
import { useStore as useZustand } from "zustand";
import type { CopyOpenCounts } from "../domain/real";
import type { CopyView } from "./live/copyExecution";
import type { LiveController } from "./live/liveController";
import type { LiveState } from "./live/liveState";
import type { RealView } from "./live/realPlay";
import type { ReviewView } from "./live/realReview";
import type { LiveEngineLoader } from "./liveEngine";
import type { SessionController, SessionState } from "./session";

const SessionContext = createContext<SessionController | null>(null);
const LiveContext = createContext<LiveController | null>(null);
const EngineContext = createContext<LiveEngineLoader | null>(null);

export function StoreProvider({ session, children }: { session: SessionController; children: ReactNode }) {
  return <SessionContext.Provider value={session}>{children}</SessionContext.Provider>;
}

export function LiveProvider({ live, children }: { live: LiveController; children: ReactNode }) {
  return <LiveContext.Provider value={live}>{children}</LiveContext.Provider>;
}

/** The engine that loads after the first screen: shown to the screens below once it has started. */
export function LiveEngineProvider({ engine, children }: { engine: LiveEngineLoader; children: ReactNode }) {
  const live = useSyncExternalStore(
    (changed) => engine.subscribe(changed),
    () => engine.engine,
  );
  return (
    <EngineContext.Provider value={engine}>
      <LiveContext.Provider value={live}>{children}</LiveContext.Provider>
    </EngineContext.Provider>
  );
}

/** The engine's loader, or null under a plain `LiveProvider`, whose engine is there from the start. */
export function useLiveEngineLoader(): LiveEngineLoader | null {
  return useContext(EngineContext);
}

/** The live engine when it has started, else null: for the pieces shown before it loads. */
export function useLoadedLive(): LiveController | null {
  return useContext(LiveContext);
}

/**
 * Renders its children only once the live engine has started, suspending until then; a failed load throws to the
 * nearest boundary.
 */
export function LiveGate({ children }: { children: ReactNode }) {
  const engine = useContext(EngineContext);
  if (!engine) return children;
  return <LoadedLive engine={engine}>{children}</LoadedLive>;
}

function LoadedLive({ engine, children }: { engine: LiveEngineLoader; children: ReactNode }) {
  const live = use(engine.load());
  return <LiveContext.Provider value={live}>{children}</LiveContext.Provider>;
}

export function useSessionController(): SessionController {
  const session = useContext(SessionContext);
  if (!session) throw new Error("StoreProvider 밖에서 useStore 를 호출했습니다.");
  return session;
}

/** A part of the server link's state; the screen renders again when it changes. */
export function useStore<T>(select: (state: SessionState) => T): T {
  return useZustand(useSessionController().store, select);
}

export function useLiveController(): LiveController {
  const live = useContext(LiveContext);
  if (!live) throw new Error("LiveProvider 밖에서 useLive 를 호출했습니다.");
  return live;
}

export function useLive<T>(select: (state: LiveState) => T): T {
  return useZustand(useLiveController().store, select);
}

/** A part of real play's state; the screen renders again when it changes. */
export function useReal<T>(select: (state: RealView) => T): T {
  return useZustand(useLiveController().real.store, select);
}

/** What the status board read from the server about real play. */
export function useReview<T>(select: (state: ReviewView) => T): T {
  return useZustand(useLiveController().review.store, select);
}

/** The AI copy execution's state. */
export function useCopy<T>(select: (state: CopyView) => T): T {
  return useZustand(useLiveController().copy.store, select);
}

/** What keeps the copy state shown besides the copy record: held acceptances, failed reports, review findings. */
export function useCopyOpenCounts(): CopyOpenCounts {
  const held = useReal((state) => state.heldAcks.length);
  const failed = useReal((state) => state.heldReports.length);
  const restored = useReview((state) => state.ledgerReview.restored);
  const conflicts = useReview((state) => state.ledgerReview.conflicts);
  return { held, failed, restored, conflicts };
}
