// The roulette edition's stored run: the ledger, the last 300 bets and each table's progression, custom zone and
// straight steps, so that the next start can take over the balance and the steps.
import type { Ledger } from "../live/types";
import type { RouletteBet, RouletteEngine } from "./engine";
import { PROGRESSIONS, type Progression } from "./progression";

export const SNAPSHOT_VERSION = 1;
const KEPT_BETS = 300;

export interface RouletteSnapshot {
  version: 1;
  at: number;
  ledger: Ledger;
  bets: RouletteBet[];
  tables: {
    id: string;
    name: string;
    progression: Progression;
    keptZone: string | null;
    straightSteps: Record<number, number>;
  }[];
  carriedStep: number;
}

export function takeSnapshot(engine: RouletteEngine, at: number): RouletteSnapshot {
  return {
    version: SNAPSHOT_VERSION,
    at,
    ledger: { ...engine.ledger },
    bets: engine.bets.slice(-KEPT_BETS).map((bet) => ({ ...bet, roulette: { ...bet.roulette } })),
    tables: [...engine.tables.values()].map(({ id, name, progression, keptZone, straightSteps }) => ({
      id,
      name,
      progression: { ...progression },
      keptZone,
      straightSteps: { ...straightSteps },
    })),
    carriedStep: 1,
  };
}

const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const LEDGER_FIELDS = [
  "startBalance",
  "balance",
  "pending",
  "totalStaked",
  "profit",
  "wins",
  "losses",
  "pushes",
] as const;

/** The stored snapshot when every part of it has its shape; null otherwise. */
export function readSnapshot(raw: unknown): RouletteSnapshot | null {
  const value = raw as Partial<RouletteSnapshot> | null;
  if (!value || value.version !== SNAPSHOT_VERSION || !isNumber(value.at)) return null;
  const ledger = value.ledger as Record<string, unknown> | undefined;
  if (!ledger || !LEDGER_FIELDS.every((field) => isNumber(ledger[field]))) return null;
  if (!Array.isArray(value.bets) || !Array.isArray(value.tables) || !isNumber(value.carriedStep)) return null;
  const betsOk = value.bets.every(
    (bet) =>
      typeof bet?.id === "string" &&
      typeof bet.tableId === "string" &&
      isNumber(bet.amount) &&
      typeof bet.outcome === "string" &&
      typeof bet.roulette === "object" &&
      bet.roulette !== null,
  );
  const tablesOk = value.tables.every(
    (table) =>
      typeof table?.id === "string" &&
      typeof table.name === "string" &&
      (PROGRESSIONS as readonly unknown[]).includes(table.progression?.kind) &&
      isNumber(table.progression?.currentStep) &&
      typeof table.straightSteps === "object",
  );
  return betsOk && tablesOk ? (value as RouletteSnapshot) : null;
}

/** The snapshot at a new load: bets still pending are cancelled and their stakes go back to the balance. */
export function settleAtLoad(snapshot: RouletteSnapshot): { snapshot: RouletteSnapshot; returned: number } {
  let returned = 0;
  const bets = snapshot.bets.map((bet) => {
    if (bet.outcome !== "pending") return bet;
    returned += bet.amount;
    return { ...bet, outcome: "cancelled" as const, settledAt: snapshot.at };
  });
  const ledger = {
    ...snapshot.ledger,
    balance: snapshot.ledger.balance + returned,
    pending: Math.max(0, snapshot.ledger.pending - returned),
    totalStaked: snapshot.ledger.totalStaked - returned,
  };
  return { snapshot: { ...snapshot, bets, ledger }, returned };
}

/** The engine takes over the snapshot's balance and each table's steps. */
export function applySnapshot(engine: RouletteEngine, snapshot: RouletteSnapshot): void {
  Object.assign(engine.ledger, snapshot.ledger, { startBalance: snapshot.ledger.balance });
  engine.bets = snapshot.bets.filter((bet) => bet.outcome !== "pending");
  for (const kept of snapshot.tables) {
    const table = engine.table(kept.id, kept.name);
    table.progression = { ...kept.progression, kind: engine.settings.progression };
    table.keptZone = kept.keptZone;
    table.straightSteps = { ...kept.straightSteps };
  }
}
