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
    const road = scanSpeedDocument(
      lobby([{ id: "3", shoe: 12, beads: long, name: "스피드" }]),
      memory,
      at,
      "/room/3",
    ).find((event) => event.kind === "road");
    expect(road).toMatchObject({ from: 21, source: "room" });
    expect(road?.beads).toHaveLength(120);
    expect(road).not.toHaveProperty("name");
  });

  it("tells the round of the room on screen as a table's, and none in the lobby", () => {
    const room = (inner: string, round = "12045") =>
      new DOMParser().parseFromString(
        `<body><section data-speed-room="3" data-shoe="12" data-speed-round="${round}"><h2>Speed 3</h2>
          <div data-bead="P"></div>${inner}</section></body>`,
        "text/html",
      );
    const betting = '<div>베팅 <b data-speed-seconds="">9</b>초</div>';
    const cards =
      '<span data-role="card" data-card-place="player" data-card="9H"></span>' +
      '<span data-role="card" data-card-place="banker" data-card="2S"></span>';
    const result =
      '<span data-role="round-result" data-winner="P" data-player-score="9" data-banker-score="2" data-natural="true"></span>';
    const memory = newFeedMemory();
    expect(scanSpeedDocument(room(betting), newFeedMemory(), at, "/").map((event) => event.kind)).toEqual(["road"]);
    const kinds = (document: Document, path = "/room/3") =>
      scanSpeedDocument(document, memory, at, path).map((event) => ({ ...event, at: undefined }));
    expect(kinds(room(betting))).toEqual([
      { kind: "tables", tables: [{ id: "spd_3", name: "Speed 3", provider: "speed", gameType: "baccarat" }] },
      { kind: "betsopen", tableId: "spd_3", roundId: "12045", seconds: 9 },
      { kind: "road", tableId: "spd_3", shoe: 12, from: 1, beads: ["P"], source: "room", name: "Speed 3" },
    ]);
    expect(kinds(room(cards + result))).toEqual([
      { kind: "closed", tableId: "spd_3", roundId: "12045" },
      { kind: "card", tableId: "spd_3", roundId: "12045", place: "player", card: "9H" },
      { kind: "card", tableId: "spd_3", roundId: "12045", place: "banker", card: "2S" },
      {
        kind: "result",
        tableId: "spd_3",
        roundId: "12045",
        result: "P",
        score: { player: 9, banker: 2 },
        natural: true,
      },
    ]);
    expect(kinds(room(cards + result))).toEqual([]);
    // The next round opens afresh; a shuffle is told once.
    expect(kinds(room('<span data-role="shuffle-notice"></span>', "12046")).map((event) => event.kind)).toEqual([
      "shuffle",
    ]);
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
