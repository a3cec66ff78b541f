import { type ChildProcessWithoutNullStreams, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { encodeRequestLine, MAX_REQUEST_LINE_BYTES, type ReplyLine } from "../../web/src/domain/bridge";
import { statePath, writeBehaviour } from "./behaviour";
import { installConnectionHost } from "./install";
import { loadState } from "./state";

let root: string;
let program: string;
let practiceDir: string;

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), "practice-host-"));
  practiceDir = join(root, "practice");
  program = installConnectionHost(join(root, "resources"), practiceDir);
});
afterAll(() => rmSync(root, { recursive: true, force: true }));

/** One run of the real child, as the native bridge starts it. */
class Host {
  readonly child: ChildProcessWithoutNullStreams;
  private output = "";
  private errors = "";
  readonly exited: Promise<number | null>;

  constructor() {
    this.child = spawn(program, [
      "--bridge",
      "--server",
      "https://server.practice.test",
      "--state-dir",
      join(root, "appdata"),
      "--device-name",
      "연습 PC",
    ]);
    this.child.stdout.on("data", (chunk: Buffer) => {
      this.output += chunk.toString("utf8");
    });
    this.child.stderr.on("data", (chunk: Buffer) => {
      this.errors += chunk.toString("utf8");
    });
    this.exited = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
  }

  write(text: string | Buffer): void {
    this.child.stdin.write(text);
  }

  get lines(): string[] {
    return this.output.split("\n").slice(0, -1);
  }

  get stderr(): string {
    return this.errors;
  }

  async waitForLines(count: number, timeoutMs = 5_000): Promise<string[]> {
    const until = Date.now() + timeoutMs;
    while (this.lines.length < count) {
      if (Date.now() > until) throw new Error(`waited for ${count} lines, got ${JSON.stringify(this.lines)}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return this.lines;
  }

  async request(id: string, command: string, payload: Record<string, unknown> = {}): Promise<ReplyLine> {
    const before = this.lines.length;
    this.write(encodeRequestLine(id, command, payload));
    return JSON.parse((await this.waitForLines(before + 1))[before] ?? "") as ReplyLine;
  }

  async end(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
/** A JSON line of exactly this many bytes, that is no request. */
const padded = (bytes: number) => `{"pad":"${"x".repeat(bytes - 10)}"}`;
const connectionCode = () => loadState(statePath(practiceDir)).accounts[0]?.connectionCode ?? "";

describe("the line protocol", () => {
  it("answers each request once, in order, with its id, and says nothing unasked", async () => {
    writeBehaviour(practiceDir, { mode: "normal" });
    const host = new Host();
    await sleep(300);
    expect(host.lines).toEqual([]);

    const status = encodeRequestLine("m1-1", "bridge.status", {});
    const split = Buffer.from(encodeRequestLine("m1-2", "drafts.load", { key: "키" }).replace("\n", "\r\n"));
    const cut = split.indexOf(Buffer.from("키")) + 1; // inside the three bytes of one character
    host.write(Buffer.concat([Buffer.from(status), Buffer.from("\n"), split.subarray(0, cut)]));
    await sleep(50);
    host.write(split.subarray(cut));
    const replies = (await host.waitForLines(2)).map((line) => JSON.parse(line) as ReplyLine);
    await sleep(200);

    expect(host.lines).toHaveLength(2);
    expect(replies.map((reply) => reply.id)).toEqual(["m1-1", "m1-2"]);
    expect(replies[0]).toMatchObject({ ok: true, bridge: { protocolVersion: 1, connection: "not_linked" } });
    expect(replies[0]?.ok && (replies[0].data as { capabilities: string[] }).capabilities).toContain("live.events");
    // The second line reached the host whole: without a credential its method is refused, not its line.
    expect(replies[1]).toMatchObject({ ok: false, error: { code: "not_linked", status: 401 } });
    expect(await host.end()).toBe(0);
  });

  it.each([
    ["a line that is not JSON", "{nope", null, "invalid_payload"],
    [
      "a request without a version",
      JSON.stringify({ id: "x-1", command: "bridge.status", payload: {} }),
      "x-1",
      "invalid_payload",
    ],
    [
      "a method nobody serves",
      JSON.stringify({ version: 1, id: "x-2", command: "nope.nothing", payload: {} }),
      "x-2",
      "unsupported_command",
    ],
    [
      "a payload of the wrong shape",
      JSON.stringify({ version: 1, id: "x-3", command: "auth.connect", payload: { code: 7 } }),
      "x-3",
      "invalid_payload",
    ],
    ["a line of the largest size, with CR LF", `${padded(MAX_REQUEST_LINE_BYTES)}\r`, null, "invalid_payload"],
    ["a line one byte larger", padded(MAX_REQUEST_LINE_BYTES + 1), null, "request_too_large"],
  ])("answers %s with one failed reply and goes on", async (_, line, id, code) => {
    const host = new Host();
    host.write(`${line}\n`);
    const [reply] = (await host.waitForLines(1)).map((text) => JSON.parse(text) as ReplyLine);
    expect(reply).toMatchObject({ id, ok: false, error: { code } });
    expect((await host.request("after", "bridge.status")).ok).toBe(true);
    await host.end();
  });
});

describe("the server state", () => {
  it("keeps the link, the run and its orders across restarts", async () => {
    writeBehaviour(practiceDir, { mode: "normal" });
    const first = new Host();
    expect(await first.request("c-1", "auth.connect", { code: "WRONG" })).toMatchObject({
      error: { code: "invalid_connection_code", status: 401 },
    });
    expect(await first.request("c-2", "auth.connect", { code: connectionCode() })).toMatchObject({
      ok: true,
      bridge: { connection: "connected", hasCredential: true },
    });
    const started = await first.request("c-3", "live.start", {
      body: { startBalance: 1_000_000, idempotencyKey: "a".repeat(32), source: "bridge" },
    });
    const runId = started.ok ? (started.data as { id: string }).id : "";
    const order = { clientOrderId: "o-1", tableId: "evo_a1", roundId: "r1", side: "B", amount: 10_000, origin: "auto" };
    expect(await first.request("c-4", "live.realOrder", { id: runId, body: order })).toMatchObject({
      ok: true,
      data: { status: "intent", amount: 10_000 },
    });
    await first.end();
    expect(statSync(statePath(practiceDir)).mode & 0o077).toBe(0);

    const second = new Host();
    expect((await second.request("r-1", "bridge.status")).bridge.connection).toBe("unchecked");
    expect(await second.request("r-2", "auth.resume")).toMatchObject({ ok: true, bridge: { connection: "connected" } });
    expect(await second.request("r-3", "live.current")).toMatchObject({
      ok: true,
      data: { id: runId, state: "running" },
    });
    // The same start again is the same run; the same order id for another order is refused with the differing fields.
    expect(
      await second.request("r-4", "live.start", {
        body: { startBalance: 1_000_000, idempotencyKey: "a".repeat(32), source: "bridge" },
      }),
    ).toMatchObject({ ok: true, data: { id: runId } });
    expect(
      await second.request("r-5", "live.realOrder", { id: runId, body: { ...order, side: "P", amount: 20_000 } }),
    ).toMatchObject({
      ok: false,
      error: { code: "real_order_replay_conflict", errors: [{ path: "body.side" }, { path: "body.amount" }] },
    });
    expect(await second.request("r-6", "auth.logout")).toMatchObject({
      ok: true,
      bridge: { connection: "not_linked" },
    });
    await second.end();

    const third = new Host();
    expect(await third.request("t-1", "auth.resume")).toMatchObject({ ok: false, error: { code: "not_linked" } });
    await third.end();
    expect(readFileSync(statePath(practiceDir), "utf8")).not.toContain('"credential":{');
  });
});

describe("practice behaviours", () => {
  it("exits after the replies it was asked for, with its code and its error output", async () => {
    writeBehaviour(practiceDir, { mode: "exit", afterReplies: 1, exitCode: 7, stderr: "practice crash" });
    const host = new Host();
    expect((await host.request("e-1", "bridge.status")).ok).toBe(true);
    expect(await host.exited).toBe(7);
    expect(host.stderr).toContain("practice crash");
  });

  it("writes a line that is no reply in place of the reply", async () => {
    writeBehaviour(practiceDir, { mode: "garbage", afterReplies: 1 });
    const host = new Host();
    await host.request("g-1", "bridge.status");
    host.write(encodeRequestLine("g-2", "bridge.status", {}));
    const [, garbage] = await host.waitForLines(2);
    expect(() => JSON.parse(garbage ?? "")).toThrow();
    await host.end();
  });

  it("hangs: no reply, and it outlives the end of its input until it is killed", async () => {
    writeBehaviour(practiceDir, { mode: "hang" });
    const host = new Host();
    host.write(encodeRequestLine("h-1", "bridge.status", {}));
    host.child.stdin.end();
    await sleep(500);
    expect(host.lines).toEqual([]);
    expect(host.child.exitCode).toBeNull();
    host.child.kill("SIGKILL");
    await host.exited;
  });
});
