import { createStore, type StoreApi } from "zustand/vanilla";
import { DiagnosticsJournal, type TableState } from "../../domain/feed";
import { byTableName } from "../../domain/format";
import { isRouletteTable } from "../../domain/roulette";
import { DEFAULT_START_BALANCE } from "../../domain/run";
import { runEventSummary } from "../../domain/runEventSummary";
import { derive, normalise } from "../../domain/strategy";
import { KEYS, readChoice, readJson, readPositive, readStringList, readSwitch, readText } from "../storage";
import { type LiveState, ROAD_VIEWS, SORT_KEYS } from "./liveState";
import { appendLog, type LogLine } from "./logs";
import { tableShown } from "./scope";
import { type DistributionView, distributionLine, emptyLedger, idleDistribution } from "./serverReply";

/** The state every live part shares: the store, the known tables, the log, the run's journal and the operation. */
export class LiveStore {
  readonly store: StoreApi<LiveState>;
  /** The tables the feed told of, by id. */
  readonly tables = new Map<string, TableState>();
  readonly journal = new DiagnosticsJournal();
  #operation = 0;
  #tablesQueued = false;

  constructor() {
    const strategy = derive(normalise(readJson(KEYS.liveStrategy) ?? {}));
    this.store = createStore<LiveState>(() => ({
      tables: [],
      vendorState: "closed",
      vendorUrl: readText(KEYS.vendorUrl) ?? "",
      vendorWasOpen: false,
      vendorAutoOpen: readSwitch(KEYS.vendorAutoOpen, true),
      connection: null,
      run: "idle",
      runMode: null,
      mode: "local",
      sessionId: null,
      ledger: emptyLedger(readPositive(KEYS.startBalance, DEFAULT_START_BALANCE)),
      bets: [],
      logs: [],
      strategy,
      runStrategy: null,
      tableStates: {},
      stopConfirm: null,
      runSummary: null,
      starting: false,
      chip: 5_000,
      hidden: readStringList(KEYS.hidden),
      keywords: readStringList(KEYS.keywords),
      targets: readStringList(KEYS.targets),
      speedRoads: {},
      realBalance: null,
      lastTableEventAt: null,
      clockSkewMs: 0,
      linkDownSince: null,
      sortKey: readChoice(KEYS.sort, SORT_KEYS, "step"),
      roadView: readChoice(KEYS.road, ROAD_VIEWS, "B"),
      runStartedAt: null,
      restartAt: null,
      diagnostics: readSwitch(KEYS.diagnostics, true),
      resultFlash: {},
      aiPicks: [],
      distribution: idleDistribution(),
      roomBadges: {},
      roulette: {},
    }));
    this.journal.setEnabled(this.state.diagnostics);
  }

  get state(): LiveState {
    return this.store.getState();
  }

  set(patch: Partial<LiveState>): void {
    const before = patch.distribution ? this.state.distribution : null;
    this.store.setState(patch);
    if (before && patch.distribution) this.#distributionMoved(before, patch.distribution);
  }

  /** A distribution round that began or moved on is written to the log once, with its figures. */
  #distributionMoved(before: DistributionView, after: DistributionView): void {
    if (!after.active || after.round <= 0) return;
    if (before.active && before.round === after.round && before.completedCount === after.completedCount) return;
    this.log("system", distributionLine(after));
  }

  log(tone: LogLine["tone"], text: string, sub: string | null = null, tableId: string | null = null): void {
    this.set({ logs: appendLog(this.state.logs, [{ at: Date.now(), tone, text, sub, tableId }]) });
  }

  /** One record of the run: first to the run journal's summary, then to the diagnostics journal. */
  record(kind: string, data: Record<string, unknown>, tableId?: string): void {
    runEventSummary.feed(kind, data, tableId ?? null);
    this.journal.record(kind, data, tableId);
  }

  /** The operation in force: a start or a stop begins a new one, and a reply counts only under its own. */
  get operation(): number {
    return this.#operation;
  }

  nextOperation(): number {
    this.#operation += 1;
    return this.#operation;
  }

  /** The run is recorded on the server, which decides and settles it. */
  get serverRun(): boolean {
    return this.state.mode === "server" && this.state.sessionId !== null;
  }

  shown = (tableId: string): boolean => {
    const table = this.tables.get(tableId);
    return tableShown(tableId, table?.name ?? "", new Set(this.state.hidden), this.state.keywords);
  };

  /** A table takes decisions when it is shown and, when the operator chose tables, one of them. */
  mayDecide = (tableId: string): boolean => {
    const targets = this.state.targets;
    return this.shown(tableId) && (targets.length === 0 || targets.includes(tableId));
  };

  isRoulette(tableId: string): boolean {
    const table = this.tables.get(tableId);
    return isRouletteTable({ id: tableId, name: table?.name, gameType: table?.gameType });
  }

  // Once for all the events of a live message, at its end: every change of the store runs each card's selectors.
  publishTables(): void {
    if (this.#tablesQueued) return;
    this.#tablesQueued = true;
    queueMicrotask(() => this.flushTables());
  }

  flushTables(): void {
    if (!this.#tablesQueued) return;
    this.#tablesQueued = false;
    this.set({ tables: [...this.tables.values()].sort(byTableName) });
  }
}
