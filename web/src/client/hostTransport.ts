import { bridgeOpenResult, sessionMessage } from "../domain/bridge/session";
import type { BridgeTransport, TransportClose } from "./bridgeClient";
import type { Host } from "./host";

const LINE_BUDGET_MS = 18_000;
const BUSY_RETRY_MS = 250;
const MAX_LINE_BYTES = 131_072;
const MAX_QUEUED_WHILE_OPENING = 32;

const encoder = new TextEncoder();
const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The bridge transport built on the host's command invoke, for a page whose host installed no transport global of
 * its own: one session opened at once, each line written within its budget and sent again while the host is busy.
 */
export function hostBridgeTransport(host: Host): BridgeTransport {
  const dataListeners = new Set<(chunk: string) => void>();
  const closeListeners = new Set<(close: TransportClose) => void>();
  let sessionId: string | null = null;
  let closed = false;
  let queued: string[] = [];
  const transport: BridgeTransport = {
    write(text: string) {
      if (closed) throw new Error("The desktop connection is closed.");
      if (typeof text !== "string" || !text.endsWith("\n")) throw new Error("The desktop request is invalid.");
      if (encoder.encode(text).length - 1 > MAX_LINE_BYTES) throw new Error("The desktop request is too large.");
      if (sessionId === null) {
        if (queued.length >= MAX_QUEUED_WHILE_OPENING) throw new Error("The desktop request queue is full.");
        queued.push(text);
        return;
      }
      void send(text);
    },
    onData(listener) {
      dataListeners.add(listener);
      return () => dataListeners.delete(listener);
    },
    onClose(listener) {
      closeListeners.add(listener);
      return () => closeListeners.delete(listener);
    },
  };

  const finish = (close: TransportClose) => {
    if (closed) return;
    closed = true;
    queued = [];
    for (const listener of [...closeListeners]) listener(close);
  };

  async function send(text: string): Promise<void> {
    const deadline = Date.now() + LINE_BUDGET_MS;
    while (!closed && sessionId !== null) {
      const budgetMs = Math.max(1, deadline - Date.now());
      try {
        await host.invoke("bridge_write", { sessionId, text, budgetMs });
        return;
      } catch (failure) {
        if (String(failure) !== "bridge_busy" && (failure as Error)?.message !== "bridge_busy") return;
        if (Date.now() + BUSY_RETRY_MS >= deadline) return;
        await wait(BUSY_RETRY_MS);
      }
    }
  }

  const channel = new host.Channel<unknown>();
  channel.onmessage = (raw) => {
    const message = sessionMessage.safeParse(raw);
    if (!message.success) return;
    if (message.data.type === "data") {
      for (const listener of [...dataListeners]) listener(message.data.chunk);
    } else {
      finish({ code: message.data.code, reason: message.data.reason, exit: message.data.exit });
    }
  };
  host.invoke("bridge_open", { onEvent: channel }).then(
    (result) => {
      const opened = bridgeOpenResult.safeParse(result);
      if (!opened.success) {
        finish({ code: null, reason: "startup_failed", exit: null });
        return;
      }
      sessionId = opened.data.sessionId;
      transport.deviceName = opened.data.deviceName;
      const waiting = queued;
      queued = [];
      for (const line of waiting) void send(line);
    },
    () => finish({ code: null, reason: "startup_failed", exit: null }),
  );
  if (typeof document !== "undefined") {
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden" && sessionId && !closed) {
        void host.invoke("bridge_close", { sessionId }).catch(() => {});
      }
    });
  }
  return transport;
}
