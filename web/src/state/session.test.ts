// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UsageTrail } from "../domain/usageTrail";
import { readPersistent } from "./errorReports";
import { Presence } from "./presence";
import { SessionController } from "./session";
import { linked, profile, scriptedClient } from "./testBridge";

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => vi.useRealTimers());

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("boot", () => {
  it("signs in with the stored credential", async () => {
    const { client } = scriptedClient(linked);
    const session = new SessionController(client);
    await session.boot();
    expect(session.state.auth).toMatchObject({ status: "connected", profile: { id: "42" } });
  });

  it("gives anonymous with the reason of a revoked resume", async () => {
    const { client } = scriptedClient((command, payload) =>
      command === "auth.resume" ? { error: { code: "revoked", message: "x", status: 401 } } : linked(command, payload),
    );
    const session = new SessionController(client);
    await session.boot();
    expect(session.state.auth).toMatchObject({ status: "anonymous", reason: "revoked" });
  });

  it("goes offline on a status timeout and checks again after 5, 15, 30, 60 and 60 s", async () => {
    const { client, sent } = scriptedClient(() => "hang");
    const session = new SessionController(client);
    void session.boot();
    await vi.advanceTimersByTimeAsync(18_000);
    expect(session.state.auth.status).toBe("offline");
    const statuses = () => sent.filter((command) => command === "bridge.status").length;
    for (const [wait, count] of [
      [5_000, 2],
      [15_000 + 18_000, 3],
      [30_000 + 18_000, 4],
      [60_000 + 18_000, 5],
      [60_000 + 18_000, 6],
    ]) {
      await vi.advanceTimersByTimeAsync((wait as number) - 1);
      expect(statuses()).toBe((count as number) - 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(statuses()).toBe(count);
    }
  });

  it("shows anonymous for a device that holds no credential", async () => {
    const { client } = scriptedClient(linked, () => ({
      protocolVersion: 1,
      logoutPending: false,
      connection: "expired",
      hasCredential: false,
      clientVersion: "1",
    }));
    const session = new SessionController(client);
    await session.boot();
    expect(session.state.auth).toMatchObject({ status: "anonymous", reason: "device_expired" });
  });
});

describe("identity", () => {
  it.each([
    ["a number", 42],
    ["a text", "42"],
  ])("names the account to the host when the profile's id is %s", async (_, id) => {
    const invoke = vi.fn().mockResolvedValue(null);
    Object.assign(window, { __quorvaneHost: { invoke } });
    const { client } = scriptedClient((command, payload) =>
      command === "auth.resume" ? { data: { ...profile, id } } : linked(command, payload),
    );
    const session = new SessionController(client);
    await session.boot();
    expect(session.state.auth.profile?.id).toBe("42");
    expect(invoke).toHaveBeenCalledWith("desktop_set_identity", { username: "#42", deviceId: "dev-1" });
    Object.assign(window, { __quorvaneHost: undefined });
  });
});

describe("log out", () => {
  it("stays signed in and shows why when the connection host ended before the logout was confirmed", async () => {
    const bridge = scriptedClient((command, payload) =>
      command === "auth.logout" ? "hang" : linked(command, payload),
    );
    const session = new SessionController(bridge.client);
    await session.boot();
    const logout = session.logout();
    const failed = expect(logout).rejects.toMatchObject({ code: "bridge_closed" });
    await vi.advanceTimersByTimeAsync(1_200);
    bridge.close({ code: 1, reason: "host_exit", exit: { kind: "crashed", exitCode: 1, sinceSpawnMs: 9 } });
    await failed;
    expect(session.state.auth.status).toBe("bridge_closed");
    expect(session.state.auth.reason).not.toBe("logged_out");
  });

  it("stays signed in while the credential is still stored after a failed logout", async () => {
    const { client } = scriptedClient((command, payload) =>
      command === "auth.logout" ? { error: { code: "network_timeout", message: "x" } } : linked(command, payload),
    );
    const session = new SessionController(client);
    await session.boot();
    await expect(session.logout()).rejects.toMatchObject({ code: "network_timeout" });
    expect(session.state.auth).toMatchObject({ status: "connected", notice: expect.stringContaining("15초") });
  });

  it("logs out for good when the server confirms", async () => {
    const { client } = scriptedClient(linked);
    const session = new SessionController(client);
    await session.boot();
    await session.logout();
    expect(session.state.auth).toMatchObject({ status: "anonymous", reason: "logged_out" });
  });
});

describe("connect replacing the account", () => {
  it("logs the current account out before it signs in with the new code", async () => {
    const { client, sent } = scriptedClient(linked);
    const session = new SessionController(client);
    await session.boot();
    sent.length = 0;
    await session.connectReplacing("NEW-CODE");
    expect(sent.slice(0, 3)).toEqual(["auth.logout", "auth.connect", "auth.resume"]);
    expect(session.state.auth.status).toBe("connected");
  });

  it("leaves the operator signed out when the new code is refused", async () => {
    const { client } = scriptedClient((command, payload) =>
      command === "auth.connect"
        ? { error: { code: "invalid_connection_code", message: "x", status: 401 } }
        : linked(command, payload),
    );
    const session = new SessionController(client);
    await session.boot();
    await expect(session.connectReplacing("WRONG")).rejects.toMatchObject({ code: "invalid_connection_code" });
    expect(session.state.auth.status).toBe("anonymous");
  });
});

describe("the bridge's end", () => {
  it.each([
    ["host_exit", { kind: "crashed", exitCode: 1, sinceSpawnMs: 9 }, false],
    ["transport_error", null, true],
  ])("after %s reopens by itself: %s", async (reason, exit, reopens) => {
    const invoke = vi.fn().mockRejectedValue(new Error("bridge_running"));
    Object.assign(window, { __quorvaneHost: { invoke } });
    const bridge = scriptedClient(linked);
    const session = new SessionController(bridge.client);
    await session.boot();
    bridge.close({ code: 1, reason, exit });
    await settle();
    expect(session.state.auth.status).toBe("bridge_closed");
    const reopens_ = () => invoke.mock.calls.filter(([name]) => name === "desktop_bridge_reopen").length;
    expect(reopens_()).toBe(reopens ? 1 : 0);
    if (reopens) {
      await vi.advanceTimersByTimeAsync(5_000);
      expect(reopens_()).toBe(2);
    }
    Object.assign(window, { __quorvaneHost: undefined });
  });

  it("names the unresolved write in the notice", async () => {
    const bridge = scriptedClient((command, payload) => (command === "live.start" ? "hang" : linked(command, payload)));
    const session = new SessionController(bridge.client);
    await session.boot();
    void bridge.client.liveStart({}).catch(() => {});
    bridge.close({ code: 1, reason: "host_exit", exit: null });
    await settle();
    expect(session.state.native.unresolvedCommands).toEqual(["live.start"]);
    expect(session.state.auth.notice).toContain("마지막 저장 요청의 결과를 확인하지 못했습니다.");
    expect(readPersistent(Date.now())).toMatchObject([
      {
        kind: "bridge_closed",
        message: "host_exit · closed:1",
        context: { pending: "live.start", online: expect.any(Boolean), uptimeSec: expect.any(Number) },
      },
    ]);
  });
});

describe("presence", () => {
  it("adds one sleep gap after a page was left for four minutes", async () => {
    let now = 1_000_000;
    const presence = new Presence(new UsageTrail(), () => now, "abcdef0123456789");
    const send = vi.fn().mockResolvedValue({});
    await presence.beat({ visible: true, running: null }, send);
    now += 240_000;
    const body = presence.body({ visible: true, running: "virtual" });
    expect(body.gaps).toEqual([{ kind: "sleep", from: 1_000_000, to: 1_240_000 }]);
    await presence.beat({ visible: true, running: "virtual" }, send);
    expect(presence.gaps).toHaveLength(0);
  });

  it("names the last page's session until the server hears it", async () => {
    new Presence(new UsageTrail(), () => 1, "aaaaaaaaaaaaaaaa");
    const presence = new Presence(new UsageTrail(), () => 2, "bbbbbbbbbbbbbbbb");
    expect(presence.body({ visible: true, running: null }).previous).toMatchObject({ appSession: "aaaaaaaaaaaaaaaa" });
  });
});

describe("reads while connected", () => {
  it("reads the current virtual run every 2 s while it goes on and every 10 s otherwise, and how a vanished one ended", async () => {
    let state: string | null = "running";
    const { client, sent } = scriptedClient((command, payload) => {
      if (command === "sessions.current") return { data: state ? { id: "s-1", state } : null };
      if (command === "sessions.get") return { data: { id: "s-1", state: "stopped", stopReason: "stop_win" } };
      return linked(command, payload);
    });
    const session = new SessionController(client);
    await session.boot();
    await settle();
    const reads = () => sent.filter((command) => command === "sessions.current").length;
    expect(reads()).toBe(1);
    expect(session.state.session).toMatchObject({ id: "s-1", state: "running" });
    await vi.advanceTimersByTimeAsync(6_000);
    expect(reads()).toBe(4);

    state = null;
    await vi.advanceTimersByTimeAsync(2_000);
    expect(session.state.session).toMatchObject({ id: "s-1", state: "stopped", stopReason: "stop_win" });
    expect(sent.filter((command) => command === "sessions.get")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(reads()).toBe(5);
    await vi.advanceTimersByTimeAsync(1);
    expect(reads()).toBe(6);
    // The rules and the account are read once on connecting.
    expect(sent.filter((command) => command === "patternRules.list" || command === "virtualAccount.get")).toHaveLength(
      2,
    );
  });

  it("reads nothing while the page is hidden, and at once when it is seen again", async () => {
    let hidden = false;
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => (hidden ? "hidden" : "visible"));
    const { client, sent } = scriptedClient(linked);
    const session = new SessionController(client);
    await session.boot();
    await settle();
    const feeds = () => sent.filter((command) => command === "feed.get").length;
    hidden = true;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(feeds()).toBe(1);
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(feeds()).toBe(2);
    expect(sent.filter((command) => command === "sessions.current")).toHaveLength(2);
  });
});

describe("what an older version kept on this device", () => {
  const legacy = (id: string, extra: object = {}) => ({
    id,
    name: `규칙 ${id}`,
    description: "",
    entries: [{ pattern: ["P", "P"], bet: "B" }],
    ladder: [{ step: 1, amount: 1_000 }],
    onWin: "reset",
    onLoss: "next",
    updatedAt: "2025-01-01T00:00:00Z",
    ...extra,
  });

  it("offers its rules as drafts, saves one to the server, and takes the key with the last", async () => {
    localStorage.setItem(
      "tolvek-user.v1",
      JSON.stringify({ rules: [legacy("a"), legacy("broken", { entries: [] }), legacy("b")] }),
    );
    const bodies: unknown[] = [];
    const { client, sent } = scriptedClient((command, payload) => {
      if (command === "patternRules.create") {
        bodies.push(payload.body);
        return bodies.length === 1 ? { data: { id: "r1" } } : { error: { code: "validation_error", status: 400 } };
      }
      return linked(command, payload);
    });
    const session = new SessionController(client);
    expect(session.state.legacyDrafts.map((rule) => rule.id)).toEqual(["a", "b"]);
    await session.boot();
    await session.saveLegacyDraft("a");
    expect(bodies[0]).toEqual({
      name: "규칙 a",
      description: "",
      entries: [{ pattern: ["P", "P"], bet: "B" }],
      ladder: [{ step: 1, amount: 1_000 }],
      onWin: "reset",
      onLoss: "next",
    });
    expect(session.state.legacyDrafts.map((rule) => rule.id)).toEqual(["b"]);
    expect(sent.filter((command) => command === "patternRules.list").length).toBe(2);
    await session.saveLegacyDraft("b");
    expect(session.state.legacyDrafts.map((rule) => rule.id)).toEqual(["b"]);
    expect(session.state.legacyError).toBe("입력값을 확인해 주세요.");
    session.dismissLegacyDraft("b");
    expect(localStorage.getItem("tolvek-user.v1")).toBeNull();
  });

  it("reads the stored view, the default for a value of the wrong shape, and writes every change", () => {
    localStorage.setItem("tolvek-user.view.v2", "[1]");
    const session = new SessionController(null);
    expect(session.state.view).toEqual({ pinned: [], density: "comfortable", roadmap: "beads", selectedRuleId: null });
    session.setView({ selectedRuleId: "r1" });
    expect(new SessionController(null).state.view.selectedRuleId).toBe("r1");
  });
});
