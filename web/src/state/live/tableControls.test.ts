// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeLiveTransport } from "../../client/fakeLiveTransport";
import { LiveClient } from "../../client/liveClient";
import { RunLedger } from "../../domain/server";
import type { LiveStrategy } from "../../domain/strategy";
import { SessionController } from "../session";
import { scriptedClient } from "../testBridge";
import { ledgerServer } from "../testServer";
import { LiveController } from "./liveController";

const NO_RULES: Partial<LiveStrategy> = { roomMode: "picture", resetTargetProfit: 0 };

function feed() {
  const { transport, deliver } = fakeLiveTransport();
  const send = (events: object[]) => deliver({ type: "events", events });
  const open = (roundId: string, seconds = 10, tableId = "evo_a") =>
    send([{ kind: "betsopen", at: new Date().toISOString(), tableId, roundId, seconds }]);
  return { client: new LiveClient(transport), open };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

async function localRun() {
  const live = feed();
  const controller = new LiveController(new SessionController(null), live.client);
  controller.setStrategy(NO_RULES);
  await controller.startVirtual();
  return { controller, live };
}

/** A run on a ledger's server whose one method, when named, is refused with the code. */
async function serverRun(refused?: { method: string; code: string; status: number }) {
  let ids = 0;
  const ledger = new RunLedger({ newId: () => (++ids).toString(16).padStart(32, "0") });
  const serve = ledgerServer(ledger);
  const { client } = scriptedClient((command, payload) =>
    command === refused?.method
      ? { error: { code: refused.code, message: "x", status: refused.status } }
      : serve(command, payload),
  );
  const session = new SessionController(client);
  const live = feed();
  const controller = new LiveController(session, live.client);
  await session.boot();
  await vi.advanceTimersByTimeAsync(10);
  controller.setStrategy(NO_RULES);
  await controller.startVirtual();
  const texts = () => controller.state.logs.map((line) => line.text);
  return { controller, live, ledger, texts };
}

describe("manual bets", () => {
  it.each([
    [7_000, true],
    [7_500, false],
  ])("after %i ms of a 10 s round is taken: %s", async (waited, taken) => {
    const { controller, live } = await localRun();
    live.open("r1");
    vi.advanceTimersByTime(waited);
    expect((await controller.placeManualBet("evo_a", "P")).ok).toBe(taken);
  });

  it("refuses the other side of a round that holds a bet", async () => {
    const { controller, live } = await localRun();
    live.open("r1");
    await controller.placeManualBet("evo_a", "P");
    expect(await controller.placeManualBet("evo_a", "B")).toEqual({
      ok: false,
      reason: "⚠️ [evo_a] 양쪽(플레이어/뱅커)에 모두 베팅할 수 없습니다.",
    });
  });

  it("places a press meant for one round only on that round", async () => {
    const { controller, live } = await localRun();
    live.open("r1");
    live.open("r2");
    expect(await controller.placeManualBet("evo_a", "P", "r1")).toEqual({
      ok: false,
      reason: "⚠️ [evo_a] 누른 회차의 베팅이 마감되어 다음 회차에는 걸지 않았습니다.",
    });
    expect(controller.state.bets).toEqual([]);
    expect((await controller.placeManualBet("evo_a", "P", "r2")).ok).toBe(true);
  });

  it("gives the stake back when the last manual bet is cancelled", async () => {
    const { controller, live } = await localRun();
    live.open("r1");
    await controller.placeManualBet("evo_a", "P");
    expect(controller.state.ledger.balance).toBe(10_000_000 - 5_000);
    await controller.cancelLastManual();
    expect(controller.state.ledger).toMatchObject({ balance: 10_000_000, pending: 0 });
  });

  it("cancels at once every bet whose table still takes bets for three seconds or more", async () => {
    const { controller, live } = await localRun();
    live.open("r1", 10, "evo_a");
    live.open("q1", 4, "evo_b");
    await controller.placeManualBet("evo_a", "P");
    await controller.placeManualBet("evo_b", "B");
    vi.advanceTimersByTime(1_500);
    expect(await controller.cancelAll()).toBe(1);
    expect(controller.state.bets.map((bet) => [bet.tableId, bet.outcome])).toEqual([
      ["evo_a", "cancelled"],
      ["evo_b", "pending"],
    ]);
    expect(controller.state.ledger).toMatchObject({ balance: 10_000_000 - 5_000, pending: 5_000 });
    expect(controller.state.logs.at(-1)?.text).toBe("마감 전 베팅 1건을 취소했습니다.");
  });

  it("leaves the balance as it was when the server refuses the bet", async () => {
    const { controller, live } = await serverRun({ method: "live.bet", code: "bets_locked", status: 409 });
    expect(controller.state.mode).toBe("server");
    live.open("r1");
    const before = controller.state.ledger;
    const placing = controller.placeManualBet("evo_a", "B");
    await vi.advanceTimersByTimeAsync(300);
    expect(await placing).toEqual({ ok: false, reason: "마감 3초 전에는 베팅할 수 없습니다." });
    expect(controller.state.ledger).toEqual(before);
    expect(controller.state.bets).toHaveLength(0);
  });
});

describe("a manual bet on a roulette table of a server run", () => {
  it("is refused here and never reaches the server", async () => {
    const { controller, live, texts } = await serverRun();
    const bet = vi.spyOn(controller.session.client as NonNullable<typeof controller.session.client>, "liveBet");
    live.open("r1", 10, "rou_1");
    const before = controller.state.ledger;
    const placing = controller.placeManualBet("rou_1", "B");
    await vi.advanceTimersByTimeAsync(300);
    const reason = "⚠️ [rou_1] 룰렛 테이블은 서버 기록 실행에서 수동 베팅을 받지 않습니다.";
    expect(await placing).toEqual({ ok: false, reason });
    expect(texts()).toContain(reason);
    expect(bet).not.toHaveBeenCalled();
    expect(controller.state.bets).toHaveLength(0);
    expect(controller.state.ledger).toEqual(before);
  });
});

describe("a manual bet while real play is armed", () => {
  it("goes out as a real order once the server took it", async () => {
    const { controller, live } = await serverRun();
    vi.spyOn(controller.real, "view", "get").mockReturnValue({ ...controller.real.view, armed: true });
    const placeBet = vi.spyOn(controller.real, "placeBet").mockResolvedValue(undefined);
    live.open("r1");
    const placing = controller.placeManualBet("evo_a", "B");
    await vi.advanceTimersByTimeAsync(300);
    expect((await placing).ok).toBe(true);
    const bet = controller.state.bets.find((each) => each.origin === "manual");
    expect(placeBet).toHaveBeenCalledWith(
      expect.objectContaining({ betId: bet?.id, tableId: "evo_a", roundId: "r1", side: "B", origin: "manual" }),
    );
  });

  it("refuses the other side of a round that a real order holds", async () => {
    const { controller, live } = await serverRun();
    live.open("r1");
    const order = { tableId: "evo_a", roundId: "r1", side: "P", cancel: false, state: "sent" };
    vi.spyOn(controller.real, "view", "get").mockReturnValue({
      ...controller.real.view,
      armed: true,
      orders: [order as never],
    });
    controller.store.setState({ runMode: "real" });
    expect(await controller.placeManualBet("evo_a", "B")).toEqual({
      ok: false,
      reason: "⚠️ [evo_a] 양쪽(플레이어/뱅커)에 모두 베팅할 수 없습니다.",
    });
  });
});

describe("excluding a table on a server run", () => {
  it("waits until the server knows the table, then leaves it out there", async () => {
    const { controller, live, ledger, texts } = await serverRun();
    const excluding = controller.excludeTable("evo_a");
    await excluding;
    expect(controller.state.tableStates.evo_a?.stop?.reason).toBe("excluded");
    expect(texts().at(-1)).toBe(
      "⏳ [evo_a] 서버가 아직 이 테이블을 모릅니다 — 확인되는 대로 빼기를 보냅니다. (그때까지 서버 판단은 계속됩니다)",
    );
    live.open("r1");
    await vi.advanceTimersByTimeAsync(2_000);
    expect(texts()).toContain("🚫 [evo_a] 빼기를 서버에 반영했습니다.");
    const snapshot = ledger.snapshot(controller.state.sessionId ?? "", Date.now());
    expect(snapshot.ok && snapshot.value.tables).toMatchObject([{ tableId: "evo_a", stop: { reason: "excluded" } }]);
    expect(controller.state.tableStates.evo_a?.stop?.reason).toBe("excluded");
  });

  it("gives up after 20 s when the server still does not know the table", async () => {
    const { controller, texts } = await serverRun();
    await controller.excludeTable("evo_a");
    await vi.advanceTimersByTimeAsync(20_000);
    expect(controller.state.tableStates.evo_a?.stop).toBeNull();
    expect(texts().at(-1)).toBe(
      "[evo_a] 서버가 이 테이블을 20초 동안 알지 못해 빼기를 반영하지 못했습니다. 회차가 열린 뒤 다시 눌러 주십시오.",
    );
  });

  it("takes the mark away when the server refuses the exclusion", async () => {
    const { controller, live, texts } = await serverRun({
      method: "live.tableExclude",
      code: "storage_busy",
      status: 503,
    });
    live.open("r1");
    await vi.advanceTimersByTimeAsync(2_000);
    await controller.excludeTable("evo_a");
    expect(controller.state.tableStates.evo_a?.stop).toBeNull();
    expect(texts().at(-1)).toBe("[evo_a] 서버에 빼기를 반영하지 못했습니다. (storage_busy)");
  });
});
