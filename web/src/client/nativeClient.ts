import { type BridgeClient, type CloseRecord, REQUEST_TIMEOUT_MS, type Reply, type Snapshot } from "./bridgeClient";
import { COPY_CAPABILITIES, missingCapability } from "./capabilities";
import { ApiError, BridgeClosedError, cleanedCode, fromClosed, fromReplyError } from "./errors";

export type Feature =
  | "sessionRule"
  | "sessionByKey"
  | "copyExecution"
  | "feedProtection"
  | "conditionalCopyLease"
  | "executionReadiness"
  | "orderReconciliation"
  | "realOrders"
  | "phoneLink"
  | "alerts"
  | "alertsTest"
  | "remote";

type Payload = Record<string, unknown>;

/** Methods after which a failed sign-in does not sign the operator out: they are how sign-in is checked. */
const SIGN_IN_METHODS = ["bridge.status", "auth.connect", "auth.resume", "auth.logout", "auth.heartbeat"];
const FEED_PAGE_LIMIT = 10;
const RULE_PAGE_LIMIT = 5;

export interface FeedTable {
  id: string;
  name?: string;
  [field: string]: unknown;
}

export interface Feed {
  connection: string;
  serverTime: string | null;
  lastReceivedAt: string | null;
  link: unknown;
  tables: FeedTable[];
  totalTables: number;
  fetchedAt: number;
  fetchError: string | null;
}

const VERSION = /^\d+\.\d+\.\d+$/;
const RUN_ID = /^[0-9a-f]{32}$/;
const ORDER_ID = /^[A-Za-z0-9_-]{1,64}$/;

/** A copy order that could not be handed to the host, with the code of why. */
export class CopySendError extends Error {
  readonly code: string;

  constructor(code: string) {
    super(code);
    this.name = "CopySendError";
    this.code = code;
  }
}

export interface CopySendReply {
  state: "relay_submitted" | "already_processed";
  deliveryId: number;
  /** The claimed order, with the server's id of it ("id") once the server recorded it. */
  order?: unknown;
  tieOrder?: unknown;
  [field: string]: unknown;
}

function signalSignOut(error: ApiError): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent("self-session-expired", { detail: error }));
}

/** The interface's server operations, sent as bridge methods through the connection host. */
export class NativeClient {
  readonly kind = "native";
  readonly bridge: BridgeClient;
  capabilities: Set<string> | null = null;
  appVersion: string | null = null;
  serverOrigin: string | null = null;
  features = { conditionalCopyLease: false, copyLeaseRevisionProtocolVersion: null as number | null };

  constructor(bridge: BridgeClient) {
    this.bridge = bridge;
  }

  get deviceName(): string {
    return this.bridge.transport.deviceName || "이 PC";
  }

  get snapshot(): Snapshot | null {
    return this.bridge.lastSnapshot;
  }

  onSnapshot(listener: (snapshot: Snapshot) => void): () => void {
    return this.bridge.onSnapshot(listener);
  }

  onClosed(listener: (close: CloseRecord) => void): () => void {
    return this.bridge.onClosed(listener);
  }

  /** A server that refused the league's `view` once is asked without it for the rest of this client's life. */
  #leagueWithoutView = false;

  /** One method: its reply's `data`, or an `ApiError`. */
  async call(
    method: string,
    payload: Payload = {},
    shareKey?: string,
    timeoutMs = REQUEST_TIMEOUT_MS,
  ): Promise<unknown> {
    if (method !== "ai.league" || !("view" in payload)) return this.#call(method, payload, shareKey, timeoutMs);
    const { view: _view, ...withoutView } = payload;
    if (this.#leagueWithoutView) return this.#call(method, withoutView, shareKey, timeoutMs);
    try {
      return await this.#call(method, payload, shareKey, timeoutMs);
    } catch (failure) {
      if (!(failure instanceof ApiError) || failure.code !== "invalid_payload") throw failure;
      this.#leagueWithoutView = true;
      return this.#call(method, withoutView, shareKey, timeoutMs);
    }
  }

  async #call(method: string, payload: Payload, shareKey: string | undefined, timeoutMs: number): Promise<unknown> {
    const missing = this.capabilities && missingCapability(method, this.capabilities);
    if (missing) {
      const refusal = new ApiError({ status: 0, code: "host_update_required" });
      // The gate names the feature that needs the update, in place of the code's general text.
      refusal.message = missing;
      throw refusal;
    }
    let reply: Reply;
    try {
      reply = shareKey
        ? await this.bridge.coalesce(shareKey, method, payload)
        : await this.bridge.request(method, payload, timeoutMs);
    } catch (failure) {
      throw failure instanceof BridgeClosedError ? fromClosed(failure) : failure;
    }
    if (reply.ok) return reply.data;
    let error = fromReplyError(reply.error);
    if (method === "auth.connect" && error.code === "invalid_payload") {
      error = new ApiError({ status: 401, code: "invalid_connection_code", traceId: error.traceId });
    }
    if (error.isAuth && !SIGN_IN_METHODS.includes(method) && !reply.bridge.logoutPending) signalSignOut(error);
    throw error;
  }

  /** Copy orders through the host; present only when the host and its server serve them. */
  get copy(): { send(request: { sessionId: string; deliveryId: number }): Promise<CopySendReply> } | null {
    if (!this.supports("copyExecution")) return null;
    return { send: (request) => this.#copySend(request) };
  }

  async #copySend({ sessionId, deliveryId }: { sessionId: string; deliveryId: number }): Promise<CopySendReply> {
    const send = this.bridge.transport.copySend;
    if (typeof send !== "function") throw new CopySendError("copy_native_required");
    if (!RUN_ID.test(sessionId) || !Number.isSafeInteger(deliveryId) || deliveryId <= 0) {
      throw new CopySendError("copy_invalid_request");
    }
    let reply: unknown;
    try {
      reply = await send({ sessionId, deliveryId });
    } catch (failure) {
      throw new CopySendError(cleanedCode(failure));
    }
    const fields = reply as Partial<CopySendReply> | null;
    const state = fields?.state;
    if ((state !== "relay_submitted" && state !== "already_processed") || fields?.deliveryId !== deliveryId) {
      throw new CopySendError("copy_invalid_response");
    }
    return fields as CopySendReply;
  }

  /** What copy orders lack: the host's function, the server's names, and whether the names were read. */
  get copySupportDetail(): { send: boolean; missing: string[]; loaded: boolean } {
    return {
      send: typeof this.bridge.transport.copySend === "function",
      missing: COPY_CAPABILITIES.filter((name) => !this.capabilities?.has(name)),
      loaded: this.capabilities !== null,
    };
  }

  /** One order of the execution store compared with the server's record; present only when served. */
  get reconcile(): { order(request: { sessionId: string; orderId: string }): Promise<unknown> } | null {
    if (!this.supports("orderReconciliation")) return null;
    return {
      order: async ({ sessionId, orderId }) => {
        const reconcile = this.bridge.transport.reconcileOrder;
        if (typeof reconcile !== "function" || !RUN_ID.test(sessionId) || !ORDER_ID.test(orderId)) {
          throw new Error("live_reconciliation_invalid_request");
        }
        try {
          return await reconcile({ sessionId, orderId });
        } catch (failure) {
          throw new Error(cleanedCode(failure));
        }
      },
    };
  }

  /** Whether the host can apply a downloaded installer. */
  get canApplyUpdate(): boolean {
    return typeof this.bridge.transport.applyUpdate === "function";
  }

  /** Hands a downloaded installer to the host, which applies it after the application ends. */
  applyUpdate(path: string, via: string | null): Promise<unknown> {
    const apply = this.bridge.transport.applyUpdate;
    if (typeof apply !== "function") return Promise.reject(new Error("update_unsupported"));
    return apply(path, via);
  }

  supports(feature: Feature): boolean {
    const has = (name: string) => this.capabilities?.has(name) ?? false;
    const transport = this.bridge.transport;
    switch (feature) {
      case "sessionRule":
        return has("sessions.rule");
      case "sessionByKey":
        return has("sessions.byKey");
      case "copyExecution":
        return typeof transport.copySend === "function" && COPY_CAPABILITIES.every(has);
      case "feedProtection":
        return has("live.feedProtection.get") && has("live.feedProtection.set");
      case "conditionalCopyLease":
        return this.supports("copyExecution") && this.features.conditionalCopyLease;
      case "executionReadiness":
        return has("live.executionReadiness");
      case "orderReconciliation":
        return typeof transport.reconcileOrder === "function" && has("live.orderReconciliation");
      case "realOrders":
        return typeof transport.armBound === "function" && has("live.realOrder");
      case "phoneLink":
        return ["phoneLink.get", "phoneLink.create", "phoneLink.revoke"].every(has);
      case "alerts":
        return ["alerts.get", "alerts.telegramCode", "alerts.telegramUnlink"].every(has);
      case "alertsTest":
        return has("alerts.telegramTest");
      case "remote":
        return has("remote.get") && has("remote.ack");
    }
  }

  // Session and account --------------------------------------------------------------------------------------------

  async status(): Promise<Snapshot | null> {
    const data = (await this.call("bridge.status", {}, "status")) as Record<string, unknown> | null;
    if (data && typeof data === "object") {
      if (typeof data.appVersion === "string" && VERSION.test(data.appVersion)) this.appVersion = data.appVersion;
      if (typeof data.serverOrigin === "string") this.serverOrigin = data.serverOrigin;
      if (Array.isArray(data.capabilities)) {
        this.capabilities = new Set(data.capabilities.filter((item): item is string => typeof item === "string"));
      }
      const features = data.features as Record<string, unknown> | undefined;
      const lease = features?.conditionalCopyLease === true && features.copyLeaseRevisionProtocolVersion === 1;
      this.features = { conditionalCopyLease: lease, copyLeaseRevisionProtocolVersion: lease ? 1 : null };
    }
    return this.bridge.lastSnapshot;
  }

  resume = () => this.call("auth.resume", {}, "resume");
  profile = () => this.call("profile.get", {}, "profile");
  connect = (code: string) => this.call("auth.connect", { code });
  logout = () => this.call("auth.logout", {});

  /** A beat without news is shared with one in flight; one that carries news is its own. */
  heartbeat(presence?: Payload): Promise<unknown> {
    const news = presence && ["ending", "gaps", "previous", "actions"].some((key) => presence[key] !== undefined);
    return this.call("auth.heartbeat", presence ? { presence } : {}, news ? undefined : "heartbeat");
  }

  async feed(): Promise<Feed> {
    const byId = new Map<string, FeedTable>();
    let first: Record<string, unknown> | null = null;
    for (let page = 1; page <= FEED_PAGE_LIMIT; page += 1) {
      const data = ((await this.call("feed.get", { page, pageSize: 100 })) ?? {}) as Record<string, unknown>;
      first ??= data;
      for (const table of Array.isArray(data.tables) ? data.tables : []) {
        if (typeof table?.id === "string") byId.set(table.id, { ...byId.get(table.id), ...table });
      }
      if (data.hasMore !== true) break;
    }
    const head = first ?? {};
    return {
      connection: typeof head.connection === "string" ? head.connection : "loading",
      serverTime: typeof head.serverTime === "string" ? head.serverTime : null,
      lastReceivedAt: typeof head.lastReceivedAt === "string" ? head.lastReceivedAt : null,
      link: head.link ?? null,
      tables: [...byId.values()],
      totalTables: typeof head.totalTables === "number" ? head.totalTables : byId.size,
      fetchedAt: Date.now(),
      fetchError: null,
    };
  }

  notices = (page = 1) => this.call("notices.list", { page, pageSize: 20 }, "notices");

  async listRules(): Promise<unknown[]> {
    const items: unknown[] = [];
    for (let page = 1; page <= RULE_PAGE_LIMIT; page += 1) {
      const data = ((await this.call("patternRules.list", { page, pageSize: 100, archived: false })) ?? {}) as {
        items?: unknown[];
        total?: number;
      };
      const found = Array.isArray(data.items) ? data.items : [];
      items.push(...found);
      if (found.length === 0 || items.length >= (data.total ?? 0)) break;
    }
    return items;
  }

  createRule = (body: Record<string, unknown>) => this.call("patternRules.create", { body });
  account = () => this.call("virtualAccount.get", {}, "account");
  latestDownload = (edition?: "tarnwick") =>
    this.call("downloads.latest", edition ? { edition } : {}, `latestDownload:${edition ?? ""}`);
  openDownload = (edition?: "tarnwick") => this.call("downloads.open", edition ? { edition } : {});
  /** One ask of the installer's download: its progress, or its path once it is on disk. */
  fetchUpdate = (edition?: "tarnwick") => this.call("downloads.fetch", edition ? { edition } : {});
  currentSession = () => this.call("sessions.current", {}, "current");
  getSession = (id: string) => this.call("sessions.get", { id });
  sessionByKey = (key: string) => this.call("sessions.byKey", { key });
  reportErrors = (entries: unknown[]) => this.call("client.reportErrors", { body: { entries } });
  draftSave = (key: string, value: unknown) => this.call("drafts.save", { key, value });
  draftLoad = (key: string) => this.call("drafts.load", { key });
  draftDelete = (key: string) => this.call("drafts.delete", { key });

  // Live runs ------------------------------------------------------------------------------------------------------

  liveStrategy = () => this.call("live.strategy.get", {});
  saveLiveStrategy = (config: unknown, version: number) =>
    this.call("live.strategy.set", { body: { config, version } });
  liveStart = (body: Payload) => this.call("live.start", { body });
  liveCurrent = () => this.call("live.current", {});
  liveGet = (id: string) => this.call("live.get", { id });
  liveSnapshot = (id: string) => this.call("live.snapshot", { id });
  liveStop = (id: string, reason?: string) => this.call("live.stop", { id, body: reason ? { reason } : {} });
  liveEvents = (id: string, events: unknown[]) => this.call("live.events", { id, body: { events } });
  liveBet = (id: string, body: Payload) => this.call("live.bet", { id, body });
  liveCancelBet = (id: string, betId: string) => this.call("live.cancelBet", { id, betId });
  liveTableStep = (id: string, tableId: string, step: number) =>
    this.call("live.tableStep", { id, tableId, body: { step } });
  liveTableRestart = (id: string, tableId: string) => this.call("live.tableRestart", { id, tableId });
  liveTableExclude = (id: string, tableId: string) => this.call("live.tableExclude", { id, tableId });
  liveTargets = (id: string, tableIds: string[]) => this.call("live.targets", { id, body: { tableIds } });
  liveTargetsNone = (id: string) => this.call("live.targetsNone", { id, body: {} });
  distributionContinue = (id: string) => this.call("live.distributionContinue", { id });
  distributionStop = (id: string) => this.call("live.distributionStop", { id });
  liveDiagnostics = (id: string, entries: unknown[]) => this.call("live.diagnostics", { id, body: { entries } });
  aiFollows = () => this.call("ai.follows", {});

  // Records --------------------------------------------------------------------------------------------------------

  liveList = (page: number) => this.call("live.list", { page, pageSize: 20 });
  betHistory = (query: { range: string; kind: string; page: number }) =>
    this.call("live.betHistory", { ...query, pageSize: 50 });
  realReport = (kind: string) => this.call("live.realReport", { days: 7, kind });
  historyTables = () => this.call("live.historyTables", { scope: "all" });
  historyRounds = (tableId: string) => this.call("live.historyRounds", { tableId, limit: 2_000, scope: "all" });
}
