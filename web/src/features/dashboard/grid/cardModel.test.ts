import { describe, expect, it } from "vitest";
import { ClockSkew, newTableState, shownSkew } from "../../../domain/feed";
import type { RealOrder } from "../../../domain/real";
import { DEFAULT_STRATEGY, PICTURE_CELLS, type PictureMark } from "../../../domain/strategy";
import {
  cellLock,
  countdown,
  footBadge,
  LOCK_TEXTS,
  orderViews,
  pictureMarkText,
  pictureMarkWord,
  providerCountText,
  providerOf,
  realOrderTables,
  roomBadge,
  statusLine,
  stepControlsHeld,
} from "./cardModel";

const NOW = 1_000_000;
const betting = (msLeft: number) => ({
  ...newTableState("evo_a"),
  phase: "betting" as const,
  betsCloseAt: NOW + msLeft,
});

describe("the bet window", () => {
  it.each([
    [2_100, 3, false],
    [2_000, 2, true],
    [0, 0, true],
  ])("with %i ms left shows %i seconds, locked %s", (msLeft, seconds, locked) => {
    const shown = countdown(betting(msLeft), NOW);
    expect(shown).toBe(seconds);
    expect(cellLock({ seconds: shown, stopped: false, distLocked: false, running: true }).locked).toBe(locked);
  });

  // Same clocks on both sides: every event's sample is its delay on the way, below zero. Before the round the least
  // delayed of the recent events took `before` ms; the round's own event, dated NOW and read with 6 seconds on the
  // vendor page, arrives after `delay` ms. A skew held at -120 ms for a round that came in 100 ms counts it at 7.
  it.each([
    [120, 100],
    [149, 100],
    [60, 59],
    [60, 26],
    [1_000, 10],
  ])(
    "counts a round that has just opened at 6 of 6 seconds: %i ms before it, %i ms for its own event",
    (before, delay) => {
      const skew = new ClockSkew();
      skew.note(NOW - 10_000, NOW - 10_000 + before);
      const shown = shownSkew(skew.note(NOW, NOW + delay));
      expect(countdown(betting(6_000), NOW + delay, shown)).toBe(6);
    },
  );

  it.each([
    [-120, -100],
    [-100, -100],
    [-149, -100],
    [-151, -150],
    [-10, 0],
    [1_980, 2_000],
  ])("a skew of %i ms counts as %i ms: up, in steps of 50 ms", (skewMs, shown) => {
    expect(shownSkew(skewMs)).toBe(shown);
  });

  it.each([
    [{ stopped: true, distLocked: true, seconds: 9 }, LOCK_TEXTS.stopped],
    [{ stopped: false, distLocked: true, seconds: 9 }, LOCK_TEXTS.distribution],
    [{ stopped: false, distLocked: false, seconds: 1 }, LOCK_TEXTS.closed],
  ])("names the first reason that applies: %j", (facts, reason) => {
    expect(cellLock({ ...facts, running: true })).toMatchObject({ locked: true, reason });
  });

  it("leaves an open window unlocked before a run, with the reason to start one", () => {
    expect(cellLock({ seconds: 9, stopped: false, distLocked: false, running: false })).toEqual({
      locked: false,
      reason: LOCK_TEXTS.noRun,
      windowOpen: true,
    });
  });

  it("keeps a cohort's cells locked while bets are open", () => {
    expect(cellLock({ seconds: 12, stopped: false, distLocked: true, running: true }).locked).toBe(true);
  });
});

describe("the step buttons", () => {
  it.each([
    ["between rounds", "idle", false, false, false],
    ["while the shoe is shuffled", "shuffling", false, false, false],
    ["while bets stay open", "betting", true, false, false],
    ["past the close lock", "betting", false, false, true],
    ["while the round is dealt", "dealing", false, false, true],
    ["under a distribution cycle, even between rounds", "idle", false, true, true],
  ] as const)("%s", (_case, phase, windowOpen, distLocked, held) => {
    expect(stepControlsHeld({ phase, windowOpen, distLocked })).toBe(held);
  });
});

describe("the status line", () => {
  it.each([
    [{ phase: "result", lastResult: "B" }, null, "result", "뱅커 승"],
    [{ phase: "betting" }, 5, "countdown", "5초 남음"],
    [{ phase: "betting" }, 0, "open", "카드 오픈 중"],
    [{ phase: "dealing" }, null, "open", "카드 오픈 중"],
    [{ phase: "shuffling" }, null, "shuffling", "⏳ 슈 교체 중"],
    [{ phase: "idle" }, null, "waiting", "⏳ 대기중"],
  ] as const)("%j with %s seconds reads %s", (fields, seconds, state, text) => {
    expect(statusLine({ ...newTableState("evo_a"), ...fields }, seconds)).toEqual({ state, text });
  });
});

describe("table providers", () => {
  it.each([
    ["evo_abc", "", "evolution"],
    ["spd_12", "", "speed"],
    ["spd_x", "", "pragmatic"],
    ["1234", "", "pragmatic"],
    ["anything", "speed", "speed"],
  ])("%s (provider %j) is %s", (id, provider, kind) => {
    expect(providerOf({ id, provider })).toBe(kind);
  });

  const now = 1_000_000;
  const table = (id: string, provider: string, ageMs: number) => ({ id, provider, lastEventAt: now - ageMs });
  it.each([
    ["one provider, all fresh", [table("evo_a", "", 0), table("evo_b", "evolution", 0)], null],
    // The feed names the provider; a table of Evolution's under another id still counts as Evolution's.
    ["the feed's provider", [table("123", "evolution", 0), table("456", "", 0)], "프라 1 · 에볼 1"],
    [
      "in a fixed order",
      [table("spd_1", "", 0), table("evo_a", "", 0), table("x", "", 0)],
      "프라 1 · 에볼 1 · SPEED 1",
    ],
    ["one gone quiet", [table("evo_a", "", 0), table("evo_b", "", 180_001)], "에볼 1"],
    ["all gone quiet", [table("evo_a", "", 200_000)], "0"],
  ])("counts tables by provider: %s", (_case, tables, text) => {
    expect(providerCountText(tables, now)).toBe(text);
  });
});

describe("room badges", () => {
  const cells = (marks: Record<number, PictureMark>) =>
    Array.from({ length: PICTURE_CELLS }, (_, index) => marks[index] ?? "");
  const picture = { ...DEFAULT_STRATEGY, roomMode: "picture" as const, pictureCells: cells({ 6: "P", 8: "B" }) };

  it("walks the marked bundle of the picture grid round by round", () => {
    // The marks sit in the second column: a bundle of six rounds from round 7.
    expect(roomBadge(picture, [])?.text).toBe("🎨 그림방 대기 (다음 회차 묶음 7회차부터)");
    expect(roomBadge(picture, [..."PBPBPB"] as ("P" | "B")[])).toMatchObject({ text: "🎨 그림방 1/6회차", next: "P" });
    expect(roomBadge(picture, [..."PBPBPBT"] as ("P" | "B" | "T")[])?.text).toBe("🎨 그림방 1/6회차");
    expect(roomBadge(picture, [..."PBPBPBP"] as ("P" | "B")[])?.text).toBe("🎨 그림방 관망 (8회차)");
    expect(roomBadge(picture, Array(12).fill("P"))?.text).toBe("🎨 그림방 새 슈 대기");
    expect(roomBadge({ ...picture, pictureRepeat: true }, Array(12).fill("P"))?.text).toBe("🎨 그림방 1/6회차");
  });

  it("shows no mark of its own while the server decides the run", () => {
    const marked = roomBadge(picture, [..."PBPBPB"] as ("P" | "B")[], undefined, true);
    expect(marked).toMatchObject({ text: "🎨 그림방 1/6회차", next: "?" });
    expect(pictureMarkText(marked?.next)).toBe("—");
    expect(pictureMarkText(roomBadge(picture, [..."PBPBPBP"] as ("P" | "B")[])?.next)).toBe("없음");
    expect(pictureMarkText("B")).toBe("B");
    expect([pictureMarkWord(marked?.next), pictureMarkWord(""), pictureMarkWord("B")]).toEqual(["server", "none", "B"]);
  });

  it("counts the start room's rounds without ties", () => {
    const start = { ...DEFAULT_STRATEGY, roomMode: "start" as const, startFromRound: 3 };
    expect(roomBadge(start, ["P", "T"])?.text).toBe("⏳ 시작방 3회차 대기 (2/3)");
    expect(roomBadge(start, ["P", "B"])?.text).toBe("🚀 시작방 진행 중");
    expect(roomBadge(DEFAULT_STRATEGY, ["P"])).toBeNull();
  });

  it("follows what the engine knows of the table's shoe", () => {
    const start = { ...DEFAULT_STRATEGY, roomMode: "start" as const, startFromRound: 3 };
    const room = {
      shoeOffset: 0,
      shoeConfirmed: true,
      startFinished: false,
      pictureSkipShoe: false,
      pictureNextRound: 0,
    };
    expect(roomBadge(start, ["P"], { ...room, shoeConfirmed: false })?.text).toBe("⏳ 시작방 새 슈 대기");
    expect(roomBadge(start, ["P"], { ...room, startFinished: true })?.text).toBe("⏹️ 시작방 차례 종료");
    expect(roomBadge(start, ["P"], { ...room, shoeOffset: 4 })?.text).toBe("🚀 시작방 진행 중");
    expect(roomBadge(picture, [], { ...room, pictureSkipShoe: true })?.text).toBe("🎨 그림방 새 슈 대기");
    expect(roomBadge(picture, [..."PBPBPB"] as ("P" | "B")[], { ...room, pictureNextRound: 13 })?.text).toBe(
      "🎨 그림방 대기 (다음 회차 묶음 13회차부터)",
    );
  });

  it("puts a stop before a group, a group before a room badge and the step last", () => {
    const base = {
      group: null,
      roomBadge: null,
      system: "martingale" as const,
      step: 3,
      running: true,
      autoPending: false,
    };
    const badge = { kind: "start" as const, text: "🚀 시작방 진행 중" };
    expect(footBadge({ ...base, stop: { reason: "lose", amount: -35_000, at: 0 } }).text).toBe("-35,000원 손실 중지");
    expect(footBadge({ ...base, stop: null, group: { text: "A조", colorIndex: 8 }, roomBadge: badge })).toMatchObject({
      kind: "group",
      colour: "#e84393",
    });
    expect(footBadge({ ...base, stop: null, realWaiting: true, distBadge: "분배 2단계", roomBadge: badge }).text).toBe(
      "확인 중",
    );
    expect(footBadge({ ...base, stop: null, distBadge: "분배 2단계", roomBadge: badge }).kind).toBe("dist");
    expect(footBadge({ ...base, stop: null, roomBadge: badge }).kind).toBe("start");
    expect(footBadge({ ...base, stop: null }).text).toBe("마틴 3단계");
    expect(footBadge({ ...base, stop: null, step: 1 }).text).toBe("쉼");
  });
});

describe("real order chips", () => {
  const order = (patch: Partial<RealOrder>): RealOrder => ({
    orderId: "o1",
    tableId: "evo_a",
    tableName: "A",
    roundId: "r2",
    side: "P",
    amount: 80_000,
    cancel: false,
    state: "sent",
    origin: "auto",
    at: 0,
    secondsLeft: 9,
    step: 2,
    ...patch,
  });

  it("gives each side of the current round its newest order, skipping cancels, ties and other rounds", () => {
    const orders = [
      order({ orderId: "old", amount: 1_000 }),
      order({ orderId: "new", clampedFrom: 123_456, ackedAmount: 70_000 }),
      order({ orderId: "past", side: "B", roundId: "r1" }),
      order({ orderId: "undo", side: "B", cancel: true }),
      order({ orderId: "tie", side: "T" }),
      order({ orderId: "other", tableId: "evo_b", side: "B" }),
    ];
    expect(orderViews(orders, "evo_a", "r2")).toEqual([
      {
        side: "P",
        label: "전송됨",
        tone: "sent",
        clampText: "123,456→80,000 상한",
        ackedText: "업체 접수 70,000원",
        sent: 80_000,
      },
    ]);
    expect(orderViews(orders, "evo_a", null)).toEqual([]);
  });

  it("shows nothing sent and no clamp for an order in error, and puts only live orders' tables first", () => {
    const failed = order({ side: "B", state: "no_socket", clampedFrom: 123_456 });
    expect(orderViews([failed], "evo_a", "r2")).toMatchObject([{ tone: "error", sent: 0, clampText: null }]);
    const tables = [
      { id: "evo_a", roundId: "r2" },
      { id: "evo_b", roundId: "r2" },
    ];
    expect([...realOrderTables([failed, order({ tableId: "evo_b" })], tables)]).toEqual(["evo_b"]);
  });
});
