import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { connect } from "node:tls";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type PracticeSite, startPracticeSite } from "./server";
import { SOCKET_PATHS } from "./vocabulary";

let folder: string;
let site: PracticeSite;

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "practice-site-"));
  site = await startPracticeSite({
    practiceDir: folder,
    tables: 3,
    speedRooms: 2,
    pace: { bettingMs: 5_000, cardMs: 20, resultMs: 50, shuffleMs: 50 },
  });
});
afterAll(async () => {
  await site.close();
  rmSync(folder, { recursive: true, force: true });
});

/** A GET to the practice server under a host name, trusting only the practice certificate. */
function get(host: string, path: string): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const outgoing = request(
      { host: "127.0.0.1", port: site.port, path, servername: host, headers: { host }, ca: site.certificate },
      (response) => {
        let body = "";
        response.on("data", (chunk: Buffer) => {
          body += chunk.toString("utf8");
        });
        response.on("end", () => resolve({ status: response.statusCode ?? 0, body }));
      },
    );
    outgoing.on("error", reject);
    outgoing.end();
  });
}

/** Opens a page's socket as a browser would, and collects the server's messages. */
function openSocket(host: string, path: string) {
  const messages: Record<string, unknown>[] = [];
  const stream = connect({ host: "127.0.0.1", port: site.port, servername: host, ca: site.certificate });
  let buffered = Buffer.alloc(0);
  let upgraded = false;
  stream.write(
    `GET ${path} HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
      `Sec-WebSocket-Key: ${randomBytes(16).toString("base64")}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
  );
  stream.on("data", (chunk: Buffer) => {
    buffered = Buffer.concat([buffered, chunk]);
    if (!upgraded) {
      const end = buffered.indexOf("\r\n\r\n");
      if (end === -1) return;
      upgraded = buffered.subarray(0, end).toString().startsWith("HTTP/1.1 101");
      buffered = buffered.subarray(end + 4);
    }
    while (buffered.length >= 2) {
      let length = (buffered[1] ?? 0) & 0x7f;
      let offset = 2;
      if (length === 126) {
        length = buffered.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        length = Number(buffered.readBigUInt64BE(2));
        offset = 10;
      }
      if (buffered.length < offset + length) return;
      messages.push(JSON.parse(buffered.subarray(offset, offset + length).toString("utf8")));
      buffered = buffered.subarray(offset + length);
    }
  });
  return {
    messages,
    send(message: unknown) {
      const payload = Buffer.from(JSON.stringify(message));
      const mask = randomBytes(4);
      const masked = Buffer.from(payload.map((byte, index) => byte ^ (mask[index % 4] ?? 0)));
      stream.write(Buffer.concat([Buffer.from([0x81, 0x80 | payload.length]), mask, masked]));
    },
    async next(type: string): Promise<Record<string, unknown>> {
      for (let waited = 0; waited < 5_000; waited += 10) {
        const found = messages.find((message) => message.type === type);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      throw new Error(`no ${type} message`);
    },
    close: () => stream.destroy(),
  };
}

describe("the practice site", () => {
  it.each([
    ["the gaming site", "www.casino-practice.test", "/", 200, "연습 카지노"],
    ["the multiplay game", "babylon.evo-games.test", "/frontend/evo/r2/", 200, "/frontend/evo/assets/evolution.js"],
    ["a speed room", "play.speed-baccarat.test", "/room/2", 200, "/assets/speed.js"],
    ["the ledger under a .test name", "babylon.evo-games.test", "/practice/ledger/evolution", 404, ""],
    ["the game under the site's name", "www.casino-practice.test", "/frontend/evo/r2/", 404, ""],
  ])("serves %s only where it belongs", async (_, host, path, status, text) => {
    const response = await get(host, path);
    expect(response.status).toBe(status);
    expect(response.body).toContain(text);
  });

  it("takes a stake on the game's socket and keeps it in the ledger at the loopback address", async () => {
    const socket = openSocket("babylon.evo-games.test", SOCKET_PATHS.evolution);
    const state = await socket.next("state");
    const tables = state.tables as { pageId: string; roundId: string; phase: string }[];
    let open = tables.find((table) => table.phase === "betting");
    for (let waited = 0; !open && waited < 3_000; waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      open = site.evolution.views().find((table) => table.phase === "betting");
    }
    if (!open) throw new Error("no table opened its betting");
    socket.send({ type: "untrusted", table: open.pageId, target: "spot:Player" });
    socket.send({ type: "bet", table: open.pageId, roundId: open.roundId, spot: "Banker", amount: 10_000, ref: "o-1" });
    expect(await socket.next("bet_result")).toMatchObject({ ref: "o-1", ok: true, reason: null, balance: 990_000 });
    socket.close();

    const ledger = JSON.parse((await get("127.0.0.1", "/practice/ledger/evolution")).body);
    expect(ledger.bets).toEqual([
      expect.objectContaining({ tableId: `evo_${open.pageId}`, spot: "Banker", amount: 10_000 }),
    ]);
    expect(ledger.refusals).toEqual([expect.objectContaining({ reason: "untrusted", spot: "spot:Player" })]);
    expect(JSON.parse((await get("127.0.0.1", "/practice/ledger/speed")).body).bets).toEqual([]);
  });
});
