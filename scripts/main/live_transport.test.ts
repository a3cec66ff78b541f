import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptText } from "../../tools/script_text.mjs";

// The script as the host embeds it.
const script = scriptText("scripts/main/live_transport.js");

interface FakeChannel {
  onmessage: (message: unknown) => void;
}

interface Live {
  open(address: unknown): Promise<void>;
  focus(): Promise<boolean>;
  reenter(): Promise<unknown>;
  speedEnter(idx: unknown): Promise<unknown>;
  focusVideo(tableId: unknown): Promise<unknown>;
  revealVideo(request?: unknown): Promise<unknown>;
  arm(options: unknown): Promise<unknown>;
  send(order: unknown, binding: unknown): Promise<void>;
  onMessage(listener: (message: Record<string, unknown>) => void): () => void;
}

function page(origin = "http://quorvane.localhost", options: { frame?: boolean; bridge?: object } = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const channels: FakeChannel[] = [];
  const answers = new Map<string, () => Promise<unknown>>();
  const url = new URL(origin);
  const view: Record<string, unknown> = {
    location: { protocol: url.protocol, host: url.host },
    __quorvaneHost: {
      invoke: (command: string, args: Record<string, unknown>) => {
        calls.push([command, args]);
        return answers.get(command)?.() ?? Promise.resolve(null);
      },
      Channel: class {
        onmessage: (message: unknown) => void = () => undefined;
        constructor() {
          channels.push(this);
        }
      },
    },
    __quorvaneBridge: options.bridge,
  };
  view.top = options.frame ? {} : view;
  new Function("window", script)(view);
  const live = view.__quorvaneLive as Live | undefined;
  const messages: Record<string, unknown>[] = [];
  live?.onMessage((message) => messages.push(message));
  const send = (message: unknown, index = channels.length - 1) => channels[index]?.onmessage(message);
  return { view, live, calls, channels, answers, messages, send };
}

const at = "2026-01-31T09:05:00.250Z";
const events = (list: unknown[]) => ({ type: "events", events: list });
const eventsOf = (messages: Record<string, unknown>[]) =>
  messages.filter((message) => message.type === "events").flatMap((message) => message.events as unknown[]);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-01-31T09:00:00Z"));
});
afterEach(() => vi.useRealTimers());

describe("installing", () => {
  it("installs once, in the top frame of the program's own page", () => {
    const { view, live } = page();
    expect(Object.isFrozen(live)).toBe(true);
    new Function("window", script)(view);
    expect(view.__quorvaneLive).toBe(live);
    expect(page("https://quorvane.localhost").live).toBeUndefined();
    expect(page("http://quorvane.localhost:8080").live).toBeUndefined();
    expect(page("http://quorvane.localhost", { frame: true }).live).toBeUndefined();
  });
});

describe("open", () => {
  it.each([
    ["plain http", "http://casino.test/"],
    ["a user name", "https://user@casino.test/"],
    ["a password", "https://:pw@casino.test/"],
    ["no scheme", "casino.test"],
    ["2,049 bytes", `https://casino.test/${"a".repeat(2029)}`],
    ["a number", 42],
  ])("refuses an address with %s before any call and keeps the active channel", async (_, address) => {
    const { live, calls, send, messages } = page();
    await live?.open("https://casino.test/");
    await expect(live?.open(address)).rejects.toThrow("invalid_url");
    expect(calls.filter(([command]) => command === "live_open")).toHaveLength(1);
    send({ type: "state", state: "open" });
    expect(messages).toEqual([{ type: "state", state: "open", at: expect.any(String) }]);
  });

  it("opens with the canonical address and listens only to the newest channel", async () => {
    const { live, calls, send, messages } = page();
    await live?.open("https://Casino.test/가");
    expect(calls[0]).toEqual(["live_open", { url: "https://casino.test/%EA%B0%80", onEvent: expect.any(Object) }]);
    await live?.open("https://casino.test/b");
    send({ type: "state", state: "open" }, 0);
    send({ type: "state", state: "navigated", reason: 5 }, 1);
    send({ type: "state", state: "elsewhere" }, 1);
    send({ type: "state", state: "closed", reason: "requested" }, 1);
    send({ type: "state", state: "open" }, 1);
    expect(messages.map(({ state, reason }) => [state, reason])).toEqual([
      ["navigated", undefined],
      ["closed", "requested"],
    ]);
  });

  it("keeps listening when the program closes a hung window to open it again on the same channel", async () => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/b");
    send({ type: "state", state: "closed", reason: "unresponsive" }, 0);
    send({ type: "state", state: "opening" }, 0);
    send({ type: "state", state: "open" }, 0);
    expect(messages.map(({ state, reason }) => [state, reason])).toEqual([
      ["closed", "unresponsive"],
      ["opening", undefined],
      ["open", undefined],
    ]);
  });

  it.each(["live_open_busy", "invalid_url"])(
    "goes on hearing the window that is opening when the host refuses a second open with %s",
    async (code) => {
      const { live, answers, send, messages } = page();
      let opened: () => void = () => undefined;
      answers.set("live_open", () => new Promise<void>((resolve) => (opened = resolve)));
      const first = live?.open("https://casino.test/");
      send({ type: "state", state: "opening" }, 0);
      answers.set("live_open", () => Promise.reject(code));
      await expect(live?.open("https://casino.test/")).rejects.toThrow(code);
      send({ type: "state", state: "open" }, 0);
      send(
        events([{ kind: "tables", tables: [{ id: "evo_a", name: "A", provider: "evolution", gameType: "baccarat" }] }]),
        0,
      );
      send({ type: "state", state: "closed", reason: "requested" }, 1);
      opened();
      await first;
      expect(messages.map(({ type, state }) => state ?? type)).toEqual(["opening", "open", "events"]);
    },
  );

  it("turns a refusal into a short message", async () => {
    const { live, answers } = page();
    answers.set("live_open", () => Promise.reject(`demo_menu_unavailable\u0000${"x".repeat(300)}`));
    await expect(live?.open("https://casino.test/")).rejects.toThrow(/^demo_menu_unavailable x{178}$/);
    answers.set("live_open", () => Promise.reject("\u0001 "));
    await expect(live?.open("https://casino.test/")).rejects.toThrow("live_open_failed");
  });
});

describe("page events", () => {
  const good = [
    {
      kind: "tables",
      tables: [{ id: "evo_a", name: " Speed\u0007 Baccarat ", provider: "evolution", gameType: "baccarat" }],
    },
    { kind: "betsopen", tableId: "evo_a", roundId: "r1", seconds: 15, at },
    { kind: "card", tableId: "evo_a", roundId: "r1", place: "banker", card: "0H", at },
    {
      kind: "result",
      tableId: "evo_a",
      roundId: "r1",
      result: "B",
      score: { player: 3, banker: 9 },
      natural: true,
      at,
    },
    { kind: "balance", amount: 1_000_000, source: "dom", currency: "KRW", at },
    { kind: "order", orderId: "o1", tableId: "evo_a", status: "sent", code: "Bad_Code", side: "P", at },
    { kind: "evo_script_miss", at, action: "player", count: 3, nested: { x: 1 }, "bad key": 1 },
  ];
  const checked = [
    { kind: "tables", tables: [{ id: "evo_a", name: "Speed Baccarat", provider: "evolution", gameType: "baccarat" }] },
    good[1],
    good[2],
    { ...good[3], rouletteNumber: null },
    { kind: "balance", amount: 1_000_000, at, source: "dom", currency: "KRW" },
    { kind: "order", orderId: "o1", tableId: "evo_a", status: "sent", cancel: false, at, side: "P" },
    { kind: "evo_script_miss", at, action: "player", count: 3 },
  ];

  it("passes well-formed events in their checked form and order", async () => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/");
    send(events(good));
    expect(eventsOf(messages)).toEqual(checked);
  });

  it.each([
    [
      "a score of 10",
      {
        kind: "result",
        tableId: "evo_a",
        roundId: "r1",
        result: "P",
        score: { player: 10, banker: 0 },
        natural: false,
        at,
      },
    ],
    ["a lower-case currency", { kind: "balance", amount: 5, currency: "krw", at }],
    ["a jump of null", { kind: "balance", amount: 5, jump: null, at }],
    ["a time that is not one", { kind: "closed", tableId: "evo_a", roundId: "r1", at: "soon" }],
    ["a card of no rank", { kind: "card", tableId: "evo_a", roundId: "r1", place: "player", card: "1X", at }],
    [
      "a road past the shoe's end",
      { kind: "road", tableId: "spd_1", shoe: 1, from: 999, beads: ["P", "B"], source: "room", at },
    ],
    ["more ties than games", { kind: "shoe", tableId: "evo_a", total: 3, ties: 4, at }],
    ["an unknown kind", { kind: "gossip", at }],
    ["a kind that is not a text", { kind: ["closed"], tableId: "evo_a", roundId: "r1", at }],
    ["a games count of null", { kind: "roulette_stats", tableId: "evo_a", hot: [1], cold: [2], games: null, at }],
    ["an order of an unknown status", { kind: "order", orderId: "o1", tableId: "evo_a", status: "maybe", at }],
  ])("drops an event with %s", async (_, event) => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/");
    send(events([event, good[1]]));
    expect(eventsOf(messages)).toEqual([good[1]]);
  });

  it("turns a diagnostic's control characters into spaces and cuts its texts at 200 characters, not code units", async () => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/");
    const faces = "\u{1F600}".repeat(150);
    send(events([{ kind: "scan_error", at, what: `a\u0001b${"x".repeat(250)}`, faces, plain: "as it is" }]));
    expect(eventsOf(messages)).toEqual([
      { kind: "scan_error", at, what: `a b${"x".repeat(197)}`, faces, plain: "as it is" },
    ]);
  });

  it("measures a socket report's texts before cleaning them and drops only those too long", async () => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/");
    send(
      events([
        { kind: "socket_closed", at, code: 1006, reason: `${"r".repeat(60)}\u0000`, popupText: "\u0007ok" },
        { kind: "socket_closed", at, reason: `\u0000${"r".repeat(59)}`, popupText: `${"p".repeat(40)}\u0001` },
      ]),
    );
    expect(eventsOf(messages)).toEqual([
      { kind: "socket_closed", at, code: 1006, popupText: "ok" },
      { kind: "socket_closed", at, reason: "r".repeat(59) },
    ]);
  });

  it("checks 200 events a message and reports what it dropped now and then", async () => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/");
    const many = Array.from({ length: 250 }, (_, index) => ({ kind: "shuffle", tableId: `evo_${index}`, at }));
    send(events([{ kind: "card", at }, ...many.slice(0, 249)]));
    expect(eventsOf(messages)).toHaveLength(199);

    vi.advanceTimersByTime(60_000);
    send(events([{ kind: "Bad Kind" }]));
    expect(eventsOf(messages).at(-1)).toEqual({
      kind: "validate_drop",
      gate: "bootstrap",
      total: 52,
      kinds: ["card:1", "over_batch:50", "unknown:1"],
      at: expect.any(String),
    });
    vi.advanceTimersByTime(599_000);
    send(events([{ kind: "result" }, good[1]]));
    expect(eventsOf(messages).at(-1)).toEqual(good[1]);
    vi.advanceTimersByTime(1_000);
    send(events([good[1]]));
    expect(eventsOf(messages).at(-1)).toMatchObject({
      kind: "validate_drop",
      total: 1,
      kinds: ["result:1"],
    });
  });

  it("keeps only plain members of the arming's data", async () => {
    const { live, send, messages } = page();
    await live?.open("https://casino.test/");
    send({
      type: "arm",
      phase: "review_progress",
      data: { done: 2, total: 5, note: "ok", minus: -1, deep: {}, "9x": 1 },
    });
    send({ type: "arm", phase: "guessing", data: {} });
    expect(messages).toEqual([
      { type: "arm", phase: "review_progress", data: { done: 2, total: 5, note: "ok" }, at: expect.any(String) },
    ]);
  });
});

describe("commands", () => {
  it("checks what it passes on", async () => {
    const { live, calls } = page();
    expect(await live?.speedEnter("1234567")).toEqual({ moved: false, why: "bad_idx" });
    await expect(live?.focusVideo("spd_1")).rejects.toThrow("video_invalid_request");
    await expect(live?.revealVideo({ mode: "search", shown: ["evo_a", "evo_b", "evo_c", "evo_d"] })).rejects.toThrow(
      "video_invalid_request",
    );
    await live?.revealVideo({ mode: "nudge", shown: ["evo_a"] });
    await live?.revealVideo();
    expect(calls).toEqual([
      ["live_video_reveal", { mode: "nudge", shown: ["evo_a"] }],
      ["live_video_reveal", {}],
    ]);
  });

  it("arms through the bridge and disarms directly", async () => {
    const armBound = vi.fn(() => Promise.resolve({ armed: true }));
    const { live, calls } = page("http://quorvane.localhost", { bridge: { armBound } });
    expect(
      await live?.arm({ enabled: true, perBet: 10_000, lossLimit: 1.5, uid: 7, report: { ack: "maybe" } }),
    ).toEqual({
      armed: true,
    });
    expect(armBound).toHaveBeenCalledWith(
      expect.objectContaining({
        enabled: true,
        perBet: 10_000,
        lossLimit: null,
        uid: null,
        report: { realProfit: null, balance: null, ack: null, code: null },
      }),
    );
    await live?.arm({ enabled: "yes" });
    expect(calls[0]?.[0]).toBe("live_arm");
    expect(calls[0]?.[1]).toMatchObject({ enabled: false });
    await expect(page().live?.arm({ enabled: true })).rejects.toThrow("live_binding_required");
  });

  it("re-enters with the native object only", async () => {
    const { live, answers } = page();
    const reenter = () => live?.reenter();
    answers.set("live_reenter", () => Promise.resolve({ armed: true, why: "ok", page: "room" }));
    expect(await reenter()).toEqual({ armed: true, why: "ok", page: "room" });
    answers.set("live_reenter", () => Promise.resolve("room"));
    expect(await reenter()).toBeNull();
    answers.set("live_reenter", () => Promise.reject("live_window_missing"));
    expect(await reenter()).toBeNull();
  });

  it("sends a cancel without side or amount", async () => {
    const { live, calls } = page();
    await live?.send({ orderId: "o1", tableId: "evo_a", cancel: true, side: "P", amount: 1000, roundId: "" }, null);
    expect(calls).toEqual([
      ["live_send", { order: { orderId: "o1", tableId: "evo_a", cancel: true }, sessionId: null, bindingId: null }],
    ]);
  });
});
