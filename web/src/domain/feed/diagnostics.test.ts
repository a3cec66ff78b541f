import { describe, expect, it } from "vitest";
import { DiagnosticsJournal, eventRecord, sanitiseData, ThrottledRecorder } from "./diagnostics";

describe("the diagnostics journal", () => {
  it("drops the oldest past 1,000 entries and says so in the next gap record", () => {
    const journal = new DiagnosticsJournal();
    for (let i = 0; i <= 1_000; i += 1) journal.record("frame_drop", { i });
    expect(journal.entries).toHaveLength(1_000);
    expect(journal.entries[0]?.data).toEqual({ i: 1 });
    expect(journal.takeGap(120_000)).toMatchObject({ dropped: 1, why: "overflow", overflow: 1 });
    expect(journal.takeGap(130_000)).toBeNull();
  });

  it("gives a new server run the last 300 records from before it, marked", () => {
    const journal = new DiagnosticsJournal();
    for (let i = 0; i < 310; i += 1) journal.record("socket_seen", { i });
    journal.startSession("s1");
    expect(journal.entries).toHaveLength(300);
    expect(journal.entries[0]).toMatchObject({ session: "s1", data: { i: 10, preSession: true } });
    expect(journal.takeGap(60_000)).toMatchObject({ presession: 10 });
  });

  it("moves an arming's records to the next run and leaves others with theirs", () => {
    const journal = new DiagnosticsJournal();
    journal.startSession("s1");
    journal.record("disarm", {});
    journal.record("frame_drop", {});
    journal.startSession("s2");
    expect(journal.entries.map((entry) => `${entry.kind}:${entry.session}`)).toEqual(["disarm:s2", "frame_drop:s1"]);
  });

  it("thins repeated balances but keeps a jump and a change", () => {
    const journal = new DiagnosticsJournal();
    journal.record("balance", { amount: 5 }, undefined, 0);
    journal.record("balance", { amount: 5 }, undefined, 1_000);
    journal.record("balance", { amount: 5, jump: true }, undefined, 2_000);
    journal.record("balance", { amount: 6 }, undefined, 3_000);
    journal.record("balance", { amount: 6 }, undefined, 63_000);
    expect(journal.entries).toHaveLength(4);
  });

  it("keeps every upload result that placed or settled bets or was slow, and one in ten of the others", () => {
    const journal = new DiagnosticsJournal();
    const quiet = { placed: 0, settled: 0, sendMs: 100, waitedMs: 1_000 };
    for (let i = 0; i < 20; i += 1) journal.record("events_result", quiet);
    expect(journal.entries).toHaveLength(2);
    for (const busy of [{ placed: 1 }, { settled: 2 }, { sendMs: 1_000 }, { waitedMs: 3_000 }]) {
      journal.record("events_result", { ...quiet, ...busy });
    }
    expect(journal.entries).toHaveLength(6);
  });

  it("halves its batch on a size refusal and drops entries after six retries", () => {
    const journal = new DiagnosticsJournal();
    journal.startSession("s1");
    for (let i = 0; i < 3; i += 1) journal.record("scan_error", { i });
    const first = journal.batch(0);
    journal.failed(first?.entries ?? [], { status: 413, code: "request_too_large" }, 0);
    expect(journal.batchSize).toBe(100);
    let now = 0;
    for (let attempt = 0; attempt < 6; attempt += 1) {
      const batch = journal.batch(now);
      journal.failed(batch?.entries ?? [], { status: 503, code: "x" }, now);
      now += 60_000;
    }
    expect(journal.entries).toHaveLength(0);
    expect(journal.takeGap(now)).toMatchObject({ retry: 3 });
  });

  it("removes only the entries a 400 names", () => {
    const journal = new DiagnosticsJournal();
    journal.startSession("s1");
    journal.record("a", {});
    journal.record("b", {});
    const batch = journal.batch(0);
    journal.failed(
      batch?.entries ?? [],
      { status: 400, code: "validation_error", errors: [{ path: "1.data", message: "bad" }] },
      0,
    );
    expect(journal.entries.map((entry) => entry.kind)).toEqual(["a"]);
  });
});

describe("sanitising", () => {
  it("cuts long texts, nests four deep and keeps 1,888 bytes at most", () => {
    expect(sanitiseData({ s: "x".repeat(300) }).s).toHaveLength(256);
    expect(sanitiseData({ a: { b: { c: { d: { e: 1 } } } } })).toEqual({ a: { b: { c: { d: null } } } });
    const large = Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`k${i}`, "y".repeat(200)]));
    const cut = sanitiseData(large);
    expect(cut.truncated).toBe(true);
    expect(new TextEncoder().encode(JSON.stringify(cut)).length).toBeLessThanOrEqual(1_888);
    // Under 1,888 characters of JSON, but over 1,888 bytes of it.
    const korean = sanitiseData({ a: "가".repeat(250), b: "나".repeat(250), c: "다".repeat(250) });
    expect(korean.truncated).toBe(true);
    expect(new TextEncoder().encode(JSON.stringify(korean)).length).toBeLessThanOrEqual(1_888);
  });

  it("keeps no secret, address or mail of a page event, and puts a clash under ev", () => {
    const record = eventRecord(
      {
        orderId: "o1",
        status: "sent",
        uid: "gamer01",
        email: "a@b.test",
        text: "hello",
        note: "see https://x.test",
        from: "me@x.test",
        frames: ["main", "https://x.test", "a@b", 4],
        phase: "betting",
        "bad key": 1,
        late: Number.NaN,
      },
      { phase: "closing_soon", step: 2 },
    );
    expect(record).toEqual({
      phase: "closing_soon",
      step: 2,
      orderId: "o1",
      status: "sent",
      frames: ["main", 4],
      ev: { phase: "betting" },
    });
  });

  it("counts the repeats a throttled key held back", () => {
    const throttle = new ThrottledRecorder(60_000);
    expect(throttle.pass("k", { a: 1 }, 0)).toEqual({ a: 1 });
    expect(throttle.pass("k", { a: 1 }, 10)).toBeNull();
    expect(throttle.pass("k", { a: 1 }, 20)).toBeNull();
    expect(throttle.pass("k", { a: 1 }, 60_000)).toEqual({ a: 1, suppressed: 2 });
  });
});
