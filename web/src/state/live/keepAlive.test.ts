import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newTableState, type TableState } from "../../domain/feed";
import { DEFAULT_CAPS, type RealOrder } from "../../domain/real";
import { KeepAlive, type KeepAliveHost } from "./keepAlive";
import type { PlacedBet } from "./realPlay";

const RUN = "a".repeat(32);

function harness() {
  const placed: PlacedBet[] = [];
  const orders: RealOrder[] = [];
  const logs: string[] = [];
  const arms: number[] = [];
  const records: { kind: string; data: Record<string, unknown> }[] = [];
  let armed = true;
  let armedAt: number | null = Date.now();
  const table = (id: string, secondsLeft: number): TableState => ({
    ...newTableState(id, id, "pragmatic", "baccarat"),
    phase: "betting",
    roundId: `${id}-${Date.now()}`,
    betsCloseAt: Date.now() + secondsLeft * 1_000,
  });
  const host: KeepAliveHost = {
    armed: () => armed,
    armedAt: () => armedAt,
    orders: () => orders,
    canOrder: () => true,
    serverRun: () => RUN,
    vendorDown: () => false,
    settings: () => ({ enabled: true, idleMinutes: 5, amount: 1_000 }),
    tables: () => [table("t9", 9), table("t10", 10), table("t12", 12)],
    excludedByName: () => false,
    placeBet: async (bet) => {
      placed.push(bet);
      orders.push({
        orderId: bet.betId,
        tableId: bet.tableId,
        tableName: bet.tableId,
        roundId: bet.roundId,
        side: bet.side,
        amount: bet.amount,
        cancel: false,
        state: "intent",
        origin: "keepalive",
        at: Date.now(),
        secondsLeft: null,
        step: 1,
      });
    },
    arm: async () => {
      arms.push(Date.now());
      armed = true;
      armedAt = Date.now();
      return { ok: true };
    },
    gameFacts: () => ({ lastGameS: 4, noSocket: false, loginLost: false }),
    log: (_tone, text) => logs.push(text),
    record: (kind, data) => records.push({ kind, data }),
  };
  return { keepAlive: new KeepAlive(host), placed, orders, logs, arms, records, disarm: () => (armed = false) };
}

beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
afterEach(() => vi.useRealTimers());

describe("keep-alive while armed", () => {
  it("places one on the table with 12 s left once five idle minutes passed, and pauses after three refusals", async () => {
    const h = harness();
    const start = Date.now();
    const at = (ms: number) => {
      vi.setSystemTime(start + ms);
      return h.keepAlive.tick(Date.now());
    };
    await at(4 * 60_000);
    expect(h.placed).toEqual([]);
    await at(5 * 60_000);
    expect(h.placed).toMatchObject([{ tableId: "t12", side: "P", amount: 1_000, origin: "keepalive" }]);
    // One refused: that table is avoided and the next try waits a minute.
    const first = h.orders[0] as RealOrder;
    first.state = "failed";
    first.rejectCode = "evo_insufficient_funds";
    await at(5 * 60_000 + 30_000);
    expect(h.placed).toHaveLength(1);
    await at(6 * 60_000 + 1);
    expect(h.placed.at(-1)?.tableId).toBe("t10");
    (h.orders[1] as RealOrder).state = "rejected";
    await at(7 * 60_000 + 2);
    expect(h.placed.at(-1)?.tableId).toBe("t9");
    (h.orders[2] as RealOrder).state = "send_failed";
    await at(8 * 60_000 + 3);
    await at(20 * 60_000);
    expect(h.placed).toHaveLength(3);
    expect(h.logs).toContain("⏸ [세션 유지] 업체가 세 번 연달아 받지 않아 이번 실행에서는 쉽니다.");
  });
});

describe("the rest after the profit cap", () => {
  it("arms again after 30 s and holds automatic orders until the restart time", async () => {
    const h = harness();
    h.disarm();
    h.keepAlive.capStopped({ ...DEFAULT_CAPS }, 50_000, 10, Date.now());
    await vi.advanceTimersByTimeAsync(29_000);
    expect(h.arms).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.arms).toHaveLength(1);
    expect(h.keepAlive.resting).toBe(true);
    expect(h.logs.some((line) => line.includes("수익 상한(+50,000원)에 닿아 10분 쉽니다"))).toBe(true);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(h.keepAlive.resting).toBe(false);
    expect(h.logs.at(-1)).toContain("[자동 재시작] 재시작 타임 10분이 지나");
  });

  it("records a vendor lost while it waits once, and tells it with the game's facts at the restart", async () => {
    const h = harness();
    h.keepAlive.vendorLost("navigated");
    expect(h.records.map((r) => r.kind)).not.toContain("cap_restart_wait_lost");
    h.disarm();
    h.keepAlive.capStopped({ ...DEFAULT_CAPS }, 0, 1, Date.now() - 60_000);
    h.keepAlive.vendorLost("closed");
    h.keepAlive.vendorLost("disconnected");
    await vi.advanceTimersByTimeAsync(30_000);
    const kinds = h.records.map((r) => r.kind);
    expect(kinds.filter((kind) => kind === "cap_restart_wait_lost")).toHaveLength(1);
    expect(h.records.find((r) => r.kind === "cap_restart_game")?.data).toEqual({
      mode: "real",
      minutes: 1,
      link: "up",
      lastGameS: 4,
      noSocket: false,
      loginLost: false,
      waitLost: true,
    });
  });
});

describe("the restart of a virtual run after its cap", () => {
  it("records the wait, a vendor lost meanwhile, the game's facts at the restart and the check five minutes on", async () => {
    const h = harness();
    h.keepAlive.virtualRestarted(3);
    expect(h.records).toEqual([]);
    h.keepAlive.virtualCapStopped(3);
    h.keepAlive.vendorLost("closed");
    h.keepAlive.vendorLost("navigated");
    h.keepAlive.virtualRestarted(3);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(h.records.map((r) => [r.kind, r.data.mode ?? r.data.reason])).toEqual([
      ["cap_restart_wait", "virtual"],
      ["cap_restart_wait_lost", "closed"],
      ["cap_restart_game", "virtual"],
      ["cap_restart_check", "virtual"],
    ]);
    expect(h.records[2]?.data).toMatchObject({ minutes: 3, link: "up", lastGameS: 4, waitLost: true });
    expect(h.records[3]?.data).toEqual({ mode: "virtual", afterS: 300, sent: 0, noSocket: 0, other: 0, link: "up" });
    expect(h.arms).toEqual([]);
    expect(h.logs).toEqual([]);
  });
});

describe("keep-alive during the rest", () => {
  it("leaves the rounds of the copies skipped during the rest to them", async () => {
    const h = harness();
    h.disarm();
    h.keepAlive.capStopped({ ...DEFAULT_CAPS }, 0, 10, Date.now());
    await vi.advanceTimersByTimeAsync(30_000 + 5 * 60_000);
    expect(h.keepAlive.resting).toBe(true);
    h.keepAlive.reserve("t12", `t12-${Date.now()}`);
    await h.keepAlive.tick(Date.now());
    expect(h.placed.map((bet) => bet.tableId)).toEqual(["t10"]);
  });
});
