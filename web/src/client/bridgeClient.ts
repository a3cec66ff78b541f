import type { CloseReason } from "../domain/bridge";
import { BridgeClosedError, CLOSED_TEXTS } from "./errors";
import { type ExitFacts, normaliseExit, readCloseReason } from "./exitFacts";
import { FrameError, LineFramer, utf8Bytes } from "./framer";

export const REQUEST_TIMEOUT_MS = 18_000;
const MAX_REQUEST_BYTES = 131_072;

/** What the connection host says of itself on every line. */
export interface Snapshot {
  protocolVersion: 1;
  logoutPending: boolean;
  connection: string;
  hasCredential: boolean;
  clientVersion: string;
  [field: string]: unknown;
}

export interface Reply {
  id: string | null;
  ok: boolean;
  data?: unknown;
  error?: unknown;
  bridge: Snapshot;
}

export interface TransportClose {
  code?: unknown;
  reason?: unknown;
  exit?: unknown;
}

/** The page global of the bridge transport, or the same shape built over the host. */
export interface BridgeTransport {
  deviceName?: string;
  write(text: string): void;
  onData(listener: (chunk: string) => void): (() => void) | undefined;
  onClose(listener: (close: TransportClose) => void): (() => void) | undefined;
  armBound?: (options: Record<string, unknown>) => Promise<unknown>;
  reportBound?: (options: Record<string, unknown>) => Promise<unknown>;
  reconcileOrder?: (request: { sessionId: string; orderId: string }) => Promise<unknown>;
  copySend?: (request: { sessionId: string; deliveryId: number }) => Promise<unknown>;
  applyUpdate?: (path: string, via: string | null) => Promise<unknown>;
}

export interface CloseRecord {
  reason: string;
  parentReason: CloseReason | null;
  pendingCommands: string[];
  exit: ExitFacts | null;
}

interface Pending {
  command: string;
  resolve: (reply: Reply) => void;
  reject: (error: Error) => void;
  timer: ReturnType<typeof setTimeout>;
}

/** A reply is taken when it is an object with a boolean `ok` and a bridge record of protocol version 1. */
export function acceptReply(value: unknown): Reply | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const reply = value as Record<string, unknown>;
  const bridge = reply.bridge as Record<string, unknown> | undefined;
  if (typeof reply.ok !== "boolean" || typeof bridge !== "object" || bridge === null) return null;
  if (bridge.protocolVersion !== 1) return null;
  const id = typeof reply.id === "string" ? reply.id : null;
  return { ...(reply as unknown as Reply), id };
}

function safely(listener: () => void): void {
  try {
    listener();
  } catch {
    // A listener's failure is its own; the client goes on.
  }
}

/** Frames request lines over the transport, matches replies by id and tells when the session ends. */
export class BridgeClient {
  readonly #transport: BridgeTransport;
  readonly #framer = new LineFramer();
  readonly #pending = new Map<string, Pending>();
  readonly #inFlight = new Map<string, Promise<Reply>>();
  readonly #snapshotListeners = new Set<(snapshot: Snapshot) => void>();
  readonly #closedListeners = new Set<(close: CloseRecord) => void>();
  readonly #detach: (() => void)[] = [];
  #counter = 0;
  #closed = false;
  #snapshot: Snapshot | null = null;

  constructor(transport: BridgeTransport) {
    this.#transport = transport;
    const offData = transport.onData((chunk) => this.#receive(chunk));
    const offClose = transport.onClose((close) => {
      const code = close?.code === undefined || close.code === null ? "unknown" : String(close.code);
      this.close(`closed:${code}`, readCloseReason(close?.reason), normaliseExit(close?.exit));
    });
    if (offData) this.#detach.push(offData);
    if (offClose) this.#detach.push(offClose);
  }

  get isClosed(): boolean {
    return this.#closed;
  }

  get pendingCommands(): string[] {
    return [...this.#pending.values()].map((entry) => entry.command);
  }

  get lastSnapshot(): Snapshot | null {
    return this.#snapshot;
  }

  get transport(): BridgeTransport {
    return this.#transport;
  }

  request(command: string, payload: Record<string, unknown> = {}, timeoutMs = REQUEST_TIMEOUT_MS): Promise<Reply> {
    if (this.#closed) return Promise.reject(new BridgeClosedError("closed"));
    this.#counter += 1;
    const id = `${Date.now().toString(36)}-${this.#counter.toString(36)}`;
    const line = `${JSON.stringify({ version: 1, id, command, payload })}\n`;
    if (utf8Bytes(line) > MAX_REQUEST_BYTES) return Promise.reject(new BridgeClosedError("request_too_large"));
    return new Promise<Reply>((resolve, reject) => {
      const timer = setTimeout(() => {
        if (this.#pending.delete(id)) reject(new BridgeClosedError("timeout"));
      }, timeoutMs);
      this.#pending.set(id, { command, resolve, reject, timer });
      try {
        this.#transport.write(line);
      } catch {
        this.#pending.delete(id);
        clearTimeout(timer);
        reject(new BridgeClosedError("closed", CLOSED_TEXTS.write_failed));
      }
    });
  }

  /** Shares one request among the callers that ask with the same key while it runs. */
  coalesce(key: string, command: string, payload: Record<string, unknown> = {}): Promise<Reply> {
    const running = this.#inFlight.get(key);
    if (running) return running;
    const started = this.request(command, payload).finally(() => this.#inFlight.delete(key));
    this.#inFlight.set(key, started);
    return started;
  }

  close(reason: string, parentReason: CloseReason | null = null, exit: ExitFacts | null = null): void {
    if (this.#closed) return;
    this.#closed = true;
    for (const detach of this.#detach) safely(detach);
    const pendingCommands = this.pendingCommands;
    const error = () => (reason === "protocol" ? new BridgeClosedError("protocol") : new BridgeClosedError("closed"));
    for (const entry of this.#pending.values()) {
      clearTimeout(entry.timer);
      entry.reject(error());
    }
    this.#pending.clear();
    this.#inFlight.clear();
    const record: CloseRecord = { reason, parentReason, pendingCommands, exit };
    for (const listener of [...this.#closedListeners]) safely(() => listener(record));
  }

  onSnapshot(listener: (snapshot: Snapshot) => void): () => void {
    this.#snapshotListeners.add(listener);
    return () => this.#snapshotListeners.delete(listener);
  }

  onClosed(listener: (close: CloseRecord) => void): () => void {
    this.#closedListeners.add(listener);
    return () => this.#closedListeners.delete(listener);
  }

  #receive(chunk: string): void {
    if (this.#closed) return;
    let lines: string[];
    try {
      lines = this.#framer.push(chunk);
    } catch (failure) {
      if (failure instanceof FrameError) this.close("protocol");
      return;
    }
    for (const line of lines) {
      let reply: Reply | null = null;
      try {
        reply = acceptReply(JSON.parse(line));
      } catch {
        reply = null;
      }
      if (!reply) {
        this.close("protocol");
        return;
      }
      this.#snapshot = reply.bridge;
      for (const listener of [...this.#snapshotListeners]) safely(() => listener(reply.bridge));
      const entry = reply.id === null ? undefined : this.#pending.get(reply.id);
      if (entry && reply.id !== null) {
        this.#pending.delete(reply.id);
        clearTimeout(entry.timer);
        entry.resolve(reply);
      }
    }
  }
}
