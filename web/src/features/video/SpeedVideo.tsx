import { useCallback, useEffect, useMemo, useState } from "react";
import { useLiveController, useStore } from "../../state/providers";
import { TID } from "../../ui/testIds";
import { browserPlatform, streamCommands, useVisibilityFor } from "./platform";
import { type RoomStatus, STATE_LABELS, StreamReceiver, videoStateNotes } from "./receiver";
import { PlayableVideo } from "./VideoBand";
import "./videoBand.css";

/**
 * A speed table's video, streamed by a receiver of its own while the bridge is open: "영상 준비 중" until the first
 * status, the state label while it does not play, and the message with "다시" when it is blocked.
 */
export function SpeedVideo({ tableId, name }: { tableId: string; name: string }) {
  const bridgeOpen = useStore((state) => state.native.snapshot !== null && state.native.closedReason === null);
  const journal = useLiveController().journal;
  const invoke = streamCommands();
  const receiver = useMemo(() => {
    if (!invoke || !tableId.startsWith("spd_")) return null;
    const note = videoStateNotes();
    return new StreamReceiver(browserPlatform(invoke), (report) => {
      const entry = note(report);
      if (entry) journal.record("video_state", { ...entry, provider: "speed" }, report.tableId);
    });
  }, [invoke, tableId, journal]);
  useEffect(() => () => receiver?.destroy(), [receiver]);
  const [status, setStatus] = useState<RoomStatus | null>(null);
  useEffect(() => receiver?.subscribe((statuses) => setStatus(statuses[0] ?? null)), [receiver]);
  useEffect(() => {
    receiver?.sync(bridgeOpen ? [{ id: tableId, name }] : [], bridgeOpen);
  }, [receiver, bridgeOpen, tableId, name]);
  useVisibilityFor(receiver);
  const bind = useCallback(
    (element: HTMLVideoElement | null) => receiver?.attach(tableId, element),
    [receiver, tableId],
  );
  if (!receiver || !bridgeOpen) return null;
  const state = status?.state ?? null;
  return (
    <figure className="vb-room" data-testid={TID.videoTile(tableId)} data-state={state ?? "preparing"}>
      <PlayableVideo bind={bind} />
      {state !== "playing" ? (
        <figcaption className="vb-head">
          <span className="vb-state" data-testid={TID.videoTileState(tableId)} data-state={state ?? "preparing"}>
            {state ? STATE_LABELS[state] : "영상 준비 중"}
          </span>
        </figcaption>
      ) : null}
      {state === "blocked" ? (
        <p className="vb-note">
          {status?.message}
          <button type="button" onClick={() => receiver.retryNow(tableId)}>
            다시
          </button>
        </p>
      ) : null}
    </figure>
  );
}
