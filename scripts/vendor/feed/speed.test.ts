// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { newFeedMemory } from "./observer";
import { enterSpeedRoom, scanSpeedDocument } from "./speed";

const at = "2026-01-31T09:05:00.250Z";

function lobby(rooms: { id: string; shoe: number; beads: string; name?: string }[]): Document {
  const html = rooms
    .map(
      (
        room,
      ) => `<section data-speed-room="${room.id}" data-shoe="${room.shoe}"><h2>${room.name ?? `Speed ${room.id}`}</h2>
        <div>${[...room.beads].map((bead) => `<span data-bead="${bead}">${bead}</span>`).join("")}</div>
        <a href="/room/${room.id}">방 들어가기</a></section>`,
    )
    .join("");
  return new DOMParser().parseFromString(`<body>${html}</body>`, "text/html");
}

describe("speed rooms", () => {
  it("tells each room's road when it changes", () => {
    const memory = newFeedMemory();
    const first = scanSpeedDocument(lobby([{ id: "3", shoe: 12, beads: "PBT" }]), memory, at, "/");
    expect(first).toEqual([
      {
        kind: "road",
        tableId: "spd_3",
        shoe: 12,
        from: 1,
        beads: ["P", "B", "T"],
        source: "lobby",
        at,
        name: "Speed 3",
      },
    ]);
    expect(scanSpeedDocument(lobby([{ id: "3", shoe: 12, beads: "PBT" }]), memory, at, "/")).toEqual([]);
    const long = "PB".repeat(70);
    const [road] = scanSpeedDocument(
      lobby([{ id: "3", shoe: 12, beads: long, name: "스피드" }]),
      memory,
      at,
      "/room/3",
    );
    expect(road).toMatchObject({ from: 21, source: "room" });
    expect(road?.beads).toHaveLength(120);
    expect(road).not.toHaveProperty("name");
  });

  it.each([
    ["/", "4", { moved: true, why: "moving", page: "lobby" }, "/room/4"],
    ["/room/4", "4", { moved: false, why: "same", page: "room" }, null],
    ["/", "9", { moved: false, why: "no_room", page: "lobby" }, null],
    ["/", "1234567", { moved: false, why: "bad_idx", page: "lobby" }, null],
  ])("on %s, a move to %s answers %j", (path, idx, answer, target) => {
    const gone: string[] = [];
    const document = lobby([{ id: "4", shoe: 1, beads: "P" }]);
    expect(enterSpeedRoom(document, path, idx, (href) => gone.push(new URL(href, "https://x.test").pathname))).toEqual(
      answer,
    );
    expect(gone).toEqual(target ? [target] : []);
  });
});
