import { BridgeClient, type BridgeTransport, type TransportClose } from "../client/bridgeClient";
import { NativeClient } from "../client/nativeClient";

export const BRIDGE = {
  protocolVersion: 1,
  logoutPending: false,
  connection: "connected",
  hasCredential: true,
  clientVersion: "1.0.0",
};

export type Answer = { data: unknown } | { error: Record<string, unknown> } | "hang";
export type Script = (command: string, payload: Record<string, unknown>) => Answer;

/** A native client whose connection host answers by a script, on the next turn. */
export function scriptedClient(script: Script, bridge: () => object = () => BRIDGE) {
  const sent: string[] = [];
  let data: (chunk: string) => void = () => {};
  let close: (close: TransportClose) => void = () => {};
  const transport: BridgeTransport = {
    deviceName: "테스트 PC",
    write(text) {
      const line = JSON.parse(text) as { id: string; command: string; payload: Record<string, unknown> };
      sent.push(line.command);
      const answer = script(line.command, line.payload);
      if (answer === "hang") return;
      const reply = "error" in answer ? { ok: false, error: answer.error } : { ok: true, data: answer.data };
      queueMicrotask(() => data(`${JSON.stringify({ id: line.id, bridge: bridge(), ...reply })}\n`));
    },
    onData: (listener) => {
      data = listener;
      return undefined;
    },
    onClose: (listener) => {
      close = listener;
      return undefined;
    },
  };
  const client = new NativeClient(new BridgeClient(transport));
  return { client, sent, close: (c: TransportClose) => close(c) };
}

export const profile = { id: "42", deviceId: "dev-1", displayName: "운영자", serverTime: "2026-12-28T03:00:00Z" };

/** The answers of a linked device whose server is up. */
export const linked: Script = (command) => {
  switch (command) {
    case "bridge.status":
      return { data: { appVersion: "0.20.127", serverOrigin: "https://x.test", capabilities: ["live.events"] } };
    case "auth.resume":
    case "profile.get":
      return { data: profile };
    case "feed.get":
      return { data: { connection: "receiving", serverTime: profile.serverTime, tables: [], hasMore: false } };
    default:
      return { data: {} };
  }
};
