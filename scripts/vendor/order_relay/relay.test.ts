// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { OrderRelay } from "./relay";

class FakeSocket extends EventTarget {
  readyState: number = WebSocket.OPEN;
  readonly sent: Record<string, unknown>[] = [];
  send(data: string): void {
    this.sent.push(JSON.parse(data) as Record<string, unknown>);
  }
  tell(message: unknown): void {
    this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify(message) }));
  }
}

const now = Date.parse("2026-01-31T09:05:00.250Z");
const at = "2026-01-31T09:05:00.250Z";
const betting = { pageId: "3", roundId: "3-1-7", round: 7, phase: "betting", closesAt: now + 5_000 };

function relayWith(...tables: unknown[]) {
  const published: Record<string, unknown>[] = [];
  const relay = new OrderRelay((events) => published.push(...events), { now: () => now });
  const socket = new FakeSocket();
  relay.watch(socket as unknown as WebSocket);
  socket.tell({ type: "state", serverNow: now, balance: 0, tables, history: [] });
  return { relay, socket, published };
}

const order = { orderId: "o-1", tableId: "spd_3", side: "B", amount: 2_000 };

describe("the order relay", () => {
  it("bets through the game socket once and tells the answer", () => {
    const { relay, socket, published } = relayWith(betting);
    relay.relay({ ...order, tie: { orderId: "o-1-t", amount: 1_000 }, uid: "player" });
    relay.relay(order);
    relay.relay({ ...order, orderId: "o-2", roundId: "7" });
    expect(socket.sent).toEqual([
      { type: "bet", table: "3", roundId: "3-1-7", spot: "Banker", amount: 2_000, ref: "o-1" },
      { type: "bet", table: "3", roundId: "3-1-7", spot: "Tie", amount: 1_000, ref: "o-1-t" },
      { type: "bet", table: "3", roundId: "3-1-7", spot: "Banker", amount: 2_000, ref: "o-2" },
    ]);
    socket.tell({ type: "bet_result", ref: "o-1", ok: true, reason: null, balance: 1 });
    socket.tell({ type: "bet_result", ref: "o-1-t", ok: false, reason: "funds", balance: 1 });
    socket.tell({ type: "bet_result", ref: "o-1", ok: true, reason: null, balance: 1 });
    const leg = { kind: "order", tableId: "spd_3", roundId: null, cancel: false, at, socketCount: 1 };
    expect(published).toEqual([
      { ...leg, orderId: "o-1", side: "B", amount: 2_000, status: "sent" },
      { ...leg, orderId: "o-1-t", side: "T", amount: 1_000, status: "sent" },
      { ...leg, socketCount: undefined, orderId: "o-1", side: "B", amount: 2_000, status: "already_sent" },
      { ...leg, orderId: "o-2", roundId: "7", side: "B", amount: 2_000, status: "sent" },
      {
        kind: "order_ack",
        orderId: "o-1",
        tableId: "spd_3",
        roundId: "3-1-7",
        side: "B",
        status: "acked",
        at,
        amount: 2_000,
      },
      {
        kind: "order_ack",
        orderId: "o-1-t",
        tableId: "spd_3",
        roundId: "3-1-7",
        side: "T",
        status: "rejected",
        at,
        code: "funds",
      },
    ]);
  });

  it("sends nothing that cannot be placed and says why", () => {
    const cases: {
      name: string;
      tables: unknown[];
      order: Record<string, unknown>;
      status: string;
      closed?: boolean;
    }[] = [
      { name: "no open socket", tables: [betting], order, status: "no_socket", closed: true },
      { name: "a room not betting", tables: [{ ...betting, phase: "dealing" }], order, status: "no_round" },
      { name: "betting closed", tables: [{ ...betting, closesAt: now }], order, status: "no_round" },
      { name: "an unknown room", tables: [], order, status: "no_round" },
      { name: "another round", tables: [betting], order: { ...order, roundId: "9" }, status: "stale_round" },
      {
        name: "a cancel",
        tables: [betting],
        order: { orderId: "c-1", tableId: "spd_3", cancel: true },
        status: "send_failed",
      },
      { name: "an Evolution table", tables: [betting], order: { ...order, tableId: "evo_a" }, status: "send_failed" },
    ];
    for (const tried of cases) {
      const { relay, socket, published } = relayWith(...tried.tables);
      if (tried.closed) socket.readyState = WebSocket.CLOSED;
      relay.relay(tried.order);
      expect(socket.sent, tried.name).toEqual([]);
      expect(
        published.map((event) => event.status),
        tried.name,
      ).toEqual([tried.status]);
    }
  });

  it("ignores what is no order", () => {
    const { relay, socket, published } = relayWith(betting);
    for (const odd of [
      null,
      "o-1",
      { ...order, amount: 1.5 },
      { ...order, side: "X" },
      { ...order, tie: { amount: 5 } },
    ]) {
      relay.relay(odd);
    }
    expect(socket.sent).toEqual([]);
    expect(published).toEqual([]);
  });
});
