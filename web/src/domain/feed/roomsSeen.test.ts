import { describe, expect, it } from "vitest";
import { RoomsSeen } from "./roomsSeen";

describe("the journal lines of the rooms in view", () => {
  it("notes a vendor's rooms when they begin to send events, and the vendor of the latest event when it changes", () => {
    const rooms = new RoomsSeen();
    const steps: [number, { id: string; provider?: string }[], string[]][] = [
      [0, [{ id: "evo_a" }], ["rooms_seen provider=evolution count=1", "screen vendor=evolution"]],
      [1_000, [{ id: "evo_b" }], []],
      [2_000, [{ id: "spd_1" }, { id: "lobby-7", provider: "evolution" }], ["rooms_seen provider=pragmatic count=1"]],
      [3_000, [{ id: "pp_9" }], ["screen vendor=pragmatic"]],
      [4_000, [{ id: "evo_a" }], ["screen vendor=evolution"]],
      // Two quiet minutes, and a vendor's rooms count as new again.
      [123_999, [{ id: "evo_b" }], []],
      [125_000, [{ id: "evo_a" }], []],
      [
        126_000,
        [{ id: "pp_9" }, { id: "spd_1" }],
        ["rooms_seen provider=pragmatic count=2", "screen vendor=pragmatic"],
      ],
      [300_000, [{ id: "evo_a" }], ["rooms_seen provider=evolution count=1", "screen vendor=evolution"]],
    ];
    for (const [at, tables, expected] of steps) {
      expect(rooms.note(tables, at).map((line) => `${line.kind} ${line.detail}`)).toEqual(expected);
    }
  });
});
