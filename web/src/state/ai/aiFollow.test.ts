import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import { AiFollow } from "./aiFollow";
import { followPace } from "./liveLinks";

const entry = (id: string, ladder: number[] = []) => ({
  profile: { id, name: id, logic: { system: "martingale", ladder } },
  stats: { returnPct: 0, winRatePct: 0, decisions: 0, followers: 0, maxDrawdownPct: 0 },
  decisions: [],
  equity: [],
});

type Answer = (payload: Record<string, unknown>) => unknown;

/** A client whose answers are given per method; every call is kept, with the clock at its time. */
function provider(answers: Record<string, Answer>, clock = { now: 0 }) {
  const calls: { command: string; payload: Record<string, unknown> }[] = [];
  const client = {
    call: async (command: string, payload: Record<string, unknown>) => {
      calls.push({ command, payload });
      const answer = answers[command];
      return answer ? await answer(payload) : {};
    },
  } as unknown as NativeClient;
  const ai = new AiFollow({ client: () => client, runActive: () => false, now: () => clock.now });
  return { ai, calls, clock, count: (command: string) => calls.filter((c) => c.command === command).length };
}

const league = (follows: { aiId: string; settings?: object }[], entries = [entry("evo-a", [1_000, 2_000])]) => ({
  entries,
  follows: follows.map((f) => ({ ...f, aiName: f.aiId, active: true, settings: f.settings ?? {} })),
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the AI follow provider", () => {
  it("sends only the last of quick setting changes, once 700 ms are quiet", async () => {
    const { ai, calls } = provider({ "ai.league": () => league([{ aiId: "evo-a" }]) });
    await ai.read();
    for (const multiplier of [2, 3, 4]) {
      ai.setSettings("evo-a", { multiplier });
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(ai.settingsFor("evo-a").multiplier).toBe(4);
    await vi.advanceTimersByTimeAsync(700);
    const sent = calls.filter((c) => c.command === "ai.followUpdate");
    expect(sent.map((c) => (c.payload.body as { settings: { multiplier: number } }).settings.multiplier)).toEqual([4]);
  });

  it.each([
    ["not_following", true, null],
    ["network", false, "중지하지 못했습니다. 복사가 계속될 수 있으니 다시 시도하세요."],
  ])("stops a follow answered %s: stopped %s", async (code, stopped, error) => {
    const { ai, count } = provider({
      "ai.league": () => league([{ aiId: "evo-a" }]),
      "ai.unfollow": () => {
        throw new ApiError({ status: 409, code });
      },
    });
    await ai.read();
    const done = ai.stopFollow("evo-a");
    await vi.advanceTimersByTimeAsync(6_000);
    expect(await done).toBe(stopped);
    // Three tries in all, after 1.5 s and 4 s, unless the server says the follow is gone.
    expect(count("ai.unfollow")).toBe(stopped ? 1 : 3);
    expect(ai.followErrorFor("evo-a")).toBe(error);
  });

  it("waits a minute after a slow league read before the next", async () => {
    const clock = { now: 0 };
    const { ai, count } = provider(
      {
        "ai.league": () => {
          clock.now += 9_000;
          return league([]);
        },
      },
      clock,
    );
    ai.mount("evolution");
    await vi.advanceTimersByTimeAsync(4_000);
    expect(count("ai.league")).toBe(1);
    for (const at of [20_000, 40_000, 60_000]) {
      clock.now = at;
      await vi.advanceTimersByTimeAsync(20_000);
    }
    // The checks at 20 s and 40 s fell in the back-off (until 69 s); the one at 80 s reads.
    expect(count("ai.league")).toBe(1);
    clock.now = 80_000;
    await vi.advanceTimersByTimeAsync(20_000);
    expect(count("ai.league")).toBe(2);
    ai.unmount();
  });

  it("reads at once when mounted again for another vendor", async () => {
    const { ai, count } = provider({ "ai.league": () => league([]) });
    const unmount = ai.mount("evolution");
    await vi.advanceTimersByTimeAsync(4_000);
    expect(count("ai.league")).toBe(1);
    unmount();
    ai.mount("pragmatic");
    await vi.advanceTimersByTimeAsync(0);
    expect(count("ai.league")).toBe(2);
    ai.unmount();
  });

  it("asks the league of the mounted vendor, and follows alone as a replacement or as one with a group", async () => {
    const { ai, calls } = provider({
      "ai.league": () => league([], [entry("evo-a"), entry("evo-b"), entry("evo-c")]),
    });
    ai.mount("evolution");
    await vi.advanceTimersByTimeAsync(4_000);
    ai.unmount();
    expect(calls.find((c) => c.command === "ai.league")?.payload).toMatchObject({ provider: "evolution" });
    await ai.startFollow("evo-a", ai.settingsFor("evo-a"));
    await ai.startFollow("evo-b", ai.settingsFor("evo-b"), "app", ["evo-c"]);
    const sent = calls
      .filter((c) => c.command === "ai.follow")
      .map((c) => {
        const body = c.payload.body as { replace?: boolean; pairWith?: string };
        return [c.payload.aiId, body.replace ?? null, body.pairWith ?? null];
      });
    // The group's first follow replaces the vendor's others; each member after it names that first one.
    expect(sent).toEqual([
      ["evo-a", true, null],
      ["evo-c", true, null],
      ["evo-b", null, "evo-c"],
    ]);
  });

  it("hands the engine each follow's largest copy stake: the AI's ladder to its step limit, none on my ladder", async () => {
    const { ai } = provider({
      "ai.league": () =>
        league(
          [
            { aiId: "evo-a", settings: { stepMode: "ai", stepLimit: 2, multiplier: 3 } },
            { aiId: "ai-b", settings: { stepMode: "mine" } },
          ],
          [entry("evo-a", [10_000, 20_000, 40_000]), entry("ai-b", [5_000, 10_000])],
        ),
    });
    await ai.read();
    expect(followPace.getState().paces.map((p) => [p.aiId, p.maxBet])).toEqual([
      ["evo-a", 60_000],
      ["ai-b", null],
    ]);
  });

  it("asks an AI a question: the server's question and answer take the typed line's place, a failure takes it out", async () => {
    let fail = false;
    const answer = { id: "evo-a-a-1", role: "ai", text: "마지막 판단은 2단계였습니다.", at: "t", decisionId: "d7" };
    const { ai } = provider({
      "ai.chatSend": ({ body }) => {
        if (fail) throw new ApiError({ status: 503, code: "storage_busy" });
        return {
          question: { ...answer, id: "evo-a-q-1", role: "user", text: (body as { text: string }).text },
          reply: answer,
        };
      },
    });
    await ai.send("evo-a", "  지금 단계는?  ");
    expect(ai.state.chats["evo-a"]?.map((m) => [m.id, m.text])).toEqual([
      ["evo-a-q-1", "지금 단계는?"],
      ["evo-a-a-1", "마지막 판단은 2단계였습니다."],
    ]);
    fail = true;
    await ai.send("evo-a", "오늘 요약");
    expect(ai.state.chats["evo-a"]).toHaveLength(2);
    expect(ai.state.typing).toBe(false);
  });

  it("reads the detail again when an answer rests on a decision newer than the list, and only then", async () => {
    const decision = (id: string) => ({
      id,
      at: `2026-12-29T10:00:0${id.length}Z`,
      step: 1,
      amount: 1_000,
      outcome: "pending",
    });
    let newest = "d7";
    const { ai, count } = provider({
      "ai.league": () => league([]),
      "ai.get": () => ({ entry: { ...entry("evo-a"), decisions: [decision(newest)] } }),
      "ai.chatSend": () => ({ reply: { id: `a-${newest}`, role: "ai", text: "t", at: "t", decisionId: newest } }),
    });
    await ai.read();
    await ai.loadDetail("evo-a");
    await ai.send("evo-a", "지금 단계는?");
    expect(count("ai.get")).toBe(1);
    newest = "d10";
    await ai.send("evo-a", "지금 단계는?");
    await vi.advanceTimersByTimeAsync(0);
    expect(count("ai.get")).toBe(2);
    expect(ai.selected?.decisions.map((d) => d.id)).toContain("d10");
  });

  it("keeps the AI asked on show when a new read of the league sorts another first", async () => {
    const ranked = (id: string, returnPct: number) => ({ ...entry(id), stats: { ...entry(id).stats, returnPct } });
    let order = [ranked("evo-a", 5), ranked("evo-b", 1)];
    const { ai } = provider({
      "ai.league": () => ({ entries: order, follows: [] }),
      "ai.chatSend": () => ({ reply: { id: "evo-a-a-1", role: "ai", text: "t", at: "t", decisionId: null } }),
    });
    await ai.read();
    order = [ranked("evo-b", 9), ranked("evo-a", 5)];
    await ai.read();
    // Unasked, the first of the league is on show.
    expect(ai.selected?.profile.id).toBe("evo-b");
    await ai.send("evo-b", "지금 단계는?");
    order = [ranked("evo-a", 12), ranked("evo-b", 9)];
    await ai.read();
    expect(ai.entries[0]?.profile.id).toBe("evo-a");
    expect(ai.selected?.profile.id).toBe("evo-b");
  });
});
