// The desktop's poller of the phone's start requests: every 5 s, while the phone interface offers remote commands
// and the native bridge is there; never in the roulette edition.
import { useEffect } from "react";
import { REAL_COPY_CEILING } from "../../domain/ai";
import { DEFAULT_CAPS, effectivePerBet, ladderPerBet, type RealCaps } from "../../domain/real";
import { hasRules, usesPatterns } from "../../domain/strategy";
import { isSiblingEdition } from "../../state/edition";
import { shownTables } from "../../state/live/derived";
import type { LiveController } from "../../state/live/liveController";
import { useLiveController, useSessionController } from "../../state/providers";
import { dashboardUi } from "../../ui/dashboardUi";
import { aiControllers } from "../ai/aiContext";
import { PhoneClient, type RemoteRequest } from "./phoneClient";
import { leftAlone, realStartedText, remoteRefusal, translateReason } from "./remoteStart";

const POLL_MS = 5_000;

/**
 * The limits a phone's real start arms with: those confirmed last in the arming dialog, else the defaults, with the
 * per-bet cap worked out again as the dialog does: from the ladder and room mode, or the copies' ceiling while AIs
 * are followed.
 */
export function remoteCaps(
  stored: RealCaps | null,
  ladder: readonly number[],
  roomMode: string,
  following = false,
): RealCaps {
  const base = stored ?? DEFAULT_CAPS;
  const perBet = following ? REAL_COPY_CEILING : ladderPerBet(ladder, roomMode);
  return { ...base, perBet: effectivePerBet(perBet, base.perSession) };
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
    follows: Object.keys(aiControllers(live).ai.state.follows).length,
  });
  if (refusal) {
    await phone.ack(request.id, "refused", refusal);
    return;
  }
  if (action === "start_real") {
    // No site login id comes from the phone: the arming takes the one kept from the dialog, if any.
    const following = Object.keys(aiControllers(live).ai.state.follows).length > 0;
    const caps = remoteCaps(live.real.storedCaps(), state.strategy.ladder, state.strategy.roomMode, following);
    const armed = await live.armReal(null, caps);
    if (armed.ok) {
      live.log("system", "📱 휴대폰 요청으로 실베팅을 켰습니다.");
      await phone.ack(request.id, "started", realStartedText(caps.perBet, caps.dailyLossLimit));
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
