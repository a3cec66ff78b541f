// Places the second vendor's orders through the game page's own socket, as its bet buttons do, and tells the native
// side each order's status as a page event: "sent" when the bet went out, then "acked" or "rejected" in an
// "order_ack" when the game answers it; or, when it could not go out, "no_socket", "no_round", "stale_round",
// "already_sent" or "send_failed". An order is sent at most once per document.

import { SOCKET_PATHS } from "../../../practice/site/vocabulary";

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

type RelayWindow = Window & typeof globalThis & { __qvOrderRelay?: (order: unknown) => void };

/** What the game last said about one room. */
interface Room {
  roundId: string;
  /** The round's number in its shoe, as the page shows it. */
  round: number | null;
  phase: string;
  closesAt: number | null;
}

interface Leg {
  orderId: string;
  side: "P" | "B" | "T";
  amount: number;
}

/** The order as the native side builds it: the keys are its own, checked there before it comes here. */
interface RelayOrder {
  orderId: string;
  tableId: string;
  roundId: string | null;
  cancel: boolean;
  legs: Leg[];
}

const spots = { P: "Player", B: "Banker", T: "Tie" } as const;
const speedTable = /^spd_(\d{1,6})$/;
const maxRemembered = 512;

function text(value: unknown): string | null {
  return typeof value === "string" && value.length > 0 && value.length <= 64 ? value : null;
}

function leg(orderId: unknown, side: unknown, amount: unknown): Leg | null {
  const id = text(orderId);
  if (id === null || (side !== "P" && side !== "B" && side !== "T")) return null;
  if (typeof amount !== "number" || !Number.isSafeInteger(amount) || amount <= 0) return null;
  return { orderId: id, side, amount };
}

function readOrder(value: unknown): RelayOrder | null {
  if (typeof value !== "object" || value === null) return null;
  const order = value as Record<string, unknown>;
  const orderId = text(order.orderId);
  const tableId = text(order.tableId);
  if (orderId === null || tableId === null) return null;
  const cancel = order.cancel === true;
  const legs: Leg[] = [];
  if (!cancel) {
    const main = leg(order.orderId, order.side, order.amount);
    if (main === null) return null;
    legs.push(main);
    const tie = order.tie as Record<string, unknown> | undefined;
    if (typeof tie === "object" && tie !== null) {
      const tieLeg = leg(tie.orderId, "T", tie.amount);
      if (tieLeg === null) return null;
      legs.push(tieLeg);
    }
  }
  return { orderId, tableId, roundId: text(order.roundId), cancel, legs };
}

export interface RelayClock {
  /** Milliseconds of the epoch, on the game's clock. */
  now(): number;
}

/** The relay of one document: the game sockets it watches, the rooms they describe and the orders it sent. */
export class OrderRelay {
  private readonly sockets = new Set<WebSocket>();
  private readonly rooms = new Map<string, Room>();
  private readonly sent = new Map<string, { order: RelayOrder; leg: Leg; roundId: string }>();
  private readonly relayed: string[] = [];
  private offsetMs = 0;

  constructor(
    private readonly publish: (events: Record<string, unknown>[]) => void,
    private readonly clock: RelayClock = { now: () => Date.now() },
  ) {}

  /** Starts watching a socket that the page opened to its game server. */
  watch(socket: WebSocket): void {
    this.sockets.add(socket);
    socket.addEventListener("message", (event) => this.take(String((event as MessageEvent).data)));
    socket.addEventListener("close", () => this.sockets.delete(socket));
  }

  relay(value: unknown): void {
    const at = new Date(this.clock.now()).toISOString();
    const order = readOrder(value);
    if (order === null) return;
    const open = [...this.sockets].filter((socket) => socket.readyState === WebSocket.OPEN);
    const refusal = this.refusal(order, open.length);
    if (refusal !== null) {
      this.publish(this.statuses(order, refusal.status, at, refusal.extra));
      return;
    }
    const pageId = speedTable.exec(order.tableId)?.[1] ?? "";
    const roundId = this.rooms.get(pageId)?.roundId ?? "";
    this.remember(order.orderId);
    const socket = open[0] as WebSocket;
    for (const placed of order.legs) {
      this.sent.set(placed.orderId, { order, leg: placed, roundId });
      const bet = { type: "bet", table: pageId, roundId, spot: spots[placed.side], amount: placed.amount };
      socket.send(JSON.stringify({ ...bet, ref: placed.orderId }));
    }
    this.publish(this.statuses(order, "sent", at, { socketCount: open.length }));
  }

  /** Why the order cannot go out now, or null. */
  private refusal(order: RelayOrder, sockets: number): { status: string; extra: Record<string, unknown> } | null {
    if (this.relayed.includes(order.orderId)) return { status: "already_sent", extra: {} };
    if (sockets === 0) return { status: "no_socket", extra: { socketCount: 0 } };
    const counted = { socketCount: sockets };
    const pageId = speedTable.exec(order.tableId)?.[1];
    if (pageId === undefined) return { status: "send_failed", extra: { code: "not_relay_table", ...counted } };
    if (order.cancel) return { status: "send_failed", extra: { code: "cancel_unsupported", ...counted } };
    const room = this.rooms.get(pageId);
    if (room === undefined || room.phase !== "betting" || (room.closesAt ?? 0) <= this.clock.now() + this.offsetMs) {
      return { status: "no_round", extra: counted };
    }
    // The order names the round by the page's id of it or by its number.
    if (order.roundId !== null && order.roundId !== room.roundId && order.roundId !== String(room.round)) {
      return { status: "stale_round", extra: counted };
    }
    return null;
  }

  private remember(orderId: string): void {
    this.relayed.push(orderId);
    if (this.relayed.length > maxRemembered) this.relayed.shift();
  }

  private statuses(order: RelayOrder, status: string, at: string, extra: Record<string, unknown>) {
    const legs: (Leg | { orderId: string; side: null; amount: 0 })[] = order.cancel
      ? [{ orderId: order.orderId, side: null, amount: 0 }]
      : order.legs;
    return legs.map((placed) => ({
      kind: "order",
      orderId: placed.orderId,
      tableId: order.tableId,
      roundId: order.roundId,
      side: placed.side,
      amount: placed.amount,
      cancel: order.cancel,
      status,
      at,
      ...extra,
    }));
  }

  private take(data: string): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(data) as Record<string, unknown>;
    } catch {
      return;
    }
    if (typeof message.serverNow === "number") this.offsetMs = message.serverNow - this.clock.now();
    if (message.type === "state" && Array.isArray(message.tables)) for (const table of message.tables) this.keep(table);
    if (message.type === "table") this.keep(message.table);
    if (message.type === "bet_result") this.answer(message);
  }

  private keep(value: unknown): void {
    if (typeof value !== "object" || value === null) return;
    const table = value as Record<string, unknown>;
    if (typeof table.pageId !== "string" || typeof table.roundId !== "string" || typeof table.phase !== "string")
      return;
    this.rooms.set(table.pageId, {
      roundId: table.roundId,
      round: Number.isSafeInteger(table.round) ? (table.round as number) : null,
      phase: table.phase,
      closesAt: typeof table.closesAt === "number" ? table.closesAt : null,
    });
  }

  private answer(message: Record<string, unknown>): void {
    const ref = text(message.ref);
    const sent = ref === null ? undefined : this.sent.get(ref);
    if (sent === undefined || ref === null) return;
    this.sent.delete(ref);
    const acked = message.ok === true;
    this.publish([
      {
        kind: "order_ack",
        orderId: ref,
        tableId: sent.order.tableId,
        roundId: sent.roundId,
        side: sent.leg.side,
        status: acked ? "acked" : "rejected",
        at: new Date(this.clock.now()).toISOString(),
        ...(acked ? { amount: sent.leg.amount } : { code: text(message.reason) ?? "refused" }),
      },
    ]);
  }
}

/**
 * Defines `window.__qvOrderRelay` in the top frame of the speed game, and watches the game sockets that the page opens
 * from then on. Runs before the page's own scripts.
 */
export function installOrderRelay(view: RelayWindow, speedHost: (host: string) => boolean): void {
  if (view !== view.top || view.location.protocol !== "https:" || !speedHost(view.location.hostname)) return;
  const invoke = view.__quorvaneHost?.invoke;
  if (!invoke || Object.hasOwn(view, "__qvOrderRelay")) return;
  const relay = new OrderRelay((events) => {
    void invoke("live_publish", { events }).catch(() => undefined);
  });
  const Native = view.WebSocket;
  const isGameSocket = (url: string | URL) => {
    try {
      return new URL(String(url), view.location.href).pathname === SOCKET_PATHS.speed;
    } catch {
      return false;
    }
  };
  class GameSocket extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      if (isGameSocket(url)) relay.watch(this as WebSocket);
    }
  }
  view.WebSocket = GameSocket;
  Object.defineProperty(view, "__qvOrderRelay", {
    value: (order: unknown) => relay.relay(order),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}
