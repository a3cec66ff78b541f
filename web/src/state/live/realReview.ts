// What the status board asks the server about real play: the run's results-only lock and its registration, the
// blocking reasons the server knows, the run's real orders in the server's ledger, the earlier runs with orders
// still open, and one order compared with the execution store on this PC. It never sends an order.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { ApiError } from "../../client/errors";
import type { NativeClient } from "../../client/nativeClient";
import {
  COMPARISON_LOG,
  type ComparisonOutcome,
  comparisonOutcome,
  comparisonText,
  FEED_LOCK_TEXT,
  FEED_RUN_LOCKED_TEXT,
  FEED_UNCONFIRMED_TEXT,
  type FeedStatus,
  feedErrorText,
  feedHeld,
  feedStatusOf,
  type PriorRun,
  priorAtStart,
  priorOrderOf,
  priorWarning,
  type Readiness,
  type Registration,
  readinessErrorText,
  readinessOf,
  registrationText,
  type ServerRow,
  UNCERTAIN_STATES,
} from "../../domain/real";

/** When this page started: a run still running then was cleared at the start, one ended before it was not. */
const PAGE_STARTED_AT = Date.now();
const MAX_RUN_PAGES = 3;
const MAX_ORDER_PAGES = 100;
const MAX_LEDGER_PAGES = 50;
const SETTLED_AGE_MS = 600_000;
const PAGE_SIZE = 100;

export interface ReviewView {
  feed: {
    status: FeedStatus | null;
    read: boolean;
    localHold: boolean;
    registration: Registration;
    inFlightAtRegistration: number;
    busy: boolean;
    error: string | null;
  };
  readiness: { busy: boolean; result: Readiness | null; error: string | null; at: number | null };
  prior: {
    scanning: boolean;
    runs: PriorRun[];
    scannedRuns: number;
    totalRuns: number | null;
    complete: boolean;
    at: number | null;
    error: string | null;
  };
  comparison: { running: string | null; results: Record<string, { outcome: ComparisonOutcome; text: string }> };
  ledgerReview: { running: boolean; at: number | null; restored: number; conflicts: number };
}

/** A row of the server's ledger of this run, as the real-play ledger takes it. */
export type ServerOrderRow = ServerRow & { updatedAt: string | null };

export interface ReviewHost {
  client(): NativeClient | null;
  sessionId(): string | null;
  /** The run is running and recorded on the server. */
  serverRunning(): boolean;
  realArmed(): boolean;
  /** The copy execution holds an AI lease for this run. */
  copyLeaseHeld(): boolean;
  disarm(reason: "user"): Promise<void>;
  /** Orders of this run the lock leaves open: intent, sent, ack timeout, unknown, not restored. */
  openOrders(): number;
  /** Merges the server's rows of this run into the real-play ledger: how many were restored and in conflict. */
  mergeServerRows(sessionId: string, rows: ServerOrderRow[]): { restored: number; conflicts: number };
  log(tone: "info" | "warn" | "alert" | "system", text: string): void;
  record(kind: string, data: Record<string, unknown>): void;
}

const emptyView = (): ReviewView => ({
  feed: {
    status: null,
    read: false,
    localHold: false,
    registration: null,
    inFlightAtRegistration: 0,
    busy: false,
    error: null,
  },
  readiness: { busy: false, result: null, error: null, at: null },
  prior: { scanning: false, runs: [], scannedRuns: 0, totalRuns: null, complete: false, at: null, error: null },
  comparison: { running: null, results: {} },
  ledgerReview: { running: false, at: null, restored: 0, conflicts: 0 },
});

const codeOfFailure = (failure: unknown): string =>
  (failure as ApiError)?.code ?? ((failure as Error)?.message || "unknown");

function rowOf(row: unknown): ServerOrderRow | null {
  const order = priorOrderOf(row);
  if (!order) return null;
  const fields = row as Record<string, unknown>;
  return {
    ...order,
    ackedAmount: typeof fields.ackedAmount === "number" ? fields.ackedAmount : null,
    note: typeof fields.note === "string" && fields.note !== "" ? fields.note.slice(0, 200) : null,
    updatedAt: typeof fields.updatedAt === "string" ? fields.updatedAt : null,
  };
}

export class RealReview {
  readonly store: StoreApi<ReviewView> = createStore<ReviewView>(emptyView);
  readonly #host: ReviewHost;
  /** Per run, the last server row that was settled: the ledger review reads on after it. */
  readonly #cursors = new Map<string, string>();
  #feedGeneration = 0;

  constructor(host: ReviewHost) {
    this.#host = host;
  }

  get view(): ReviewView {
    return this.store.getState();
  }

  #patch<K extends keyof ReviewView>(key: K, patch: Partial<ReviewView[K]>): void {
    this.store.setState({ [key]: { ...this.view[key], ...patch } } as Partial<ReviewView>);
  }

  /** A new run: what was read of the old one is gone, only the local hold of this program stays. */
  runChanged(): void {
    this.#feedGeneration += 1;
    const localHold = this.view.feed.localHold;
    this.store.setState({
      feed: { ...emptyView().feed, localHold },
      readiness: emptyView().readiness,
      ledgerReview: emptyView().ledgerReview,
    });
  }

  // The results-only lock ------------------------------------------------------------------------------------------

  /** New orders and copies are held: by the server's lock of this run, or by this program's own. */
  get held(): boolean {
    return this.view.feed.localHold || feedHeld(this.view.feed.status);
  }

  get feedSupported(): boolean | null {
    const client = this.#host.client();
    if (!client) return null;
    return client.supports("feedProtection");
  }

  /** A status the server sent along (start reply, snapshot): applied when it is this run's. */
  applyFeedStatus(reply: unknown): void {
    const sessionId = this.#host.sessionId();
    const status = sessionId ? feedStatusOf(reply, sessionId) : null;
    if (status) this.#patch("feed", { status, read: true, error: null });
  }

  async refreshFeedProtection(): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    if (!client || !sessionId || this.view.feed.busy) return;
    const generation = this.#feedGeneration;
    this.#patch("feed", { busy: true });
    try {
      const reply = await client.call("live.feedProtection.get", { id: sessionId });
      if (generation !== this.#feedGeneration) return;
      const status = feedStatusOf(reply, sessionId);
      this.#patch("feed", { status: status ?? this.view.feed.status, read: true, error: null });
    } catch (failure) {
      if (generation === this.#feedGeneration) this.#patch("feed", { error: feedErrorText(codeOfFailure(failure)) });
    } finally {
      if (generation === this.#feedGeneration) this.#patch("feed", { busy: false });
    }
  }

  /** This program's own hold: no new order or copy from here on, real play off, and nothing lifts it. */
  async holdLocally(where: string): Promise<boolean> {
    const disarmed = this.#host.realArmed();
    if (!this.view.feed.localHold) {
      this.#patch("feed", { localHold: true });
      this.#host.log("alert", `🔒 [새 주문 막기] ${FEED_LOCK_TEXT}`);
      this.#host.record("feed_protection_held", { where });
    }
    if (disarmed) await this.#host.disarm("user");
    return disarmed;
  }

  /** An order or copy send answered that the lock holds: the same hold here, and the server's state read again. */
  async orderHeld(): Promise<void> {
    await this.holdLocally("order");
    await this.refreshFeedProtection();
  }

  /** The operator's block of new orders for this run; there is no way back from the interface. */
  async enableFeedProtection(): Promise<{ ok: boolean; text?: string }> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    // A refusal is told where the press was made: the status board's log.
    const refused = (text: string) => {
      this.#host.log("warn", `🛡️ [새 주문 막기] ${text}`);
      return { ok: false, text };
    };
    if (!client || !sessionId || !this.#host.serverRunning()) return refused("실행 중인 서버 기록이 없습니다.");
    if (!client.supports("feedProtection")) return refused("이 연결은 새 주문 막기를 지원하지 않습니다.");
    const generation = this.#feedGeneration;
    this.#patch("feed", { busy: true });
    try {
      // The hold's disarm gives a held AI lease back (with the locked run's text, as the lock stands by then).
      const leaseHeld = this.#host.copyLeaseHeld();
      const disarmed = await this.holdLocally("register");
      const inFlightOrders = this.#host.openOrders();
      let reply: unknown;
      try {
        reply = await client.call("live.feedProtection.set", { id: sessionId, body: { enabled: true } });
      } catch (failure) {
        const error = failure as ApiError;
        const code = codeOfFailure(failure);
        if (error.status === 0 || (error.status ?? 0) >= 500) {
          this.#patch("feed", { registration: "unconfirmed", error: feedErrorText(code) });
          this.#host.log("warn", `${FEED_UNCONFIRMED_TEXT} (${code})`);
          this.#patch("feed", { busy: false });
          await this.refreshFeedProtection();
          return { ok: false, text: FEED_UNCONFIRMED_TEXT };
        }
        const text = `새 주문 막기 등록을 서버가 거절했습니다. 서버 상태는 바뀌지 않았습니다 — 이 프로그램의 실행 잠금은 그대로입니다. (${code})`;
        this.#patch("feed", { registration: "failed", error: feedErrorText(code) });
        this.#host.log("warn", text);
        return { ok: false, text };
      }
      if (generation !== this.#feedGeneration || this.#host.sessionId() !== sessionId) {
        this.#host.log("warn", "실행이 바뀌어 결과를 적용하지 않았습니다.");
        return { ok: false, text: "실행이 바뀌어 결과를 적용하지 않았습니다." };
      }
      // A reply that is not the run's whole status is not taken as one: the status is read again.
      let status = feedStatusOf(reply, sessionId);
      if (!status) {
        try {
          status = feedStatusOf(await client.call("live.feedProtection.get", { id: sessionId }), sessionId);
        } catch {
          status = null;
        }
      }
      if (!status) {
        this.#patch("feed", { registration: "unconfirmed" });
        this.#host.log("warn", FEED_UNCONFIRMED_TEXT);
        return { ok: false, text: FEED_UNCONFIRMED_TEXT };
      }
      const result = { disarmed, leaseReleased: leaseHeld && !this.#host.copyLeaseHeld(), inFlightOrders };
      this.#patch("feed", {
        status,
        read: true,
        registration: "confirmed",
        inFlightAtRegistration: inFlightOrders,
        error: null,
      });
      this.#host.log("alert", registrationText(result));
      this.#host.log("info", FEED_RUN_LOCKED_TEXT);
      this.#host.record("feed_protection", { enabled: true, localHold: true, ...result });
      return { ok: true };
    } finally {
      if (generation === this.#feedGeneration) this.#patch("feed", { busy: false });
    }
  }

  // Blocking reasons -----------------------------------------------------------------------------------------------

  async checkExecutionReadiness(): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    if (!client || !sessionId || this.view.readiness.busy) return;
    this.#patch("readiness", { busy: true, error: null });
    try {
      const reply = await client.call("live.executionReadiness", { id: sessionId });
      if (this.#host.sessionId() !== sessionId) return;
      const result = readinessOf(reply);
      // The readiness carries the run's lock too: a held one holds new orders and copies here from now on.
      this.applyFeedStatus((reply as { feedProtection?: unknown } | null)?.feedProtection);
      this.#patch("readiness", { result, at: Date.now() });
      this.#host.record("execution_readiness", {
        passed: result.passed,
        reasons: result.reasons.length,
        sessionOrders: result.sessionOrders,
        accountOrders: result.accountOrders,
      });
    } catch (failure) {
      const error = failure as ApiError;
      this.#patch("readiness", { error: readinessErrorText(codeOfFailure(failure), error.message || null) });
    } finally {
      this.#patch("readiness", { busy: false });
    }
  }

  // The server's ledger of this run --------------------------------------------------------------------------------

  /** Reads this run's real orders after the kept cursor and merges them; the cursor moves only over settled rows. */
  async reconcileRealOrders(): Promise<void> {
    const client = this.#host.client();
    const sessionId = this.#host.sessionId();
    if (!client || !sessionId || this.view.ledgerReview.running) return;
    this.#patch("ledgerReview", { running: true });
    let restored = 0;
    let conflicts = 0;
    try {
      let after = this.#cursors.get(sessionId);
      let settledThrough = after;
      let settledRun = true;
      for (let page = 0; page < MAX_LEDGER_PAGES; page += 1) {
        const reply = (await client.call("live.realOrders", {
          id: sessionId,
          pageSize: PAGE_SIZE,
          ...(after && { after }),
        })) as { items?: unknown[] };
        if (this.#host.sessionId() !== sessionId) return;
        const rows = (reply?.items ?? []).flatMap((item) => rowOf(item) ?? []);
        const merged = this.#host.mergeServerRows(sessionId, rows);
        restored += merged.restored;
        conflicts += merged.conflicts;
        for (const row of rows) {
          const age = Date.now() - Date.parse(row.updatedAt ?? "");
          const settled = !UNCERTAIN_STATES.has(row.status) || age > SETTLED_AGE_MS;
          settledRun &&= settled;
          if (settledRun) settledThrough = row.id;
        }
        if (rows.length < PAGE_SIZE) break;
        after = rows.at(-1)?.id;
      }
      if (settledThrough) this.#cursors.set(sessionId, settledThrough);
      this.#patch("ledgerReview", { at: Date.now(), restored, conflicts });
    } catch {
      // A failed read keeps the cursor where it was.
    } finally {
      this.#patch("ledgerReview", { running: false });
    }
  }

  // Earlier runs ---------------------------------------------------------------------------------------------------

  /** The earlier runs of the account with real orders whose result is still open; nothing is sent again. */
  async refreshPriorSession(): Promise<void> {
    const client = this.#host.client();
    if (!client || this.view.prior.scanning) return;
    this.#patch("prior", { scanning: true, error: null });
    const current = this.#host.sessionId();
    const runs: PriorRun[] = [];
    let scanned = 0;
    let total: number | null = null;
    let complete = false;
    try {
      const ids: { id: string; atStart: "cleared" | "ended" }[] = [];
      for (let page = 1; page <= MAX_RUN_PAGES; page += 1) {
        const reply = (await client.call("live.list", { page, pageSize: PAGE_SIZE })) as {
          items?: { id?: unknown; state?: unknown; endedAt?: unknown }[];
          total?: unknown;
        };
        const items = reply?.items ?? [];
        total = typeof reply?.total === "number" ? reply.total : null;
        for (const item of items)
          if (typeof item?.id === "string") ids.push({ id: item.id, atStart: priorAtStart(item, PAGE_STARTED_AT) });
        if (items.length < PAGE_SIZE) {
          complete = true;
          break;
        }
      }
      for (const { id: sessionId, atStart } of ids) {
        scanned += 1;
        if (sessionId === current) continue;
        runs.push({ ...(await this.#priorRun(client, sessionId)), atStart });
      }
    } catch (failure) {
      this.#patch("prior", { error: codeOfFailure(failure) });
    }
    const open = runs.filter((run) => run.orders.length > 0 || run.error || run.truncated);
    const orders = open.reduce((sum, run) => sum + run.orders.length, 0);
    this.#patch("prior", {
      scanning: false,
      runs: open,
      scannedRuns: scanned,
      totalRuns: total,
      complete,
      at: Date.now(),
    });
    if (orders > 0) this.#host.log("warn", priorWarning(open.filter((run) => run.orders.length > 0).length, orders));
  }

  async #priorRun(client: NativeClient, sessionId: string): Promise<PriorRun> {
    const run: PriorRun = { sessionId, orders: [], total: 0, truncated: false, error: null };
    let after: string | undefined;
    try {
      for (let page = 0; ; page += 1) {
        if (page >= MAX_ORDER_PAGES) {
          run.truncated = true;
          break;
        }
        const reply = (await client.call("live.realOrders", {
          id: sessionId,
          pageSize: PAGE_SIZE,
          ...(after && { after }),
        })) as { items?: unknown[] };
        const rows = (reply?.items ?? []).flatMap((item) => priorOrderOf(item) ?? []);
        run.total += rows.length;
        run.orders.push(...rows.filter((row) => UNCERTAIN_STATES.has(row.status)));
        if (rows.length < PAGE_SIZE) break;
        after = rows.at(-1)?.id;
      }
    } catch (failure) {
      run.error = codeOfFailure(failure);
    }
    return run;
  }

  // One order against the execution store ---------------------------------------------------------------------------

  get comparisonSupported(): boolean | null {
    const client = this.#host.client();
    if (!client) return null;
    return client.reconcile !== null;
  }

  async reconcileOrder(orderId: string, sessionId: string): Promise<void> {
    const client = this.#host.client();
    if (this.view.comparison.running !== null) return;
    const results = this.view.comparison.results;
    const finish = (outcome: ComparisonOutcome, code: string | null, log: string) => {
      const text = comparisonText(outcome, code);
      this.#patch("comparison", {
        running: null,
        results: { ...this.view.comparison.results, [orderId]: { outcome, text } },
      });
      this.#host.log(outcome === "matched" ? "info" : "warn", `🔎 [서버와 비교] ${orderId} — ${log}`);
      this.#host.record("order_reconciliation", { outcome, ...(code && { code }) });
    };
    if (this.#host.realArmed()) {
      const text = "실베팅 중에는 서버와 비교할 수 없습니다 — 먼저 실베팅을 중지하세요(비교하면 실베팅이 꺼집니다).";
      this.#patch("comparison", { results: { ...results, [orderId]: { outcome: "failed", text } } });
      return;
    }
    const reconcile = client?.reconcile;
    if (!reconcile) {
      finish("failed", "unsupported", comparisonText("failed", "unsupported"));
      return;
    }
    this.#patch("comparison", { running: orderId });
    try {
      const outcome = comparisonOutcome(await reconcile.order({ sessionId, orderId }));
      finish(outcome, null, outcome === "failed" ? comparisonText("failed") : COMPARISON_LOG[outcome]);
    } catch (failure) {
      const code = codeOfFailure(failure);
      finish("failed", code, comparisonText("failed", code));
    }
  }
}
