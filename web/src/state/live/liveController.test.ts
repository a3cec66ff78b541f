// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Dealer } from "../../../../practice/dealer/dealer";
import { fakeLiveTransport } from "../../client/fakeLiveTransport";
import { LiveClient, type LiveTransport } from "../../client/liveClient";
import { DEFAULT_CAPS } from "../../domain/real";
import { RunLedger } from "../../domain/server";
import type { LiveStrategy } from "../../domain/strategy";
import { copyExecution as copyExecutionLink, followPace } from "../ai/liveLinks";
import { SessionController } from "../session";
import { KEYS } from "../storage";
import { scriptedClient } from "../testBridge";
import { ledgerServer } from "../testServer";
import { LiveController } from "./liveController";

const STRATEGY: Partial<LiveStrategy> = {
  entries: [
    { id: "p", pattern: ["P"], bet: "B" },
    { id: "b", pattern: ["B"], bet: "P" },
  ],
  resetTargetProfit: 0,
};

function fakeLive(ordering: Pick<LiveTransport, "arm" | "send"> = {}) {
  const { transport, deliver } = fakeLiveTransport(ordering);
  return {
    client: new LiveClient(transport),
    transport,
    send: (events: object[]) => deliver({ type: "events", events }),
    message: deliver,
  };
}

/** Deals rounds on two tables as the vendor page would publish them. */
function dealRounds(send: (events: object[]) => void, rounds: number, seed = 11) {
  const dealers = [new Dealer(seed), new Dealer(seed + 1)];
  send([
    {
      kind: "tables",
      tables: ["evo_a", "evo_b"].map((id) => ({ id, name: id.slice(4), provider: "evolution", gameType: "baccarat" })),
    },
  ]);
  return async () => {
    for (let round = 0; round < rounds; round += 1) {
      const opens: object[] = [];
      const results: object[] = [];
      for (const [index, dealer] of dealers.entries()) {
        const dealt = dealer.deal();
        const tableId = index === 0 ? "evo_a" : "evo_b";
        const roundId = `${dealt.shoe}-${dealt.round}`;
        const at = new Date(Date.now()).toISOString();
        if (dealt.round === 1) opens.push({ kind: "shuffle", at, tableId });
        opens.push({ kind: "betsopen", at, tableId, roundId, seconds: 12 });
        const score = { player: dealt.player.total, banker: dealt.banker.total };
        results.push({ kind: "result", at, tableId, roundId, result: dealt.winner, score, natural: dealt.natural });
      }
      send(opens);
      await vi.advanceTimersByTimeAsync(1_500);
      send(results);
      await vi.advanceTimersByTimeAsync(1_500);
    }
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => vi.useRealTimers());

let ids = 0;
const newId = () => (++ids).toString(16).padStart(32, "0");

/** A signed-in page; with `engineLate` its live engine starts once the sign-in is done, as the page loads it. */
async function connected(
  script: Parameters<typeof scriptedClient>[0],
  ordering: Parameters<typeof fakeLive>[0] = {},
  engineLate = false,
) {
  const { client } = scriptedClient(script);
  const session = new SessionController(client);
  const live = fakeLive(ordering);
  if (engineLate) await session.boot();
  const controller = new LiveController(session, live.client);
  if (!engineLate) await session.boot();
  await vi.advanceTimersByTimeAsync(10);
  return { session, controller, live };
}

describe("a virtual run", () => {
  it("runs on the server with the same profit as the local engine over the same dealt rounds", async () => {
    const ledger = new RunLedger({ newId });
    const server = await connected(ledgerServer(ledger));
    server.controller.setStrategy(STRATEGY);
    const playServer = dealRounds(server.live.send, 40);
    expect(await server.controller.startVirtual()).toEqual({ ok: true });
    expect(server.controller.state).toMatchObject({ run: "running", mode: "server" });
    await playServer();
    await server.controller.stop();
    await vi.advanceTimersByTimeAsync(2_000);

    const localLive = fakeLive();
    const offline = new LiveController(new SessionController(null), localLive.client);
    offline.setStrategy(STRATEGY);
    const playLocal = dealRounds(localLive.send, 40);
    expect(await offline.startVirtual()).toEqual({ ok: true });
    expect(offline.state.mode).toBe("local");
    await playLocal();

    const serverProfit = server.controller.state.ledger.profit;
    expect(server.controller.state.ledger.totalStaked).toBeGreaterThan(0);
    expect(serverProfit).toBe(offline.state.ledger.profit);
    expect(server.controller.state.stopConfirm?.phase).toBe("confirmed");
    expect(server.controller.state.logs.map((line) => line.text)).toContain(
      "🔄 [초기화] 오토 베팅 중지 - 모든 상태 원점 초기화",
    );
  });

  it.each([
    ["server", async () => await connected(ledgerServer(new RunLedger({ newId })))],
    [
      "local",
      async () => {
        const live = fakeLive();
        return { controller: new LiveController(new SessionController(null), live.client), live };
      },
    ],
  ])("settles the bets of a %s run stopped while they waited, and its summary follows", async (_, open) => {
    const { controller, live } = await open();
    controller.setStrategy(STRATEGY);
    await controller.startVirtual();
    await dealRounds(live.send, 3)();
    const at = new Date().toISOString();
    live.send(["evo_a", "evo_b"].map((tableId) => ({ kind: "betsopen", at, tableId, roundId: "9-9", seconds: 12 })));
    await vi.advanceTimersByTimeAsync(1_500);
    await controller.stop();
    expect(controller.state.runSummary).toMatchObject({ pendingBets: true });
    const staked = controller.state.runSummary?.staked ?? 0;

    live.send(
      ["evo_a", "evo_b"].map((tableId) => ({
        kind: "result",
        at,
        tableId,
        roundId: "9-9",
        result: "P",
        score: { player: 8, banker: 2 },
        natural: true,
      })),
    );
    await vi.advanceTimersByTimeAsync(1_500);
    const { ledger: figures, runSummary } = controller.state;
    expect(figures.pending).toBe(0);
    expect(runSummary).toMatchObject({ pendingBets: false, staked: figures.totalStaked, profit: figures.profit });
    expect(staked).toBe(figures.totalStaked);
    expect(controller.state.resultFlash.evo_a?.tone).toMatch(/win|lose/);
  });

  it("runs again when the server restarts a run it stopped at its profit cap", async () => {
    const ledger = new RunLedger({ newId });
    const { controller, live } = await connected(ledgerServer(ledger));
    controller.setStrategy({ ...STRATEGY, stopWin: 5_000, restartAfterMinutes: 1 });
    await controller.startVirtual();
    await dealRounds(live.send, 30)();
    const texts = () => controller.state.logs.map((line) => line.text);
    expect(texts()).toContain("수익 상한에 도달해 서버가 자동 판단을 멈췄습니다.");
    await vi.advanceTimersByTimeAsync(63_000);
    expect(controller.state.run).toBe("running");
    expect(texts()).toContain(
      "🚀 [자동 재시작] 재시작 타임 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을 재개합니다.",
    );
    const restart = controller.journal.entries.filter((entry) => entry.kind.startsWith("cap_restart"));
    // The restarted run, still above its cap, stops and waits again.
    expect(restart.map((entry) => entry.kind).slice(0, 2)).toEqual(["cap_restart_wait", "cap_restart_game"]);
  });

  it("falls back to the local engine when the host cannot save the strategy", async () => {
    const ledger = new RunLedger({ newId });
    const serve = ledgerServer(ledger);
    const { controller } = await connected((command, payload) =>
      command === "live.strategy.set"
        ? { error: { code: "unsupported_command", message: "x", status: 501 } }
        : serve(command, payload),
    );
    controller.setStrategy(STRATEGY);
    expect(await controller.startVirtual()).toEqual({ ok: true });
    expect(controller.state.mode).toBe("local");
    expect(
      controller.state.logs.some((line) => line.text.startsWith("서버 기록을 쓸 수 없어 이 PC 에서만 계산합니다.")),
    ).toBe(true);
    expect(ledger.current(Date.now())).toBeNull();
  });

  it.each([
    ["before", false],
    ["after", true],
  ])("resumes a server run after a reload, the engine started %s the sign-in", async (_, engineLate) => {
    const ledger = new RunLedger({ newId });
    const first = await connected(ledgerServer(ledger));
    first.controller.setStrategy(STRATEGY);
    const play = dealRounds(first.live.send, 5);
    await first.controller.startVirtual();
    await play();
    const at = new Date().toISOString();
    first.live.send(
      ["evo_a", "evo_b"].map((tableId) => ({ kind: "betsopen", at, tableId, roundId: "9-9", seconds: 12 })),
    );
    await vi.advanceTimersByTimeAsync(1_500);
    const sessionId = first.controller.state.sessionId;
    const waiting = first.controller.state.bets.filter((bet) => bet.outcome === "pending").map((bet) => bet.id);
    expect(waiting.length).toBeGreaterThan(0);

    const reloaded = await connected(ledgerServer(ledger), {}, engineLate);
    expect(reloaded.session.state.auth.status).toBe("connected");
    await vi.advanceTimersByTimeAsync(100);
    expect(reloaded.controller.state).toMatchObject({ run: "running", mode: "server", sessionId });
    // The steps and the waiting bets are the server's, not a fresh page's.
    expect(reloaded.controller.state.bets.map((bet) => bet.id)).toEqual(waiting);
    expect(reloaded.controller.state.tableStates).toEqual(first.controller.state.tableStates);
    expect(reloaded.controller.state.logs.map((line) => line.text)).toContain(
      "앱을 다시 켜서 돌던 가상 실행을 그대로 이어갑니다.",
    );
  });

  it("resumes as a real run when the snapshot brings a real state without real caps", async () => {
    const ledger = new RunLedger({ newId });
    const first = await connected(ledgerServer(ledger));
    first.controller.setStrategy(STRATEGY);
    await first.controller.startVirtual();
    const serve = ledgerServer(ledger);
    const reloaded = await connected((command, payload) => {
      const answer = serve(command, payload);
      if (command !== "live.snapshot" || typeof answer !== "object" || !("data" in answer)) return answer;
      const data = answer.data as { session: Record<string, unknown> };
      return { data: { ...data, session: { ...data.session, realCaps: null, real: { realProfit: -5_000 } } } };
    });
    await vi.advanceTimersByTimeAsync(100);
    expect(reloaded.controller.state).toMatchObject({ run: "running", runMode: "real" });
    expect(reloaded.controller.real.view).toMatchObject({ armed: false, resuming: true, realProfit: -5_000 });
    expect(reloaded.controller.state.logs.map((line) => line.text)).toContain(
      "앱을 다시 켜서 돌던 실베팅 실행을 그대로 이어갑니다.",
    );
  });

  it("refuses to start without rules, saying why", async () => {
    const controller = new LiveController(new SessionController(null), null);
    expect(await controller.startVirtual()).toEqual({ ok: false, reason: "활성 서식이 없어 자동 판단이 없습니다" });
    expect(controller.state.logs.at(-1)?.text).toBe(
      "🛑 [오류] 활성 서식이 없어 자동 판단이 없습니다 (설정 탭 → 서식 관리)",
    );
  });

  it("marks the game link down until a round event dated after it, and keeps the feed's time coarsely", () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    const start = Date.now();
    const iso = (ms: number) => new Date(start + ms).toISOString();
    live.send([{ kind: "shuffle", at: iso(0), tableId: "evo_a" }]);
    expect(controller.state.lastTableEventAt).toBe(start);
    vi.advanceTimersByTime(4_000);
    live.send([{ kind: "connection", at: iso(4_000), state: "disconnected", reason: "socket_lost" }]);
    live.send([{ kind: "shuffle", at: iso(3_000), tableId: "evo_a" }]);
    live.send([{ kind: "tables", tables: [{ id: "evo_a", name: "A", provider: "evolution", gameType: "baccarat" }] }]);
    expect(controller.state).toMatchObject({ linkDownSince: start + 4_000, lastTableEventAt: start });
    vi.advanceTimersByTime(1_000);
    live.send([{ kind: "betsopen", at: iso(5_000), tableId: "evo_a", roundId: "r1", seconds: 10 }]);
    expect(controller.state).toMatchObject({ linkDownSince: null, lastTableEventAt: start + 5_000 });
  });

  it("takes a flowing feed for a link that is up until the page or the window says otherwise", () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    expect(controller.state.connection).toBeNull();
    // The multiplay page never tells its link: its tables and rounds are the sign.
    live.send([{ kind: "tables", tables: [{ id: "evo_a", name: "A", provider: "evolution", gameType: "baccarat" }] }]);
    expect(controller.state.connection).toBe("connected");
    // A link state the page does tell holds over the feed.
    live.send([{ kind: "connection", at: new Date().toISOString(), state: "reconnecting" }]);
    live.send([{ kind: "shuffle", at: new Date().toISOString(), tableId: "evo_a" }]);
    expect(controller.state.connection).toBe("reconnecting");
    live.send([{ kind: "connection", at: new Date().toISOString(), state: "connected" }]);
    live.message({ type: "state", state: "closed", reason: null, at: new Date().toISOString() });
    expect(controller.state.connection).toBe("disconnected");
  });

  it("shows the vendor's balance, and a jump of it only as a warning", () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    const at = new Date().toISOString();
    live.send([{ kind: "balance", at, amount: 500_000, source: "dom" }]);
    expect(controller.state.realBalance?.amount).toBe(500_000);
    expect(controller.state.logs).toEqual([]);
    live.send([{ kind: "balance", at, amount: 1_700_000, source: "dom", jump: true, delta: 1_200_000 }]);
    expect(controller.state.realBalance?.amount).toBe(1_700_000);
    expect(controller.state.logs.at(-1)).toMatchObject({
      tone: "warn",
      text: "⚠️ [잔액 표시 불연속] 표시 잔액이 1,200,000원 튀었습니다(업체 창 이동·재접속). 표시만 갱신하고 실베팅 손익·잔액 하한 계산에는 쓰지 않습니다.",
    });
  });

  it("does not say the server recorded the reason of a local run's stop", async () => {
    const localLive = fakeLive();
    const controller = new LiveController(new SessionController(null), localLive.client);
    controller.setStrategy({ ...STRATEGY, stopWin: 5_000, restartAfterMinutes: 1 });
    const play = dealRounds(localLive.send, 60);
    await controller.startVirtual();
    await play();
    const summary = controller.state.logs.find((line) => line.text.startsWith("가상베팅을 종료했습니다."));
    expect(summary?.sub).toContain("↳ 종료 사유 수익 상한 도달");
    expect(summary?.sub).not.toContain("서버 기록");
    expect(controller.state.logs.map((line) => line.text)).toContain(
      "🚀 [자동 재시작] 타이머 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을(를) 재개합니다.",
    );
  });

  it("restarts a local run after the operator's stop only when started again", async () => {
    const localLive = fakeLive();
    const controller = new LiveController(new SessionController(null), localLive.client);
    controller.setStrategy({ ...STRATEGY, restartAfterMinutes: 1 });
    await controller.startVirtual();
    await controller.stop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(controller.state.run).toBe("stopped");
  });

  it("tells the server when no shown table is left, and stops when it does not take it", async () => {
    const ledger = new RunLedger({ newId });
    const serve = ledgerServer(ledger);
    let answerNone = true;
    const { controller, live } = await connected((command, payload) =>
      command === "live.targetsNone" && !answerNone ? { data: {} } : serve(command, payload),
    );
    controller.setStrategy(STRATEGY);
    dealRounds(live.send, 0);
    await controller.startVirtual();
    controller.setTableFilters(["evo_a", "evo_b"], []);
    await vi.advanceTimersByTimeAsync(400);
    expect(controller.state.run).toBe("running");
    const run = ledger.snapshot(controller.state.sessionId ?? "", Date.now());
    expect(run.ok).toBe(true);
    answerNone = false;
    controller.setTableFilters([], []);
    await vi.advanceTimersByTimeAsync(400);
    controller.setTableFilters(["evo_a", "evo_b"], []);
    await vi.advanceTimersByTimeAsync(400);
    expect(controller.state.run).toBe("stopped");
    expect(controller.state.logs.some((line) => line.text.startsWith("실행 대상을 확인하지 못해 중지합니다."))).toBe(
      true,
    );
  });
});

describe("a real run", () => {
  it.each([
    [
      { code: "daily_loss_limit", message: "Today's losses reached the daily limit.", status: 409 },
      "오늘 손실이 하루 한도 200,000원에 닿아 멈췄습니다. 내일 다시 켤 수 있습니다.",
    ],
    [{ code: "client_too_old", message: "client_too_old", status: 409 }, "새 버전을 설치해야 실베팅을 켤 수 있습니다."],
    [{ code: "live_api_unavailable", message: "x", status: 501 }, "서버 연결을 확인한 뒤 실베팅을 다시 켜세요."],
  ])("that the server will not start tells the operator why in the arming's words (%o)", async (error, text) => {
    const serve = ledgerServer(new RunLedger({ newId }));
    const arm = vi.fn().mockResolvedValue({ bindingId: "bind-1" });
    const { controller, live } = await connected(
      (command, payload) => (command === "live.start" ? { error } : serve(command, payload)),
      { arm, send: vi.fn() },
    );
    controller.setStrategy(STRATEGY);
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    const caps = { perBet: 80_000, perSession: 0, maxTables: 3, lossLimit: 300_000, balanceFloor: 5_000 };
    expect(await controller.armReal("player1", { ...caps, dailyLossLimit: 200_000 })).toEqual({
      ok: false,
      reason: text,
    });
    const texts = controller.state.logs.map((line) => line.text);
    expect(texts).toContain(`⚠️ [실베팅 켜기] ${text}`);
    expect(texts.filter((line) => line.startsWith("서버 기록을 시작하지 못했습니다"))).toEqual([]);
    expect(arm).not.toHaveBeenCalledWith(expect.objectContaining({ enabled: true }));
  });
});

describe("the start's guards on every road", () => {
  it("refuses a real start without a ladder as the virtual one, before the server hears of a run", async () => {
    const calls: string[] = [];
    const serve = ledgerServer(new RunLedger({ newId }));
    const arm = vi.fn().mockResolvedValue({ bindingId: "bind-1" });
    const { controller, live } = await connected(
      (command, payload) => {
        calls.push(command);
        return serve(command, payload);
      },
      { arm, send: vi.fn() },
    );
    controller.setStrategy({ ...STRATEGY, ladder: [] });
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    const text = "🛑 [오류] 단계별 금액 설정이 누락되었습니다! (설정 탭 확인)";
    expect(await controller.startVirtual()).toEqual({ ok: false, reason: text });
    // The dialog, the phone and the restart after the profit cap all arm through here.
    expect(await controller.armReal("player1", { ...DEFAULT_CAPS })).toEqual({ ok: false, reason: text });
    expect(calls.filter((command) => command.startsWith("live.strategy.set") || command === "live.start")).toEqual([]);
    expect(arm).not.toHaveBeenCalledWith(expect.objectContaining({ enabled: true }));
    expect(controller.state.logs.filter((line) => line.text === text)).toHaveLength(2);
    expect(controller.real.view.armed).toBe(false);
  });

  it.each<[{ known: boolean; paces?: number; served?: number }, boolean]>([
    [{ known: true, paces: 1 }, true],
    [{ known: true, paces: 0 }, false],
    [{ known: false, served: 1 }, true],
  ])("starts a run without patterns when an AI is followed (%o)", async (follows, started) => {
    followPace.setState({
      known: follows.known,
      aiOnlyAt: null,
      paces: Array.from({ length: follows.paces ?? 0 }, (_, index) => ({
        aiId: `evo-${index}`,
        name: "AI",
        everyMinutes: null,
        lastPickAt: null,
        startedAt: null,
        maxBet: null,
      })),
    });
    const serve = ledgerServer(new RunLedger({ newId }));
    const served = Array.from({ length: follows.served ?? 0 }, () => ({ aiId: "evo-x" }));
    const { controller } = await connected((command, payload) => {
      if (command === "bridge.status") {
        const status = { appVersion: "0.20.127", serverOrigin: "https://x.test" };
        return { data: { ...status, capabilities: ["live.events", "ai.league"] } };
      }
      return command === "ai.follows" ? { data: { follows: served, history: [] } } : serve(command, payload);
    });
    expect((await controller.startVirtual()).ok).toBe(started);
    followPace.setState({ known: false, paces: [] });
  });
});

describe("an armed real run", () => {
  it("disarms while the game link is down and arms the same run again 1.5 s after a round event says it is back", async () => {
    const arm = vi.fn().mockResolvedValue({ bindingId: "bind-1" });
    const { controller, live } = await connected(ledgerServer(new RunLedger({ newId })), { arm, send: vi.fn() });
    controller.setStrategy(STRATEGY);
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    expect(await controller.armReal("player1", { ...DEFAULT_CAPS })).toEqual({ ok: true });
    const sessionId = controller.state.sessionId;
    const armings = () => arm.mock.calls.filter(([options]) => options.enabled === true && !options.report);

    live.send([{ kind: "connection", at: new Date().toISOString(), state: "disconnected" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.real.view).toMatchObject({ armed: false, resuming: true });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(armings()).toHaveLength(1);

    const at = new Date(Date.now() + 1).toISOString();
    live.send([{ kind: "betsopen", at, tableId: "evo_a", roundId: "1-1", seconds: 12 }]);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(controller.real.view.armed).toBe(true);
    expect(armings()).toHaveLength(2);
    expect(controller.state.sessionId).toBe(sessionId);
    // The page tells no link state when it is back: the round event says so, and the title bar no longer reads down.
    expect(controller.state.connection).toBe("connected");
  });

  it("is switched off when the server can no longer record the run, and sends no order after", async () => {
    const serve = ledgerServer(new RunLedger({ newId }));
    let recording = true;
    const arm = vi.fn().mockResolvedValue({ bindingId: "bind-1" });
    const send = vi.fn();
    const { controller, live } = await connected(
      (command, payload) =>
        command === "live.events" && !recording
          ? { error: { code: "live_api_unavailable", message: "x", status: 501 } }
          : serve(command, payload),
      { arm, send },
    );
    controller.setStrategy(STRATEGY);
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    await controller.armReal("player1", { ...DEFAULT_CAPS });
    recording = false;
    await dealRounds(live.send, 2)();
    expect(controller.state.mode).toBe("local");
    expect(controller.real.view.armed).toBe(false);
    expect(controller.state.logs.map((line) => line.text)).toContain(
      "🛑 [실베팅 꺼짐] 서버 판단을 쓸 수 없어 실베팅을 껐습니다.",
    );
    expect(send).not.toHaveBeenCalled();
  });

  it("holds new orders and copies once an upload's reply brings the run's lock, and arms no more", async () => {
    const serve = ledgerServer(new RunLedger({ newId }));
    let locked = false;
    const arm = vi.fn().mockResolvedValue({ bindingId: "bind-1" });
    const { controller, live } = await connected(
      (command, payload) => {
        const answer = serve(command, payload);
        if (command !== "live.events" || !locked || answer === "hang" || !("data" in answer)) return answer;
        const lock = { sessionId: payload.id, enabled: true, mode: "settlement_only", enabledAt: null };
        return { data: { ...(answer.data as object), feedProtection: lock } };
      },
      { arm, send: vi.fn() },
    );
    controller.setStrategy(STRATEGY);
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    expect(await controller.armReal("player1", { ...DEFAULT_CAPS })).toEqual({ ok: true });
    await dealRounds(live.send, 1)();
    expect(controller.review.held).toBe(false);
    locked = true;
    await dealRounds(live.send, 1, 21)();
    expect(controller.review.held).toBe(true);
    await controller.real.disarm("user");
    expect(await controller.armReal("player1", { ...DEFAULT_CAPS })).toMatchObject({ ok: false });
  });

  it("tells what becomes of real play when the program closes a hung vendor window", async () => {
    const arm = vi.fn().mockResolvedValue({ bindingId: "bind-1" });
    const { controller, live } = await connected(ledgerServer(new RunLedger({ newId })), { arm, send: vi.fn() });
    controller.setStrategy(STRATEGY);
    live.message({ type: "state", state: "open", reason: null, at: Date.now() });
    await controller.armReal("player1", { ...DEFAULT_CAPS });
    live.message({ type: "state", state: "closed", reason: "unresponsive", at: new Date().toISOString() });
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.logs.find((line) => line.text.startsWith("⚠️ 업체 창이 멈춰서"))).toMatchObject({
      text: "⚠️ 업체 창이 멈춰서 프로그램이 같은 화면으로 다시 엽니다",
      sub: "↳ 창이 다시 열리면 실베팅은 저절로 다시 켜집니다.",
    });
    expect(controller.real.view).toMatchObject({ armed: false, resuming: true });
  });
});

describe("the run's tables", () => {
  it("decides only on the tables the operator chose, on the server as on this page", async () => {
    const ledger = new RunLedger({ newId });
    const { controller, live } = await connected(ledgerServer(ledger));
    controller.setStrategy(STRATEGY);
    const play = dealRounds(live.send, 6);
    controller.setTargets(["evo_b"]);
    expect(await controller.startVirtual()).toEqual({ ok: true });
    await play();
    expect(controller.state.bets.length).toBeGreaterThan(0);
    expect(new Set(controller.state.bets.map((bet) => bet.tableId))).toEqual(new Set(["evo_b"]));

    const local = fakeLive();
    const offline = new LiveController(new SessionController(null), local.client);
    offline.setStrategy(STRATEGY);
    const playLocal = dealRounds(local.send, 6);
    await offline.startVirtual();
    await playLocal();
    expect(new Set(offline.state.bets.map((bet) => bet.tableId))).toEqual(new Set(["evo_b"]));
  });

  it("does not start a run whose tables the server did not take", async () => {
    const ledger = new RunLedger({ newId });
    const serve = ledgerServer(ledger);
    const { controller, live } = await connected((command, payload) =>
      command === "live.targets"
        ? { error: { code: "storage_busy", message: "x", status: 503 } }
        : serve(command, payload),
    );
    controller.setStrategy(STRATEGY);
    dealRounds(live.send, 0);
    controller.setTargets(["evo_a"]);
    expect(await controller.startVirtual()).toEqual({
      ok: false,
      reason: "실행 대상을 확인하지 못했거나 시작이 취소되었습니다.",
    });
    expect(controller.state.run).toBe("stopped");
    expect(ledger.list(Date.now())).toMatchObject([{ state: "stopped" }]);
  });

  it("sends a new server run the known tables and every speed room's road before the rounds", async () => {
    const ledger = new RunLedger({ newId });
    const serve = ledgerServer(ledger);
    const uploaded: { kind: string; tableId?: string; beads?: string[] }[] = [];
    const { controller, live } = await connected((command, payload) => {
      if (command === "live.events") uploaded.push(...((payload.body as { events: [] }).events ?? []));
      return serve(command, payload);
    });
    controller.setStrategy(STRATEGY);
    const at = new Date().toISOString();
    const road = (tableId: string, from: number, beads: string[]) => ({
      kind: "road",
      at,
      tableId,
      shoe: 3,
      from,
      beads,
      source: "lobby",
    });
    live.send([road("spd_12", 1, ["P", "B"]), road("spd_4", 1, ["B"]), road("spd_12", 3, ["T"])]);
    dealRounds(live.send, 0);
    await controller.startVirtual();
    await vi.advanceTimersByTimeAsync(1_500);
    expect(uploaded.map((item) => [item.kind, item.tableId ?? "", (item.beads ?? []).join("")])).toEqual([
      ["tables", "", ""],
      ["road", "spd_4", "B"],
      ["road", "spd_12", "PBT"],
    ]);
  });
});

describe("roulette tables in a server run", () => {
  it("are told to the server neither in the table list nor by their rounds, however they are known", async () => {
    const ledger = new RunLedger({ newId });
    const serve = ledgerServer(ledger);
    const uploaded: { kind: string; tableId?: string; tables?: { id: string }[] }[] = [];
    const { controller, live } = await connected((command, payload) => {
      if (command === "live.events") uploaded.push(...((payload.body as { events: [] }).events ?? []));
      return serve(command, payload);
    });
    controller.setStrategy(STRATEGY);
    const table = (id: string, name: string, gameType = "baccarat") => ({ id, name, provider: "evolution", gameType });
    const roulette = [
      table("evo_r", "Auto", "roulette"),
      table("rou_1", "One"),
      table("sr-rou2", "Two"),
      table("pv-rou3", "Three"),
      table("evo_l", "Lightning ROULETTE"),
      table("evo_k", "한국 룰렛"),
    ];
    const tables = [table("evo_a", "A"), ...roulette];
    live.send([{ kind: "tables", tables }]);
    await controller.startVirtual();
    const at = () => new Date().toISOString();
    live.send([{ kind: "tables", tables }]);
    for (const { id } of tables) live.send([{ kind: "betsopen", at: at(), tableId: id, roundId: "r1", seconds: 12 }]);
    await vi.advanceTimersByTimeAsync(1_500);
    const lists = uploaded.filter((item) => item.kind === "tables");
    expect(lists.length).toBe(2);
    for (const list of lists) expect(list.tables?.map((each) => each.id)).toEqual(["evo_a"]);
    expect(uploaded.filter((item) => item.tableId !== undefined).map((item) => item.tableId)).toEqual(["evo_a"]);
  });
});

describe("a two-step cycle", () => {
  const TWO_STEP: Partial<LiveStrategy> = {
    roomMode: "distribution",
    distributionType: "two_step",
    stopOnWin: true,
    stopOnMaxStepLose: true,
    ladder: [5_000, 10_000],
    resetTargetProfit: 0,
    entries: [
      { id: "p", pattern: ["P"], bet: "P" },
      { id: "b", pattern: ["B"], bet: "P" },
    ],
  };

  /** The rounds after which table a lost 10,000 and b won 5,000, so that the cycle asks. */
  async function playCycle(send: (events: object[]) => void) {
    send([
      {
        kind: "tables",
        tables: ["evo_a", "evo_b"].map((id) => ({ id, name: id, provider: "evolution", gameType: "baccarat" })),
      },
    ]);
    const rounds: [string, "P" | "B"][] = [
      ["evo_a", "P"],
      ["evo_b", "P"],
      ["evo_a", "B"],
      ["evo_a", "B"],
      ["evo_b", "P"],
    ];
    for (const [index, [tableId, outcome]] of rounds.entries()) {
      const at = new Date().toISOString();
      const roundId = `1-${index + 1}`;
      send([{ kind: "betsopen", at, tableId, roundId, seconds: 12 }]);
      await vi.advanceTimersByTimeAsync(1_500);
      const score = outcome === "P" ? { player: 7, banker: 5 } : { player: 5, banker: 7 };
      send([{ kind: "result", at, tableId, roundId, result: outcome, score, natural: false }]);
      await vi.advanceTimersByTimeAsync(1_500);
    }
  }

  it("waits for the operator's word on this page, and ends the run when it is no", async () => {
    const local = fakeLive();
    const controller = new LiveController(new SessionController(null), local.client);
    controller.setStrategy(TWO_STEP);
    await controller.startVirtual();
    await playCycle(local.send);
    expect(controller.state.distribution.cycle).toEqual({ kind: "lose", amount: 5_000, tables: ["evo_a", "evo_b"] });
    await controller.cancelCycle();
    expect(controller.state.run).toBe("stopped");
    expect(controller.state.distribution.cycle).toBeNull();
  });

  it("shows the server's waiting cycle and hands it the operator's word", async () => {
    const ledger = new RunLedger({ newId });
    const { controller, live } = await connected(ledgerServer(ledger));
    controller.setStrategy(TWO_STEP);
    await controller.startVirtual();
    await playCycle(live.send);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(controller.state.distribution.cycle).toEqual({ kind: "lose", amount: 5_000, tables: ["evo_a", "evo_b"] });
    await controller.confirmCycle();
    expect(controller.state.distribution).toMatchObject({ active: true, share: 5_100, cycle: null });
  });
});

describe("stored settings", () => {
  it.each([
    ["unreadable JSON", "{not json"],
    ["a list", "[1, 2]"],
    [
      "an older record",
      JSON.stringify({ roomMode: "solo", ladder: "x", startJumpStep: "9", entries: [{ pattern: ["P"] }] }),
    ],
  ])("start from the defaults, repaired, after %s", (_, stored) => {
    localStorage.setItem(KEYS.liveStrategy, stored);
    const controller = new LiveController(new SessionController(null), null);
    expect(controller.state.strategy).toMatchObject({ roomMode: "multi", startJumpStep: 4, entries: [] });
    expect(controller.state.strategy.ladder.length === 0 || controller.state.strategy.ladder[0] === 5_000).toBe(true);
  });

  it("keeps the operator's patterns across a reload", () => {
    const first = new LiveController(new SessionController(null), null);
    first.setStrategy(STRATEGY);
    const again = new LiveController(new SessionController(null), null);
    expect(again.state.strategy.entries).toHaveLength(2);
  });

  it("turns the patterns off for the AIs alone, keeping them, and logs which only when some were on", () => {
    const controller = new LiveController(new SessionController(null), null);
    controller.setStrategy(STRATEGY);
    // A condition table without a pattern list, as the server may hand it.
    expect(controller.state.strategy.patterns).toEqual([]);
    const names = controller.patternsOffForAi();
    expect(names).toEqual(["서버에서 받은 서식"]);
    expect(controller.state.strategy.patterns).toHaveLength(1);
    expect(controller.state.strategy.patterns.some((p) => p.active)).toBe(false);
    const logged = () => controller.state.logs.filter((line) => line.text.startsWith("[서식 관리] AI 만 걸기"));
    expect(logged().map((line) => line.text)).toEqual([
      `[서식 관리] AI 만 걸기 — 켜 둔 서식을 껐습니다(${names.join(" · ")}). 다시 켜려면 설정 → 서식 관리.`,
    ]);
    expect(controller.patternsOffForAi()).toEqual([]);
    expect(logged()).toHaveLength(1);
  });
});

describe("the tables a run may use and the vendor window", () => {
  it("bets only on the chosen tables, and keeps the choice sorted, or no key for all", async () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    controller.setStrategy(STRATEGY);
    controller.setTargets(["evo_b", "evo_a"]);
    expect(JSON.parse(localStorage.getItem(KEYS.targets) ?? "null")).toEqual(["evo_a", "evo_b"]);
    controller.setTargets(["evo_a"]);
    const play = dealRounds(live.send, 12);
    await controller.startVirtual();
    await play();
    const tables = new Set(controller.state.bets.map((bet) => bet.tableId));
    expect(tables).toEqual(new Set(["evo_a"]));
    controller.setTargets([]);
    expect(localStorage.getItem(KEYS.targets)).toBeNull();
    expect(controller.state.targets).toEqual([]);
  });

  it.each([
    ["on with an https address", "1", "https://site.test/", 1],
    ["off", "0", "https://site.test/", 0],
    ["on without an https address", "1", "http://site.test/", 0],
  ])("opens the saved address by itself after sign-in when auto-open is %s", async (_, autoOpen, url, opens) => {
    localStorage.setItem(KEYS.vendorAutoOpen, autoOpen);
    localStorage.setItem(KEYS.vendorUrl, url);
    const { client } = scriptedClient(ledgerServer(new RunLedger({ newId })));
    const session = new SessionController(client);
    const live = fakeLive();
    const controller = new LiveController(session, live.client);
    await session.boot();
    await vi.advanceTimersByTimeAsync(10);
    expect(live.transport.open).toHaveBeenCalledTimes(opens);
    const texts = controller.state.logs.map((line) => line.text);
    expect(texts.includes("[업체 창] 저장된 주소로 자동으로 열었습니다.")).toBe(opens === 1);
  });
});

describe("a roulette table's history readings", () => {
  it("join the numbers seen live once, keep the vendor's statistics, and record each kind of join once", async () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    const at = () => new Date(Date.now()).toISOString();
    const table = () => controller.state.tables.find((each) => each.id === "rou_a");
    live.send([
      { kind: "tables", tables: [{ id: "rou_a", name: "룰렛 A", provider: "evolution", gameType: "roulette" }] },
    ]);
    for (const [round, number] of [4, 5, 6].entries()) {
      const score = { player: 0, banker: 0 };
      live.send([
        {
          kind: "result",
          at: at(),
          tableId: "rou_a",
          roundId: `r${round}`,
          result: "B",
          score,
          natural: false,
          rouletteNumber: number,
        },
      ]);
    }
    const history = {
      kind: "roulette_history",
      tableId: "rou_a",
      numbers: [1, 2, 3, 4, 5, 6],
      order: "id",
      source: "game",
    };
    for (let reading = 0; reading < 3; reading += 1) live.send([{ ...history, at: at() }]);
    expect(table()).toMatchObject({ rouletteNumbers: [1, 2, 3, 4, 5, 6], rouletteLive: 3 });
    live.send([{ kind: "roulette_stats", at: at(), tableId: "rou_a", hot: [7, 8], cold: [0], games: 500 }]);
    expect(table()?.rouletteStats).toMatchObject({ hot: [7, 8], cold: [0], games: 500, counts: null });
    const imports = controller.journal.entries.filter((entry) => entry.kind === "roulette_import");
    expect(imports.map((entry) => entry.data)).toEqual([
      expect.objectContaining({ source: "game", join: "before", overlap: 3, known: 3, merged: 6 }),
      expect.objectContaining({ join: "after", overlap: 6, merged: 6 }),
    ]);
  });
  it("counts a round's number once when the page reports it twice", () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    const result = (roundId: string, rouletteNumber: number) => ({
      kind: "result",
      at: new Date(Date.now()).toISOString(),
      tableId: "rou_a",
      roundId,
      result: "B",
      score: { player: 0, banker: 0 },
      natural: false,
      rouletteNumber,
    });
    live.send([
      { kind: "tables", tables: [{ id: "rou_a", name: "룰렛 A", provider: "evolution", gameType: "roulette" }] },
    ]);
    live.send([result("r1", 7), result("r1", 7), result("r2", 9)]);
    expect(controller.state.tables.find((each) => each.id === "rou_a")?.rouletteNumbers).toEqual([7, 9]);
    const repeats = controller.journal.entries.filter((entry) => entry.kind === "roulette_result_repeat");
    expect(repeats.map((entry) => entry.data)).toEqual([{ roundId: "r1" }]);
  });
});

describe("the vendor window's messages", () => {
  it("records each window state, and hands a socket closed with tables open to the window's recovery", () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    const socketClosed = vi.spyOn(controller.recovery, "socketClosed");
    const at = () => new Date(Date.now()).toISOString();
    live.message({ type: "state", state: "open", at: at() });
    live.message({ type: "state", state: "closed", reason: "closed_by_user", at: at() });
    const states = controller.journal.entries.filter((entry) => entry.kind === "state");
    expect(states.map((entry) => entry.data)).toEqual([
      { vendor: "open", reason: null },
      { vendor: "closed", reason: "closed_by_user" },
    ]);
    live.send([{ kind: "socket_closed", at: at(), code: 1006, tables: 0 }]);
    expect(socketClosed).not.toHaveBeenCalled();
    live.send([{ kind: "socket_closed", at: at(), code: 1006, tables: 3 }]);
    expect(socketClosed).toHaveBeenCalledTimes(1);
  });
});

describe("a message of many round events", () => {
  it("changes the tables of the store once, at its end, with every event in them", () => {
    const live = fakeLive();
    const controller = new LiveController(new SessionController(null), live.client);
    const at = () => new Date(Date.now()).toISOString();
    const ids = Array.from({ length: 12 }, (_, index) => `evo_${index}`);
    live.send([
      { kind: "tables", tables: ids.map((id) => ({ id, name: id, provider: "evolution", gameType: "baccarat" })) },
    ]);
    const changes = vi.fn();
    controller.store.subscribe((next, previous) => next.tables !== previous.tables && changes());
    live.send(ids.map((tableId) => ({ kind: "betsopen", at: at(), tableId, roundId: "r1", seconds: 12 })));
    expect(changes).toHaveBeenCalledTimes(1);
    expect(controller.state.tables.map((table) => table.roundId)).toEqual(ids.map(() => "r1"));
  });
});

describe("the copy execution's state as the follow panel reads it", () => {
  it("carries the followed AIs' pace, the other vendor's follows and the ledger review as they change", () => {
    const live = new LiveController(new SessionController(null), null);
    const pace = { aiId: "ai-1", name: "알파", everyMinutes: 3, lastPickAt: null, startedAt: null, maxBet: 20_000 };
    followPace.setState({ paces: [pace], otherNames: ["에볼 베타"], known: true });
    live.review.store.setState({ ledgerReview: { running: true, at: 1_000, restored: 2, conflicts: 1 } });
    expect(copyExecutionLink.getState().view).toMatchObject({
      followedPace: [pace],
      followedMaxBets: [20_000],
      otherFollowedNames: ["에볼 베타"],
      reconcile: { running: true, at: 1_000, restored: 2, conflicts: 1 },
    });
    followPace.setState({ paces: [], otherNames: [] });
    expect(copyExecutionLink.getState().view).toMatchObject({ followedPace: [], otherFollowedNames: [] });
  });
});
