// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptedClient } from "../state/testBridge";
import { BridgeClient, type BridgeTransport, type TransportClose } from "./bridgeClient";
import { ApiError, fromReplyError } from "./errors";
import { normaliseExit, photoKey, reopenFailureKind } from "./exitFacts";
import { LineFramer, MAX_LINE_BYTES } from "./framer";
import { NativeClient } from "./nativeClient";

const BRIDGE = {
  protocolVersion: 1,
  logoutPending: false,
  connection: "connected",
  hasCredential: true,
  clientVersion: "1.2.3",
};

/** A transport whose written lines can be answered by hand. */
function fakeTransport() {
  const written: { id: string; command: string; payload: unknown }[] = [];
  let data: (chunk: string) => void = () => {};
  let close: (close: TransportClose) => void = () => {};
  const transport: BridgeTransport = {
    write: vi.fn((text: string) => {
      written.push(JSON.parse(text));
    }),
    onData: (listener) => {
      data = listener;
      return undefined;
    },
    onClose: (listener) => {
      close = listener;
      return undefined;
    },
  };
  const reply = (id: string, fields: object) => data(`${JSON.stringify({ id, bridge: BRIDGE, ...fields })}\n`);
  return { transport, written, reply, data: (chunk: string) => data(chunk), close: (c: TransportClose) => close(c) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the bridge client", () => {
  it("matches a reply to its request by id", async () => {
    const fake = fakeTransport();
    const client = new BridgeClient(fake.transport);
    const first = client.request("a.one");
    const second = client.request("a.two", { x: 1 });
    const [one, two] = fake.written;
    fake.reply(two?.id ?? "", { ok: true, data: 2 });
    fake.reply(one?.id ?? "", { ok: true, data: 1 });
    expect((await first).data).toBe(1);
    expect((await second).data).toBe(2);
    expect(two).toMatchObject({ version: 1, command: "a.two", payload: { x: 1 } });
  });

  it("drops a reply for a request that already timed out", async () => {
    const fake = fakeTransport();
    const client = new BridgeClient(fake.transport);
    const late = client.request("a.slow", {}, 1_000);
    const failure = expect(late).rejects.toMatchObject({ reason: "timeout" });
    vi.advanceTimersByTime(1_000);
    await failure;
    fake.reply(fake.written[0]?.id ?? "", { ok: true, data: 1 });
    expect(client.isClosed).toBe(false);
  });

  it("shares one status read between two callers", async () => {
    const fake = fakeTransport();
    const client = new NativeClient(new BridgeClient(fake.transport));
    const both = Promise.all([client.status(), client.status()]);
    expect(fake.written).toHaveLength(1);
    fake.reply(fake.written[0]?.id ?? "", { ok: true, data: { capabilities: ["live.events"], appVersion: "0.2.1" } });
    await both;
    expect(client.appVersion).toBe("0.2.1");
  });

  it("counts a line split in three chunks, with a four-byte character cut in two, once", async () => {
    const fake = fakeTransport();
    const client = new BridgeClient(fake.transport);
    const pending = client.request("a.one");
    const line = `${JSON.stringify({ id: fake.written[0]?.id, ok: true, data: "𝄞 notes", bridge: BRIDGE })}\n`;
    const cut = line.indexOf("𝄞") + 1;
    fake.data(line.slice(0, 10));
    fake.data(line.slice(10, cut));
    fake.data(line.slice(cut));
    expect((await pending).data).toBe("𝄞 notes");
  });

  it("refuses a request line above 131,072 bytes without writing it", async () => {
    const fake = fakeTransport();
    const client = new NativeClient(new BridgeClient(fake.transport));
    const overhead =
      JSON.stringify({ version: 1, id: `${Date.now().toString(36)}-1`, command: "a.big", payload: { t: "" } }).length +
      1;
    const failure = client.call("a.big", { t: "x".repeat(131_073 - overhead) });
    await expect(failure).rejects.toMatchObject({ code: "bridge_request_too_large", status: 413 });
    expect(fake.transport.write).not.toHaveBeenCalled();
  });

  it.each([
    ["a line that is no JSON", "nonsense\n"],
    [
      "a reply of another protocol version",
      `${JSON.stringify({ id: null, ok: true, bridge: { ...BRIDGE, protocolVersion: 2 } })}\n`,
    ],
    ["a reply without a boolean ok", `${JSON.stringify({ id: null, ok: "yes", bridge: BRIDGE })}\n`],
  ])("closes as a protocol failure on %s and fails what is pending", async (_, line) => {
    const fake = fakeTransport();
    const client = new BridgeClient(fake.transport);
    const closed = vi.fn();
    client.onClosed(closed);
    const pending = client.request("a.one");
    fake.data(line);
    await expect(pending).rejects.toMatchObject({ reason: "protocol" });
    expect(closed).toHaveBeenCalledWith(expect.objectContaining({ reason: "protocol", pendingCommands: ["a.one"] }));
  });

  it("passes on the transport's close with its reason and exit facts", () => {
    const fake = fakeTransport();
    const client = new BridgeClient(fake.transport);
    const closed = vi.fn();
    client.onClosed(closed);
    fake.close({ code: 3, reason: "host_exit", exit: { kind: "crashed", exitCode: -1073741819, sinceSpawnMs: 5 } });
    expect(closed).toHaveBeenCalledWith({
      reason: "closed:3",
      parentReason: "host_exit",
      pendingCommands: [],
      exit: {
        kind: "crashed",
        exitCode: -1073741819,
        exitHex: "0xC0000005",
        sinceSpawnMs: 5,
        missingFile: null,
        retries: 0,
      },
    });
  });
});

describe("the line framer", () => {
  it("takes a line of exactly the limit and refuses one byte more", () => {
    const framer = new LineFramer();
    expect(framer.push(`${"a".repeat(MAX_LINE_BYTES)}\n`)).toHaveLength(1);
    expect(() => framer.push(`${"a".repeat(MAX_LINE_BYTES + 1)}\n`)).toThrow("bridge_frame_too_large");
    expect(() => new LineFramer().push("é".repeat(MAX_LINE_BYTES / 2 + 1))).toThrow("bridge_frame_too_large");
  });

  it("skips empty lines and trims one carriage return", () => {
    expect(new LineFramer().push("a\r\n\n\r\nb\n")).toEqual(["a", "b"]);
  });
});

describe("error mapping", () => {
  it.each([
    [{ code: "revoked", message: "x" }, 401, "revoked"],
    [{ code: "offline", message: "x" }, 0, "offline"],
    [{ code: "weird", message: "서버 문구" }, 500, "weird"],
    [{ code: "weird", message: "x", status: 429 }, 429, "weird"],
    [undefined, 500, "bridge_error"],
  ])("reads %j as status %i", (error, status, code) => {
    expect(fromReplyError(error)).toMatchObject({ status, code });
  });

  it("prefers the interface's own text, then the server's, then a fallback", () => {
    expect(fromReplyError({ code: "revoked", message: "en" }).message).toContain("관리자가 이 기기의 연결을 해제");
    expect(fromReplyError({ code: "weird", message: "서버 문구" }).message).toBe("서버 문구");
    expect(new ApiError({ status: 0 })).toMatchObject({ code: "network", isTransport: true });
    expect(new ApiError({ status: 503 }).message).toBe("요청을 처리하지 못했습니다. (503)");
    expect(new ApiError({ status: 403, code: "x" }).isAuth).toBe(true);
  });

  it("signs the operator out on an auth failure of any method but the sign-in ones", async () => {
    const fake = fakeTransport();
    const client = new NativeClient(new BridgeClient(fake.transport));
    const heard = vi.fn();
    window.addEventListener("self-session-expired", heard);
    const feed = client.call("feed.get");
    fake.reply(fake.written[0]?.id ?? "", { ok: false, error: { code: "revoked", message: "x" } });
    await expect(feed).rejects.toMatchObject({ code: "revoked" });
    const resume = client.call("auth.resume");
    fake.reply(fake.written[1]?.id ?? "", { ok: false, error: { code: "revoked", message: "x" } });
    await expect(resume).rejects.toBeInstanceOf(ApiError);
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener("self-session-expired", heard);
  });

  it("refuses a method whose capability is missing before sending it", async () => {
    const fake = fakeTransport();
    const client = new NativeClient(new BridgeClient(fake.transport));
    client.capabilities = new Set(["live.events"]);
    await expect(client.call("live.realOrders")).rejects.toMatchObject({
      code: "host_update_required",
      message: "실주문 기록은 PC 연결 프로그램 업데이트가 필요합니다.",
    });
    await expect(client.call("notices.list")).rejects.toMatchObject({ code: "host_update_required" });
    expect(fake.written).toHaveLength(0);
  });
});

describe("copy orders through the host", () => {
  const COPY = [
    "live.events",
    "live.copyExecution.get",
    "live.copyExecution.set",
    "live.copyDeliveries",
    "live.copyClaim",
    "live.copyIntent",
  ];
  const RUN = "ab".repeat(16);

  function copyClient(copySend: BridgeTransport["copySend"], capabilities = COPY) {
    const fake = fakeTransport();
    const client = new NativeClient(new BridgeClient({ ...fake.transport, copySend }));
    client.capabilities = new Set(capabilities);
    return client;
  }

  it("is offered only with the host's function and all five names", () => {
    expect(copyClient(undefined).copy).toBeNull();
    expect(copyClient(async () => ({}), COPY.slice(0, 5)).copy).toBeNull();
    expect(copyClient(async () => ({}), COPY.slice(0, 5)).copySupportDetail).toEqual({
      send: true,
      missing: ["live.copyIntent"],
      loaded: true,
    });
  });

  it.each([
    ["a run id in capitals", { sessionId: RUN.toUpperCase(), deliveryId: 3 }, async () => ({}), "copy_invalid_request"],
    ["a delivery of 0", { sessionId: RUN, deliveryId: 0 }, async () => ({}), "copy_invalid_request"],
    [
      "the host's refusal",
      { sessionId: RUN, deliveryId: 3 },
      async () => Promise.reject({ code: "copy_busy\n" }),
      "copy_busy",
    ],
    [
      "a reply for another delivery",
      { sessionId: RUN, deliveryId: 3 },
      async () => ({ state: "relay_submitted", deliveryId: 4 }),
      "copy_invalid_response",
    ],
  ])("refuses %s", async (_, request, send, code) => {
    await expect(copyClient(send)?.copy?.send(request)).rejects.toMatchObject({ name: "CopySendError", code });
  });

  it("passes on the host's reply to a valid request", async () => {
    const reply = { state: "already_processed", deliveryId: 3 };
    await expect(copyClient(async () => reply).copy?.send({ sessionId: RUN, deliveryId: 3 })).resolves.toEqual(reply);
  });
});

describe("exit facts", () => {
  it("keeps only what it can trust", () => {
    expect(
      normaliseExit({
        kind: "gone",
        exitCode: 2.5,
        exitHex: "0xc0000005",
        sinceSpawnMs: -1,
        retries: 100,
        missingFile: "C:\\q\\Quorvane.Client.exe",
      }),
    ).toEqual({
      kind: "unknown",
      exitCode: null,
      exitHex: "0xC0000005",
      sinceSpawnMs: null,
      missingFile: "Quorvane.Client.exe",
      retries: 0,
    });
    expect(normaliseExit(null)).toBeNull();
  });

  it.each([
    ["parent_shutdown", null, null],
    ["startup_failed", null, "start_blocked"],
    ["host_exit", { kind: "blocked", exitCode: null, sinceSpawnMs: 0 }, "start_blocked"],
    ["host_exit", { kind: "files_missing", exitCode: null, sinceSpawnMs: 0 }, "files_missing"],
    ["transport_error", null, "unknown"],
  ] as const)("a close for %s with %j shows %s", (reason, exit, key) => {
    expect(photoKey(reason, normaliseExit(exit))).toBe(key);
  });

  it("reads the kind of a failed reopen", () => {
    expect(reopenFailureKind("files_missing:C:/x/Quorvane.Client.dll")).toEqual({
      kind: "files_missing",
      missingFile: "Quorvane.Client.dll",
    });
    expect(reopenFailureKind("bridge_running")).toEqual({ kind: "unknown", missingFile: null });
  });
});

describe("the league's view", () => {
  it("is dropped for good once the server refuses it as an invalid payload", async () => {
    const payloads: Record<string, unknown>[] = [];
    const { client } = scriptedClient((command, payload) => {
      if (command !== "ai.league") return { data: {} };
      payloads.push(payload);
      return "view" in payload
        ? { error: { code: "invalid_payload", message: "x", status: 400 } }
        : { data: { ok: 1 } };
    });
    await expect(client.call("ai.league", { vendor: "evolution", view: "light" })).resolves.toEqual({ ok: 1 });
    await expect(client.call("ai.league", { vendor: "evolution", view: "summary" })).resolves.toEqual({ ok: 1 });
    expect(payloads).toEqual([
      { vendor: "evolution", view: "light" },
      { vendor: "evolution" },
      { vendor: "evolution" },
    ]);
  });
});
