// The bridge to the connection host, with the practice connection host as the real child: requests and replies pass
// through it, and its exit, a hang, garbage and its absence each end the session with the right close.
import { existsSync, readFileSync } from "node:fs";
import { expect, test } from "@playwright/test";
import { writeBehaviour } from "../practice/connection-host/behaviour";
import { installConnectionHost, removeConnectionHost } from "../practice/connection-host/install";
import { type Desktop, startDesktop, until } from "./desktop";

interface Exchange {
  chunks: string[];
  closing: { code: number | null; reason?: string; exit?: Record<string, unknown> | null } | null;
  thrown: string | null;
}

/** Loads the page anew, which opens a new session on a new connection host, and writes `ids` as requests on it. */
async function exchange(desktop: Desktop, ids: string[], waitMs: number): Promise<Exchange> {
  await desktop.page.reload();
  await desktop.page.waitForFunction(() => "__quorvaneBridge" in window);
  return await desktop.page.evaluate(
    async ({ ids, waitMs }) => {
      const bridge = (window as unknown as { __quorvaneBridge: Record<string, (...args: unknown[]) => unknown> })
        .__quorvaneBridge;
      const result: Exchange = { chunks: [], closing: null, thrown: null };
      bridge.onData?.((chunk: unknown) => result.chunks.push(String(chunk)));
      const closed = new Promise<void>((resolve) => {
        bridge.onClose?.((closing: unknown) => {
          result.closing = closing as Exchange["closing"];
          resolve();
        });
      });
      try {
        for (const id of ids)
          bridge.write?.(`${JSON.stringify({ version: 1, id, command: "bridge.status", payload: {} })}\n`);
      } catch (error) {
        result.thrown = String(error);
      }
      await Promise.race([closed, new Promise((resolve) => setTimeout(resolve, waitMs))]);
      return result;
    },
    { ids, waitMs },
  );
}

const replyTo = (chunks: string[], id: string) =>
  chunks.map((chunk) => JSON.parse(chunk) as { id: string; ok: boolean }).find((reply) => reply.id === id);

function isGone(pid: number): boolean {
  if (!existsSync(`/proc/${pid}/stat`)) return true;
  // A killed child that nobody has reaped yet has ended all the same.
  return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.startsWith("Z") ?? true;
}

test.describe.configure({ mode: "serial" });

let desktop: Desktop;
test.beforeAll(async () => {
  desktop = await startDesktop();
});
test.afterAll(async () => {
  await desktop?.close();
});

test("requests and replies pass through the connection host", async () => {
  writeBehaviour(desktop.practice.practiceDir, { mode: "normal" });
  const result = await exchange(desktop, ["e2e-1", "e2e-2"], 3_000);
  expect(result.thrown).toBeNull();
  expect(result.closing).toBeNull();
  expect(replyTo(result.chunks, "e2e-1")).toMatchObject({ ok: true, bridge: { protocolVersion: 1 } });
  expect(replyTo(result.chunks, "e2e-2")).toMatchObject({ ok: true });
  expect(desktop.hostLog().some((line) => / event=spawn session=[0-9a-f]{32} pid=\d+ retries=0$/.test(line))).toBe(
    true,
  );
});

test("an exit of the connection host closes with its exit facts", async () => {
  writeBehaviour(desktop.practice.practiceDir, {
    mode: "exit",
    afterReplies: 1,
    exitCode: 3,
    stderr: "practice connection host: asked to exit",
  });
  const result = await exchange(desktop, ["e2e-exit"], 10_000);
  expect(result.closing).toMatchObject({
    code: 3,
    reason: "host_exit",
    exit: { exitCode: 3, exitHex: "0x00000003", kind: "unknown", missingFile: null, retries: 0 },
  });
  expect(result.closing?.exit?.stderrTail).toContain("practice connection host: asked to exit");
  await until("the host-exit report", () =>
    desktop.hostLog().some((line) => line.includes("event=report_queued kind=unknown")) ? true : undefined,
  );
});

test("a connection host that stops answering closes once the budget is spent", async () => {
  writeBehaviour(desktop.practice.practiceDir, { mode: "hang" });
  const result = await exchange(desktop, ["e2e-hang-1", "e2e-hang-2"], 25_000);
  expect(result.chunks).toEqual([]);
  expect(result.closing).toMatchObject({ code: null, reason: "budget_expired", exit: null });
});

test("garbage from the connection host ends the session as a protocol error", async () => {
  writeBehaviour(desktop.practice.practiceDir, { mode: "garbage" });
  const result = await exchange(desktop, ["e2e-garbage"], 10_000);
  expect(result.chunks).toEqual([]);
  expect(result.closing).toMatchObject({ code: null, reason: "protocol_error", exit: null });
  // The close line follows once the host has ended.
  await until("the close line", () =>
    desktop.hostLog().some((line) => / event=close .*reason=protocol_error .*fault=reply_not_json$/.test(line))
      ? true
      : undefined,
  );
});

test("a missing connection host fails the start and names the file", async () => {
  writeBehaviour(desktop.practice.practiceDir, { mode: "normal" });
  removeConnectionHost(desktop.practice.resourcesDir);
  try {
    const result = await exchange(desktop, [], 5_000);
    expect(result.closing).toMatchObject({
      code: null,
      reason: "startup_failed",
      exit: { kind: "files_missing", missingFile: "Quorvane.Client.exe", sinceSpawnMs: 0, exitCode: null },
    });
  } finally {
    installConnectionHost(desktop.practice.resourcesDir, desktop.practice.practiceDir);
  }
  const again = await exchange(desktop, ["e2e-back"], 3_000);
  expect(replyTo(again.chunks, "e2e-back")).toMatchObject({ ok: true });
});

test("the connection host dies with the application", async () => {
  const spawned = desktop.hostLog().filter((line) => line.includes(" event=spawn "));
  const pid = Number(/ pid=(\d+) retries=/.exec(spawned.at(-1) ?? "")?.[1]);
  expect(pid).toBeGreaterThan(0);
  expect(isGone(pid)).toBe(false);
  desktop.app.kill("SIGKILL");
  await until("the connection host's end", () => (isGone(pid) ? true : undefined), 10_000);
});
