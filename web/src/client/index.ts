import { BridgeClient, type BridgeTransport } from "./bridgeClient";
import { hostBridgeTransport } from "./hostTransport";
import { NativeClient } from "./nativeClient";

declare global {
  interface Window {
    /** The bridge transport of the main window's scripts; absent outside the desktop host. */
    readonly __quorvaneBridge?: BridgeTransport;
  }
}

const isTransport = (value: unknown): value is BridgeTransport => {
  const fields = value as Partial<BridgeTransport> | undefined;
  return (
    typeof fields?.write === "function" && typeof fields.onData === "function" && typeof fields.onClose === "function"
  );
};

/** The page's server client: over the transport global when present, else over the host's commands; else none. */
export function createClient(): NativeClient | null {
  if (typeof window === "undefined") return null;
  if (isTransport(window.__quorvaneBridge)) return new NativeClient(new BridgeClient(window.__quorvaneBridge));
  if (window.__quorvaneHost) return new NativeClient(new BridgeClient(hostBridgeTransport(window.__quorvaneHost)));
  return null;
}
