import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { BridgeMethod } from "../../web/src/domain/bridge";
import { queueRemote, readRemote, readTelegram, remotePath, sendToBot, telegramPath, writeTelegram } from "./phone";
import { PracticeServer } from "./server";
import { loadState } from "./state";

let root: string;
let now: number;
let server: PracticeServer;

function ask(method: BridgeMethod, payload: Record<string, unknown> = {}): unknown {
  const reply = server.answer({ version: 1, id: `r-${now++}`, command: method, payload });
  return reply.ok ? reply.data : { refused: reply.error.code };
}

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "practice-phone-"));
  now = Date.parse("2024-05-01T03:00:00Z");
  const statePath = join(root, "connection-host", "state.json");
  server = new PracticeServer({
    statePath,
    serverOrigin: "https://server.practice.test",
    appVersion: "1.0.0",
    deviceName: "연습 PC",
    remotePath: remotePath(root),
    telegramPath: telegramPath(root),
    now: () => now,
  });
  ask("auth.connect", { code: loadState(statePath).accounts[0]?.connectionCode ?? "" });
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe("the practice phone link and remote requests", () => {
  it("makes one link of 90 days, tells it active by its id and turns it off", () => {
    expect(ask("phoneLink.get")).toMatchObject({ active: false, id: null });
    const link = ask("phoneLink.create") as { id: string; url: string; expiresAt: string };
    expect(link.url).toMatch(/^https:\/\/server\.practice\.test\/m\/#pl_[\w-]{43}$/);
    expect(Date.parse(link.expiresAt) - now).toBeGreaterThan(89 * 86_400_000);
    expect(ask("phoneLink.get")).toMatchObject({ active: true, id: link.id });
    expect(ask("phoneLink.revoke")).toMatchObject({ active: false });
  });

  it("hands out the first request not acknowledged and records each acknowledgement", () => {
    queueRemote(root, "q1", "start_virtual");
    queueRemote(root, "q2", "start_real");
    expect(ask("remote.get")).toEqual({ request: { id: "q1", action: "start_virtual" } });
    ask("remote.ack", { id: "q1", body: { result: "refused", reason: "이미 돌고 있습니다." } });
    expect(ask("remote.get")).toEqual({ request: { id: "q2", action: "start_real" } });
    expect(ask("remote.ack", { id: "q2", body: { result: "maybe" } })).toEqual({ refused: "validation_error" });
    expect(readRemote(remotePath(root)).acks).toMatchObject([
      { id: "q1", result: "refused", message: "이미 돌고 있습니다." },
    ]);
  });

  it("links Telegram alerts once the bot gets a live code, sends tests while the chat lets it, and unlinks", () => {
    expect(ask("alerts.get")).toEqual({ available: true, linked: false });
    expect(ask("alerts.telegramTest")).toEqual({ refused: "alerts_not_linked" });
    const stale = ask("alerts.telegramCode") as { code: string };
    now += 600_001;
    sendToBot(root, stale.code);
    expect(ask("alerts.get")).toMatchObject({ linked: false });
    const issued = ask("alerts.telegramCode") as { code: string; link: string };
    expect(issued.link).toContain(issued.code);
    sendToBot(root, issued.code);
    expect(ask("alerts.get")).toMatchObject({ linked: true });
    expect(ask("alerts.telegramTest")).toEqual({ sent: true });
    writeTelegram(telegramPath(root), { ...readTelegram(telegramPath(root)), blocked: true });
    expect(ask("alerts.telegramTest")).toEqual({ refused: "alerts_chat_gone" });
    expect(readTelegram(telegramPath(root)).tests).toBe(1);
    expect(ask("alerts.telegramUnlink")).toEqual({ available: true, linked: false });
    expect(ask("alerts.get")).toMatchObject({ linked: false });
  });
});
