// The stand-in server's record of live runs. It decides and settles each run with the interface's own engine, so
// that a run gives the same bets and profit wherever it is played, and it enforces what only a server can: the
// profit cap, the loss stop and the daily loss limit over all of an account's runs. Runs are kept as a journal of
// what they were given; replaying the journal rebuilds them after a restart.
import { isOutcome, isSide, type Outcome, type Side } from "../baccarat";
import { profitOf, settlementOf } from "../engine";
import { type Bet, badgeText, type EngineOutput, LocalEngine } from "../live";
import { derive, normalise, serverConfig } from "../strategy";

export type LedgerResult<T> = { ok: true; value: T } | { ok: false; code: string; status: number; message: string };

const ok = <T>(value: T): LedgerResult<T> => ({ ok: true, value });
const fail = (code: string, status: number, message: string): LedgerResult<never> => ({
  ok: false,
  code,
  status,
  message,
});

/** One uploaded feed event, as the interface queues it. */
export interface UploadItem {
  seq: number;
  kind: string;
  at?: string;
  tableId?: string;
  roundId?: string;
  seconds?: number;
  result?: string;
  scorePlayer?: number;
  scoreBanker?: number;
  shoeTotal?: number;
  shoeTies?: number;
  tables?: { id: string; name?: string }[];
}

export interface RealCaps {
  perBet: number;
  perSession: number;
  perDay: number;
  maxTables: number;
  lossLimit: number;
  balanceFloor: number;
  dailyLossLimit: number;
}

export interface StartBody {
  startBalance: number;
  idempotencyKey: string;
  source?: string;
  realCaps?: RealCaps | null;
}

/** A real order of a run as the server recorded it before the host sent it. */
export interface RealOrderFact {
  clientOrderId: string;
  tableId: string;
  roundId: string | null;
  side: "P" | "B" | "T" | null;
  amount: number;
  cancel: boolean;
}

type Entry =
  | { op: "events"; at: number; events: UploadItem[]; lastSeq?: number }
  | { op: "realOrder"; at: number; order: RealOrderFact }
  | { op: "realStatus"; at: number; clientOrderId: string; status: string; ackedAmount: number | null }
  | { op: "bet"; at: number; tableId: string; roundId: string; side: Side; amount: number; clientBetId: string }
  | { op: "cancelBet"; at: number; betId: string }
  | { op: "tableStep"; at: number; tableId: string; step: number }
  | { op: "tableRestart"; at: number; tableId: string }
  | { op: "tableExclude"; at: number; tableId: string }
  | { op: "targets"; at: number; tableIds: string[] | null }
  | { op: "cycle"; at: number; confirm: boolean }
  | { op: "stop"; at: number; reason: string }
  | { op: "feedProtection"; at: number; enabled: boolean }
  | { op: "restart"; at: number };

interface StoredRun {
  id: string;
  idempotencyKey: string;
  startBalance: number;
  config: unknown;
  realCaps: RealCaps | null;
  startedAt: number;
  journal: Entry[];
}

export interface StoredLedger {
  version: 1;
  strategy: { version: number; config: unknown };
  runs: StoredRun[];
}

export type RunState = "running" | "stop_requested" | "stopping" | "stopped";

export interface ServerLog {
  at: string;
  kind: string;
  tableId: string | null;
  text: string;
  sub: string | null;
}

interface OpenRound {
  roundId: string;
  closesAt: number;
}

/** A real order with what was reported of it since, and the result of its round once that came. */
interface RealEntry extends RealOrderFact {
  at: number;
  status: string;
  ackedAmount: number | null;
  outcome: Outcome | null;
  settledAt: number | null;
  /** When the server last learnt something of it: its record, a status, its round's result. */
  changedAt: number;
}

/** Today's real result of the account, over all its runs, as the snapshot of a run tells it. */
export interface RealToday {
  result: number;
  openStake: number;
  dailyLossLimit: number | null;
  reached: boolean;
  day: string;
  /** When the last order counted in it changed; null when none counts. */
  updatedAt: string | null;
}

/** The states in which the vendor may hold the stake: an order in one of them counts once its round has a result. */
const SETTLING_STATES: ReadonlySet<string> = new Set(["acked", "ack_timeout", "unknown"]);
/** The states of an order that went out, or may have. */
const OUT_STATES: ReadonlySet<string> = new Set(["sent", "relay_submitted", "acked", "ack_timeout", "unknown"]);

/** What a real order made on its round's result, on the vendor's accepted amount. */
function realProfit(entry: RealEntry): number {
  const stake = entry.ackedAmount ?? entry.amount;
  if (entry.outcome === null || entry.side === null) return 0;
  if (entry.side === "T") return entry.outcome === "T" ? stake * 8 : -stake;
  return profitOf(entry.side, stake, settlementOf(entry.side, entry.outcome));
}

/** A run's real orders that count as settled: taken by the vendor, not a cancel, their round's result known. */
const settledReal = (run: Run): RealEntry[] =>
  run.realOrders.filter((order) => !order.cancel && order.outcome !== null && SETTLING_STATES.has(order.status));

/** The settlements not told yet, one per table and round, now marked as told. */
function newRealSettlements(run: Run): RealSettled[] {
  const told = run.told ?? new Set<string>();
  run.told = told;
  const rounds = new Map<string, RealSettled>();
  for (const order of settledReal(run)) {
    if (told.has(order.clientOrderId) || order.roundId === null) continue;
    told.add(order.clientOrderId);
    const key = `${order.tableId}|${order.roundId}`;
    const round = rounds.get(key) ?? { tableId: order.tableId, roundId: order.roundId, profit: 0 };
    round.profit += realProfit(order);
    rounds.set(key, round);
  }
  return [...rounds.values()];
}

const MAX_RUNS = 20;
const MAX_HISTORY = 200;
const MAX_LOGS = 200;
const BET_LOCK_MS = 3_000;
const SEOUL_OFFSET_MS = 9 * 3_600_000;
const DEFAULT_BET_SECONDS = 15;

/** The accounting day of a time, in the Asia/Seoul zone. */
export const seoulDay = (at: number): string => new Date(at + SEOUL_OFFSET_MS).toISOString().slice(0, 10);

const toMs = (at: string | undefined, fallback: number) => {
  const parsed = at === undefined ? Number.NaN : Date.parse(at);
  return Number.isFinite(parsed) ? parsed : fallback;
};

const iso = (at: number) => new Date(at).toISOString();

/** The kinds of feed event that change a run; the others only move its sequence number. */
const ACTING_KINDS = new Set(["tables", "betsopen", "result", "shuffle", "shoe"]);

/**
 * What the journal keeps of an uploaded batch: the events that the run took (a sequence number above every one
 * before it) and that change it, and the last sequence number.
 */
function journalled(entry: Extract<Entry, { op: "events" }>, seqBefore: number): Entry {
  let seen = seqBefore;
  const kept = entry.events.filter((event) => {
    if (event.seq <= seen) return false;
    seen = event.seq;
    return ACTING_KINDS.has(event.kind);
  });
  return { op: "events", at: entry.at, events: kept, lastSeq: Math.max(seen, entry.lastSeq ?? 0) };
}

class Run {
  readonly stored: StoredRun;
  readonly engine: LocalEngine;
  state: RunState = "running";
  stopReason: string | null = null;
  endedAt: number | null = null;
  restartAt: number | null = null;
  lastEventSeq = 0;
  targets: Set<string> | null = null;
  /** The run takes no new bets or copies from a feed that may have gaps, until this is lifted. */
  feedProtected = false;
  readonly known = new Set<string>();
  readonly history = new Map<string, Outcome[]>();
  readonly open = new Map<string, OpenRound>();
  readonly names = new Map<string, string>();
  /** The run's real orders, in the order the server recorded them. */
  readonly realOrders: RealEntry[] = [];
  /**
   * The real orders whose settlement the interface has been told of; null until the run's first batch of events,
   * which takes those settled before it (a restored run does not tell its old settlements again).
   */
  told: Set<string> | null = null;
  logs: ServerLog[] = [];

  constructor(stored: StoredRun) {
    this.stored = stored;
    const strategy = derive(normalise(stored.config));
    this.engine = new LocalEngine(strategy, stored.startBalance, {
      mayDecide: (tableId) => this.targets === null || this.targets.has(tableId),
    });
  }

  get real(): boolean {
    return this.stored.realCaps !== null;
  }

  name(tableId: string): string {
    return this.names.get(tableId) ?? tableId;
  }
}

export interface EventsReply {
  serverTime: string;
  applied: number;
  ignored: number;
  placedBets: PlacedBet[];
  settledBets: SettledBet[];
  state: RunState;
  stopReason: string | null;
  ledger: LedgerFigures;
  logs: ServerLog[];
  tables: TableFigures[];
  feedProtection: { enabled: boolean };
  real: null;
  /** The real orders settled since the last reply, summed per table and round. */
  realSettled: RealSettled[];
}

export interface RealSettled {
  tableId: string;
  roundId: string;
  profit: number;
}

export interface PlacedBet {
  id: string;
  tableId: string;
  roundId: string;
  side: Side;
  amount: number;
  origin: Bet["origin"];
  step: number;
  system: string;
  matched: string;
  placedAt: string;
}

const BETS_PAGE_MAX = 100;

export interface BetsPage {
  items: (PlacedBet & SettledBet)[];
  total: number;
  hasMore: boolean;
  nextAfter: string | null;
}

export interface SettledBet {
  id: string;
  tableId: string;
  roundId: string;
  side: Side;
  amount: number;
  origin: Bet["origin"];
  outcome: Bet["outcome"];
  profit: number;
  settledAt: string | null;
}

export interface LedgerFigures {
  start: number;
  current: number;
  staked: number;
  pending: number;
  profit: number;
  wins: number;
  losses: number;
  pushes: number;
}

export interface TableFigures {
  tableId: string;
  step: number;
  waitRounds: number;
  roundsInShoe: number;
  stop: { reason: string; amount: number } | null;
  /** The distribution group the table belongs to, as its badge reads, and the group's colour. */
  groupBadge: string | null;
  groupColorIndex: number | null;
}

/** What one call changed, gathered for its reply. */
interface Effects {
  placed: Bet[];
  settled: Bet[];
  logs: ServerLog[];
  applied: number;
  ignored: number;
}

const noEffects = (): Effects => ({ placed: [], settled: [], logs: [], applied: 0, ignored: 0 });

export interface RunLedgerOptions {
  /** 32 lower-case hexadecimal digits, new at each call. */
  newId: () => string;
}

export class RunLedger {
  readonly #runs: Run[] = [];
  #strategy: { version: number; config: unknown } = { version: 0, config: serverConfig(normalise({})) };
  readonly #newId: () => string;

  constructor(options: RunLedgerOptions) {
    this.#newId = options.newId;
  }

  /** Rebuilds the runs of a stored record; anything unreadable gives an empty ledger. */
  static restore(stored: unknown, options: RunLedgerOptions): RunLedger {
    const ledger = new RunLedger(options);
    const record = stored as Partial<StoredLedger> | null;
    if (record?.version !== 1 || !Array.isArray(record.runs)) return ledger;
    if (record.strategy && Number.isInteger(record.strategy.version)) ledger.#strategy = record.strategy;
    for (const storedRun of record.runs) {
      const run = new Run({ ...storedRun, journal: [] });
      ledger.#runs.push(run);
      for (const entry of storedRun.journal ?? []) ledger.#apply(run, entry, noEffects());
    }
    return ledger;
  }

  toStored(): StoredLedger {
    return { version: 1, strategy: this.#strategy, runs: this.#runs.map((run) => run.stored) };
  }

  // The strategy ---------------------------------------------------------------------------------------------------

  strategyGet(): { version: number; config: unknown } {
    return this.#strategy;
  }

  strategySet(body: { config?: unknown; version?: unknown }): LedgerResult<{ version: number }> {
    if (body.version !== this.#strategy.version) {
      return fail("stale_version", 409, "The stored strategy has changed since it was read.");
    }
    this.#strategy = { version: this.#strategy.version + 1, config: serverConfig(normalise(body.config)) };
    return ok({ version: this.#strategy.version });
  }

  // Runs -----------------------------------------------------------------------------------------------------------

  start(body: StartBody, now: number): LedgerResult<RunRecord> {
    if (!/^[0-9a-f]{32}$/.test(body.idempotencyKey ?? "")) return fail("validation_error", 400, "idempotencyKey");
    if (!Number.isSafeInteger(body.startBalance) || body.startBalance <= 0) {
      return fail("validation_error", 400, "startBalance");
    }
    const same = this.#runs.find((run) => run.stored.idempotencyKey === body.idempotencyKey);
    if (same) {
      if (same.stored.startBalance !== body.startBalance) {
        return fail("idempotency_conflict", 409, "The key was used for another start.");
      }
      return ok(this.#record(same, now));
    }
    if (this.#runs.some((run) => run.state !== "stopped")) return fail("session_active", 409, "A run is active.");
    const caps = body.realCaps ?? null;
    if (caps && caps.dailyLossLimit > 0 && -this.#realDay(now).result >= caps.dailyLossLimit) {
      return fail("daily_loss_limit", 409, "Today's losses reached the daily limit.");
    }
    const run = new Run({
      id: this.#newId(),
      idempotencyKey: body.idempotencyKey,
      startBalance: body.startBalance,
      config: this.#strategy.config,
      realCaps: caps,
      startedAt: now,
      journal: [],
    });
    this.#runs.push(run);
    if (this.#runs.length > MAX_RUNS) this.#runs.splice(0, this.#runs.length - MAX_RUNS);
    return ok(this.#record(run, now));
  }

  current(now: number): RunRecord | null {
    const run = this.#runs.findLast((candidate) => candidate.state !== "stopped" || candidate.restartAt !== null);
    return run ? this.#record(run, now) : null;
  }

  get(id: string, now: number): LedgerResult<RunRecord> {
    const run = this.#find(id);
    return run ? ok(this.#record(run, now)) : fail("not_found", 404, "No such run.");
  }

  list(now: number): RunRecord[] {
    return this.#runs.map((run) => this.#record(run, now)).reverse();
  }

  /** Every run's bets, newest run first, with whether it was real and its tables' names. */
  betRecords(): { runId: string; real: boolean; bets: readonly Bet[]; name: (tableId: string) => string }[] {
    return this.#runs
      .map((run) => ({
        runId: run.stored.id,
        real: run.real,
        bets: run.engine.bets,
        name: (id: string) => run.name(id),
      }))
      .reverse();
  }

  /** One page of a run's bets in the order they were placed, after the bet `after` when given. */
  betsPage(id: string, after: string | undefined, pageSize: number): LedgerResult<BetsPage> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    const bets = run.engine.bets;
    const from = after === undefined ? 0 : bets.findIndex((bet) => bet.id === after) + 1;
    const size = Math.min(BETS_PAGE_MAX, Math.max(1, Math.floor(pageSize) || BETS_PAGE_MAX));
    const page = bets.slice(from, from + size);
    const hasMore = from + page.length < bets.length;
    return ok({
      items: page.map((bet) => ({ ...settledOf(bet), ...placedOf(bet) })),
      total: bets.length,
      hasMore,
      nextAfter: hasMore ? (page.at(-1)?.id ?? null) : null,
    });
  }

  snapshot(id: string, now: number): LedgerResult<RunSnapshot> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    const distribution = run.engine.distribution;
    return ok({
      session: { ...this.#record(run, now), realToday: this.#realToday(run, now) },
      tables: this.#tables(run),
      pendingBets: run.engine.pendingBets().map(placedOf),
      distribution: {
        active: distribution.active,
        type: run.engine.strategy.distributionType,
        round: distribution.round,
        totalAmount: distribution.total,
        share: distribution.share,
        targetTables: distribution.targets,
        completedCount: distribution.completed.size,
        cycle: distribution.cycle ? { pending: true, ...distribution.cycle } : null,
      },
    });
  }

  stop(id: string, reason: string | undefined, now: number): LedgerResult<RunRecord> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    this.#commit(run, { op: "stop", at: now, reason: reason || "user_requested" });
    return ok(this.#record(run, now));
  }

  /** Takes a batch of feed events; those whose sequence number was already seen are counted and ignored. */
  events(id: string, events: readonly UploadItem[], now: number): LedgerResult<EventsReply> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    const accepted = events.filter((event) => Number.isSafeInteger(event?.seq) && event.seq > 0);
    run.told ??= new Set(settledReal(run).map((order) => order.clientOrderId));
    const effects = this.#commit(run, { op: "events", at: now, events: accepted });
    effects.ignored += events.length - accepted.length;
    return ok({
      serverTime: iso(now),
      applied: effects.applied,
      ignored: effects.ignored,
      placedBets: effects.placed.map(placedOf),
      settledBets: effects.settled.map(settledOf),
      state: run.state,
      stopReason: run.stopReason,
      ledger: figuresOf(run),
      logs: effects.logs,
      tables: this.#tables(run),
      feedProtection: { enabled: run.feedProtected },
      real: null,
      realSettled: newRealSettlements(run),
    });
  }

  bet(
    id: string,
    body: { tableId?: unknown; roundId?: unknown; side?: unknown; amount?: unknown; clientBetId?: unknown },
    now: number,
  ): LedgerResult<PlacedBet> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    const { tableId, roundId, side, amount, clientBetId } = body;
    if (typeof tableId !== "string" || typeof roundId !== "string" || !isSide(side)) {
      return fail("validation_error", 400, "tableId, roundId and side are required.");
    }
    if (!Number.isSafeInteger(amount) || (amount as number) <= 0 || typeof clientBetId !== "string") {
      return fail("validation_error", 400, "amount and clientBetId are required.");
    }
    const refusal = this.#betRefusal(run, tableId, roundId, side, amount as number, now);
    if (refusal) return refusal;
    const entry: Entry = { op: "bet", at: now, tableId, roundId, side, amount: amount as number, clientBetId };
    const effects = this.#commit(run, entry);
    const placed = effects.placed[0];
    return placed ? ok(placedOf(placed)) : fail("insufficient_balance", 409, "The balance is too low.");
  }

  cancelBet(id: string, betId: string, now: number): LedgerResult<{ cancelled: boolean }> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    const bet = run.engine.pendingBets().find((candidate) => candidate.id === betId);
    if (!bet) return fail("not_found", 404, "No such pending bet.");
    const open = run.open.get(bet.tableId);
    if (!open || open.roundId !== bet.roundId || open.closesAt - now < BET_LOCK_MS) {
      return fail("bets_locked", 409, "Bets are closed.");
    }
    this.#commit(run, { op: "cancelBet", at: now, betId });
    return ok({ cancelled: true });
  }

  tableStep(id: string, tableId: string, step: number, now: number): LedgerResult<TableFigures> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    if (!Number.isSafeInteger(step)) return fail("validation_error", 400, "step");
    this.#commit(run, { op: "tableStep", at: now, tableId, step });
    return ok(this.#tableFigures(run, tableId));
  }

  tableRestart(id: string, tableId: string, now: number): LedgerResult<TableFigures> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    this.#commit(run, { op: "tableRestart", at: now, tableId });
    return ok(this.#tableFigures(run, tableId));
  }

  tableExclude(id: string, tableId: string, now: number): LedgerResult<TableFigures> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    if (!run.known.has(tableId)) return fail("table_not_found", 404, "The table is not known yet.");
    this.#commit(run, { op: "tableExclude", at: now, tableId });
    return ok(this.#tableFigures(run, tableId));
  }

  targets(id: string, tableIds: readonly string[] | null, now: number): LedgerResult<{ targetMode: string }> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    this.#commit(run, { op: "targets", at: now, tableIds: tableIds ? [...tableIds] : null });
    return ok({ targetMode: tableIds === null ? "all" : tableIds.length === 0 ? "none" : "selected" });
  }

  distributionCycle(id: string, confirm: boolean, now: number): LedgerResult<RunSnapshot["distribution"]> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    if (!run.engine.distribution.cycle) return fail("not_found", 404, "No cycle waits for confirmation.");
    this.#commit(run, { op: "cycle", at: now, confirm });
    const snapshot = this.snapshot(id, now);
    return snapshot.ok ? ok(snapshot.value.distribution) : snapshot;
  }

  /** The run's feed protection; with `enabled` given, sets it first. */
  feedProtection(id: string, enabled: boolean | undefined, now: number): LedgerResult<{ enabled: boolean }> {
    const run = this.#find(id);
    if (!run) return fail("not_found", 404, "No such run.");
    if (enabled !== undefined && enabled !== run.feedProtected) {
      this.#commit(run, { op: "feedProtection", at: now, enabled });
    }
    return ok({ enabled: run.feedProtected });
  }

  /** Notes a real order that the server recorded for a run; one it knows already stays as it was. */
  realOrder(id: string, order: RealOrderFact, now: number): void {
    const run = this.#find(id);
    if (!run || run.realOrders.some((entry) => entry.clientOrderId === order.clientOrderId)) return;
    this.#commit(run, { op: "realOrder", at: now, order: { ...order } });
  }

  /** Notes a status that the interface reported for a real order of a run, with the amount the vendor accepted. */
  realStatus(id: string, clientOrderId: string, status: string, ackedAmount: number | null, now: number): void {
    const run = this.#find(id);
    const entry = run?.realOrders.find((candidate) => candidate.clientOrderId === clientOrderId);
    if (!run || !entry || (entry.status === status && (ackedAmount === null || entry.ackedAmount === ackedAmount)))
      return;
    this.#commit(run, { op: "realStatus", at: now, clientOrderId, status, ackedAmount });
  }

  /** Restarts the runs whose restart time has come. */
  tick(now: number): void {
    for (const run of this.#runs) {
      if (run.state === "stopped" && run.restartAt !== null && run.restartAt <= now) {
        this.#commit(run, { op: "restart", at: now });
      }
    }
  }

  // Applying -------------------------------------------------------------------------------------------------------

  #find(id: string): Run | undefined {
    return this.#runs.find((run) => run.stored.id === id);
  }

  #commit(run: Run, entry: Entry): Effects {
    const effects = noEffects();
    this.#apply(run, entry, effects);
    return effects;
  }

  /** Plays one journal entry; a restore replays them all in order and so rebuilds the same run. */
  #apply(run: Run, entry: Entry, effects: Effects): void {
    const engine = run.engine;
    const seqBefore = run.lastEventSeq;
    switch (entry.op) {
      case "events":
        for (const event of entry.events) this.#applyEvent(run, event, entry.at, effects);
        run.lastEventSeq = Math.max(run.lastEventSeq, entry.lastSeq ?? 0);
        break;
      case "bet": {
        const open = { tableId: entry.tableId, name: run.name(entry.tableId), roundId: entry.roundId, at: entry.at };
        engine.placeManual(open, entry.side, entry.amount);
        break;
      }
      case "cancelBet": {
        const bet = engine.cancelBet(entry.betId, entry.at);
        if (bet) effects.settled.push(bet);
        break;
      }
      case "tableStep":
        engine.setStepTo(entry.tableId, entry.step);
        break;
      case "tableRestart":
        engine.restartTable(entry.tableId);
        break;
      case "tableExclude":
        engine.stopTable(entry.tableId, "excluded", entry.at);
        break;
      case "targets":
        run.targets = entry.tableIds === null ? null : new Set(entry.tableIds);
        break;
      case "cycle":
        this.#collect(run, entry.confirm ? engine.confirmCycle() : engine.cancelCycle(), entry.at, effects);
        break;
      case "stop":
        this.#stopRun(run, entry.reason, entry.at);
        break;
      case "feedProtection":
        run.feedProtected = entry.enabled;
        break;
      case "realOrder":
        run.realOrders.push({
          ...entry.order,
          at: entry.at,
          status: "intent",
          ackedAmount: null,
          outcome: null,
          settledAt: null,
          changedAt: entry.at,
        });
        break;
      case "realStatus": {
        const order = run.realOrders.find((candidate) => candidate.clientOrderId === entry.clientOrderId);
        if (!order) break;
        order.status = entry.status;
        if (entry.ackedAmount !== null) order.ackedAmount = entry.ackedAmount;
        order.changedAt = entry.at;
        break;
      }
      case "restart":
        run.state = "running";
        run.stopReason = null;
        run.endedAt = null;
        run.restartAt = null;
        engine.restart();
        engine.resumeStopRules();
        engine.log(
          "system",
          "🚀 [자동 재시작] 재시작 타임 경과로 모든 단계를 처음(1단계)으로 돌리고 가상베팅을 재개합니다.",
        );
        break;
    }
    this.#collect(run, engine.drainOutputs(), entry.at, effects);
    run.stored.journal.push(entry.op === "events" ? journalled(entry, seqBefore) : entry);
  }

  #applyEvent(run: Run, event: UploadItem, fallbackAt: number, effects: Effects): void {
    if (event.seq <= run.lastEventSeq) {
      effects.ignored += 1;
      return;
    }
    run.lastEventSeq = event.seq;
    effects.applied += 1;
    const at = toMs(event.at, fallbackAt);
    const engine = run.engine;
    const tableId = event.tableId ?? "";
    switch (event.kind) {
      case "tables": {
        for (const table of event.tables ?? []) {
          if (typeof table?.id !== "string") continue;
          run.known.add(table.id);
          if (table.name) run.names.set(table.id, table.name);
        }
        const tables = (event.tables ?? []).filter((table) => typeof table?.id === "string");
        this.#collect(run, engine.noteTables(tables.map((t) => ({ id: t.id, name: t.name ?? t.id }))), at, effects);
        return;
      }
      case "betsopen": {
        if (!tableId || !event.roundId) return;
        run.known.add(tableId);
        run.open.set(tableId, {
          roundId: event.roundId,
          closesAt: at + (event.seconds ?? DEFAULT_BET_SECONDS) * 1_000,
        });
        if (run.state !== "running") {
          this.#collect(run, engine.roundOpened(tableId, event.roundId, at), at, effects);
          return;
        }
        const history = run.history.get(tableId) ?? [];
        const outputs = engine.betsOpen({ tableId, name: run.name(tableId), roundId: event.roundId, history, at });
        this.#collect(run, outputs, at, effects);
        return;
      }
      case "result": {
        if (!tableId || !event.roundId || !isOutcome(event.result)) return;
        run.open.delete(tableId);
        for (const order of run.realOrders) {
          if (order.tableId !== tableId || order.roundId !== event.roundId || order.outcome !== null) continue;
          order.outcome = event.result;
          order.settledAt = at;
          order.changedAt = Math.max(order.changedAt, at);
        }
        const history = [...(run.history.get(tableId) ?? []), event.result].slice(-MAX_HISTORY);
        run.history.set(tableId, history);
        const outputs = engine.result({
          tableId,
          name: run.name(tableId),
          roundId: event.roundId,
          outcome: event.result,
          player: event.scorePlayer ?? 0,
          banker: event.scoreBanker ?? 0,
          at,
        });
        this.#collect(run, outputs, at, effects);
        this.#enforceDailyLimit(run, at);
        return;
      }
      case "shuffle":
        if (!tableId) return;
        run.history.set(tableId, []);
        run.open.delete(tableId);
        this.#collect(run, engine.shuffle(tableId, run.name(tableId)), at, effects);
        return;
      case "shoe":
        if (tableId) engine.shoe(tableId, event.shoeTotal ?? 0, event.shoeTies ?? 0);
        return;
      case "closing_soon":
      case "closed":
      case "card":
      case "road":
        return;
    }
  }

  #collect(run: Run, outputs: EngineOutput[], at: number, effects: Effects): void {
    for (const output of outputs) {
      if (output.type === "placed") effects.placed.push(output.bet);
      else if (output.type === "settled") effects.settled.push(...output.bets);
      else if (output.type === "log") {
        const log = {
          at: iso(at),
          kind: output.tone,
          tableId: output.tableId ?? null,
          text: output.text,
          sub: output.sub ?? null,
        };
        effects.logs.push(log);
        run.logs.push(log);
        if (run.logs.length > MAX_LOGS) run.logs.splice(0, run.logs.length - MAX_LOGS);
      } else if (output.type === "stop" && run.state === "running") {
        const reason =
          output.cause === "ladder_missing"
            ? "invalid_snapshot"
            : output.cause === "cycle_cancelled"
              ? "user_requested"
              : output.cause;
        this.#stopRun(run, reason, at);
      }
    }
  }

  #stopRun(run: Run, reason: string, at: number): void {
    if (run.state === "stopped") return;
    run.state = "stopped";
    run.stopReason = reason;
    run.endedAt = at;
    const minutes = run.engine.strategy.restartAfterMinutes;
    const restarts = reason === "stop_win" || (!run.real && reason === "stop_loss");
    run.restartAt = restarts && minutes > 0 ? at + minutes * 60_000 : null;
    run.engine.halt();
    run.engine.releaseSettledStops();
  }

  /**
   * The account's real result on the accounting day of `at`, over every run: the orders the vendor may hold whose
   * round ended that day, on the accepted amount; and the stake of that day's orders that went out with no result
   * yet. A virtual record's bets are no money and do not count.
   */
  #realDay(at: number): { result: number; openStake: number; changedAt: number | null } {
    const day = seoulDay(at);
    let result = 0;
    let openStake = 0;
    let changedAt: number | null = null;
    const counted = (order: RealEntry) => {
      changedAt = Math.max(changedAt ?? order.changedAt, order.changedAt);
    };
    for (const run of this.#runs) {
      for (const order of run.realOrders) {
        if (order.cancel) continue;
        const settled = order.settledAt !== null && SETTLING_STATES.has(order.status);
        if (settled && seoulDay(order.settledAt as number) === day) {
          result += realProfit(order);
          counted(order);
        } else if (!settled && OUT_STATES.has(order.status) && seoulDay(order.at) === day) {
          openStake += order.ackedAmount ?? order.amount;
          counted(order);
        }
      }
    }
    return { result, openStake, changedAt };
  }

  #realToday(run: Run, now: number): RealToday {
    const { result, openStake, changedAt } = this.#realDay(now);
    const dailyLossLimit = run.stored.realCaps?.dailyLossLimit ?? null;
    return {
      result,
      openStake,
      dailyLossLimit,
      reached: dailyLossLimit !== null && dailyLossLimit > 0 && -result >= dailyLossLimit,
      day: seoulDay(now),
      updatedAt: changedAt === null ? null : iso(changedAt),
    };
  }

  #enforceDailyLimit(run: Run, at: number): void {
    const limit = run.stored.realCaps?.dailyLossLimit ?? 0;
    if (limit <= 0 || run.state !== "running") return;
    if (-this.#realDay(at).result >= limit) this.#stopRun(run, "daily_loss_limit", at);
  }

  #betRefusal(run: Run, tableId: string, roundId: string, side: Side, amount: number, now: number) {
    if (run.state !== "running") return fail("session_not_running", 409, "The run is not running.");
    const open = run.open.get(tableId);
    if (!open || open.roundId !== roundId) return fail("round_not_found", 409, "No round is open.");
    if (open.closesAt - now < BET_LOCK_MS) return fail("bets_locked", 409, "Bets close in less than 3 seconds.");
    const pending = run.engine.pendingBets(tableId).filter((bet) => bet.roundId === roundId);
    if (pending.some((bet) => bet.side !== side)) return fail("opposite_side", 409, "The other side holds a bet.");
    if (amount > run.engine.ledger.balance) return fail("insufficient_balance", 409, "The balance is too low.");
    return null;
  }

  // Records --------------------------------------------------------------------------------------------------------

  #record(run: Run, now: number): RunRecord {
    return {
      id: run.stored.id,
      state: run.state,
      startedAt: iso(run.stored.startedAt),
      endedAt: run.endedAt === null ? null : iso(run.endedAt),
      stopReason: run.stopReason,
      restartAt: run.restartAt === null ? null : iso(run.restartAt),
      lastEventSeq: run.lastEventSeq,
      serverTime: iso(now),
      ledger: figuresOf(run),
      realCaps: run.stored.realCaps ? { ...run.stored.realCaps } : null,
      feedProtection: { enabled: run.feedProtected },
    };
  }

  #tables(run: Run): TableFigures[] {
    return [...run.engine.tables.keys()].sort().map((tableId) => this.#tableFigures(run, tableId));
  }

  #tableFigures(run: Run, tableId: string): TableFigures {
    const table = run.engine.table(tableId);
    const stop = run.engine.stops.get(tableId);
    const badge = run.engine.distribution.badges.get(tableId);
    return {
      tableId,
      step: run.engine.stepOf(tableId),
      waitRounds: table.waitRounds,
      roundsInShoe: table.roundsInShoe,
      stop: stop ? { reason: stop.reason, amount: stop.amount } : null,
      groupBadge: badge ? badgeText(badge) : null,
      groupColorIndex: badge ? badge.colorIndex : null,
    };
  }
}

export interface RunRecord {
  id: string;
  state: RunState;
  startedAt: string;
  endedAt: string | null;
  stopReason: string | null;
  restartAt: string | null;
  lastEventSeq: number;
  serverTime: string;
  ledger: LedgerFigures;
  realCaps: RealCaps | null;
  feedProtection: { enabled: boolean };
}

export interface RunSnapshot {
  session: RunRecord & { realToday: RealToday };
  tables: TableFigures[];
  pendingBets: PlacedBet[];
  distribution: {
    active: boolean;
    type: string;
    round: number;
    totalAmount: number;
    share: number;
    targetTables: string[];
    completedCount: number;
    cycle: { pending: true; kind: string; amount: number; tables: string[] } | null;
  };
}

function figuresOf(run: Run): LedgerFigures {
  const ledger = run.engine.ledger;
  return {
    start: ledger.startBalance,
    current: ledger.balance,
    staked: ledger.totalStaked,
    pending: ledger.pending,
    profit: ledger.profit,
    wins: ledger.wins,
    losses: ledger.losses,
    pushes: ledger.pushes,
  };
}

function placedOf(bet: Bet): PlacedBet {
  return {
    id: bet.id,
    tableId: bet.tableId,
    roundId: bet.roundId,
    side: bet.side,
    amount: bet.amount,
    origin: bet.origin,
    step: bet.step,
    system: bet.system,
    matched: bet.matched,
    placedAt: iso(bet.placedAt),
  };
}

function settledOf(bet: Bet): SettledBet {
  return {
    id: bet.id,
    tableId: bet.tableId,
    roundId: bet.roundId,
    side: bet.side,
    amount: bet.amount,
    origin: bet.origin,
    outcome: bet.outcome,
    profit: bet.profit,
    settledAt: bet.settledAt === null ? null : iso(bet.settledAt),
  };
}
