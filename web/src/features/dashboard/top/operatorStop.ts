import { useState } from "react";
import { endFollowsOnUserStop } from "../../../state/ai/liveLinks";
import { useLive, useLiveController } from "../../../state/providers";
import { requestStop, stopRequesting } from "./runStatus";

/** How long a stop button shows its busy text at most, whether or not the request has settled. */
export const STOP_BUSY_MS = 4_000;

/**
 * The operator's stop, as every stop button makes it: the page-wide stop request (one stop per latch), real betting
 * off first when `disarm` is set, then, when `endFollows` is set, the AI follows that the operator's stop ends.
 * `busy` holds until the request settles, at most 4 s.
 */
export function useOperatorStop(options: { disarm: boolean; endFollows: boolean }): {
  busy: boolean;
  stop: () => Promise<void>;
} {
  const live = useLiveController();
  const stopConfirm = useLive((state) => state.stopConfirm);
  const [busy, setBusy] = useState(false);
  const stop = async () => {
    setBusy(true);
    const done = setTimeout(() => setBusy(false), STOP_BUSY_MS);
    try {
      await requestStop({
        requesting: stopRequesting(stopConfirm, Date.now()),
        stop: () => live.stop("user_requested"),
        // A second press within the stop's latch sends no second stop, but still turns real betting off.
        ...(options.disarm && { disarm: () => live.real.disarm("user") }),
      });
      if (options.endFollows) await endFollowsOnUserStop((text) => live.log("system", text));
    } finally {
      clearTimeout(done);
      setBusy(false);
    }
  };
  return { busy, stop };
}
