// Turns what the vendor page shows into page events: the tables, the rounds with their cards and results, the
// shuffles and the balance. Each is told once: rows that the page renders again, in this document or in another frame,
// repeat nothing.

import {
  byRole,
  cardAttribute,
  gameAttribute,
  placeAttribute,
  result as resultMarkup,
  role,
  roundAttribute,
  rowSelector,
  tableIdAttribute,
  wheelHistoryAttribute,
  wheelStats,
} from "./markup";
import { isCard, readSeconds, readWallet } from "./reading";

export type PageEvent = Record<string, unknown> & { kind: string };

export interface TableMemory {
  name: string;
  game: "baccarat" | "roulette";
  round: string | null;
  opened: boolean;
  closed: boolean;
  cards: number;
  resulted: boolean;
  shuffling: boolean;
  /** A wheel's past numbers are told once, when its row is first seen. */
  historyTold: boolean;
  /** A wheel's statistics as last told, or "" before. */
  statsTold: string;
}

/** What has been told; shared by the frames of one page. */
export interface FeedMemory {
  tables: Map<string, TableMemory>;
  balance: number | null;
  // Per speed room, its shoe and beads as last told.
  roads: Map<string, string>;
  // When the table list and the wallet were last told, in milliseconds. Each keeps its own time: the list is told from
  // this memory in any frame, the wallet only in the frame that shows it.
  tablesToldAt: number | null;
  balanceToldAt: number | null;
}

export const newFeedMemory = (): FeedMemory => ({
  tables: new Map(),
  balance: null,
  roads: new Map(),
  tablesToldAt: null,
  balanceToldAt: null,
});

// The table list and the wallet are told again at this pace even when they did not change: a main window that reloaded
// while this page stayed learns the tables' names and the balance from them, as the page never shows them anew.
export const TABLES_RETELL_MS = 10_000;

const maxTables = 200;
const maxRowsPerScan = 128;
const tableIdPattern = /^[A-Za-z0-9_-]{1,60}$/;
const roundIdPattern = /^[A-Za-z0-9_-]{1,64}$/;
const isControl = (character: string): boolean => {
  const code = character.codePointAt(0) ?? 0;
  return code <= 0x1f || code === 0x7f;
};

const textOf = (node: Element | null): string => node?.textContent?.trim() ?? "";

function nameOf(row: Element): string {
  const name = [...textOf(row.querySelector(byRole(role.tableName)))].filter((character) => !isControl(character));
  return [...name.join("").trim()].slice(0, 60).join("");
}

function resultOf(row: Element): PageEvent | null {
  const shown = row.querySelector(byRole(role.roundResult));
  const result = shown?.getAttribute(resultMarkup.winner);
  const player = Number(shown?.getAttribute(resultMarkup.playerScore));
  const banker = Number(shown?.getAttribute(resultMarkup.bankerScore));
  if (!shown || (result !== "P" && result !== "B" && result !== "T")) return null;
  if (!Number.isInteger(player) || !Number.isInteger(banker) || player < 0 || player > 9 || banker < 0 || banker > 9) {
    return null;
  }
  const natural = shown.getAttribute(resultMarkup.natural) === "true";
  const numberText = shown.getAttribute(resultMarkup.number);
  if (numberText !== null) {
    const number = /^\d{1,2}$/.test(numberText) ? Number(numberText) : -1;
    if (number < 0 || number > 36) return null;
    return { kind: "result", result, score: { player, banker }, natural, rouletteNumber: number };
  }
  return { kind: "result", result, score: { player, banker }, natural };
}

function walletOf(document: Document): number | null {
  for (const name of [role.footerBalance, role.headerBalance]) {
    const node = document.querySelector(byRole(name));
    if (node) return readWallet(textOf(node));
  }
  const title = [...document.querySelectorAll(byRole(role.balanceTitle))].find((node) =>
    ["잔고", "잔액"].includes(textOf(node)),
  );
  if (!title) return null;
  return readWallet(textOf(title.parentElement?.querySelector(byRole(role.balanceValue)) ?? null));
}

/** The events that `document` shows beyond what `memory` has told, in the order they happened on each table. */
export function scanDocument(document: Document, memory: FeedMemory, at: string): PageEvent[] {
  const events: PageEvent[] = [];
  let tablesChanged = false;
  for (const row of [...document.querySelectorAll(rowSelector)].slice(0, maxRowsPerScan)) {
    const rawId = row.getAttribute(tableIdAttribute) ?? "";
    if (!tableIdPattern.test(rawId)) continue;
    const tableId = `evo_${rawId}`;
    let table = memory.tables.get(tableId);
    const name = nameOf(row);
    const game = row.getAttribute(gameAttribute) === "roulette" ? "roulette" : "baccarat";
    if (!table) {
      if (memory.tables.size >= maxTables || !name) continue;
      table = newTableMemory(name, game);
      memory.tables.set(tableId, table);
      tablesChanged = true;
    } else if (name && name !== table.name) {
      table.name = name;
      tablesChanged = true;
    }
    if (table.game === "roulette" && !table.historyTold) {
      const history = wheelHistoryOf(row);
      if (history) {
        table.historyTold = true;
        events.push({ kind: "roulette_history", tableId, numbers: history, order: "id", source: "game", at });
      }
    }
    if (table.game === "roulette") {
      const stats = wheelStatsOf(row);
      const signature = stats ? JSON.stringify(stats) : "";
      if (stats && signature !== table.statsTold) {
        table.statsTold = signature;
        events.push({ kind: "roulette_stats", tableId, ...stats, at });
      }
    }
    events.push(...scanRow(row, tableId, table, at));
  }
  const now = Date.parse(at);
  const due = (toldAt: number | null) => toldAt === null || !(now - toldAt < TABLES_RETELL_MS);
  const retold = memory.tables.size > 0 && due(memory.tablesToldAt);
  if (tablesChanged || retold) {
    memory.tablesToldAt = now;
    const tables = [...memory.tables].map(([id, table]) => ({
      id,
      name: table.name,
      provider: "evolution",
      gameType: table.game,
    }));
    events.unshift({ kind: "tables", tables });
  }
  const wallet = walletOf(document);
  if (wallet !== null && (wallet !== memory.balance || due(memory.balanceToldAt))) {
    memory.balance = wallet;
    memory.balanceToldAt = now;
    events.push({ kind: "balance", amount: wallet, source: "dom", currency: "KRW", at });
  }
  return events;
}

/** A wheel's past numbers as its row lists them, oldest first; null when the row lists none or a bad one. */
function wheelHistoryOf(row: Element): number[] | null {
  const text = row.getAttribute(wheelHistoryAttribute) ?? "";
  if (text === "") return null;
  const numbers = text.split(",").slice(-500).map(Number);
  return numbers.every((n) => Number.isInteger(n) && n >= 0 && n <= 36) ? numbers : null;
}

const numberList = (text: string | null, most: number, top: number): number[] | null => {
  if (!text) return null;
  const numbers = text.split(",").map(Number);
  const fits = numbers.length <= most && numbers.every((n) => Number.isInteger(n) && n >= 0 && n <= top);
  return fits ? numbers : null;
};

/**
 * A wheel's own statistics: its hot and cold numbers, with the spins counted and each number's count when the row
 * shows them as they should be; null without hot and cold lists.
 */
function wheelStatsOf(row: Element): { hot: number[]; cold: number[]; games?: number; counts?: number[] } | null {
  const hot = numberList(row.getAttribute(wheelStats.hot), 37, 36);
  const cold = numberList(row.getAttribute(wheelStats.cold), 37, 36);
  if (!hot || !cold || new Set(hot).size !== hot.length || new Set(cold).size !== cold.length) return null;
  const games = Number(row.getAttribute(wheelStats.games));
  const counts = numberList(row.getAttribute(wheelStats.counts), 37, 100_000);
  return {
    hot,
    cold,
    ...(Number.isInteger(games) && games >= 1 && games <= 100_000 && { games }),
    ...(counts?.length === 37 && { counts }),
  };
}

/** Where a row keeps its round and its countdown; the rest of a round's markup is the same on both vendors' pages. */
export interface RoundMarkup {
  roundAttribute: string;
  timerSelector: string;
}

const multiplayRound: RoundMarkup = { roundAttribute, timerSelector: byRole(role.timer) };

/** A table that the feed has not told yet. */
export const newTableMemory = (name: string, game: TableMemory["game"]): TableMemory => ({
  name,
  game,
  round: null,
  opened: false,
  closed: false,
  cards: 0,
  resulted: false,
  shuffling: false,
  historyTold: false,
  statsTold: "",
});

/** The round events of one row beyond what `table` has told: bets open and closed, each card, the result. */
export function scanRow(
  row: Element,
  tableId: string,
  table: TableMemory,
  at: string,
  markup: RoundMarkup = multiplayRound,
): PageEvent[] {
  const events: PageEvent[] = [];
  const shuffling = row.querySelector(byRole(role.shuffle)) !== null;
  if (shuffling && !table.shuffling) events.push({ kind: "shuffle", tableId, at });
  table.shuffling = shuffling;

  const roundId = row.getAttribute(markup.roundAttribute) ?? "";
  if (!roundIdPattern.test(roundId)) return events;
  if (roundId !== table.round) {
    Object.assign(table, { round: roundId, opened: false, closed: false, cards: 0, resulted: false });
  }
  const cards = [...row.querySelectorAll(byRole(role.card))];
  const seconds = readSeconds(textOf(row.querySelector(markup.timerSelector)));
  const bettingOpen = seconds !== null && seconds >= 1 && seconds <= 300 && cards.length === 0;
  if (bettingOpen && !table.opened && !table.closed) {
    table.opened = true;
    events.push({ kind: "betsopen", tableId, roundId, seconds, at });
  }
  if (table.opened && !table.closed && !bettingOpen) {
    table.closed = true;
    events.push({ kind: "closed", tableId, roundId, at });
  }
  for (const card of cards.slice(table.cards)) {
    const value = card.getAttribute(cardAttribute) ?? "";
    const place = card.getAttribute(placeAttribute);
    // A card still face down is read when it turns.
    if (!isCard(value) || (place !== "player" && place !== "banker")) break;
    table.cards += 1;
    events.push({ kind: "card", tableId, roundId, place, card: value, at });
  }
  const result = table.resulted ? null : resultOf(row);
  if (result && table.cards === cards.length) {
    table.resulted = true;
    events.push({ ...result, tableId, roundId, at });
  }
  return events;
}
