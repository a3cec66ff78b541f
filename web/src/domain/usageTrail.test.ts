import { expect, it } from "vitest";
import { RunEventSummary } from "./runEventSummary";
import { UsageTrail } from "./usageTrail";

const lines = (trail: UsageTrail) => trail.batch(10_000).map(({ kind, detail }) => `${kind}: ${detail}`);

it.each([
  ["https://site.test/x", undefined],
  ["user@mail", undefined],
  ["id 1234567890", undefined],
  [" a\u0007\n b ", "a b"],
])("cleans the detail %j", (detail, kept) => {
  const trail = new UsageTrail();
  trail.record("kind", detail, 0);
  expect(trail.batch(1_000)[0]?.detail).toBe(kept);
});

it("records a repeat once a minute and keeps a batch within its byte budget until it is acknowledged", () => {
  const trail = new UsageTrail();
  for (const atMs of [0, 59_999, 60_000, 120_000]) trail.record("tab_open", "탭", atMs);
  expect(trail.pending()).toBe(3);

  const batch = trail.batch(160);
  expect(batch).toHaveLength(2);
  expect(Buffer.byteLength(JSON.stringify(batch))).toBeLessThanOrEqual(160);
  trail.ack(batch);
  expect(trail.batch(160).map((event) => event.seq)).toEqual([3]);
});

it("condenses a run into its first order, counted skips and a flush at the stop", () => {
  const trail = new UsageTrail();
  const summary = new RunEventSummary(trail);
  summary.feed("start", { mode: "real" }, null, 0);
  for (const amount of [1_000, 2_000]) summary.feed("order", { status: "sent", amount }, "spd_1", 1);
  for (let second = 0; second < 50; second++) summary.feed("order", { status: "locked" }, "evo_a", second * 1_000);
  for (const atMs of [300_000, 301_000, 302_000]) summary.feed("order", { status: "locked" }, "evo_a", atMs);
  summary.feed("stop", { reason: "two words", mode: "real" }, null, 303_000);

  expect(lines(trail)).toEqual([
    "run_start: mode=real",
    "order_first: provider=speed status=sent amount=1000",
    "order_skip: code=locked provider=evolution count=1",
    "order_skip: code=locked provider=evolution count=50",
    "order_skip: code=locked provider=evolution count=2",
    "run_stop: mode=real",
  ]);
});
