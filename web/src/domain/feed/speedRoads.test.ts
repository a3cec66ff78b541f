import { describe, expect, it } from "vitest";
import type { RoadEvent } from "./events";
import { mergeRoad, replayRoads, type SpeedRoad } from "./speedRoads";

const road = (tableId: string, shoe: number, from: number, beads: string): RoadEvent => ({
  kind: "road",
  at: "2026-12-28T03:00:00Z",
  tableId,
  shoe,
  from,
  beads: [...beads] as RoadEvent["beads"],
  source: "lobby",
});

describe("the roads of the speed rooms", () => {
  it("keeps a room's road whole across reports of its shoe, and starts afresh at a new shoe", () => {
    let roads = new Map<string, SpeedRoad>();
    roads = mergeRoad(roads, road("spd_3", 7, 1, "PPB"));
    roads = mergeRoad(roads, road("spd_3", 7, 3, "TB"));
    expect(roads.get("spd_3")?.beads).toEqual(["P", "P", "T", "B"]);
    roads = mergeRoad(roads, road("spd_3", 7, 7, "P"));
    expect(roads.get("spd_3")?.beads).toEqual(["P", "P", "T", "B", null, null, "P"]);
    roads = mergeRoad(roads, road("spd_3", 8, 1, "B"));
    expect(roads.get("spd_3")?.beads).toEqual(["B"]);
  });

  it("keeps the 40 rooms reported last", () => {
    let roads = new Map<string, SpeedRoad>();
    for (let room = 1; room <= 41; room += 1) roads = mergeRoad(roads, road(`spd_${room}`, 1, 1, "P"));
    roads = mergeRoad(roads, road("spd_2", 1, 2, "B"));
    roads = mergeRoad(roads, road("spd_42", 1, 1, "P"));
    expect(roads.size).toBe(40);
    expect([...roads.keys()].slice(0, 2)).toEqual(["spd_4", "spd_5"]);
    expect(roads.has("spd_2")).toBe(true);
  });

  it("sends every room's road again in room order, up to its first gap", () => {
    let roads = new Map<string, SpeedRoad>();
    roads = mergeRoad(roads, road("spd_10", 1, 1, "PB"));
    roads = mergeRoad(roads, road("spd_2", 4, 1, "B"));
    roads = mergeRoad(roads, road("spd_2", 4, 4, "P"));
    roads = mergeRoad(roads, road("spd_7", 1, 3, "P"));
    expect(replayRoads(roads).map((event) => [event.tableId, event.from, event.beads.join("")])).toEqual([
      ["spd_2", 1, "B"],
      ["spd_10", 1, "PB"],
    ]);
  });
});
