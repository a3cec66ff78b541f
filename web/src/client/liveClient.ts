import { DropCounter, type LiveEvent, validateBatch } from "../domain/feed";

export type VendorWindowState = "opening" | "open" | "navigated" | "closed";

const STATE_REASONS = [
  "closed_by_user",
  "window_closed",
  "open_failed",
  "replaced",
  "parent_shutdown",
  "invalid_url",
  "unresponsive",
];
const FIRST_DROP_REPORT_MS = 60_000;
const DROP_REPORT_MS = 600_000;
const MAX_URL_LENGTH = 2_048;

/** The live transport global of the main window's scripts. */
export interface LiveTransport {
  open(url: string): Promise<unknown>;
  close(): Promise<unknown>;
  focus?: () => Promise<unknown>;
  speedEnter?: (idx: string) => Promise<unknown>;
  onMessage(listener: (message: unknown) => void): (() => void) | undefined;
}

declare global {
  interface Window {
    readonly __quorvaneLive?: LiveTransport;
  }
}

/** An address the vendor window may open: https, no user name or password, at most 2,048 characters. */
export function vendorUrlProblem(address: string): "invalid_url" | null {
  if (address.length === 0 || address.length > MAX_URL_LENGTH) return "invalid_url";
  try {
    const url = new URL(address);
    return url.protocol === "https:" && !url.username && !url.password ? null : "invalid_url";
  } catch {
    return "invalid_url";
  }
}

/** The feed of the vendor window: every event checked once more, drops counted and reported now and then. */
export class LiveClient {
  readonly kind = "bridge";
  readonly #transport: LiveTransport;
  readonly #drops = new DropCounter();
  readonly #events = new Set<(event: LiveEvent) => void>();
  readonly #states = new Set<(state: VendorWindowState, reason: string | null) => void>();
  #detach: (() => void) | undefined;
  #dropTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(transport: LiveTransport) {
    this.#transport = transport;
  }

  subscribe(listener: (event: LiveEvent) => void): () => void {
    this.#events.add(listener);
    return () => this.#events.delete(listener);
  }

  onState(listener: (state: VendorWindowState, reason: string | null) => void): () => void {
    this.#states.add(listener);
    return () => this.#states.delete(listener);
  }

  start(): void {
    if (this.#detach) return;
    this.#detach = this.#transport.onMessage((message) => this.#receive(message)) ?? (() => {});
    this.#dropTimer = setTimeout(() => this.#reportDrops(), FIRST_DROP_REPORT_MS);
  }

  stop(): void {
    this.#detach?.();
    this.#detach = undefined;
    if (this.#dropTimer) clearTimeout(this.#dropTimer);
  }

  async open(address: string): Promise<void> {
    if (vendorUrlProblem(address)) throw new Error("invalid_url");
    await this.#transport.open(address);
  }

  close(): Promise<unknown> {
    return this.#transport.close().catch(() => undefined);
  }

  async focus(): Promise<boolean> {
    try {
      return (await this.#transport.focus?.()) === true;
    } catch {
      return false;
    }
  }

  /** Asks the speed game's window to move to room `room`; null when it gave no answer. */
  async speedEnter(room: number): Promise<{ moved: boolean; why?: string } | null> {
    try {
      const answer = (await this.#transport.speedEnter?.(String(room))) as { moved?: unknown; why?: unknown } | null;
      if (typeof answer !== "object" || answer === null || typeof answer.moved !== "boolean") return null;
      return { moved: answer.moved, ...(typeof answer.why === "string" && { why: answer.why }) };
    } catch {
      return null;
    }
  }

  #emit(event: LiveEvent): void {
    for (const listener of [...this.#events]) {
      try {
        listener(event);
      } catch {
        // One listener's failure does not stop the feed.
      }
    }
  }

  #receive(raw: unknown): void {
    if (typeof raw !== "object" || raw === null) return;
    const message = raw as { type?: unknown; events?: unknown; state?: unknown; reason?: unknown; at?: unknown };
    if (message.type === "events") {
      for (const event of validateBatch(message.events, this.#drops)) this.#emit(event);
    } else if (message.type === "state") {
      const state = message.state;
      if (state !== "opening" && state !== "open" && state !== "navigated" && state !== "closed") return;
      const reason = STATE_REASONS.includes(message.reason as string) ? (message.reason as string) : null;
      for (const listener of [...this.#states]) listener(state, reason);
      if (state === "closed") {
        const at = typeof message.at === "string" && Number.isFinite(Date.parse(message.at)) ? message.at : null;
        this.#emit({
          kind: "connection",
          at: at ?? new Date().toISOString(),
          state: "disconnected",
          ...(reason && { reason }),
        });
      }
    }
  }

  #reportDrops(): void {
    const taken = this.#drops.take();
    if (taken) {
      this.#emit({ kind: "record", name: "validate_drop", at: new Date().toISOString(), fields: { ...taken } });
    }
    this.#dropTimer = setTimeout(() => this.#reportDrops(), DROP_REPORT_MS);
  }
}

export function createLiveClient(): LiveClient | null {
  if (typeof window === "undefined") return null;
  const live = window.__quorvaneLive;
  if (!live || typeof live.open !== "function" || typeof live.close !== "function") return null;
  if (typeof live.onMessage !== "function") return null;
  return new LiveClient(live);
}
