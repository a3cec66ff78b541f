// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import { DEFAULT_STRATEGY, derive, type LiveStrategy } from "../../domain/strategy";
import type { LiveController } from "../live/liveController";
import { scriptedClient } from "../testBridge";
import { AiFollow } from "./aiFollow";
import type { ConversationHost } from "./chatHost";
import { Conversation } from "./conversation";
import { registerFollowEnding } from "./liveLinks";

const entry = (id: string, name: string) => ({
  profile: { id, name },
  stats: { returnPct: 0, winRatePct: 0, decisions: 0, followers: 0, maxDrawdownPct: 0 },
  decisions: [],
  equity: [],
});

/** A server that follows, unfollows and answers the assistant; it replaces same-vendor follows as the league does. */
function server() {
  const followed = new Set<string>(["evo-a", "ai-b"]);
  const asked: string[] = [];
  const vendor = (id: string) => (id.startsWith("evo-") ? "evo" : "other");
  const { client } = scriptedClient((command, payload) => {
    asked.push(command);
    const aiId = String(payload.aiId ?? "");
    switch (command) {
      case "ai.league":
        return {
          data: {
            entries: [entry("evo-a", "에볼 가"), entry("ai-b", "프라 나"), entry("evo-c", "에볼 다")],
            follows: [...followed].map((id) => ({ aiId: id, aiName: id, active: true, settings: {} })),
          },
        };
      case "ai.follow":
        for (const id of [...followed]) if (vendor(id) === vendor(aiId)) followed.delete(id);
        followed.add(aiId);
        return { data: {} };
      case "ai.unfollow":
        followed.delete(aiId);
        return { data: {} };
      case "assistant.status":
        return { data: { available: true } };
      default:
        return { data: {} };
    }
  });
  client.capabilities = new Set(["ai.league", "assistant.chat", "assistant.status", "assistant.log"]);
  return { client, asked, followed };
}

function fakeLive(strategy: LiveStrategy, running: boolean) {
  const store = createStore(() => ({
    tables: [{ id: "evo_1", name: "테이블 1" }],
    hidden: [] as string[],
    keywords: [] as string[],
    targets: [] as string[],
    run: running ? "running" : "stopped",
    runMode: running ? "virtual" : null,
    strategy,
    runStrategy: null,
    ledger: { profit: 0 },
    stopConfirm: null,
    sessionId: null,
    vendorState: "open",
  }));
  const logs: string[] = [];
  const live = {
    store,
    get state() {
      return store.getState();
    },
    real: { view: { armed: false, realProfit: 0 }, disarm: vi.fn(async () => undefined) },
    stop: vi.fn(async () => store.setState({ run: "stopped", runMode: null })),
    log: (_tone: string, text: string) => logs.push(text),
    setStrategy: (patch: Partial<LiveStrategy>) =>
      store.setState({ strategy: derive({ ...store.getState().strategy, ...patch }) }),
    setTargets: vi.fn(),
    setTableFilters: vi.fn(),
    startVirtual: vi.fn(async () => ({ ok: true })),
  };
  return { live: live as unknown as LiveController, logs, raw: live };
}

function conversationWith(strategy: LiveStrategy, running = false, overrides: Partial<ConversationHost> = {}) {
  const srv = server();
  const ai = new AiFollow({ client: () => srv.client, runActive: () => running });
  const { live, logs, raw } = fakeLive(strategy, running);
  const host: ConversationHost = {
    live,
    ai,
    client: () => srv.client,
    userId: () => "user-1",
    bridgeAvailable: () => true,
    hostCanOrder: () => true,
    startBalance: () => 0,
    openSettingsTab: () => undefined,
    requestRealArm: () => undefined,
    openFollowDialog: async (aiId) => await ai.startFollow(aiId, ai.settingsFor(aiId)),
    openCreateDialog: () => undefined,
    askPatternCode: async () => false,
    confirm: async () => true,
    ...overrides,
  };
  return { conversation: new Conversation(host), ai, srv, logs, raw };
}

const lastText = (conversation: Conversation) => conversation.state.lines.at(-1)?.text;
const withPatterns = (patterns: LiveStrategy["patterns"]) => derive({ ...DEFAULT_STRATEGY, patterns });

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe("the operator's AI conversation", () => {
  it("names only the follows that a started follow really ended", async () => {
    const { conversation, ai, srv } = conversationWith(withPatterns([]));
    await ai.read();
    conversation.say("카드", { proposals: [{ kind: "follow_ai", name: "에볼 다" }], settled: [] });
    const line = conversation.state.lines.at(-1);
    await conversation.answer(line?.id ?? "", 0, true);
    // The other vendor's follow goes on, and is not said to have stopped.
    expect(lastText(conversation)).toBe("에볼 다 따라가기를 시작했습니다. evo-a 따라가기는 멈췄습니다.");
    expect([...srv.followed].sort()).toEqual(["ai-b", "evo-c"]);
  });

  it("asks for a locked pattern's code before a card removes it, and keeps it without the code", async () => {
    const locked = {
      id: "p1",
      type: "normal" as const,
      name: "잠긴 서식",
      sequences: [["B", "B", "B"]] as LiveStrategy["patterns"][number]["sequences"],
      active: true,
      password: "sha256$x$y",
    };
    const asked: string[] = [];
    const { conversation, raw } = conversationWith(withPatterns([locked]), false, {
      askPatternCode: async (name) => {
        asked.push(name);
        return false;
      },
    });
    conversation.say("카드", { proposals: [{ kind: "remove_pattern", sequence: "BB", bet: "B" }], settled: [] });
    await conversation.answer(conversation.state.lines.at(-1)?.id ?? "", 0, true);
    expect(asked).toEqual(["잠긴 서식"]);
    expect(raw.state.strategy.patterns).toHaveLength(1);
    expect(lastText(conversation)).toBe("BB ▶ B 서식은 잠겨 있어 그대로 두었습니다.");
  });

  it("reads the day's use count with the status and counts each answered message on, not a diagnostic one", async () => {
    let model = "chat";
    const { client } = scriptedClient((command) => {
      if (command === "assistant.status") return { data: { available: true, usedToday: 3 } };
      if (command === "assistant.chat") return { data: { reply: "네, 알겠습니다.", model } };
      return { data: {} };
    });
    client.capabilities = new Set(["assistant.chat", "assistant.status"]);
    const { conversation } = conversationWith(withPatterns([]), false, { client: () => client });
    conversation.open();
    await vi.waitFor(() => expect(conversation.state.status.usedToday).toBe(3));
    await conversation.type("뱅커 두 번 나오면 뱅커로 해 줘");
    expect(conversation.state.status.usedToday).toBe(4);
    model = "diagnostic";
    await conversation.type("뱅커 세 번 나오면 뱅커로 해 줘");
    expect(lastText(conversation)).toBe("네, 알겠습니다.");
    expect(conversation.state.status.usedToday).toBe(4);
  });

  it("tells yesterday's real result from the server's record of that day, not from the runs' own sums", async () => {
    vi.useFakeTimers();
    // 10:00 in Seoul; yesterday's one real run made −5,000 by its own record, the day −12,000 in all.
    const now = Date.parse("2026-12-29T01:00:00Z");
    vi.setSystemTime(now);
    const { client } = scriptedClient((command) => {
      if (command === "live.list")
        return { data: { items: [{ startedAt: "2026-12-28T05:00:00Z", real: { profit: -5_000 } }], total: 1 } };
      return { data: {} };
    });
    const pattern = {
      id: "p1",
      type: "normal" as const,
      name: "서식",
      sequences: [["B", "B"]] as LiveStrategy["patterns"][number]["sequences"],
      active: true,
    };
    const { conversation, raw } = conversationWith(withPatterns([pattern]), false, {
      client: () => client,
      now: () => Date.now(),
    });
    const record = (day: string) => ({
      result: -12_000,
      openStake: 0,
      dailyLossLimit: null,
      reached: false,
      day,
      updatedAt: null,
      readAt: now,
    });
    (raw.real.view as Record<string, unknown>).today = record("2026-12-28");
    conversation.open();
    await vi.advanceTimersByTimeAsync(7_000);
    expect(conversation.state.lines.find((line) => line.id.startsWith("daily:"))?.text).toMatch(
      /^어제는 실베팅 1번 −12,000원이었습니다\./,
    );
  });

  it("stops the run on a typed stop word and sound commands without asking the server", async () => {
    const { conversation, srv, raw, ai, logs } = conversationWith(withPatterns([]), true);
    await ai.read();
    const stop = registerFollowEnding((source) => ai.stopAllFollows(source));
    await conversation.type("그만!");
    await conversation.type("알림 중지해줘");
    stop();
    expect(raw.stop).toHaveBeenCalledOnce();
    expect(raw.real.disarm).toHaveBeenCalledWith("user");
    expect(srv.asked).not.toContain("assistant.chat");
    expect(conversation.state.pickAlerts).toBe(false);
    expect(logs.at(-1)).toContain("⏹ 베팅을 멈춰 AI 따라가기도 껐습니다(evo-a · ai-b).");
  });

  it("offers the setup's plan again after a reload, its cards answerable to the end", async () => {
    const first = conversationWith(withPatterns([]));
    first.conversation.open();
    first.conversation.choose(30_000);
    first.conversation.choose(100_000);
    const plan = first.conversation.state.setup;
    expect(plan?.step).toBe("plan");
    first.conversation.close();
    // A reload reads the lines back without their cards.
    const again = conversationWith(withPatterns([]));
    again.conversation.open();
    const line = again.conversation.state.lines.find((l) => l.id === plan?.lineId);
    expect(line?.proposals?.map((card) => card.kind)).toEqual([
      "add_pattern",
      "add_pattern",
      "set_ladder",
      "set_stops",
    ]);
    for (const index of [0, 1, 2, 3]) await again.conversation.answer(line?.id ?? "", index, false);
    expect(again.conversation.state.setup?.step).toBe("done");
    expect(lastText(again.conversation)).toBe("알겠습니다. 설정 탭에서 언제든 정할 수 있습니다.");
    again.conversation.close();
  });

  it("suggests linking a phone once, after a virtual run ends, when no link is active", async () => {
    const { conversation, raw } = conversationWith(withPatterns([]), true, { phoneLinked: async () => false });
    conversation.open();
    raw.store.setState({ run: "stopped", runMode: null });
    await vi.waitFor(() => expect(localStorage.getItem("tolvek-user.ai-phone-suggest.v1")).not.toBeNull());
    raw.store.setState({ run: "running", runMode: "virtual" });
    raw.store.setState({ run: "stopped", runMode: null });
    await Promise.resolve();
    const suggested = conversation.state.lines.filter((l) => l.id === "phone-suggest");
    expect(suggested.map((l) => [l.text, l.proposals])).toEqual([
      ["휴대폰으로 연결해 두면 밖에서도 보고 멈추거나 켤 수 있습니다.", [{ kind: "open_phone_link" }]],
    ]);
    conversation.close();
  });

  it("keeps each user's lines to that user", async () => {
    let user = "user-1";
    const { conversation } = conversationWith(withPatterns([]), false, { userId: () => user });
    conversation.say("첫 사용자의 줄");
    user = "user-2";
    conversation.userChanged();
    expect(conversation.state.lines.map((l) => l.text)).not.toContain("첫 사용자의 줄");
    user = "user-1";
    conversation.userChanged();
    expect(conversation.state.lines.map((l) => l.text)).toContain("첫 사용자의 줄");
  });
});
