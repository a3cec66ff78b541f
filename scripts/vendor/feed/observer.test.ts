// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { newFeedMemory, type PageEvent, scanDocument, TABLES_RETELL_MS } from "./observer";
import { readAmount, readWallet } from "./reading";

const at = "2026-01-31T09:05:00.250Z";

interface Row {
  id: string;
  name?: string;
  round?: string;
  timer?: string;
  cards?: [string, string][];
  result?: [string, number, number, boolean];
  shuffle?: boolean;
}

function rowHtml(row: Row): string {
  const cards = (row.cards ?? [])
    .map(([card, place]) => `<span data-role="card" data-card="${card}" data-card-place="${place}"></span>`)
    .join("");
  const result = row.result
    ? `<div data-role="round-result" data-winner="${row.result[0]}" data-player-score="${row.result[1]}"
        data-banker-score="${row.result[2]}" data-natural="${row.result[3]}"></div>`
    : "";
  return `<div data-role="table" data-tableid="${row.id}" ${row.round ? `data-round-id="${row.round}"` : ""}>
    <span data-role="table-name">${row.name ?? `Speed Baccarat ${row.id}`}</span>
    ${row.timer === undefined ? "" : `<span data-role="timer">${row.timer}</span>`}
    ${cards}${result}${row.shuffle ? '<div data-role="shuffle-notice"></div>' : ""}</div>`;
}

function page(rows: Row[], balance = "₩1,000,000"): Document {
  const document = new DOMParser().parseFromString(
    `<body><div data-role="footer-balance"><span data-role="balance-label-title">잔고</span>: <span data-role="balance-label-value">${balance}</span></div>${rows.map(rowHtml).join("")}</body>`,
    "text/html",
  );
  return document;
}

const kinds = (events: PageEvent[]) => events.map((event) => event.kind);

describe("scanDocument", () => {
  it("tells a round once, in the order the page dealt it", () => {
    const memory = newFeedMemory();
    const seen: PageEvent[] = [];
    const show = (row: Row) => seen.push(...scanDocument(page([row]), memory, at));

    show({ id: "a1", round: "r1", timer: "15" });
    show({ id: "a1", round: "r1", timer: "14" });
    show({ id: "a1", round: "r1", timer: "0" });
    show({ id: "a1", round: "r1", cards: [["9S", "player"]] });
    show({
      id: "a1",
      round: "r1",
      cards: [
        ["9S", "player"],
        ["2H", "banker"],
        ["0C", "player"],
        ["KD", "banker"],
      ],
      result: ["P", 9, 2, true],
    });
    show({ id: "a1", round: "r1", cards: [["9S", "player"]], result: ["P", 9, 2, true] });

    expect(kinds(seen)).toEqual(["tables", "betsopen", "balance", "closed", "card", "card", "card", "card", "result"]);
    expect(seen[0]).toEqual({
      kind: "tables",
      tables: [{ id: "evo_a1", name: "Speed Baccarat a1", provider: "evolution", gameType: "baccarat" }],
    });
    expect(seen[1]).toEqual({ kind: "betsopen", tableId: "evo_a1", roundId: "r1", seconds: 15, at });
    expect(seen[2]).toEqual({ kind: "balance", amount: 1_000_000, source: "dom", currency: "KRW", at });
    expect(seen.at(-1)).toEqual({
      kind: "result",
      tableId: "evo_a1",
      roundId: "r1",
      result: "P",
      score: { player: 9, banker: 2 },
      natural: true,
      at,
    });
  });

  it("waits for a card that is still face down before telling the result", () => {
    const memory = newFeedMemory();
    const first = scanDocument(
      page([
        {
          id: "a1",
          round: "r1",
          cards: [
            ["9S", "player"],
            ["", "banker"],
          ],
          result: ["P", 9, 0, false],
        },
      ]),
      memory,
      at,
    );
    expect(kinds(first).filter((kind) => kind === "card" || kind === "result")).toEqual(["card"]);
    const later = scanDocument(
      page([
        {
          id: "a1",
          round: "r1",
          cards: [
            ["9S", "player"],
            ["AH", "banker"],
          ],
          result: ["P", 9, 1, false],
        },
      ]),
      memory,
      at,
    );
    expect(kinds(later)).toEqual(["card", "result"]);
    expect(later[1]).toMatchObject({ natural: false, score: { player: 9, banker: 1 } });
  });

  it("starts over with each new round and tells each shuffle once", () => {
    const memory = newFeedMemory();
    scanDocument(page([{ id: "a1", round: "r1", timer: "10" }]), memory, at);
    const next = [
      ...scanDocument(page([{ id: "a1", round: "r2", timer: "10", shuffle: true }]), memory, at),
      ...scanDocument(page([{ id: "a1", round: "r2", timer: "9", shuffle: true }]), memory, at),
      ...scanDocument(page([{ id: "a1", round: "r2", timer: "8" }]), memory, at),
      ...scanDocument(page([{ id: "a1", round: "r2", timer: "7", shuffle: true }]), memory, at),
    ];
    expect(kinds(next)).toEqual(["shuffle", "betsopen", "shuffle"]);
    expect(next[1]).toMatchObject({ roundId: "r2" });
  });

  it("shares what it told between documents of one page", () => {
    const memory = newFeedMemory();
    const top = scanDocument(page([{ id: "a1", round: "r1", timer: "10" }]), memory, at);
    const sidebar = scanDocument(
      page([
        { id: "a1", round: "r1", timer: "10" },
        { id: "b2", round: "q1", timer: "5" },
      ]),
      memory,
      at,
    );
    expect(kinds(top)).toEqual(["tables", "betsopen", "balance"]);
    expect(kinds(sidebar)).toEqual(["tables", "betsopen"]);
    expect(sidebar[0]?.tables).toHaveLength(2);
  });

  it("tells the unchanged table list and wallet again once their pace has passed, for a main window that reloaded", () => {
    const memory = newFeedMemory();
    const later = (ms: number) => new Date(Date.parse(at) + ms).toISOString();
    const shown = page([{ id: "a1", round: "r1", timer: "10" }]);
    const told = [0, 5_000, TABLES_RETELL_MS - 1, TABLES_RETELL_MS, TABLES_RETELL_MS + 10].map((ms) =>
      scanDocument(shown, memory, later(ms))
        .map((event) => event.kind)
        .filter((kind) => kind !== "betsopen"),
    );
    expect(told).toEqual([["tables", "balance"], [], [], ["tables", "balance"], []]);
    expect(scanDocument(page([]), newFeedMemory(), later(TABLES_RETELL_MS * 2))).toEqual([
      expect.objectContaining({ kind: "balance" }),
    ]);
  });

  it("tells the wallet again in the frame that shows it, though another frame told the table list again first", () => {
    const memory = newFeedMemory();
    const later = (ms: number) => new Date(Date.parse(at) + ms).toISOString();
    const top = new DOMParser().parseFromString("<body></body>", "text/html");
    const sidebar = page([{ id: "a1", round: "r1", timer: "10" }]);
    scanDocument(sidebar, memory, later(0));
    expect(kinds(scanDocument(top, memory, later(TABLES_RETELL_MS)))).toEqual(["tables"]);
    expect(kinds(scanDocument(sidebar, memory, later(TABLES_RETELL_MS + 10)))).toEqual(["balance"]);
  });

  it("skips rows it cannot name and ids outside the rule", () => {
    const memory = newFeedMemory();
    const events = scanDocument(
      page([
        { id: "a b", round: "r1", timer: "10" },
        { id: "c3", name: "", round: "r1", timer: "10" },
        { id: "d4", round: "r 1", timer: "10" },
      ]),
      memory,
      at,
    );
    expect(events[0]).toEqual({
      kind: "tables",
      tables: [{ id: "evo_d4", name: "Speed Baccarat d4", provider: "evolution", gameType: "baccarat" }],
    });
    expect(kinds(events)).toEqual(["tables", "balance"]);
  });
});

describe("page readings", () => {
  it.each([
    ["0", 0],
    ["10,000", 10_000],
    ["₩ 5000", 5000],
    ["\u200e1.5K", 1500],
    ["2만", 20_000],
    ["3천", 3000],
    ["1.25M", 1_250_000],
    ["010", null],
    ["1,00", null],
    ["1.234K", null],
    ["ten", null],
  ])("reads the amount %j as %j", (text, amount) => {
    expect(readAmount(text)).toBe(amount);
  });

  it.each([
    ["₩1,234,567", 1_234_567],
    ["잔고 : ₩500", 500],
    ["잔액:₩0", 0],
    ["1,000", null],
    ["₩1.5K", null],
    ["USD ₩5", null],
  ])("reads the wallet %j as %j", (text, amount) => {
    expect(readWallet(text)).toBe(amount);
  });
});

describe("roulette wheels", () => {
  const wheel = (number: string, history = "") =>
    new DOMParser().parseFromString(
      `<body><div data-role="table" data-tableid="rou01" data-game="roulette" data-round-id="r-1"
        data-wheel-history="${history}">
        <span data-role="table-name">연습 룰렛 1</span>
        <div data-role="round-result" data-winner="T" data-player-score="0" data-banker-score="0"
          data-natural="false" data-number="${number}"></div></div></body>`,
      "text/html",
    );

  it("names the wheel a roulette table and tells its number with the result", () => {
    const events = scanDocument(wheel("0"), newFeedMemory(), at);
    expect(events[0]).toMatchObject({ kind: "tables", tables: [{ id: "evo_rou01", gameType: "roulette" }] });
    expect(events.find((event) => event.kind === "result")).toMatchObject({ result: "T", rouletteNumber: 0 });
  });

  it("tells the wheel's listed past numbers once, before its rows' events, and not a list with a bad number", () => {
    const memory = newFeedMemory();
    const first = scanDocument(wheel("4", "7,0,36,4"), memory, at);
    expect(kinds(first)).toEqual(["tables", "roulette_history", "result"]);
    expect(first[1]).toMatchObject({ tableId: "evo_rou01", numbers: [7, 0, 36, 4], order: "id", source: "game" });
    expect(kinds(scanDocument(wheel("4", "7,0,36,4,9"), memory, at))).not.toContain("roulette_history");
    expect(kinds(scanDocument(wheel("4", "7,x,4"), newFeedMemory(), at))).not.toContain("roulette_history");
  });

  it("tells the wheel's own statistics when they change, with the counts only when all 37 are there", () => {
    const counts = Array.from({ length: 37 }, (_, n) => n % 5);
    const stats = (hot: string, extra = "") =>
      new DOMParser().parseFromString(
        `<body><div data-role="table" data-tableid="rou01" data-game="roulette" data-round-id="r-1"
          data-wheel-hot="${hot}" data-wheel-cold="0,5" ${extra}>
          <span data-role="table-name">연습 룰렛 1</span></div></body>`,
        "text/html",
      );
    const memory = newFeedMemory();
    const full = `data-wheel-games="490" data-wheel-counts="${counts.join(",")}"`;
    const told = scanDocument(stats("4,9", full), memory, at).filter((event) => event.kind === "roulette_stats");
    expect(told).toEqual([
      { kind: "roulette_stats", tableId: "evo_rou01", hot: [4, 9], cold: [0, 5], games: 490, counts, at },
    ]);
    expect(kinds(scanDocument(stats("4,9", full), memory, at))).not.toContain("roulette_stats");
    const short = scanDocument(stats("9,4", 'data-wheel-counts="1,2"'), memory, at).find(
      (event) => event.kind === "roulette_stats",
    );
    expect(short).toEqual({ kind: "roulette_stats", tableId: "evo_rou01", hot: [9, 4], cold: [0, 5], at });
    for (const hot of ["4,4", "4,37", ""]) {
      expect(kinds(scanDocument(stats(hot), newFeedMemory(), at)), hot).not.toContain("roulette_stats");
    }
  });

  it("drops a result whose number lies off the wheel", () => {
    expect(kinds(scanDocument(wheel("37"), newFeedMemory(), at))).not.toContain("result");
  });
});
