// The runs of the older kind that the practice server keeps: runs of a saved rule on a virtual account, each with
// its book, the account's settings it started with, its event timeline and the rule as it stood at the start.
// Nothing the practice server plays today makes one; a scenario lays them down in a file beside the state file,
// and the server reads that file at each call.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { z } from "zod";
import { hostFolder } from "./behaviour";

const outcome = z.enum(["P", "B", "T"]);

/** The account's settings a run started with. */
const startConfig = z.strictObject({
  version: z.number().int().positive(),
  budget: z.number().int().nonnegative(),
  stopLoss: z.number().int().nonnegative().nullable(),
  stopWin: z.number().int().nonnegative().nullable(),
  maxTables: z.number().int().positive(),
  maxRounds: z.number().int().positive().nullable(),
  targets: z.array(z.string()),
});

const startRule = z.strictObject({
  id: z.string(),
  name: z.string(),
  version: z.number().int().positive(),
  entries: z.array(z.strictObject({ id: z.string(), pattern: z.array(outcome).min(1), bet: outcome })),
  ladder: z.array(z.strictObject({ step: z.number().int().positive(), amount: z.number().int().positive() })),
  onWin: z.enum(["reset", "stay"]),
  onLoss: z.enum(["next", "stay"]),
});

const event = z.strictObject({
  id: z.string(),
  sequence: z.number().int().nonnegative(),
  at: z.string(),
  kind: z.enum(["state", "decision", "settlement"]),
  tableId: z.string().nullable(),
  /** A state change: the new state and why. */
  state: z.string().optional(),
  reason: z.string().optional(),
  /** A decision: the side, the points and the rule row that made it. */
  side: outcome.optional(),
  points: z.number().int().optional(),
  patternId: z.string().optional(),
  /** A settlement: the winner, the stake, what it made and the balance after. */
  winner: outcome.optional(),
  stake: z.number().int().optional(),
  profit: z.number().int().optional(),
  balance: z.number().int().optional(),
});

export const olderRun = z.strictObject({
  id: z.string().regex(/^[0-9a-f]{32}$/),
  /** The key that the run's start request carried, by which a start whose reply was lost is found again. */
  startKey: z.string().optional(),
  state: z.enum(["waiting_round", "running", "stop_requested", "stopping", "stopped", "failed"]),
  ruleId: z.string(),
  ruleName: z.string(),
  ruleVersion: z.number().int().positive(),
  /** The rule's version saved now, when it is still in the list; null once it was archived or deleted. */
  ruleCurrentVersion: z.number().int().positive().nullable(),
  accountVersion: z.number().int().positive(),
  /** The account's version saved now. */
  accountCurrentVersion: z.number().int().positive(),
  startedAt: z.string(),
  endedAt: z.string().nullable(),
  updatedAt: z.string(),
  book: z.strictObject({
    start: z.number().int(),
    current: z.number().int(),
    staked: z.number().int().nonnegative(),
    settledRounds: z.number().int().nonnegative(),
    unsettledRounds: z.number().int().nonnegative(),
  }),
  stopReason: z.string().nullable(),
  observedRounds: z.number().int().nonnegative(),
  configAvailable: z.boolean(),
  config: startConfig.nullable(),
  events: z.array(event),
  /** The rule at the start; null when the server lost it, "damaged" when its stored definition no longer reads. */
  rule: z.union([startRule, z.literal("damaged")]).nullable(),
});
export type OlderRun = z.infer<typeof olderRun>;

export const olderRunsPath = (practiceDir: string): string => join(hostFolder(practiceDir), "older-runs.json");

/** Lays down the older runs the practice server serves from now on. */
export function writeOlderRuns(practiceDir: string, runs: z.input<typeof olderRun>[]): void {
  const path = olderRunsPath(practiceDir);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, JSON.stringify(z.array(olderRun).parse(runs)));
}

export function readOlderRuns(path: string | undefined): OlderRun[] {
  if (!path || !existsSync(path)) return [];
  return z.array(olderRun).parse(JSON.parse(readFileSync(path, "utf8")));
}

export class OlderRunMissing extends Error {}

const summary = ({ events: _events, rule: _rule, config: _config, startKey: _startKey, ...run }: OlderRun) => run;

/** A page of the runs, newest first. */
export function listOlderRuns(runs: readonly OlderRun[], page: number, pageSize: number) {
  const sorted = [...runs].sort((a, b) => (a.startedAt < b.startedAt ? 1 : -1));
  const items = sorted.slice((page - 1) * pageSize, page * pageSize).map(summary);
  return { items, total: runs.length, page, pageSize };
}

/** The run that a start request with `key` made, if the server knows one. */
export function olderRunByKey(runs: readonly OlderRun[], key: unknown) {
  const run = runs.find((entry) => entry.startKey !== undefined && entry.startKey === key);
  return { session: run ? summary(run) : null };
}

function find(runs: readonly OlderRun[], id: unknown): OlderRun {
  const run = runs.find((entry) => entry.id === id);
  if (!run) throw new OlderRunMissing();
  return run;
}

export function getOlderRun(runs: readonly OlderRun[], id: unknown) {
  const { events: _events, rule: _rule, ...run } = find(runs, id);
  return { ...run, config: run.configAvailable ? run.config : null };
}

/** The events after the one named `after`, in sequence order, at most `pageSize`. */
export function olderRunEvents(runs: readonly OlderRun[], id: unknown, after: unknown, pageSize: number) {
  const events = [...find(runs, id).events].sort((a, b) => a.sequence - b.sequence);
  const start = typeof after === "string" ? events.findIndex((item) => item.id === after) + 1 : 0;
  const items = events.slice(start, start + pageSize);
  return { items, total: events.length, hasMore: start + items.length < events.length };
}

/** The rule as it stood at the start, with the run it belongs to. */
export function olderRunRule(runs: readonly OlderRun[], id: unknown) {
  const run = find(runs, id);
  if (run.rule === null) throw new OlderRunMissing();
  if (run.rule === "damaged") return { sessionId: run.id, id: run.ruleId, name: run.ruleName, entries: null };
  return { sessionId: run.id, ...run.rule };
}
