import { useEffect } from "react";
import type { ReceiverPlatform, StreamReceiver } from "./receiver";

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

declare global {
  interface Window {
    readonly __quorvaneVideoReceiver?: unknown;
  }
}

/**
 * The framework's invoke while the host offers the video stream commands: the live transport announces them, or the
 * host's own preview receiver is installed. Nothing otherwise.
 */
export function streamCommands(): Invoke | undefined {
  if (typeof window === "undefined") return undefined;
  const invoke = window.__quorvaneHost?.invoke;
  const offered = window.__quorvaneLive?.videoStream === "v1" || typeof window.__quorvaneVideoReceiver === "object";
  return invoke !== undefined && offered ? invoke : undefined;
}

export function browserPlatform(invoke: Invoke): ReceiverPlatform {
  return {
    invoke,
    peer: () => new RTCPeerConnection({ iceServers: [] }),
    uuid: () => crypto.randomUUID(),
    now: () => Date.now(),
    setTimeout: (run, ms) => window.setTimeout(run, ms),
    clearTimeout: (id) => window.clearTimeout(id),
    hidden: () => document.hidden,
    pixelRatio: () => window.devicePixelRatio || 1,
  };
}

/** Tells the receiver whenever the document is shown or hidden. */
export function useVisibilityFor(receiver: StreamReceiver | null): void {
  useEffect(() => {
    if (!receiver) return;
    const changed = () => receiver.visibilityChanged();
    document.addEventListener("visibilitychange", changed);
    return () => document.removeEventListener("visibilitychange", changed);
  }, [receiver]);
}
