import { describe, expect, it } from "vitest";
import type { Outcome } from "../../domain/baccarat";
import { newTableState, type SpeedRoad, type TableState } from "../../domain/feed";
import { derivedMarks } from "../../domain/roads";
import { boardHistory, boardView, nextStepNote, paceLine, parseSpeedRound, roomRows, stageHeight } from "./board";

const NOW = Date.parse("2026-03-01T12:00:00Z");
const table = (id: string, lastEventAt: number, patch: Partial<TableState> = {}): TableState => ({
  ...newTableState(id, id, id.startsWith("spd_") ? "speed" : "evolution"),
  lastEventAt,
  ...patch,
});
const road = (tableId: string, at: number, patch: Partial<SpeedRoad> = {}): SpeedRoad => ({
  tableId,
  shoe: 12,
  beads: ["P", "B"],
  source: "room",
  name: null,
  at: new Date(at).toISOString(),
  ...patch,
});

describe("speed board view", () => {
  it("stays the grid while one shown table is not a speed table", () => {
    expect(boardView([table("spd_1", NOW), table("evo_a", NOW)], [], true, NOW)).toBeNull();
    expect(boardView([table("spd_1", NOW - 5), table("spd_2", NOW)], [], true, NOW)).toMatchObject({
      state: "room",
      table: { id: "spd_2" },
    });
  });

  it("turns to the lobby when a lobby reading is newer than the room's last event", () => {
    const roads = [road("spd_2", NOW, { source: "lobby" })];
    expect(boardView([table("spd_1", NOW - 1_000)], roads, true, NOW)?.state).toBe("lobby");
    expect(boardView([table("spd_1", NOW - 1_000)], roads, false, NOW)?.state).toBe("room");
    expect(boardView([], roads, true, NOW + 600_001)).toBeNull();
  });

  it("lists rooms in number order with the current and the stale ones marked", () => {
    const roads = [road("spd_10", NOW - 200_000), road("spd_2", NOW - 200_000), road("spd_3", NOW)];
    const rows = roomRows(roads, [table("spd_2", NOW - 1_000)], NOW, false);
    expect(rows?.map((row) => [row.number, row.current, row.stale])).toEqual([
      [2, true, false],
      [3, false, false],
      [10, false, true],
    ]);
    expect(roomRows([road("spd_2", NOW)], [], NOW, false)).toBeNull();
    expect(roomRows([road("spd_2", NOW)], [], NOW, true)).toHaveLength(1);
  });
});

describe("board history", () => {
  it("reads a six-digit round id as a shoe of three digits and a game of three", () => {
    expect(parseSpeedRound("012045")).toEqual({ shoe: 12, game: 45 });
    expect(parseSpeedRound("123")).toBeNull();
  });

  it("draws the road's beads of the round's shoe, with the derived roads on them, and drops an earlier shoe's", () => {
    const beads: Outcome[] = ["B", "B", "P", "B", "B", "P", "P", "T", "B"];
    const own = table("spd_1", NOW, { roundId: "012010", history: ["P", "B"], counts: { p: 1, b: 1, t: 0 } });
    const drawn = boardHistory(own, road("spd_1", NOW, { beads }));
    expect(drawn).toMatchObject({ fromRoad: true, counts: { b: 5, p: 3, t: 1 } });
    expect(derivedMarks(drawn.history, 1)).toEqual(["U", "U", "U", "R", "R"]);
    expect(boardHistory(own, road("spd_1", NOW, { beads, shoe: 11 })).history).toEqual(["P", "B"]);
    expect(boardHistory({ ...own, phase: "shuffling" }, road("spd_1", NOW, { beads })).fromRoad).toBe(false);
    // A road whose first rounds are unknown does not cover the shoe.
    expect(boardHistory(own, road("spd_1", NOW, { beads: [null, ...beads] })).fromRoad).toBe(false);
  });
});

describe("the followed AI's pace line", () => {
  const now = Date.parse("2026-01-01T12:00:00Z");
  it.each([
    [{ everyMinutes: 7.4, lastPickAt: null }, "알파 — 보통 7분에 한 번"],
    [{ everyMinutes: 0, lastPickAt: "2026-01-01T11:59:40Z" }, "알파 — 간격 모름 · 마지막 픽 방금"],
    [{ everyMinutes: null, lastPickAt: "2026-01-01T11:15:00Z" }, "알파 — 간격 모름 · 마지막 픽 45분 전"],
    [{ everyMinutes: 12, lastPickAt: "2025-12-30T12:00:00Z" }, "알파 — 보통 12분에 한 번 · 마지막 픽 2일 전"],
  ])("%j reads %s", (pace, line) => {
    expect(paceLine({ name: "알파", ...pace }, now)).toBe(line);
  });
});

describe("step footer note", () => {
  const plain = {
    followsAi: false,
    stopped: false,
    cohort: false,
    distBadge: false,
    realWaiting: false,
    roomBadge: false,
    roomMode: "multi",
    carryStep: false,
    ladder: [5_000, 10_000, 20_000],
    step: 2,
  };
  it.each([
    ["the ladder's step", {}, { text: "다음 10,000원", low: false }],
    ["below the site's least stake", { step: 1 }, { text: "다음 5,000원 · 1만원부터", low: true }],
    ["a step past the ladder, its last", { step: 9 }, { text: "다음 20,000원", low: false }],
    ["a followed AI", { followsAi: true }, null],
    ["a stopped table", { stopped: true }, null],
    ["a real order awaiting its answer", { realWaiting: true }, null],
    ["rooms played in turn", { roomMode: "picture" }, null],
    ["steps carried across rooms", { carryStep: true }, null],
    ["no ladder", { ladder: [] }, null],
  ])("%s: %s", (_name, patch, note) => {
    expect(nextStepNote({ ...plain, ...patch })).toEqual(note);
  });
});

describe("stage height", () => {
  const area = { areaBottomPadding: 16, roadsNeed: 300, tilesNeed: 180 };
  it.each([
    // Room enough for the roads: half the video's width.
    [{ videoWidth: 800, room: 900 }, 400],
    // The roads fit below a shorter video, still of 240 px or more.
    [{ videoWidth: 800, room: 600 }, 284],
    // Not even that: the bet tiles and the road headings stay in sight.
    [{ videoWidth: 800, room: 500 }, 316],
    // Never under 120 px.
    [{ videoWidth: 200, room: 100 }, 120],
  ])("%j gives %i px", (input, height) => {
    expect(stageHeight({ ...area, ...input })).toBe(height);
  });
});
