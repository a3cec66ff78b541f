import { describe, expect, it } from "vitest";
import { defaultRooms, orderCandidates, shownRooms } from "./rooms";

const room = (index: number, name: string) => ({ tableId: `evo_t${index}`, name });

describe("the video band's rooms", () => {
  it("keeps speed rooms only, Korean speed first, one name per id", () => {
    const ordered = orderCandidates([
      room(1, "Speed Baccarat D"),
      room(2, "바카라 스퀴즈"),
      room(3, "코리안 스피드 바카라 A"),
      { tableId: "evo_t3", name: "코리안 스피드 바카라 0" },
      room(4, "Korean Speed Baccarat B"),
      { tableId: "bad id", name: "스피드 바카라" },
    ]);
    // Korean collation puts Hangul before Latin letters.
    expect(ordered.map((entry) => entry.name)).toEqual([
      "코리안 스피드 바카라 0",
      "Korean Speed Baccarat B",
      "Speed Baccarat D",
    ]);
  });

  it("spreads users over groups of three", () => {
    const nine = orderCandidates(
      Array.from({ length: 9 }, (_, index) => room(index, `코리안 스피드 바카라 ${index + 1}`)),
    );
    expect(defaultRooms(nine, 5)).toEqual(["evo_t3", "evo_t4", "evo_t5"]);
    expect(defaultRooms(nine, null)).toEqual(["evo_t0", "evo_t1", "evo_t2"]);
  });

  it("shows pins, then defaults, then the rest, without closed rooms", () => {
    const candidates = [room(1, "a"), room(2, "b"), room(3, "c"), room(4, "d")];
    expect(shownRooms(candidates, ["evo_t4"], ["evo_t1", "evo_t2"], new Set(["evo_t1"]))).toEqual([
      "evo_t4",
      "evo_t2",
      "evo_t3",
    ]);
  });
});
