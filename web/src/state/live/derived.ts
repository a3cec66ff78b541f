// Values the screens read that follow from the live state by rules of their own: which tables show and in what
// order, the table to watch, the next profit target and the room that runs.
import type { TableState } from "../../domain/feed";
import type { Bet } from "../../domain/live";
import type { EngineMode, RunState } from "../../domain/run";
import type { LiveStrategy, ProgressionSystem, RoomMode } from "../../domain/strategy";
import type { LiveState, SortKey } from "./liveState";
import { tableShown } from "./scope";
import type { DistributionView, RoomBadge, TableRunState } from "./serverReply";

export { ROAD_VIEWS, type RoadView, SORT_KEYS, type SortKey } from "./liveState";

/** A result this recent keeps a single-room table in front. */
const RECENT_RESULT_MS = 2_500;
/** Tables in no distribution group come after every group. */
const NO_GROUP = Number.MAX_SAFE_INTEGER;

export interface OrderFacts {
  tables: readonly TableState[];
  hidden: readonly string[];
  keywords: readonly string[];
  sortKey: SortKey;
  strategy: Pick<LiveStrategy, "roomMode" | "system">;
  tableStates: Readonly<Record<string, TableRunState>>;
  bets: readonly Bet[];
  roomBadges: Readonly<Record<string, RoomBadge>>;
  distribution: Pick<DistributionView, "active" | "targets">;
  /** Tables with real orders of the run. */
  realOrderTables?: ReadonlySet<string>;
  now: number;
}

const byName = new Intl.Collator("ko", { numeric: true });

const pendingAuto = (bets: readonly Bet[], tableId: string) =>
  bets.some((bet) => bet.tableId === tableId && bet.origin === "auto" && bet.outcome === "pending");

/** The shown tables in the order the grid lays them out. */
export function visibleTables(facts: OrderFacts): TableState[] {
  const hidden = new Set(facts.hidden);
  const shown = facts.tables.filter((table) => tableShown(table.id, table.name, hidden, facts.keywords));
  const single = facts.strategy.roomMode === "single";
  const targets = new Set(facts.distribution.active ? facts.distribution.targets : []);
  const real = facts.realOrderTables ?? new Set<string>();
  const weight = (table: TableState) => {
    const step = facts.tableStates[table.id]?.step ?? 1;
    const base = facts.strategy.system === "paroli" ? step - 100 : step;
    return base * 1_000 + (pendingAuto(facts.bets, table.id) ? 10 : 0);
  };
  const lively = (table: TableState) =>
    facts.bets.some((bet) => bet.tableId === table.id && bet.outcome === "pending") ||
    (table.phase === "result" && facts.now - table.lastEventAt < RECENT_RESULT_MS);
  // Each key puts the tables that have it first; the first key that tells two tables apart decides.
  const keys: ((table: TableState) => number)[] = [
    (table) => (real.has(table.id) ? 0 : 1),
    // Cohorts first, the lower colour index first among them.
    (table) => facts.roomBadges[table.id]?.colorIndex ?? NO_GROUP,
    (table) => (single && lively(table) ? 0 : 1),
    (table) => (targets.has(table.id) ? 0 : 1),
    (table) => {
      if (facts.sortKey === "step") return -weight(table);
      return facts.sortKey === "newest" ? table.history.length : 0;
    },
  ];
  // Each table's keys once, not at every comparison of the sort: some of them look through every bet of the run.
  const keyed = shown.map((table) => ({ table, values: keys.map((key) => key(table)) }));
  keyed.sort((a, b) => {
    for (let index = 0; index < keys.length; index += 1) {
      const difference = (a.values[index] ?? 0) - (b.values[index] ?? 0);
      if (difference !== 0) return difference;
    }
    return byName.compare(a.table.name, b.table.name);
  });
  return keyed.map((entry) => entry.table);
}

export interface Tracker {
  tableId: string;
  name: string;
  step: number;
  system: ProgressionSystem;
}

/**
 * The table to watch while a run goes on: the shown table at the highest step among those at step 2 or more or with
 * an automatic bet waiting in the current round, a later one winning a tie. None under paroli, which climbs on wins.
 */
export function trackerOf(
  run: RunState,
  system: ProgressionSystem,
  shown: readonly TableState[],
  tableStates: Readonly<Record<string, TableRunState>>,
  bets: readonly Bet[],
): Tracker | null {
  if (run !== "running" || system === "paroli") return null;
  let best: Tracker | null = null;
  for (const table of shown) {
    const step = tableStates[table.id]?.step ?? 1;
    const waiting = bets.some(
      (bet) =>
        bet.tableId === table.id && bet.origin === "auto" && bet.outcome === "pending" && bet.roundId === table.roundId,
    );
    if (step < 2 && !waiting) continue;
    if (!best || step >= best.step) best = { tableId: table.id, name: table.name, step, system };
  }
  return best;
}

/** The next profit at which every table returns to step 1; none without a target. */
export function nextTargetProfit(profit: number, resetTargetProfit: number): number | null {
  if (!(resetTargetProfit > 0)) return null;
  return (Math.floor(Math.max(0, profit) / resetTargetProfit) + 1) * resetTargetProfit;
}

export function runningRoom(
  run: RunState,
  mode: EngineMode,
  strategy: Pick<LiveStrategy, "roomMode"> | null,
): { roomMode: RoomMode; engine: EngineMode } | null {
  return run === "running" && strategy ? { roomMode: strategy.roomMode, engine: mode } : null;
}

/** The shown tables of the live state, in the grid's order; the tables with a real order of the round first. */
export function shownTables(state: LiveState, now = Date.now(), realOrderTables?: ReadonlySet<string>): TableState[] {
  return visibleTables({
    tables: state.tables,
    hidden: state.hidden,
    keywords: state.keywords,
    sortKey: state.sortKey,
    strategy: state.runStrategy ?? state.strategy,
    tableStates: state.tableStates,
    bets: state.bets,
    roomBadges: state.roomBadges,
    distribution: state.distribution,
    ...(realOrderTables && { realOrderTables }),
    now,
  });
}

export const trackerFrom = (state: LiveState, now = Date.now()): Tracker | null =>
  trackerOf(
    state.run,
    (state.runStrategy ?? state.strategy).system,
    shownTables(state, now),
    state.tableStates,
    state.bets,
  );

export const nextTargetFrom = (state: LiveState): number | null =>
  nextTargetProfit(state.ledger.profit, (state.runStrategy ?? state.strategy).resetTargetProfit);

export const runningRoomFrom = (state: LiveState) => runningRoom(state.run, state.mode, state.runStrategy);
