// The desktop's poller of the phone's start requests: every 5 s, while the phone interface offers remote commands
// and the native bridge is there; never in the roulette edition.
import { useEffect } from "react";
import { hasRules, usesPatterns } from "../../domain/strategy";
import { isSiblingEdition } from "../../state/edition";
import { shownTables } from "../../state/live/derived";
import type { LiveController } from "../../state/live/liveController";
import { useLiveController, useSessionController } from "../../state/providers";
import { dashboardUi } from "../../ui/dashboardUi";
import { PhoneClient, type RemoteRequest } from "./phoneClient";
import { leftAlone, remoteRefusal, translateReason } from "./remoteStart";

const POLL_MS = 5_000;

/** Arms real play for the phone: the real-play module supplies it; without one a real start is refused. */
export type RealArming = () => Promise<{ ok: true; text: string } | { ok: false; reason: string }>;

let realArming: RealArming | null = null;

/** Installed by the real-play module of the interface once it can arm. */
export function provideRealArming(arming: RealArming | null): void {
  realArming = arming;
}

async function carryOut(live: LiveController, phone: PhoneClient, request: RemoteRequest): Promise<void> {
  const action = request.action;
  if (action !== "start_real" && action !== "start_virtual") return;
  const state = live.state;
  const running = state.run === "running";
  const realRunning = running && state.runMode === "real";
  if (leftAlone({ action, running })) return;
  const shown = shownTables(state);
  const refusal = remoteRefusal({
    action,
    running,
    realRunning,
    stopPending: state.stopConfirm !== null && state.stopConfirm.phase !== "confirmed",
    tables: state.tables.length,
    vendorUsable: live.live !== null,
    vendorOpen: state.vendorState === "open",
    targetsShown: shown.filter((table) => state.targets.length === 0 || state.targets.includes(table.id)).length,
    needsPatterns: usesPatterns(state.strategy),
    hasPatterns: hasRules(state.strategy),
    follows: 0,
  });
  if (refusal) {
    await phone.ack(request.id, "refused", refusal);
    return;
  }
  if (action === "start_real") {
    const armed = realArming ? await realArming() : { ok: false as const, reason: "실베팅을 켜지 못했습니다." };
    if (armed.ok) {
      live.log("system", "📱 휴대폰 요청으로 실베팅을 켰습니다.");
      await phone.ack(request.id, "started", armed.text);
    } else {
      await phone.ack(request.id, "refused", translateReason(armed.reason));
    }
    return;
  }
  const balance = dashboardUi.getState().startBalance;
  const started = await live.startVirtual(balance > 0 ? { startBalance: balance } : {});
  await phone.ack(request.id, started.ok ? "started" : "refused", started.ok ? "" : translateReason(started.reason));
}

export function useRemoteStart(): void {
  const session = useSessionController();
  const live = useLiveController();
  useEffect(() => {
    const client = session.client;
    if (isSiblingEdition() || !client || !live.live || !client.supports("remote")) return;
    const phone = new PhoneClient(client);
    let polling = false;
    let stopped = false;
    const poll = async () => {
      if (polling || stopped) return;
      const { run, runMode } = live.state;
      if (run === "running" && runMode === "real") return;
      polling = true;
      try {
        const request = await phone.pending();
        if (request && !stopped) await carryOut(live, phone, request);
      } catch {
        // The next poll tries again.
      } finally {
        polling = false;
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [session, live]);
}
