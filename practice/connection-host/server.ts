// The practice server behind the practice connection host: accounts with their connection code, linked devices,
// live runs and the real orders recorded in them. Every answer is made at once from the state file. The live runs
// are decided and settled by the run ledger (see runs.ts).

import { dirname } from "node:path";
import { isOutcome } from "../../web/src/domain/baccarat";
import {
  type BridgeMethod,
  type BridgeSnapshot,
  bridgeMethods,
  type HostErrorCode,
  isBridgeMethod,
  type MethodParams,
  ORDER_STATUSES,
  type RealOrder,
  type ReplyError,
  type ReplyLine,
  type RequestLine,
  statusOf,
} from "../../web/src/domain/bridge";
import { LIVE_RUN_METHODS, type LiveRunMethod, type RealOrderFact, type RunRecord } from "../../web/src/domain/server";
import * as assistant from "./assistant";
import {
  announceCopy,
  type CopyDesk,
  CopyRefusal,
  claimDelivery,
  deliveriesPage,
  type LeaseRule,
  readLease,
  setLease,
  takeOffers,
} from "./copy";
import { DownloadRefusal, Downloads } from "./downloads";
import {
  byClientId,
  byServerId,
  executionContext,
  feedProtectionStatus,
  type Ledger,
  reconciliationOf,
  resumeReviewOf,
  reviewBatch,
} from "./execution";
import { betHistory, historyRounds, historyTables, realReport } from "./history";
import * as league from "./league";
import {
  getOlderRun,
  listOlderRuns,
  OlderRunMissing,
  olderRunByKey,
  olderRunEvents,
  olderRunRule,
  readOlderRuns,
} from "./olderRuns";
import {
  linkStatus,
  newLink,
  newTelegramCode,
  pendingRequest,
  readRemote,
  readTelegram,
  type TelegramState,
  telegramAfterBot,
  writeRemote,
  writeTelegram,
} from "./phone";
import type { StoredOrder } from "./records";
import { AccountRuns } from "./runs";
import { type FeedTable, hex, loadState, type StateFile, saveState, sha256 } from "./state";

const CLIENT_VERSION = "1.0.0";
const MAX_DRAFTS = 50;
const MAX_RULES = 100;
const MAX_DRAFT_BYTES = 65_536;
const FEED_FRESH_MS = 60_000;
const HISTORY_KEPT = 200;

class HostError extends Error {
  readonly status: number;

  constructor(
    readonly code: HostErrorCode,
    message: string,
    readonly errors?: { path: string }[],
  ) {
    super(message);
    this.status = statusOf(code);
  }
}

/** A refusal of the run ledger, with the code and the status that the ledger gave it. */
class RunRefusal extends Error {
  constructor(
    readonly code: string,
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export interface ServerOptions {
  statePath: string;
  serverOrigin: string;
  appVersion: string;
  deviceName: string;
  /** Methods left out, as by a host that does not serve them. */
  unserved?: readonly string[];
  /** Methods served but refused, as by a server that cannot record now. */
  failing?: readonly string[];
  /** Whether changes of the copy right must name the revision they were read at (plain by default). */
  copyLease?: LeaseRule;
  /** The file of the phone page's remote requests and their acknowledgements. */
  remotePath?: string;
  /** The file of the runs of the older kind. */
  olderRunsPath?: string;
  /** The practice Telegram bot's file; without it the server offers no alerts. */
  telegramPath?: string;
  now?: () => number;
  /** The practice folder with the published releases, and the product's updates folder of each edition. */
  downloads?: { practiceDir: string; updatesFolder: (edition: "quorvane" | "tarnwick") => string };
}

type Handler<M extends BridgeMethod> = (params: MethodParams<M>) => unknown;
type Handlers = { [M in BridgeMethod]?: Handler<M> };

export class PracticeServer {
  private readonly state: StateFile;
  private readonly now: () => number;
  /** Whether the credential was shown to the server since this process started. */
  private checked = false;
  /** When the server last recognised this device's credential. */
  private checkedAt: string | null = null;
  private readonly handlers: Handlers;
  // The rooms each device's video band shows, for the advice of the others; kept in memory only.
  private readonly watching = new Map<string, { rooms: string[]; unhealthy: string[] }>();
  private readonly runs: AccountRuns;
  private readonly downloads: Downloads | null;

  constructor(private readonly options: ServerOptions) {
    this.state = loadState(options.statePath);
    this.now = options.now ?? Date.now;
    this.runs = new AccountRuns(this.state, this.now);
    const downloads = options.downloads;
    this.downloads = downloads ? new Downloads(downloads.practiceDir, downloads.updatesFolder, this.now) : null;
    this.handlers = this.makeHandlers();
  }

  get capabilities(): string[] {
    return Object.keys(this.handlers);
  }

  snapshot(): BridgeSnapshot {
    const hasCredential = this.state.credential !== null;
    let connection = "not_linked";
    if (this.state.logoutPending) connection = "logout_pending";
    else if (hasCredential) connection = this.checked ? "connected" : "unchecked";
    return {
      protocolVersion: 1,
      logoutPending: this.state.logoutPending,
      connection,
      hasCredential,
      clientVersion: CLIENT_VERSION,
      ...(this.checkedAt && { lastCheckedAt: this.checkedAt }),
    };
  }

  answer(request: RequestLine): ReplyLine {
    try {
      const data = this.run(request.command, request.payload);
      return { id: request.id, ok: true, data: data ?? null, bridge: this.snapshot() };
    } catch (error) {
      if (!(error instanceof HostError || error instanceof RunRefusal)) throw error;
      return { id: request.id, ok: false, error: errorBody(error), bridge: this.snapshot() };
    }
  }

  private run(command: string, payload: Record<string, unknown>): unknown {
    const handler = isBridgeMethod(command) ? (this.handlers[command] as Handler<BridgeMethod> | undefined) : undefined;
    if (!isBridgeMethod(command) || handler === undefined) {
      throw new HostError("unsupported_command", `The practice connection host does not serve ${command}.`);
    }
    if (this.options.failing?.includes(command)) {
      throw new HostError("storage_busy", `The practice server cannot record ${command} now.`);
    }
    const params = bridgeMethods[command].params.safeParse(payload);
    if (!params.success) {
      const errors = params.error.issues.map((issue) => ({ path: issue.path.join(".") }));
      throw new HostError("invalid_payload", `The payload of ${command} is not valid.`, errors);
    }
    const before = JSON.stringify(this.state);
    try {
      return handler(params.data as MethodParams<BridgeMethod>);
    } finally {
      // A refusal can change the state too: a revoked credential is forgotten.
      if (JSON.stringify(this.state) !== before) saveState(this.options.statePath, this.state);
    }
  }

  private time(): string {
    return new Date(this.now()).toISOString();
  }

  private makeHandlers(): Handlers {
    const runHandlers: Handlers = Object.fromEntries(
      LIVE_RUN_METHODS.map((method) => [method, (params: Record<string, unknown>) => this.serveRun(method, params)]),
    );
    const handlers: Handlers = {
      ...runHandlers,
      "bridge.status": () => ({
        appVersion: this.options.appVersion,
        serverOrigin: this.options.serverOrigin,
        capabilities: this.capabilities,
        features:
          this.options.copyLease === "conditional"
            ? { conditionalCopyLease: true, copyLeaseRevisionProtocolVersion: 1 }
            : { conditionalCopyLease: false, copyLeaseRevisionProtocolVersion: null },
      }),
      "auth.connect": ({ code }) => this.connect(code),
      "auth.resume": () => this.profile(),
      "profile.get": () => this.profile(),
      "auth.heartbeat": () => {
        this.account();
        return { at: this.time() };
      },
      "auth.logout": () => {
        const credential = this.state.credential;
        if (credential) this.state.devices = this.state.devices.filter((device) => device.id !== credential.deviceId);
        this.state.credential = null;
        this.state.logoutPending = false;
        this.checked = false;
        return { logoutPending: false };
      },
      "feed.get": ({ page, pageSize }) => this.feed(page, pageSize),
      "notices.list": ({ page, pageSize }) => ({ items: [], total: 0, page, pageSize }),
      // Virtual play on recorded results: the practice server keeps the rules that are saved to it but starts no
      // such runs, so there is never a current one. Live runs are the practice server's virtual play.
      "patternRules.list": ({ page, pageSize }) => {
        const rules = (this.state.rules[this.account().id] ?? []).filter((rule) => !rule.isArchived);
        return { items: rules.slice((page - 1) * pageSize, page * pageSize), total: rules.length, page, pageSize };
      },
      "patternRules.create": ({ body }) => this.createRule(body),
      "virtualAccount.get": () => ({ accountId: this.account().id, balance: 10_000_000, version: 1 }),
      "sessions.current": () => {
        this.account();
        return null;
      },
      ...this.olderRunHandlers(),
      "phoneLink.get": () => linkStatus(this.state.phoneLinks[this.account().id], this.now()),
      "phoneLink.create": () => {
        const account = this.account();
        const link = newLink(this.options.serverOrigin, hex(16), this.now());
        this.state.phoneLinks[account.id] = link;
        const { url, id, createdAt, expiresAt } = link;
        return { url, id, createdAt, expiresAt, serverTime: this.time() };
      },
      "phoneLink.revoke": () => {
        const account = this.account();
        const link = this.state.phoneLinks[account.id];
        if (link) link.active = false;
        return linkStatus(link, this.now());
      },
      // Telegram alerts, with a practice bot that a scenario feeds (`telegramPath`).
      "alerts.get": () => ({ available: this.options.telegramPath !== undefined, linked: this.telegram().linked }),
      "alerts.telegramCode": () => {
        const id = this.account().id;
        const issued = newTelegramCode(hex(4), this.now());
        this.state.telegram[id] = { linked: false, ...issued };
        return {
          code: issued.code,
          link: `https://telegram.practice.test/start?code=${issued.code}`,
          expiresAt: issued.codeExpiresAt,
        };
      },
      "alerts.telegramTest": () => {
        const path = this.options.telegramPath;
        if (!this.telegram().linked || !path)
          throw new HostError("alerts_not_linked", "Telegram alerts are not linked.");
        const desk = readTelegram(path);
        if (desk.blocked) throw new HostError("alerts_chat_gone", "The bot was blocked in the chat.");
        writeTelegram(path, { ...desk, tests: desk.tests + 1 });
        return { sent: true };
      },
      "alerts.telegramUnlink": () => {
        this.state.telegram[this.account().id] = { linked: false, code: null, codeExpiresAt: null };
        return { available: this.options.telegramPath !== undefined, linked: false };
      },
      "remote.get": () => {
        this.account();
        const path = this.options.remotePath;
        return { request: path ? pendingRequest(readRemote(path)) : null };
      },
      "remote.ack": ({ id, body }) => {
        this.account();
        const path = this.options.remotePath;
        const fields = (body ?? {}) as { result?: unknown; reason?: unknown };
        if (!path || (fields.result !== "started" && fields.result !== "refused")) {
          throw new HostError("validation_error", "The acknowledgement is not valid.");
        }
        const desk = readRemote(path);
        const message = typeof fields.reason === "string" ? fields.reason.slice(0, 300) : "";
        writeRemote(path, { ...desk, acks: [...desk.acks, { id, result: fields.result, message, at: this.time() }] });
        return { ok: true };
      },
      // The video band's advice: how many other devices watch each room, and the rooms that any of them finds
      // unhealthy. A device that sends no rooms stops counting.
      "video.rooms": ({ body }) => this.videoRooms(body),
      "drafts.save": ({ key, value }) => this.saveDraft(key, value),
      "drafts.load": ({ key }) => {
        const drafts = this.state.drafts[this.account().id] ?? {};
        return Object.hasOwn(drafts, key) ? { found: true, value: drafts[key] } : { found: false, value: null };
      },
      "drafts.delete": ({ key }) => {
        const drafts = this.state.drafts[this.account().id] ?? {};
        const deleted = Object.hasOwn(drafts, key);
        delete drafts[key];
        return { deleted };
      },
      "live.realOrder": ({ id, body }) => this.recordOrder(this.findRun(id), body),
      "live.realOrderStatus": ({ id, orderId, body }) => {
        const run = this.findRun(id);
        const order = this.accountOrders().find((entry) => entry.id === orderId && entry.sessionId === run.id);
        if (!order) throw new HostError("not_found", "No such real order.");
        if (!isOrderStatus(body.status))
          throw new HostError("validation_error", `No order status is called ${body.status}.`);
        order.status = body.status;
        if (body.ackedAmount !== undefined) order.ackedAmount = body.ackedAmount;
        order.updatedAt = this.time();
        const { clientOrderId, status, ackedAmount } = order;
        this.runs.note(this.account().id, (ledger) =>
          ledger.realStatus(run.id, clientOrderId, status, ackedAmount, this.now()),
        );
        return publicOrder(order);
      },
      "live.realOrders": ({ id, after, pageSize }) => {
        const run = this.findRun(id);
        const orders = this.accountOrders().filter((order) => order.sessionId === run.id);
        const start = after === undefined ? 0 : orders.findIndex((order) => order.id === after) + 1;
        return { items: orders.slice(start, start + pageSize).map(publicOrder), total: orders.length };
      },
      // The run ledger keeps the switch; the native side reads the whole status.
      "live.feedProtection.get": ({ id }) => feedProtectionStatus(this.findRun(id), this.now()),
      ...this.historyHandlers(),
      ...this.downloadHandlers(),
      "live.executionReadiness": ({ id }) => this.readiness(this.findRun(id)),
      ...this.executionHandlers(),
      ...this.copyHandlers(),
      ...this.leagueHandlers(),
    };
    for (const method of this.options.unserved ?? []) delete handlers[method as BridgeMethod];
    return handlers;
  }

  /** The records of the runs: bets by day, the seven-day report and the recorded rounds (history.ts). */
  private historyHandlers(): Handlers {
    const ledger = () => this.runs.ledger(this.account().id);
    const feeds = () => this.state.feeds[this.account().id] ?? [];
    return {
      "live.betHistory": (ask) => betHistory(ledger(), ask, this.now()),
      "live.realReport": (ask) => realReport(ledger(), ask, this.now()),
      "live.historyTables": () => historyTables(feeds()),
      "live.historyRounds": ({ tableId, limit }) => historyRounds(feeds(), tableId, Number(limit ?? 2_000)),
    };
  }

  /** The runs of the older kind (olderRuns.ts), as a scenario laid them down. */
  private olderRunHandlers(): Handlers {
    const runs = () => {
      this.account();
      return readOlderRuns(this.options.olderRunsPath);
    };
    const asked = <T>(work: () => T): T => {
      try {
        return work();
      } catch (error) {
        if (error instanceof OlderRunMissing) throw new HostError("not_found", "No such virtual run.");
        throw error;
      }
    };
    return {
      "sessions.list": ({ page, pageSize }) => listOlderRuns(runs(), Number(page), Number(pageSize)),
      "sessions.get": ({ id }) => asked(() => getOlderRun(runs(), id)),
      "sessions.events": ({ id, after, pageSize }) => asked(() => olderRunEvents(runs(), id, after, Number(pageSize))),
      "sessions.rule": ({ id }) => asked(() => olderRunRule(runs(), id)),
      "sessions.byKey": ({ key }) => olderRunByKey(runs(), key),
    };
  }

  /** The installers (downloads.ts); a host without a practice folder serves none. */
  private downloadHandlers(): Handlers {
    const downloads = this.downloads;
    if (!downloads) return {};
    const asked = <T>(work: () => T): T => {
      try {
        return work();
      } catch (error) {
        if (error instanceof DownloadRefusal) throw new HostError(error.code, `No installer: ${error.code}.`);
        throw error;
      }
    };
    const editionOf = (edition: unknown) => (edition === "tarnwick" ? "tarnwick" : "quorvane");
    return {
      "downloads.latest": ({ edition }) => asked(() => downloads.latest(editionOf(edition))),
      "downloads.fetch": ({ edition }) => asked(() => downloads.fetch(editionOf(edition), this.options.appVersion)),
      "downloads.open": ({ edition }) => ({ opened: true, url: asked(() => downloads.latest(editionOf(edition))).url }),
    };
  }

  /** The native side's questions about a run and its recorded orders (execution.ts). */
  private executionHandlers(): Handlers {
    const known = <T>(found: T | null | undefined, code: HostErrorCode): T => {
      if (found === null || found === undefined) throw new HostError(code, `The server has no answer: ${code}.`);
      return found;
    };
    return {
      "live.executionResumeContext": ({ id }) => executionContext(this.ledger(id)),
      "live.executionContext": ({ id }) => executionContext(this.ledger(id)),
      "live.orderResumeReviewBatch": ({ id, body }) => reviewBatch(this.ledger(id), body.orderIds, body.clientOrderIds),
      "live.orderReconciliationByClient": ({ id, orderId }) => {
        const ledger = this.ledger(id);
        return reconciliationOf(ledger, known(byClientId(ledger, orderId), "order_not_found"));
      },
      "live.orderReconciliation": ({ id, orderId }) => {
        const ledger = this.ledger(id);
        return reconciliationOf(ledger, known(byServerId(ledger, orderId), "order_not_found"));
      },
      "live.orderResumeReview": ({ id, orderId }) => {
        const ledger = this.ledger(id);
        const order = known(byServerId(ledger, orderId), "order_not_found");
        return known(resumeReviewOf(ledger, order), "resume_review_required");
      },
    };
  }

  /** The copy feed of a run (copy.ts). */
  private copyHandlers(): Handlers {
    const asked = <T>(id: string, work: (desk: CopyDesk) => T): T => {
      const desk = this.copyDesk(id);
      try {
        return work(desk);
      } catch (error) {
        if (error instanceof CopyRefusal) throw new HostError(error.code, `The copy feed refused: ${error.code}.`);
        throw error;
      }
    };
    const rule = this.options.copyLease ?? "plain";
    return {
      "live.copyExecution.get": ({ id }) => asked(id, (desk) => readLease(desk, rule)),
      "live.copyExecution.set": ({ id, body }) => asked(id, (desk) => setLease(desk, body, rule)),
      "live.copyDeliveries": ({ id, afterId, pageSize }) =>
        asked(id, (desk) => deliveriesPage(desk, afterId ?? 0, pageSize ?? 20)),
      "live.copyClaim": ({ id, deliveryId }) => asked(id, (desk) => claimDelivery(desk, deliveryId)),
      "live.copyIntent": (params) =>
        asked(params.id, (desk) => {
          const intent = announceCopy(desk, params);
          if (intent.maySend) {
            for (const order of [intent.order, intent.tieOrder]) if (order) this.noteRealOrder(desk.run.id, order);
          }
          return intent;
        }),
    };
  }

  /** The AI league (league.ts) and the assistant (assistant.ts). */
  private leagueHandlers(): Handlers {
    const asked = <T>(work: (desk: league.LeagueDesk) => T): T => {
      const accountId = this.account().id;
      const desk: league.LeagueDesk = {
        book: this.state.league,
        accountId,
        now: this.now(),
        rules: () => savedRules(this.runs.ledger(accountId).strategyGet().config),
      };
      try {
        return work(desk);
      } catch (error) {
        if (error instanceof league.LeagueRefusal)
          throw new HostError(error.code, `The league refused: ${error.code}.`);
        throw error;
      }
    };
    return {
      "ai.league": (params) => asked((desk) => league.league(desk, String(params.view ?? "light"))),
      "ai.get": ({ aiId }) => asked((desk) => league.aiDetail(desk, aiId)),
      "ai.follow": ({ aiId, body }) => asked((desk) => league.startFollow(desk, aiId, body)),
      "ai.unfollow": ({ aiId, body }) => asked((desk) => league.stopFollow(desk, aiId, body)),
      "ai.followUpdate": ({ aiId, body }) => asked((desk) => league.updateFollow(desk, aiId, body)),
      "ai.follows": () => asked((desk) => league.follows(desk)),
      "ai.chatList": ({ aiId }) => asked((desk) => league.chatList(desk, aiId)),
      "ai.chatSend": ({ aiId, body }) => asked((desk) => league.chatSend(desk, aiId, body)),
      "ai.customCreate": ({ body }) => asked((desk) => league.createCustom(desk, body)),
      "ai.customDelete": ({ aiId }) => asked((desk) => league.deleteCustom(desk, aiId)),
      "assistant.status": () => asked((desk) => assistant.assistantStatus(desk)),
      "assistant.chat": ({ body }) => asked((desk) => assistant.assistantChat(desk, body)),
      "assistant.outcome": ({ body }) => asked((desk) => assistant.assistantOutcome(desk, body)),
      "assistant.log": ({ body }) => asked((desk) => assistant.assistantLog(desk, body)),
    };
  }

  private ledger(id: string): Ledger {
    const account = this.account();
    return {
      run: this.findRun(id),
      orders: this.accountOrders(),
      accountId: account.id,
      deviceId: account.deviceId,
      now: this.now(),
    };
  }

  private copyDesk(id: string): CopyDesk {
    const account = this.account();
    const desk: CopyDesk = {
      book: this.state.copy,
      run: this.findRun(id),
      accountId: account.id,
      deviceId: account.deviceId,
      now: this.now(),
      orders: this.state.orders as StoredOrder[],
    };
    takeOffers(desk, dirname(this.options.statePath));
    return desk;
  }

  /** What the server knows that would block real orders of a run: an observation, never a permission. */
  private readiness(run: RunRecord) {
    const open = (order: StoredOrder) => OPEN_ORDER_STATUSES.includes(order.status);
    const orders = this.accountOrders();
    const reasons: string[] = [];
    if (run.feedProtection.enabled) reasons.push("feed_protected");
    if (run.state !== "running") reasons.push("session_not_running");
    if (orders.some((order) => open(order) && order.sessionId !== run.id)) reasons.push("unresolved_account_orders");
    return {
      sessionId: run.id,
      observedAt: this.time(),
      unresolvedSessionOrderCount: orders.filter((order) => open(order) && order.sessionId === run.id).length,
      unresolvedAccountOrderCount: orders.filter(open).length,
      serverChecksPassed: reasons.length === 0,
      authority: "observation_only",
      requiresBoundNativeArm: true,
      reasons,
      sessionState: run.state,
      source: "bridge",
    };
  }

  private connect(code: string): { authenticated: boolean; logoutPending: boolean } {
    if (this.state.logoutPending) throw new HostError("logout_pending", "A logout still waits for the server.");
    if (this.state.credential) throw new HostError("credential_exists", "This device is already linked.");
    const account = this.state.accounts.find((entry) => entry.connectionCode === code.trim());
    if (!account) throw new HostError("invalid_connection_code", "The connection code is not known.");
    const token = hex(32);
    const deviceId = hex(16);
    this.state.devices.push({
      id: deviceId,
      accountId: account.id,
      name: this.options.deviceName,
      tokenHash: sha256(token),
      linkedAt: this.time(),
    });
    this.state.credential = { token, deviceId };
    this.checked = true;
    this.checkedAt = this.time();
    return { authenticated: true, logoutPending: false };
  }

  /** The account of this device's credential, once the server has recognised the token. */
  private videoRooms(body: unknown): { taken: Record<string, number>; unhealthy: string[] } {
    const { deviceId } = this.account();
    const words = (value: unknown, most: number) =>
      Array.isArray(value) ? value.filter((id): id is string => typeof id === "string").slice(0, most) : [];
    const sent = (body ?? {}) as { rooms?: unknown; unhealthy?: unknown };
    this.watching.set(deviceId, { rooms: words(sent.rooms, 3), unhealthy: words(sent.unhealthy, 8) });
    const taken: Record<string, number> = {};
    const unhealthy = new Set<string>();
    for (const [device, watch] of this.watching) {
      for (const id of watch.unhealthy) unhealthy.add(id);
      if (device === deviceId) continue;
      for (const id of watch.rooms) taken[id] = (taken[id] ?? 0) + 1;
    }
    return { taken, unhealthy: [...unhealthy] };
  }

  /** The account's alerts, linked once the practice bot received the code it was given. */
  private telegram(): TelegramState {
    const id = this.account().id;
    const known = this.state.telegram[id] ?? { linked: false, code: null, codeExpiresAt: null };
    const path = this.options.telegramPath;
    const next = path ? telegramAfterBot(known, readTelegram(path), this.now()) : known;
    this.state.telegram[id] = next;
    return next;
  }

  private account(): StateFile["accounts"][number] & { deviceId: string } {
    const credential = this.state.credential;
    if (!credential) throw new HostError("not_linked", "This device holds no credential.");
    const device = this.state.devices.find((entry) => entry.id === credential.deviceId);
    const account = device && this.state.accounts.find((entry) => entry.id === device.accountId);
    if (!device || device.tokenHash !== sha256(credential.token) || !account) {
      this.state.credential = null;
      this.checked = false;
      throw new HostError("revoked", "The server no longer knows this device.");
    }
    this.checked = true;
    this.checkedAt = this.time();
    return { ...account, deviceId: device.id };
  }

  private profile() {
    const account = this.account();
    return {
      id: account.id,
      deviceId: account.deviceId,
      displayName: account.displayName,
      serverTime: this.time(),
      referralCode: account.referralCode,
      referralInvited: 0,
    };
  }

  private createRule(body: Record<string, unknown>) {
    const accountId = this.account().id;
    const name = typeof body.name === "string" ? body.name.trim() : "";
    if (!name || !Array.isArray(body.entries) || body.entries.length === 0 || !Array.isArray(body.ladder)) {
      throw new HostError("validation_error", "A rule needs a name, entries and a ladder.");
    }
    const rules = this.state.rules[accountId] ?? [];
    if (rules.filter((rule) => !rule.isArchived).length >= MAX_RULES) {
      throw new HostError("pattern_rule_limit_reached", "At most 100 active rules.");
    }
    const at = this.time();
    const rule = {
      id: hex(16),
      name,
      description: typeof body.description === "string" ? body.description : "",
      version: 1,
      entries: body.entries,
      ladder: body.ladder,
      onWin: body.onWin === "stay" ? "stay" : "reset",
      onLoss: body.onLoss === "stay" ? "stay" : "next",
      isArchived: false,
      createdAt: at,
      updatedAt: at,
    };
    this.state.rules[accountId] = [...rules, rule];
    return rule;
  }

  private saveDraft(key: string, value: unknown) {
    const accountId = this.account().id;
    const drafts = this.state.drafts[accountId] ?? {};
    if (JSON.stringify(value ?? null).length > MAX_DRAFT_BYTES)
      throw new HostError("draft_too_large", "The draft is too large.");
    if (!Object.hasOwn(drafts, key) && Object.keys(drafts).length >= MAX_DRAFTS) {
      throw new HostError("draft_limit", "Too many drafts are stored.");
    }
    drafts[key] = value ?? null;
    this.state.drafts[accountId] = drafts;
    return { saved: true };
  }

  private feed(page: number, pageSize: number) {
    const tables = this.state.feeds[this.account().id] ?? [];
    const lastReceivedAt = tables.reduce<string | null>(
      (latest, table) =>
        table.lastReceivedAt && (!latest || table.lastReceivedAt > latest) ? table.lastReceivedAt : latest,
      null,
    );
    let connection = "waiting_first_data";
    if (lastReceivedAt) connection = this.now() - Date.parse(lastReceivedAt) < FEED_FRESH_MS ? "receiving" : "stale";
    return {
      connection,
      serverTime: this.time(),
      lastReceivedAt,
      link: { deviceName: this.options.deviceName },
      tables: tables.slice((page - 1) * pageSize, page * pageSize),
      totalTables: tables.length,
      hasMore: page * pageSize < tables.length,
      page,
      pageSize,
    };
  }

  private accountOrders(): StoredOrder[] {
    const accountId = this.account().id;
    return (this.state.orders as StoredOrder[]).filter((order) => order.accountId === accountId);
  }

  /** A live-run method, answered by the account's run ledger. */
  private serveRun(method: LiveRunMethod, params: Record<string, unknown>): unknown {
    const accountId = this.account().id;
    const ledger = this.runs.ledger(accountId);
    const runId = String(params.id ?? "");
    const seqBefore = method === "live.events" ? ledger.get(runId, this.now()) : null;
    const result = this.runs.serve(accountId, method, params);
    if (!result.ok) throw new RunRefusal(result.code, result.status, result.message);
    if (seqBefore?.ok) {
      const events = (params.body as { events: Record<string, unknown>[] }).events;
      this.noteFeed(accountId, events, seqBefore.value.lastEventSeq, runId);
    }
    return result.value;
  }

  private findRun(id: string): RunRecord {
    const run = this.runs.ledger(this.account().id).get(id, this.now());
    if (!run.ok) throw new HostError("not_found", "No such run.");
    return run.value;
  }

  /**
   * Keeps what the feed shows of each table: its name, and the outcome of each result, oldest first. Only the events
   * that the run took count: a sequence number above every one before it.
   */
  private noteFeed(accountId: string, events: Record<string, unknown>[], seqBefore: number, runId: string): void {
    const tables: FeedTable[] = this.state.feeds[accountId] ?? [];
    const table = (id: string) => {
      let entry = tables.find((candidate) => candidate.id === id);
      if (!entry) {
        entry = {
          id,
          name: id,
          provider: id.startsWith("evo_") ? "evolution" : "speed",
          history: [],
          roundNo: 0,
          lastReceivedAt: null,
        };
        tables.push(entry);
      }
      return entry;
    };
    let seen = seqBefore;
    for (const event of events) {
      if (typeof event.seq !== "number" || event.seq <= seen) continue;
      seen = event.seq;
      if (event.kind === "tables" && Array.isArray(event.tables)) {
        for (const listed of event.tables as Record<string, unknown>[]) {
          if (typeof listed.id === "string" && typeof listed.name === "string") table(listed.id).name = listed.name;
        }
      }
      const result = event.result;
      if (event.kind === "result" && typeof event.tableId === "string" && isOutcome(result)) {
        const entry = table(event.tableId);
        entry.history = [...entry.history, result].slice(-HISTORY_KEPT);
        entry.roundNo += 1;
        entry.lastReceivedAt = this.time();
        league.roundSettled(this.state.league, event.tableId, String(event.roundId ?? ""), result);
      }
      // The league decides on the rounds that the feed opens; a running run receives its follows' picks.
      if (event.kind === "betsopen" && typeof event.tableId === "string" && typeof event.roundId === "string") {
        const run = this.runs.ledger(accountId).get(runId, this.now());
        // Picks are copy deliveries only in a real run; in a virtual one they stay in the follow's virtual record.
        const real = run.ok && run.value.state === "running" && run.value.realCaps !== null;
        const running = real ? [{ accountId, sessionId: runId }] : [];
        const seconds = typeof event.seconds === "number" ? event.seconds : 10;
        league.roundOpened(
          this.state.league,
          this.state.copy,
          table(event.tableId),
          event.roundId,
          seconds,
          running,
          this.now(),
        );
      }
    }
    this.state.feeds[accountId] = tables;
  }

  private recordOrder(run: RunRecord, body: MethodParams<"live.realOrder">["body"]): RealOrder {
    const fields = {
      sessionId: run.id,
      tableId: body.tableId,
      roundId: body.roundId ?? null,
      side: body.cancel ? null : (body.side ?? null),
      amount: body.cancel ? 0 : (body.amount ?? 0),
      cancel: body.cancel === true,
    };
    const known = this.accountOrders().find((order) => order.clientOrderId === body.clientOrderId);
    if (known) {
      const differing = (Object.keys(fields) as (keyof typeof fields)[]).filter((key) => known[key] !== fields[key]);
      if (differing.length === 0) return publicOrder(known);
      throw new HostError(
        "real_order_replay_conflict",
        "The same order id was sent for another order.",
        differing.map((key) => ({ path: `body.${key}` })),
      );
    }
    if (run.state !== "running") throw new HostError("validation_error", "The run is not running.");
    const order: StoredOrder = {
      id: hex(16),
      accountId: this.account().id,
      clientOrderId: body.clientOrderId,
      origin: body.origin,
      ...fields,
      status: "intent",
      ackedAmount: null,
      updatedAt: this.time(),
    };
    this.state.orders.push(order);
    this.noteRealOrder(run.id, order);
    return publicOrder(order);
  }

  /** Hands a newly recorded real order to the run ledger, which counts the day's real result from it. */
  private noteRealOrder(runId: string, order: RealOrderFact): void {
    const { clientOrderId, tableId, roundId, side, amount, cancel } = order;
    this.runs.note(this.account().id, (ledger) =>
      ledger.realOrder(runId, { clientOrderId, tableId, roundId, side, amount, cancel }, this.now()),
    );
  }
}

/** The saved strategy's entries as the league's rules: "BB" betting "B". */
function savedRules(config: unknown): { after: string; bet: "P" | "B" }[] {
  const entries = (config as { entries?: unknown } | null)?.entries;
  if (!Array.isArray(entries)) return [];
  return entries.flatMap((entry: { pattern?: unknown; bet?: unknown }) => {
    const pattern = Array.isArray(entry.pattern) ? entry.pattern.join("") : "";
    return /^[PBT]{1,12}$/.test(pattern) && (entry.bet === "P" || entry.bet === "B")
      ? [{ after: pattern.replaceAll("T", ""), bet: entry.bet }]
      : [];
  });
}
const OPEN_ORDER_STATUSES: readonly string[] = ["intent", "sent", "relay_submitted", "ack_timeout", "unknown"];

const isOrderStatus = (status: string): status is RealOrder["status"] =>
  (ORDER_STATUSES as readonly string[]).includes(status);

function publicOrder(order: StoredOrder): RealOrder {
  const { accountId: _account, ...shown } = order;
  return shown;
}

function errorBody(error: HostError | RunRefusal): ReplyError {
  return {
    code: error.code,
    message: error.message,
    status: error.status,
    ...(error instanceof HostError && error.errors ? { errors: error.errors } : {}),
  };
}
