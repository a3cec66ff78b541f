import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const source = readFileSync(new URL("./bridge_transport.js", import.meta.url), "utf8");

interface Call {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

interface Bridge {
  deviceName: string;
  write(text: unknown): void;
  onData(listener: unknown): () => void;
  onClose(listener: unknown): () => void;
  reconcileOrder(request: unknown): Promise<unknown>;
  armBound(options: unknown): Promise<unknown>;
  reportBound(options: unknown): Promise<unknown>;
  applyUpdate(path: unknown, via?: unknown): Promise<unknown>;
  copySend(request: unknown): Promise<unknown>;
}

interface Closing {
  code: number | null;
  reason?: string;
  exit?: Record<string, unknown> | null;
}

/** A main-window document with the host's page interface, in which the script runs as an initialization script. */
function page(origin = "http://quorvane.localhost/", { top = true } = {}) {
  const calls: Call[] = [];
  const channels: { onmessage: (message: unknown) => void }[] = [];
  const pageListeners = new Map<string, () => void>();
  const url = new URL(origin);
  const context: Record<string, unknown> = {
    __quorvaneHost: {
      invoke: (command: string, args: Record<string, unknown> = {}) =>
        new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
      Channel: class {
        onmessage = (_message: unknown) => {};
        constructor() {
          channels.push(this);
        }
      },
    },
    location: { protocol: url.protocol, hostname: url.hostname, port: url.port },
    addEventListener: (type: string, listener: () => void) => pageListeners.set(type, listener),
    setTimeout: (action: () => void, delay: number) => setTimeout(action, delay),
    clearTimeout: (timer: ReturnType<typeof setTimeout>) => clearTimeout(timer),
    Date: { now: () => Date.now() },
  };
  context.window = context;
  context.top = top ? context : {};
  const run = () => runInNewContext(source, context);
  run();
  const bridge = context.__quorvaneBridge as Bridge | undefined;
  const named = (command: string) => calls.filter((call) => call.command === command);
  return {
    bridge: bridge as Bridge,
    installed: bridge !== undefined,
    run,
    context,
    calls,
    named,
    send: (message: unknown) => channels[0]?.onmessage(message),
    hide: () => pageListeners.get("pagehide")?.(),
    opened: async (sessionId = "0123456789abcdef0123456789abcdef") => {
      named("bridge_open")[0]?.resolve({ sessionId, deviceName: "계산대" });
      await flush();
    },
    closings: (bridge: Bridge) => {
      const seen: Closing[] = [];
      bridge.onClose((closing: Closing) => seen.push(closing));
      return seen;
    },
  };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const session = "0123456789abcdef0123456789abcdef";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the bridge transport", () => {
  it("installs itself once, in the top frame of the application's own origin only", () => {
    for (const [origin, top] of [
      ["https://quorvane.localhost/", true],
      ["http://quorvane.localhost:8080/", true],
      ["http://evil.test/", true],
      ["http://quorvane.localhost/", false],
    ] as const) {
      expect(page(origin, { top }).installed, origin).toBe(false);
    }
    const main = page();
    expect(main.installed).toBe(true);
    expect(Object.isFrozen(main.bridge)).toBe(true);
    expect(Object.getOwnPropertyDescriptor(main.context, "__quorvaneBridge")).toMatchObject({
      writable: false,
      configurable: false,
    });
    main.run();
    expect(main.context.__quorvaneBridge).toBe(main.bridge);
    expect(main.named("bridge_open")).toHaveLength(1);
    // Setup puts the configured name in place of this before the script is registered.
    expect(main.bridge.deviceName).toBe("__QUORVANE_DEVICE_NAME__");
  });

  it("sends the lines written while the session opens in their order, with what is left of their budgets", async () => {
    const main = page();
    expect(main.named("bridge_open")[0]?.args.onEvent).toBeDefined();
    main.bridge.write('{"id":"1"}\n');
    await vi.advanceTimersByTimeAsync(500);
    main.bridge.write('{"id":"2"}\r\n');
    expect(main.named("bridge_write")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_000);
    await main.opened();
    expect(main.named("bridge_write").map((call) => call.args)).toEqual([
      { sessionId: session, text: '{"id":"1"}\n', budgetMs: 16_500 },
      { sessionId: session, text: '{"id":"2"}\r\n', budgetMs: 17_000 },
    ]);
    main.bridge.write('{"id":"3"}\n');
    expect(main.named("bridge_write")[2]?.args.budgetMs).toBe(18_000);
  });

  it("refuses what is not one request line within the limits", async () => {
    const main = page();
    for (const text of ["abc", "a\nb\n", 7, "\n\n"]) {
      expect(() => main.bridge.write(text), String(text)).toThrow("The desktop request is invalid.");
    }
    const frame = '{"a":""}';
    const fill = (bytes: number) => `{"a":"${"x".repeat(bytes - frame.length)}"}`;
    expect(() => main.bridge.write(`${fill(131_072)}\r\n`)).not.toThrow();
    expect(() => main.bridge.write(`${fill(131_073)}\n`)).toThrow("The desktop request is too large.");
    // Counted in UTF-8: each of these is three bytes.
    expect(() => main.bridge.write(`${"가".repeat(43_691)}\n`)).toThrow("The desktop request is too large.");
    for (let index = 1; index < 32; index += 1) main.bridge.write("{}\n");
    expect(() => main.bridge.write("{}\n")).toThrow("The desktop request queue is full.");
    await main.opened();
    expect(main.named("bridge_write")).toHaveLength(32);
    main.send({ type: "close", code: 0, reason: "host_exit", exit: null });
    expect(() => main.bridge.write("{}\n")).toThrow("The desktop connection is closed.");
  });

  it.each([
    ["startup_failed", false],
    ["budget_expired", true],
  ])("closes as %s when the session does not open in time", async (reason, written) => {
    const main = page();
    const closings = main.closings(main.bridge);
    if (written) main.bridge.write("{}\n");
    await vi.advanceTimersByTimeAsync(17_999);
    expect(closings).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(closings).toEqual([{ code: null, reason, exit: null }]);
    expect(main.named("bridge_close")).toHaveLength(0);
    // An answer that comes after all is closed at once.
    await main.opened();
    expect(main.named("bridge_close").map((call) => call.args)).toEqual([{ sessionId: session }]);
  });

  it.each([[{ sessionId: "" }], ["0123"], [null]])("closes as startup_failed on the answer %j", async (answer) => {
    const main = page();
    const closings = main.closings(main.bridge);
    main.named("bridge_open")[0]?.resolve(answer);
    await flush();
    expect(closings[0]?.reason).toBe("startup_failed");
  });

  it("acts on each refusal of a line as its code says", async () => {
    const refused = async (...codes: string[]) => {
      const main = page();
      const closings = main.closings(main.bridge);
      await main.opened();
      main.bridge.write("{}\n");
      for (const code of codes) {
        main.named("bridge_write").at(-1)?.reject(code);
        await flush();
        await vi.advanceTimersByTimeAsync(250);
      }
      return { main, closings };
    };

    const busy = await refused("bridge_busy", "bridge_busy");
    expect(busy.main.named("bridge_write").map((call) => call.args.budgetMs)).toEqual([18_000, 17_750, 17_500]);
    expect(busy.closings).toEqual([]);

    const spent = await refused(...Array<string>(72).fill("bridge_busy"));
    expect(spent.closings).toEqual([{ code: null, reason: "budget_expired", exit: null }]);

    const deadline = await refused("bridge_deadline_exceeded");
    expect(deadline.closings[0]?.reason).toBe("budget_expired");
    const other = await refused("bridge_invalid_request");
    expect(other.closings[0]?.reason).toBe("transport_error");

    const gone = await refused("bridge_session_closed");
    expect(gone.closings).toEqual([]);
    await vi.advanceTimersByTimeAsync(750);
    expect(gone.closings[0]?.reason).toBe("transport_error");

    // The native side's close message comes first and is the one kept.
    const told = await refused("bridge_session_closed");
    told.main.send({ type: "close", code: 3, reason: "host_exit", exit: { kind: "crashed" } });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(told.closings).toHaveLength(1);
    expect(told.closings[0]).toMatchObject({ code: 3, reason: "host_exit", exit: { kind: "crashed" } });
    expect(told.main.named("bridge_close")).toHaveLength(1);
  });

  it("hands reply chunks to every data listener and stops at the first bad message", async () => {
    const main = page();
    await main.opened();
    const chunks: string[] = [];
    main.bridge.onData(() => {
      throw new Error("a failing listener");
    });
    const remove = main.bridge.onData((chunk: string) => chunks.push(chunk));
    main.send({ type: "data", chunk: '{"id":"1"}\n' });
    expect(chunks).toEqual(['{"id":"1"}\n']);
    remove();
    main.send({ type: "data", chunk: "ignored\n" });
    expect(chunks).toHaveLength(1);

    for (const message of [
      { type: "data", chunk: "가".repeat(1_398_102) },
      { type: "data", chunk: 5 },
      { type: "other" },
      "close",
    ]) {
      const next = page();
      const closings = next.closings(next.bridge);
      await next.opened();
      next.send(message);
      expect(closings, JSON.stringify(message).slice(0, 40)).toEqual([
        { code: null, reason: "protocol_error", exit: null },
      ]);
    }
    const largest = page();
    const closings = largest.closings(largest.bridge);
    await largest.opened();
    largest.send({ type: "data", chunk: `${"x".repeat(4_194_304)}\n` });
    expect(closings).toEqual([]);
  });

  it("closes once on the native close message, with its exit facts checked", async () => {
    const main = page();
    const first = main.closings(main.bridge);
    main.bridge.onClose(() => {
      throw new Error("a failing listener");
    });
    const second = main.closings(main.bridge);
    await main.opened();
    main.send({
      type: "close",
      code: -1_073_741_819,
      reason: "host_exit",
      exit: {
        exitCode: 2.5,
        exitHex: "0xc0000005",
        sinceSpawnMs: -1,
        kind: "exploded",
        missingFile: ".hidden",
        stderrTail: `${"a".repeat(2_000)}${"b".repeat(1_000)}`,
        retries: 3,
      },
    });
    const expected = {
      code: -1_073_741_819,
      reason: "host_exit",
      exit: {
        exitCode: null,
        exitHex: null,
        sinceSpawnMs: 0,
        kind: "unknown",
        missingFile: null,
        stderrTail: `${"a".repeat(24)}${"b".repeat(1_000)}`,
        retries: 3,
      },
    };
    expect(first).toEqual([expected]);
    expect(second).toEqual([expected]);
    expect(Object.isFrozen(first[0])).toBe(true);
    main.send({ type: "close", code: 0, reason: "replaced", exit: null });
    expect(first).toHaveLength(1);
    expect(main.named("bridge_close").map((call) => call.args)).toEqual([{ sessionId: session }]);

    const late: Closing[] = [];
    main.bridge.onClose((closing: Closing) => late.push(closing));
    expect(late).toEqual([expected]);
    const ignored: string[] = [];
    main.bridge.onData((chunk: string) => ignored.push(chunk));
    main.send({ type: "data", chunk: "x\n" });
    expect(ignored).toEqual([]);

    const strange = page();
    const reasons = strange.closings(strange.bridge);
    strange.send({ type: "close", code: "1", reason: "exploded", exit: "none" });
    expect(reasons).toEqual([{ code: null, reason: "protocol_error", exit: null }]);
    expect(() => strange.bridge.onClose(null)).toThrow("A close listener is required.");
    expect(() => strange.bridge.onData(null)).toThrow("A data listener is required.");
  });

  it("closes its session as the page goes", async () => {
    const main = page();
    const closings = main.closings(main.bridge);
    await main.opened();
    main.hide();
    expect(closings).toEqual([{ code: null, reason: "parent_shutdown", exit: null }]);
    expect(main.named("bridge_close").map((call) => call.args)).toEqual([{ sessionId: session }]);
  });
});

describe("the calls that carry the session", () => {
  it("refuses them until the session is open and after it closed", async () => {
    const main = page();
    await expect(main.bridge.armBound({ sessionId: session })).rejects.toBe("bridge_session_closed");
    await expect(main.bridge.reconcileOrder({ sessionId: session, orderId: "o-1" })).rejects.toBe(
      "bridge_session_closed",
    );
    await expect(main.bridge.copySend({ sessionId: session, deliveryId: 1 })).rejects.toBe("bridge_session_closed");
    await expect(main.bridge.reportBound({ sessionId: session, bindingId: "b" })).rejects.toBe("bridge_session_closed");
    await main.opened("aa".repeat(16));
    main.hide();
    await expect(main.bridge.armBound({ sessionId: session })).rejects.toBe("bridge_session_closed");
  });

  it("checks each request and names the transport's own session", async () => {
    const main = page();
    const own = "ff".repeat(16);
    await main.opened(own);
    const upper = "ABCDEF0123456789ABCDEF0123456789";
    void main.bridge.armBound({ sessionId: upper, perBet: 1_000, bridgeSessionId: "someone else" });
    void main.bridge.reportBound({ orderId: "o", status: "sent", sessionId: session, bindingId: "b-1" });
    void main.bridge.reconcileOrder({ sessionId: session, orderId: "o_1-2" });
    void main.bridge.copySend({ sessionId: upper, deliveryId: 9 });
    expect(main.calls.slice(1).map(({ command, args }) => [command, args])).toEqual([
      ["live_arm", { sessionId: upper, perBet: 1_000, bridgeSessionId: own }],
      [
        "live_report_order",
        { orderId: "o", status: "sent", sessionId: session, bindingId: "b-1", bridgeSessionId: own },
      ],
      ["live_reconcile_order", { bridgeSessionId: own, sessionId: session, orderId: "o_1-2" }],
      ["live_copy_send", { bridgeSessionId: own, request: { sessionId: upper, deliveryId: 9 } }],
    ]);

    const refusals: [Promise<unknown>, string][] = [
      [main.bridge.armBound({ sessionId: "0123" }), "live_binding_required"],
      [main.bridge.armBound(null), "live_binding_required"],
      [main.bridge.reportBound({ sessionId: session, bindingId: "" }), "live_binding_required"],
      [main.bridge.reconcileOrder({ sessionId: upper, orderId: "o" }), "live_reconciliation_invalid_request"],
      [
        main.bridge.reconcileOrder({ sessionId: session, orderId: "o", extra: 1 }),
        "live_reconciliation_invalid_request",
      ],
      [
        main.bridge.reconcileOrder({ sessionId: session, orderId: "x".repeat(65) }),
        "live_reconciliation_invalid_request",
      ],
      [main.bridge.copySend({ sessionId: session, deliveryId: 0 }), "copy_invalid_request"],
      [main.bridge.copySend({ sessionId: session, deliveryId: 1.5 }), "copy_invalid_request"],
      [main.bridge.copySend({ sessionId: session }), "copy_invalid_request"],
    ];
    for (const [call, code] of refusals) await expect(call).rejects.toBe(code);
    expect(main.calls).toHaveLength(5);
  });

  it("starts an update without a session, for a plain path only", async () => {
    const main = page();
    void main.bridge.applyUpdate("C:\\updates\\setup.exe", "user");
    void main.bridge.applyUpdate("C:\\updates\\setup.exe", "later");
    expect(main.named("desktop_apply_update").map((call) => call.args)).toEqual([
      { path: "C:\\updates\\setup.exe", via: "user" },
      { path: "C:\\updates\\setup.exe", via: null },
    ]);
    for (const path of ["", "가".repeat(513), 5])
      await expect(main.bridge.applyUpdate(path)).rejects.toBe("update_rejected");
    void main.bridge.applyUpdate("가".repeat(512));
    expect(main.named("desktop_apply_update")).toHaveLength(3);
  });
});
