import { describe, expect, it } from "vitest";
import { issueCounts, issueText, rejectDigest } from "./digest";
import type { RealOrder } from "./ledger";

let next = 0;
const order = (patch: Partial<RealOrder>): RealOrder => ({
  orderId: `o${++next}`,
  tableId: "evo_a",
  tableName: "바카라 1",
  roundId: "r1",
  side: "P",
  amount: 10_000,
  cancel: false,
  state: "sent",
  origin: "auto",
  at: next,
  secondsLeft: null,
  step: 1,
  ...patch,
});

describe("the reject digest", () => {
  it("groups refusals by code, else note, else state, most frequent first, with the seconds left on average", () => {
    const orders = [
      order({ state: "rejected", rejectCode: "live_bet_window_closed", rejectText: "마감", secondsLeft: 2 }),
      order({ state: "acked", secondsLeft: 9 }),
      order({ state: "send_failed", note: "ws_closed", secondsLeft: 4 }),
      order({ state: "rejected", rejectCode: "live_bet_window_closed", rejectText: "마감 뒤", secondsLeft: 3 }),
      order({ state: "stale_round" }),
      order({ state: "sent", secondsLeft: 6 }),
    ];
    const digest = rejectDigest(orders);
    expect(digest.groups).toEqual([
      { code: "live_bet_window_closed", label: "마감 뒤 전송", count: 2, text: "마감 뒤", averageSeconds: 2.5 },
      { code: "stale_round", label: "지난 회차", count: 1, text: "", averageSeconds: null },
      { code: "ws_closed", label: "ws_closed", count: 1, text: "", averageSeconds: 4 },
    ]);
    expect([digest.refusedSeconds, digest.sentSeconds]).toEqual([3, 7.5]);
    expect(digest.last.map((entry) => entry.code)).toEqual([
      "stale_round",
      "live_bet_window_closed",
      "ws_closed",
      "live_bet_window_closed",
    ]);
  });

  it("keeps the last five refusals, newest first", () => {
    const orders = Array.from({ length: 7 }, (_, index) => order({ state: "rejected", rejectCode: `c${index}` }));
    expect(rejectDigest(orders).last.map((entry) => entry.code)).toEqual(["c6", "c5", "c4", "c3", "c2"]);
  });
});

describe("the issue counts", () => {
  it("count this page's orders only, and no cancelled one as unconfirmed", () => {
    const counts = issueCounts([
      order({ state: "acked", ackedAmount: 5_000 }),
      order({ state: "acked", mismatch: true, restored: true }),
      order({ state: "stale_round" }),
      order({ state: "already_sent" }),
      order({ state: "unknown" }),
      order({ state: "ack_timeout", cancel: true, side: null, amount: 0 }),
    ]);
    expect(issueText(counts)).toBe("금액 불일치 1건 · 지난 회차 1건 · 중복 전송 차단 1건 · 확인 안 됨 1건");
    expect(issueText(issueCounts([order({ state: "acked", ackedAmount: 10_000 })]))).toBe("");
  });
});
