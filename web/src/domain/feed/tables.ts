import type { Outcome } from "../baccarat";
import type { LiveEvent, TablesEvent } from "./events";

export type TablePhase = "idle" | "betting" | "closing_soon" | "closed" | "dealing" | "result" | "shuffling";

export const PHASE_LABELS: Readonly<Record<TablePhase, string>> = {
  betting: "베팅 중",
  closing_soon: "마감 임박",
  closed: "마감",
  dealing: "카드 오픈 중",
  result: "결과 나옴",
  shuffling: "슈 교체 중",
  idle: "대기중",
};

/** The picture of one table that the feed builds. */
export interface TableState {
  id: string;
  name: string;
  provider: string;
  gameType: string;
  phase: TablePhase;
  roundId: string | null;
  betsOpenAt: number | null;
  betsCloseAt: number | null;
  cards: { player: string[]; banker: string[] };
  score: { player: number; banker: number } | null;
  lastResult: Outcome | null;
  natural: boolean;
  /** The last 100 results of the current shoe, oldest first. */
  history: Outcome[];
  counts: { p: number; b: number; t: number };
  /** A roulette table's numbers, oldest first, at most 500; empty on baccarat tables. */
  rouletteNumbers: number[];
  /** How many of the last roulette numbers were seen live (the rest came from a history reading). */
  rouletteLive: number;
  /** The vendor's statistics of the wheel, when its page shows them. */
  rouletteStats: { hot: number[]; cold: number[]; counts: number[] | null; games: number | null; at: number } | null;
  lastEventAt: number;
  seq: number;
}

const MAX_HISTORY = 100;
const MAX_ROULETTE_NUMBERS = 500;

export function newTableState(id: string, name = id, provider = "", gameType = ""): TableState {
  return {
    id,
    name,
    provider,
    gameType,
    phase: "idle",
    roundId: null,
    betsOpenAt: null,
    betsCloseAt: null,
    cards: { player: [], banker: [] },
    score: null,
    lastResult: null,
    natural: false,
    history: [],
    counts: { p: 0, b: 0, t: 0 },
    rouletteNumbers: [],
    rouletteLive: 0,
    rouletteStats: null,
    lastEventAt: 0,
    seq: 0,
  };
}

/** Merges a table list: a known table keeps a field where the new one is empty. */
export function mergeTables(tables: ReadonlyMap<string, TableState>, event: TablesEvent) {
  const next = new Map(tables);
  for (const item of event.tables) {
    const known = next.get(item.id);
    if (!known) {
      next.set(item.id, newTableState(item.id, item.name, item.provider, item.gameType));
      continue;
    }
    const name = item.name || known.name;
    const provider = item.provider || known.provider;
    const gameType = item.gameType || known.gameType;
    // A list told again unchanged keeps each table's record, so that no card is drawn again for it.
    if (name !== known.name || provider !== known.provider || gameType !== known.gameType) {
      next.set(item.id, { ...known, name, provider, gameType });
    }
  }
  return next;
}

/** The table's record after one of its round events; other events leave it as it was. */
export function applyRoundEvent(table: TableState, event: LiveEvent): TableState {
  const at = "at" in event && typeof event.at === "string" ? Date.parse(event.at) : Date.now();
  const touched = { ...table, lastEventAt: at, seq: table.seq + 1 };
  switch (event.kind) {
    case "betsopen":
      return {
        ...touched,
        phase: "betting",
        roundId: event.roundId,
        betsOpenAt: at,
        betsCloseAt: at + (event.seconds ?? 0) * 1_000,
        cards: { player: [], banker: [] },
        score: null,
      };
    case "closing_soon":
    case "closed":
      return { ...touched, phase: event.kind };
    case "card": {
      const cards = { ...table.cards, [event.place]: [...table.cards[event.place], event.card] };
      return { ...touched, phase: "dealing", cards };
    }
    case "result": {
      const result = event;
      const key = result.result === "P" ? "p" : result.result === "B" ? "b" : "t";
      return {
        ...touched,
        phase: "result",
        lastResult: result.result,
        natural: result.natural,
        score: result.score,
        history: [...table.history, result.result].slice(-MAX_HISTORY),
        counts: { ...table.counts, [key]: table.counts[key] + 1 },
        rouletteNumbers:
          result.rouletteNumber === undefined
            ? table.rouletteNumbers
            : [...table.rouletteNumbers, result.rouletteNumber].slice(-MAX_ROULETTE_NUMBERS),
        rouletteLive:
          result.rouletteNumber === undefined
            ? table.rouletteLive
            : Math.min(MAX_ROULETTE_NUMBERS, table.rouletteLive + 1),
      };
    }
    case "shuffle":
      return {
        ...touched,
        phase: "shuffling",
        roundId: null,
        cards: { player: [], banker: [] },
        history: [],
        counts: { p: 0, b: 0, t: 0 },
      };
    default:
      return table;
  }
}

export const ROUND_KINDS = ["betsopen", "closing_soon", "closed", "card", "result", "shuffle", "shoe"] as const;
export const FEED_KINDS = ["tables", ...ROUND_KINDS] as const;

/** Seconds left in a table's open round, or null without one. */
export function secondsLeft(table: TableState, now: number): number | null {
  if (table.phase !== "betting" || table.betsCloseAt === null) return null;
  return Math.max(0, (table.betsCloseAt - now) / 1_000);
}
