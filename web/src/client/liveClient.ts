import { type ArmMessage, armMessage, DropCounter, type LiveEvent, validateBatch } from "../domain/feed";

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
const SPEED_ROOM = /^\d{1,6}$/;
const MOVE_WHY = /^[a-z_]{1,32}$/;
const MOVE_PAGES = ["room", "lobby", "none"];

/** What the vendor page said of a re-entry into the game. */
export interface ReenterAnswer {
  armed: boolean;
  why: string;
  page: string;
}

/** What the second vendor's window said of a move to another room. */
export interface SpeedMove {
  moved: boolean;
  why?: string;
  page?: string;
}

/** The live transport global of the main window's scripts. */
export interface LiveTransport {
  open(url: string): Promise<unknown>;
  close(): Promise<unknown>;
  focus?: () => Promise<unknown>;
  arm?: (options: Record<string, unknown>) => Promise<unknown>;
  send?: (order: Record<string, unknown>, binding: LiveBinding) => Promise<unknown>;
  reportOrder?: (orderId: string, status: string, binding: LiveBinding) => Promise<unknown>;
  reenter?: () => Promise<unknown>;
  speedEnter?: (idx: string) => Promise<unknown>;
  onMessage(listener: (message: unknown) => void): (() => void) | undefined;
  /** "v1" when the native side streams table videos into this window. */
  videoStream?: string;
  videoRooms?: () => Promise<unknown>;
  focusVideo?: (tableId: string) => Promise<unknown>;
  revealVideo?: (request?: { mode: "search" | "nudge"; shown?: string[] }) => Promise<unknown>;
}

/** The run and arming that a real order is sent under. */
export interface LiveBinding {
  sessionId: string;
  bindingId: string;
}

/** The code a native command refused with: control characters removed, at most 200 characters. */
export function refusalCode(failure: unknown): string {
  const raw = typeof failure === "string" ? failure : String((failure as Error)?.message ?? failure ?? "");
  const printable = [...raw].filter((char) => char.charCodeAt(0) >= 32 && char.charCodeAt(0) !== 127).join("");
  return printable.slice(0, 200) || "unknown";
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

const ORDER_ID = /^[A-Za-z0-9_-]{1,64}$/;

/** Why an order may not go to `live_send` as it stands, or null. */
function orderProblem(order: Record<string, unknown>, binding: LiveBinding): string | null {
  const { orderId, tableId, side, amount, windowMs, cancel } = order;
  if (typeof orderId !== "string" || !ORDER_ID.test(orderId)) return "live_invalid_order";
  if (typeof tableId !== "string" || !ORDER_ID.test(tableId)) return "live_invalid_order";
  if (typeof binding?.sessionId !== "string" || binding.sessionId.length < 1 || binding.sessionId.length > 64)
    return "live_binding_required";
  if (typeof binding.bindingId !== "string" || binding.bindingId.length === 0) return "live_binding_required";
  if (windowMs !== undefined && !(Number.isInteger(windowMs) && (windowMs as number) >= 0)) return "live_invalid_order";
  if (cancel === true) return null;
  if (side !== "P" && side !== "B") return "live_invalid_order";
  if (!Number.isSafeInteger(amount) || (amount as number) <= 0 || (amount as number) % 100 !== 0)
    return "live_invalid_order";
  return null;
}

/** The feed of the vendor window: every event checked once more, drops counted and reported now and then. */
export class LiveClient {
  readonly kind = "bridge";
  readonly #transport: LiveTransport;
  readonly #drops = new DropCounter();
  readonly #events = new Set<(event: LiveEvent) => void>();
  readonly #states = new Set<(state: VendorWindowState, reason: string | null) => void>();
  readonly #arms = new Set<(message: ArmMessage) => void>();
  readonly #batchEnds = new Set<() => void>();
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

  onArm(listener: (message: ArmMessage) => void): () => void {
    this.#arms.add(listener);
    return () => this.#arms.delete(listener);
  }

  /** Called once the events of one message have all been handed to the event listeners. */
  onBatchEnd(listener: () => void): () => void {
    this.#batchEnds.add(listener);
    return () => this.#batchEnds.delete(listener);
  }

  /** Whether the transport offers the real-order path: arming, sending and reporting. */
  get canOrder(): boolean {
    const transport = this.#transport;
    return typeof transport.arm === "function" && typeof transport.send === "function";
  }

  /** Arms, reports to or disarms the native order path; rejects with the native code. */
  async arm(options: Record<string, unknown>): Promise<unknown> {
    if (!this.#transport.arm) throw new Error("live_not_armed");
    try {
      return await this.#transport.arm(options);
    } catch (failure) {
      throw new Error(refusalCode(failure));
    }
  }

  /**
   * Hands one order to the native side; rejects with the native code. What cannot be an order of this path never
   * leaves: a copy order (the copy flow sends those), an order without its binding, or one of the wrong shape.
   */
  async send(order: Record<string, unknown>, binding: LiveBinding): Promise<void> {
    const orderId = order.orderId;
    if (typeof orderId === "string" && orderId.startsWith("copy-")) throw new Error("copy_native_required");
    if (!this.#transport.send) throw new Error("live_not_armed");
    const problem = orderProblem(order, binding);
    if (problem) throw new Error(problem);
    try {
      await this.#transport.send(order, binding);
    } catch (failure) {
      throw new Error(refusalCode(failure));
    }
  }

  /** Tells the native side an order's status; never rejects, but gives the refusal's code when there was one. */
  async reportOrder(orderId: string, status: string, binding: LiveBinding): Promise<string | null> {
    try {
      await this.#transport.reportOrder?.(orderId, status, binding);
      return null;
    } catch (failure) {
      return refusalCode(failure);
    }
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

  /** Brings the vendor window back into the game; null when the native side could not say. */
  async reenter(): Promise<ReenterAnswer | null> {
    try {
      const answer = (await this.#transport.reenter?.()) as Partial<ReenterAnswer> | null | undefined;
      if (typeof answer !== "object" || answer === null) return null;
      return { armed: answer.armed === true, why: String(answer.why ?? ""), page: String(answer.page ?? "") };
    } catch {
      return null;
    }
  }

  /** Moves the second vendor's window to speed room `idx` (1 to 6 digits). */
  async speedEnter(idx: string): Promise<SpeedMove | null> {
    if (typeof idx !== "string" || !SPEED_ROOM.test(idx)) return { moved: false, why: "bad_idx" };
    try {
      const answer = (await this.#transport.speedEnter?.(idx)) as Record<string, unknown> | null | undefined;
      if (typeof answer !== "object" || answer === null || typeof answer.moved !== "boolean") return null;
      const move: SpeedMove = { moved: answer.moved };
      if (typeof answer.why === "string" && MOVE_WHY.test(answer.why)) move.why = answer.why;
      if (typeof answer.page === "string" && MOVE_PAGES.includes(answer.page)) move.page = answer.page;
      return move;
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
      for (const listener of [...this.#batchEnds]) {
        try {
          listener();
        } catch {
          // As with the events themselves.
        }
      }
    } else if (message.type === "arm") {
      const arm = armMessage((raw as { phase?: unknown }).phase, (raw as { data?: unknown }).data);
      if (!arm) return;
      for (const listener of [...this.#arms]) {
        try {
          listener(arm);
        } catch {
          // An arming listener's failure does not stop the feed.
        }
      }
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
