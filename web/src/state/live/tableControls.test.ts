// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LiveClient, type LiveTransport } from "../../client/liveClient";
import { RunLedger } from "../../domain/server";
import type { LiveStrategy } from "../../domain/strategy";
import { SessionController } from "../session";
import { scriptedClient } from "../testBridge";
import { ledgerServer } from "../testServer";
import { LiveController } from "./liveController";

const NO_RULES: Partial<LiveStrategy> = { roomMode: "picture", resetTargetProfit: 0 };

function feed() {
  let listener: (message: unknown) => void = () => {};
  const transport: LiveTransport = {
    open: async () => null,
    close: async () => null,
    onMessage: (next) => {
      listener = next;
      return undefined;
    },
  };
  const send = (events: object[]) => listener({ type: "events", events });
  const open = (roundId: string, seconds = 10) =>
    send([{ kind: "betsopen", at: new Date().toISOString(), tableId: "evo_a", roundId, seconds }]);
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

  it("gives the stake back when the last manual bet is cancelled", async () => {
    const { controller, live } = await localRun();
    live.open("r1");
    await controller.placeManualBet("evo_a", "P");
    expect(controller.state.ledger.balance).toBe(10_000_000 - 5_000);
    await controller.cancelLastManual();
    expect(controller.state.ledger).toMatchObject({ balance: 10_000_000, pending: 0 });
  });

  it("leaves the balance as it was when the server refuses the bet", async () => {
    let ids = 0;
    const ledger = new RunLedger({ newId: () => (++ids).toString(16).padStart(32, "0") });
    const serve = ledgerServer(ledger);
    const { client } = scriptedClient((command, payload) =>
      command === "live.bet" ? { error: { code: "bets_locked", message: "x", status: 409 } } : serve(command, payload),
    );
    const session = new SessionController(client);
    const live = feed();
    const controller = new LiveController(session, live.client);
    await session.boot();
    await vi.advanceTimersByTimeAsync(10);
    controller.setStrategy(NO_RULES);
    await controller.startVirtual();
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
