import { type ChildProcessWithoutNullStreams, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { encodeRequestLine, MAX_REQUEST_LINE_BYTES, type ReplyLine } from "../../web/src/domain/bridge";
import { normalise, serverConfig } from "../../web/src/domain/strategy";
import { Dealer } from "../dealer/dealer";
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

/** Rounds on two tables as the interface uploads them, with the winner of each round by its id. */
function dealtUpload(rounds: number) {
  const dealers = [new Dealer(3), new Dealer(4)];
  const events: Record<string, unknown>[] = [
    { seq: 1, kind: "tables", tables: ["evo_a", "evo_b"].map((id) => ({ id, name: id })) },
  ];
  const winners = new Map<string, string>();
  const at = (offset: number) => new Date(Date.now() + offset).toISOString();
  for (let round = 0; round < rounds; round += 1) {
    for (const [index, dealer] of dealers.entries()) {
      const dealt = dealer.deal();
      const tableId = index === 0 ? "evo_a" : "evo_b";
      const roundId = `${dealt.shoe}-${dealt.round}`;
      winners.set(`${tableId}/${roundId}`, dealt.winner);
      events.push({ kind: "betsopen", at: at(0), tableId, roundId, seconds: 15 });
      events.push({ kind: "card", at: at(0), tableId, roundId, place: "player", card: dealt.cards[0]?.card });
      events.push({
        kind: "result",
        at: at(1_000),
        tableId,
        roundId,
        result: dealt.winner,
        scorePlayer: dealt.player.total,
        scoreBanker: dealt.banker.total,
        natural: dealt.natural,
      });
    }
  }
  for (const [index, event] of events.entries()) event.seq = index + 1;
  return { events, winners };
}

type Bet = { id: string; tableId: string; roundId: string; side: string; amount: number; profit: number };

describe("a live run on the practice server", () => {
  it("places and settles bets by the saved strategy, as the dealt results give, and keeps the run across a restart", async () => {
    writeBehaviour(practiceDir, { mode: "normal" });
    const first = new Host();
    await first.request("l-1", "auth.connect", { code: connectionCode() });
    const earlier = await first.request("l-0", "live.current");
    if (earlier.ok && earlier.data)
      await first.request("l-00", "live.stop", { id: (earlier.data as { id: string }).id, body: {} });
    const stored = await first.request("l-2", "live.strategy.get");
    const version = stored.ok ? (stored.data as { version: number }).version : -1;
    const config = serverConfig(
      normalise({
        entries: [
          { id: "p", pattern: ["P"], bet: "B" },
          { id: "b", pattern: ["B"], bet: "P" },
        ],
        resetTargetProfit: 0,
      }),
    );
    expect(await first.request("l-3", "live.strategy.set", { body: { config, version } })).toMatchObject({ ok: true });
    const started = await first.request("l-4", "live.start", {
      body: { startBalance: 1_000_000, idempotencyKey: "c".repeat(32), source: "bridge" },
    });
    const runId = started.ok ? (started.data as { id: string }).id : "";

    const { events, winners } = dealtUpload(40);
    const placed: Bet[] = [];
    const settled: Bet[] = [];
    for (let from = 0; from < events.length; from += 100) {
      const batch = events.slice(from, from + 100);
      const reply = await first.request(`l-e${from}`, "live.events", { id: runId, body: { events: batch } });
      expect(reply).toMatchObject({ ok: true, data: { state: "running", ignored: 0 } });
      const data = reply.ok ? (reply.data as { placedBets: Bet[]; settledBets: Bet[] }) : null;
      placed.push(...(data?.placedBets ?? []));
      settled.push(...(data?.settledBets ?? []));
    }
    expect(placed.length).toBeGreaterThan(20);
    expect(settled.map((bet) => bet.id).sort()).toEqual(placed.map((bet) => bet.id).sort());
    for (const bet of settled) {
      const winner = winners.get(`${bet.tableId}/${bet.roundId}`);
      const won = bet.side === "P" ? bet.amount : Math.floor((bet.amount * 95) / 100);
      expect(bet.profit).toBe(winner === "T" ? 0 : winner === bet.side ? won : -bet.amount);
    }
    const profit = settled.reduce((sum, bet) => sum + bet.profit, 0);
    const snapshot = await first.request("l-5", "live.snapshot", { id: runId });
    expect(snapshot).toMatchObject({
      ok: true,
      data: { session: { state: "running", lastEventSeq: events.length, ledger: { profit, pending: 0 } } },
    });
    // The feed shows each result the run took once, the card between them not at all.
    const feed = await first.request("l-6", "feed.get", { page: 1, pageSize: 100 });
    const tables = feed.ok ? (feed.data as { tables: { id: string; roundNo: number }[] }).tables : [];
    expect(tables.filter((table) => table.id.startsWith("evo_"))).toMatchObject([{ roundNo: 40 }, { roundNo: 40 }]);
    await first.end();

    const second = new Host();
    await second.request("m-1", "auth.resume");
    // The restored run is the same run, down to each table's step; only the server's clock moved on.
    const withoutClock = (reply: ReplyLine) =>
      reply.ok
        ? { ...(reply.data as object), session: { ...(reply.data as { session: object }).session, serverTime: 0 } }
        : reply;
    expect(withoutClock(await second.request("m-2", "live.snapshot", { id: runId }))).toEqual(withoutClock(snapshot));
    // A batch sent again after the restart is known by its sequence numbers and changes nothing.
    const again = await second.request("m-3", "live.events", { id: runId, body: { events: events.slice(-100) } });
    expect(again).toMatchObject({ ok: true, data: { applied: 0, ignored: 100, placedBets: [], settledBets: [] } });
    expect(await second.request("m-4", "live.stop", { id: runId, body: {} })).toMatchObject({
      ok: true,
      data: { state: "stopped", stopReason: "user_requested" },
    });
    await second.request("m-5", "auth.logout");
    await second.end();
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
