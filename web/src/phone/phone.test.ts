import { describe, expect, it } from "vitest";
import { codeProblem, newIdempotencyKey, readFeed, readRun, readStatus } from "./checks";
import { execPhase, feedHasMore, feedTables, PhoneController, type PhoneState } from "./controller";
import { beadColumns, feedStatus, tableStale } from "./feedStatus";
import { hostCall } from "./host";

const status = {
  protocolVersion: 1,
  platform: "android",
  version: "1.2.0",
  commands: [
    "sessions.current",
    "profile",
    "sessions.start",
    "sessions.stop",
    "rules.list",
    "rules.get",
    "account.get",
  ],
  virtualStartStopImplemented: true,
  insets: { top: 24, bottom: 16 },
};

describe("phone page checks", () => {
  it("takes only a status of protocol 1 on android", () => {
    expect(readStatus(status)?.insets).toEqual({ top: 24, bottom: 16, left: 0, right: 0 });
    expect(readStatus({ ...status, protocolVersion: 2 })).toBeNull();
    expect(readStatus({ ...status, platform: "ios" })).toBeNull();
    expect(readStatus({ ...status, insets: { top: 500, bottom: 0 } })).toBeNull();
  });

  it("checks a connection code before any call", () => {
    expect(codeProblem("connect_abcdefgh")).toBeNull();
    expect(codeProblem("connect_")).toBe("format");
    expect(codeProblem("connect_ab cd")).toBe("format");
    expect(codeProblem(`connect_${"a".repeat(121)}`)).toBe("format");
    expect(codeProblem("  ")).toBe("empty");
    expect(newIdempotencyKey(1_700_000_000_000, () => 0.5)).toMatch(/^and-[0-9a-z]+-[0-9a-z]{8}$/);
  });

  it("draws 13 outcomes as three bead columns and marks a table stale after 60 s", () => {
    expect(beadColumns(Array.from({ length: 13 }, (_, index) => index)).map((column) => column.length)).toEqual([
      6, 6, 1,
    ]);
    const now = Date.parse("2026-01-01T00:01:00Z");
    expect(tableStale("2025-12-31T23:59:59Z", now)).toBe(true);
    expect(tableStale("2026-01-01T00:00:01Z", now)).toBe(false);
  });
});

describe("phone host calls", () => {
  const withHost = (invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>) => {
    (globalThis as { __quorvaneHost?: unknown }).__quorvaneHost = { invoke };
  };

  it("reads the envelope and keeps the kind of each failure", async () => {
    withHost(async () => ({ ok: true, data: { a: 1 } }));
    await expect(hostCall("x")).resolves.toEqual({ a: 1 });
    withHost(async () => ({ ok: false, error: { code: "", message: "m" } }));
    await expect(hostCall("x")).rejects.toMatchObject({ code: "native_operation_failed", kind: "envelope" });
    withHost(async () => "nonsense");
    await expect(hostCall("x")).rejects.toMatchObject({ code: "invalid_response" });
    withHost(async () => Promise.reject({ code: "boom" }));
    await expect(hostCall("x")).rejects.toMatchObject({ code: "boom", kind: "rejected" });
    delete (globalThis as { __quorvaneHost?: unknown }).__quorvaneHost;
    await expect(hostCall("x")).rejects.toMatchObject({ code: "native_missing", kind: "missing_host" });
  });

  it("settles a start whose reply was lost by a check of the run, and sends the same key with the next start", async () => {
    const keys: unknown[] = [];
    let lose = true;
    let recoveryRequired = true;
    withHost(async (_command, args) => {
      const { command, payload } = args as { command: string; payload: Record<string, unknown> };
      if (command === "sessions.recover") return { ok: true, data: { recoveryRequired } };
      if (command === "rules.get") return { ok: true, data: rule };
      if (command === "account.get") return { ok: true, data: { version: 3, bounds: { maxTables: 4 } } };
      if (command === "sessions.preflight") return { ok: true, data: { ok: true, dataAsOf: "t" } };
      if (command === "sessions.start") {
        keys.push(payload.idempotencyKey);
        if (lose) return Promise.reject("native_bridge_failed");
        return { ok: true, data: { id: "f".repeat(32), state: "running" } };
      }
      return { ok: true, data: null };
    });
    const rule = { id: "a".repeat(32), name: "규칙", version: 2, entries: [], ladder: [] };
    const phone = new PhoneController();
    phone.store.setState({
      caps: {
        ...phone.state.caps,
        read: "present",
        recovery: "present",
        start: "present",
        stop: "present",
        rules: "present",
        account: "present",
      },
      rules: [
        {
          ...rule,
          description: "",
          onWin: "reset",
          onLoss: "next",
          isArchived: false,
          updatedAt: null,
          createdAt: null,
        },
      ],
      account: {
        version: 3,
        maxTablesBound: 4,
        budget: null,
        stopLoss: null,
        stopWin: null,
        maxTables: null,
        maxRounds: null,
        targets: [],
      },
      selectedRuleId: rule.id,
    });
    await phone.start();
    expect(execPhase(phone.state)).toBe("result_unknown");
    // While the phone host still holds the start as unconfirmed, a check leaves it unknown; once it does not and no
    // run goes on, the start is open again.
    await phone.refreshRun();
    expect(execPhase(phone.state)).toBe("result_unknown");
    recoveryRequired = false;
    await phone.refreshRun();
    expect(execPhase(phone.state)).toBe("idle");
    lose = false;
    await phone.start();
    expect(keys).toHaveLength(2);
    expect(keys[0]).toBe(keys[1]);
    expect(phone.state.run?.state).toBe("running");
  });

  it("keeps the buttons locked while a stop is unconfirmed", async () => {
    withHost(async () => Promise.reject("native_bridge_failed"));
    const phone = new PhoneController();
    phone.store.setState({
      caps: { ...phone.state.caps, start: "present", stop: "present" },
      run: { id: "b".repeat(32), state: "running" } as PhoneState["run"],
    });
    await phone.stop();
    expect(phone.state.stopConfirm?.phase).toBe("timeout");
    expect(execPhase(phone.state)).toBe("stop_unconfirmed");
  });
});

describe("feed box", () => {
  it("tells an unreachable feed after a success apart from one never fetched", () => {
    const base = new PhoneController().state;
    const caps = { ...base.caps, feed: "present" as const };
    const fetched = {
      ...base,
      caps,
      feedFailed: true,
      feedFetchedAt: 0,
      feed: { connection: "ok", tables: [], hasMore: false, page: 1, totalTables: null, lastReceivedAt: null },
    };
    expect(feedStatus(fetched, 30_000).label).toBe("다시 연결 중");
    expect(feedStatus({ ...base, caps, feedFailed: true }, 30_000).label).toBe("서버 응답 없음");
  });
});

describe("feed pages", () => {
  const table = (id: string) => ({ id, name: id, history: [] });
  it("appends further pages once per table, keeps them on a failure and drops them on a reload", async () => {
    const pages: Record<number, { tables: { id: string }[]; hasMore: boolean; totalTables: number } | "fail"> = {
      1: { tables: [table("a"), table("b")], hasMore: true, totalTables: 5 },
      2: { tables: [table("b"), table("c")], hasMore: true, totalTables: 5 },
      3: "fail",
    };
    const asked: unknown[] = [];
    (globalThis as { __quorvaneHost?: unknown }).__quorvaneHost = {
      invoke: async (_command: string, args: { command: string; payload: { page: number } }) => {
        asked.push(args.payload);
        const page = pages[args.payload.page];
        if (page === "fail") return Promise.reject("native_bridge_failed");
        return { ok: true, data: { connection: "ok", page: args.payload.page, ...page } };
      },
    };
    const phone = new PhoneController();
    phone.store.setState({ link: "linked", caps: { ...phone.state.caps, feed: "present" } });
    await phone.refreshFeed();
    await phone.loadMoreFeed();
    const ids = () => feedTables(phone.state).map((each) => each.id);
    expect(ids()).toEqual(["a", "b", "c"]);
    await phone.loadMoreFeed();
    expect(phone.state.feedMore).toMatchObject({ lastPage: 2, loading: false });
    expect(phone.state.feedMore.error).toContain("요청이 서버에 닿았는지 알 수 없습니다");
    expect(ids()).toEqual(["a", "b", "c"]);
    // The total moved while paging: the operator is told to read again from the start.
    pages[3] = { tables: [table("d")], hasMore: false, totalTables: 6 };
    await phone.loadMoreFeed();
    expect(ids()).toEqual(["a", "b", "c", "d"]);
    expect(phone.state.feedMore).toMatchObject({ lastPage: 3, hasMore: false, totalChanged: true });
    expect(feedHasMore(phone.state)).toBe(false);
    // The timed refresh keeps the pages; a reload from the start drops them.
    await phone.refreshFeed();
    expect(ids()).toHaveLength(4);
    await phone.refreshFeed(true);
    expect(ids()).toEqual(["a", "b"]);
    expect(asked.map((each) => (each as { page: number }).page)).toEqual([1, 2, 3, 3, 1, 1]);
  });
});

describe("records the screens read", () => {
  it("keeps a table's recent results and a run's partial-record and lost-snapshot marks", () => {
    const feed = readFeed({
      connection: "connected",
      hasMore: false,
      page: 1,
      tables: [
        { id: "t1", name: "바카라 1", history: ["P"], recent: [{ winner: "B", at: "2026-01-01T00:00:00Z" }, {}] },
      ],
    });
    expect(feed.tables[0]?.recent).toEqual([{ winner: "B", at: "2026-01-01T00:00:00Z" }]);
    expect(readRun({ id: "r", state: "running", eventsTruncated: true, configAvailable: false })).toMatchObject({
      eventsTruncated: true,
      configAvailable: false,
    });
    expect(readRun({ id: "r", state: "running" })).toMatchObject({ eventsTruncated: false, configAvailable: true });
  });
});
