import { describe, expect, it } from "vitest";
import { DropCounter, validateBatch, validateLiveEvent } from "./events";
import { applyRoundEvent, mergeTables, newTableState } from "./tables";
import { UploadQueue } from "./upload";

const at = "2026-12-28T03:00:00.000Z";
const open = (tableId: string, roundId: string, seconds = 15) => ({ kind: "betsopen", at, tableId, roundId, seconds });
const result = (tableId: string, roundId: string, outcome = "B") => ({
  kind: "result",
  at,
  tableId,
  roundId,
  result: outcome,
  score: { player: 3, banker: 7 },
  natural: false,
});

describe("validation", () => {
  it("delivers the first 200 valid events of a batch and counts the rest", () => {
    const drops = new DropCounter();
    const items = [...Array.from({ length: 250 }, (_, i) => open("evo_a", `r${i}`)), { kind: "x-y" }];
    expect(validateBatch(items, drops)).toHaveLength(200);
    expect(drops.take()).toEqual({ gate: "bridge", total: 51, kinds: ["over_batch:51"] });
  });

  it.each([
    [{ ...open("evo_a", "r1"), seconds: 0 }],
    [{ ...open("evo_a", "r1"), at: "yesterday" }],
    [{ kind: "shoe", at, tableId: "evo_a", total: 3, ties: 4 }],
    [{ ...result("evo_a", "r1"), score: { player: 10, banker: 1 } }],
    [{ kind: "card", at, tableId: "evo_a", roundId: "r1", place: "player", card: "1X" }],
    [{ kind: "road", at, tableId: "evo_a", shoe: 1, from: 1, beads: ["P"], source: "room" }],
    [{ kind: "balance", at, amount: 5, currency: "won" }],
    [{ kind: "NotAKind", at }],
  ])("drops %j", (event) => {
    expect(validateLiveEvent(event)).toBeNull();
  });

  it("reads a result whose roulette number is null as one without it", () => {
    expect(validateLiveEvent({ ...result("evo_a", "r1"), rouletteNumber: null })).toMatchObject({ result: "B" });
    expect(validateLiveEvent({ ...result("evo_a", "r1"), rouletteNumber: 37 })).toBeNull();
  });

  it("keeps an order whose send error is malformed and drops only that fact", () => {
    const order = {
      kind: "order",
      at,
      orderId: "o1",
      tableId: "evo_a",
      status: "send_failed",
      sendError: "a=b c",
      side: "P",
    };
    expect(validateLiveEvent(order)).toMatchObject({ kind: "record", name: "order", fields: { side: "P" } });
    expect((validateLiveEvent(order) as { fields: object }).fields).not.toHaveProperty("sendError");
  });

  it("takes a payout up to the transport's own bound", () => {
    const win = (amount: number) => validateLiveEvent({ kind: "order_win", at, tableId: "evo_a", amount });
    expect(win(250_000_000)).not.toBeNull();
    expect(win(10_000_000_001)).toBeNull();
    expect(win(0)).toBeNull();
  });
});

describe("a table's record", () => {
  it("follows a round and empties at a new shoe", () => {
    let table = newTableState("evo_a");
    for (const raw of [
      open("evo_a", "r1"),
      result("evo_a", "r1", "P"),
      open("evo_a", "r2"),
      result("evo_a", "r2", "T"),
    ]) {
      const event = validateLiveEvent(raw);
      if (event) table = applyRoundEvent(table, event);
    }
    expect(table).toMatchObject({ phase: "result", history: ["P", "T"], counts: { p: 1, b: 0, t: 1 }, seq: 4 });
    const shuffle = validateLiveEvent({ kind: "shuffle", at, tableId: "evo_a" });
    if (shuffle) table = applyRoundEvent(table, shuffle);
    expect(table).toMatchObject({ phase: "shuffling", history: [], roundId: null });
  });
});

describe("the table list", () => {
  it("keeps each record when the list is told again unchanged, and renews only a renamed table", () => {
    const list = (name: string) => ({
      kind: "tables" as const,
      tables: [
        { id: "t1", name: "One", provider: "pragmatic", gameType: "baccarat" },
        { id: "t2", name, provider: "pragmatic", gameType: "baccarat" },
      ],
    });
    const first = mergeTables(new Map(), list("Two"));
    const again = mergeTables(first, list("Two"));
    expect(again.get("t1")).toBe(first.get("t1"));
    expect(again.get("t2")).toBe(first.get("t2"));
    const renamed = mergeTables(again, list("Deux"));
    expect(renamed.get("t1")).toBe(first.get("t1"));
    expect(renamed.get("t2")?.name).toBe("Deux");
  });
});

describe("the upload queue", () => {
  const event = (raw: object) => {
    const valid = validateLiveEvent(raw);
    if (!valid) throw new Error("invalid");
    return valid;
  };

  it("sends a bets-open with the whole seconds it waited taken off, and quiet as it is when sent", () => {
    const queue = new UploadQueue();
    queue.push(event(open("evo_a", "r1", 15)), 0);
    expect(queue.due(999)).toBeNull();
    expect(queue.due(4_200)).toEqual({ items: [expect.objectContaining({ seconds: 11, seq: 1 })], waitedMs: 4_200 });
    expect(queue.due(4_200)?.items[0]).not.toHaveProperty("quiet");
    expect(queue.due(4_200, false, true)?.items[0]).toMatchObject({ kind: "betsopen", quiet: true });
  });

  it("never uploads a balance", () => {
    const queue = new UploadQueue();
    expect(queue.push(event({ kind: "balance", at, amount: 1_000 }), 0)).toBeNull();
    expect(queue.length).toBe(0);
  });

  it("halves its batch on each refusal for size and doubles it after a success", () => {
    const queue = new UploadQueue();
    for (let i = 0; i < 300; i += 1) queue.push(event(open("evo_a", `r${i}`)), 0);
    queue.shrink(queue.due(0, true)?.items ?? []);
    queue.shrink(queue.due(0, true)?.items ?? []);
    expect(queue.batchSize).toBe(50);
    queue.acknowledge(queue.due(0, true)?.items ?? []);
    expect(queue.batchSize).toBe(100);
    expect(queue.length).toBe(250);
  });

  it("thins cards and closing news of finished rounds once it backs up", () => {
    const queue = new UploadQueue();
    queue.push(event(open("evo_a", "r1")), 0);
    queue.push(event({ kind: "card", at, tableId: "evo_a", roundId: "r1", place: "player", card: "0S" }), 100);
    queue.push(event({ kind: "closed", at, tableId: "evo_a", roundId: "r1" }), 200);
    expect(queue.push(event(result("evo_a", "r1")), 3_000)).toEqual({ notice: "thinned", count: 2 });
    expect(queue.due(3_000, true)?.items.map((item) => item.kind)).toEqual(["betsopen", "result"]);
  });

  it("numbers on from the server's last sequence", () => {
    const queue = new UploadQueue();
    queue.reset(41);
    queue.push(event(open("evo_a", "r1")), 0);
    expect(queue.due(0, true)?.items[0]?.seq).toBe(42);
  });
});
