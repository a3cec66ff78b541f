import { describe, expect, it } from "vitest";
import { advisedRooms, defaultRooms, orderCandidates } from "./rooms";
import { newStartupRun, noteStartup, startupPhase, startupProgress, startupTarget } from "./startup";

const rooms = (count: number) =>
  orderCandidates(
    Array.from({ length: count }, (_, index) => ({
      tableId: `evo_k${index}`,
      name: `Korean Speed Baccarat ${String.fromCharCode(65 + index)}`,
    })),
  );

describe("the band's start-up run", () => {
  it("goes from connecting to finding, linking and done, counting in tenths of seconds", () => {
    let run = newStartupRun("0123456789ab", 0);
    expect(startupProgress(run, 0, 3, 0)).toMatchObject({ step: "connect", percent: 10, slow: false });
    run = noteStartup(run, { now: 1_250, seen: true, shown: [], playing: [], target: 3 });
    expect(run.roomsSeen).toBe(13);
    expect(startupProgress(run, 0, 3, 1_250)).toMatchObject({ step: "find", percent: 30 });
    run = noteStartup(run, { now: 2_000, seen: true, shown: ["a", "b", "c"], playing: ["a"], target: 3 });
    expect(startupPhase(run, false)).toBe("first");
    expect(startupProgress(run, 1, 3, 2_000)).toMatchObject({ step: "link", percent: 62 });
    expect(startupProgress(run, 1, 3, 60_000).slow).toBe(true);
    run = noteStartup(run, { now: 3_000, seen: true, shown: ["a", "b", "c"], playing: ["a", "b", "c"], target: 3 });
    expect(startupPhase(run, false)).toBe("ready");
    expect(startupPhase(run, true)).toBe("folded");
    expect(startupProgress(run, 3, 3, 90_000)).toEqual({
      step: "done",
      percent: 100,
      playing: 3,
      target: 3,
      slow: false,
    });
    expect(noteStartup(run, { now: 4_000, seen: true, shown: ["a", "b", "c"], playing: ["a"], target: 3 })).toBe(run);
  });

  it.each([
    [null, 0, 0, 3],
    [null, 2, 1, 2],
    [null, 1, 9, 3],
    [5, 0, 0, 3],
    [1, 3, 9, 1],
  ])("aims at %s requested, %s shown and %s candidates: %s", (restricted, shown, candidates, target) => {
    expect(startupTarget(restricted, shown, candidates)).toBe(target);
  });
});

describe("rooms with the server's advice", () => {
  it("puts pins first, then healthy rooms with fewer watchers", () => {
    const candidates = rooms(6);
    const defaults = defaultRooms(candidates, 1);
    const advice = { taken: { evo_k0: 2, evo_k1: 1 }, unhealthy: new Set(["evo_k2"]) };
    expect(advisedRooms(candidates, ["evo_k5"], defaults, new Set(["evo_k4"]), advice, [])).toEqual([
      "evo_k5",
      "evo_k3",
      "evo_k1",
    ]);
  });

  it("spreads users with nine Korean rooms: user 5 starts at the fourth", () => {
    expect(defaultRooms(rooms(9), 5)).toEqual(["evo_k3", "evo_k4", "evo_k5"]);
  });
});
