// The phone page's state and flows: the host's status, the link with the server, the feed, the rules and the
// account, and the current run with its start and stop. Replies of an older link state are dropped by the epoch.
import { createStore, type StoreApi } from "zustand/vanilla";
import {
  type Account,
  type Capabilities,
  capabilitiesOf,
  type FeedReply,
  type FeedTable,
  type HostStatus,
  idempotencyKey,
  newIdempotencyKey,
  RUNNING_STATES,
  type Rule,
  type Run,
  readAccount,
  readFeed,
  readRule,
  readRun,
  readStatus,
  ruleId,
  runId,
} from "./checks";
import { hasHost, hostCall, PhoneError } from "./host";
import { type AppLink, type ConnectPhase, type ExecPhase, errorText, type HostState } from "./texts";

const STALE: unique symbol = Symbol("stale");
const FEED_MS = 20_000;
const RULE_PAGES = 100;
/** Failures after which the page cannot know whether the request reached the server. */
const UNKNOWN_OUTCOME = ["rejected", "invalid_response"];
const UNKNOWN_CODES = ["server_request_failed", "native_bridge_failed", "recovery_required"];

export type Tab = "home" | "tables" | "settings" | "records";
export type Sub = { kind: "table"; id: string } | { kind: "rule"; id: string } | { kind: "run" } | { kind: "account" };

export interface StopConfirmation {
  runId: string;
  at: number;
  phase: "requested" | "confirmed" | "timeout" | "error";
  serverState: string | null;
  code: string | null;
  checks: number;
  operation: number;
}

export interface PhoneState {
  host: HostState;
  status: HostStatus | null;
  caps: Capabilities;
  link: AppLink;
  displayName: string | null;
  connectPhase: ConnectPhase | null;
  connectError: { code: string; status: number; retryAfterSec: number | null; traceId: string | null } | null;
  connectSuccess: string | null;
  cleanupRequired: boolean;
  reauthOffered: boolean;
  recoveryHold: string | null;
  lastError: string | null;
  feed: FeedReply | null;
  feedFetchedAt: number | null;
  feedFailed: boolean;
  /** The pages fetched on request after the first: their tables not on page 1, the last page read and its answer. */
  feedMore: FeedMore;
  rules: Rule[];
  rulesTotal: number;
  rulesState: "idle" | "loading" | "loaded" | "failed";
  account: Account | null;
  selectedRuleId: string | null;
  selectionNote: string | null;
  summaryStale: boolean;
  blocking: string[];
  run: Run | null;
  starting: boolean;
  startUnknown: boolean;
  stopConfirm: StopConfirmation | null;
  returnCheck: { phase: "checking" | "done" | "failed"; error: string | null } | null;
  tab: Tab;
  sub: Sub | null;
  loggingOut: boolean;
}

export interface FeedMore {
  tables: FeedTable[];
  lastPage: number;
  /** Whether the last page read says more follow; null while only page 1 is read. */
  hasMore: boolean | null;
  loading: boolean;
  error: string | null;
  /** The server's table count changed between the pages read. */
  totalChanged: boolean;
}

const noMorePages = (): FeedMore => ({
  tables: [],
  lastPage: 1,
  hasMore: null,
  loading: false,
  error: null,
  totalChanged: false,
});

/** The tables of page 1 followed by those of the further pages, each table once. */
export function feedTables(state: Pick<PhoneState, "feed" | "feedMore">): FeedTable[] {
  const first = state.feed?.tables ?? [];
  const seen = new Set(first.map((table) => table.id));
  return [...first, ...state.feedMore.tables.filter((table) => !seen.has(table.id))];
}

/** Whether another page can be asked for. */
export const feedHasMore = (state: Pick<PhoneState, "feed" | "feedMore">): boolean =>
  state.feed !== null && (state.feedMore.hasMore ?? state.feed.hasMore);

const initial = (): PhoneState => ({
  host: hasHost() ? "checking" : "missing",
  status: null,
  caps: capabilitiesOf(null),
  link: hasHost() ? "checking" : "not_linked",
  displayName: null,
  connectPhase: null,
  connectError: null,
  connectSuccess: null,
  cleanupRequired: false,
  reauthOffered: false,
  recoveryHold: null,
  lastError: null,
  feed: null,
  feedFetchedAt: null,
  feedFailed: false,
  feedMore: noMorePages(),
  rules: [],
  rulesTotal: 0,
  rulesState: "idle",
  account: null,
  selectedRuleId: null,
  selectionNote: null,
  summaryStale: false,
  blocking: [],
  run: null,
  starting: false,
  startUnknown: false,
  stopConfirm: null,
  returnCheck: null,
  tab: "home",
  sub: null,
  loggingOut: false,
});

export const isRunning = (run: Run | null): boolean => run !== null && RUNNING_STATES.includes(run.state);

/** The execution card's phase, first that applies. */
export function execPhase(state: PhoneState): ExecPhase {
  const { caps, stopConfirm, startUnknown, starting, run } = state;
  const stopOpen = stopConfirm !== null && stopConfirm.phase !== "confirmed";
  const startCap = startCapability(state);
  if (caps.stop === "present") {
    if (stopOpen && stopConfirm.phase !== "requested") return "stop_unconfirmed";
    if (startUnknown && !isRunning(run)) return "result_unknown";
    if (isRunning(run)) return stopOpen ? "stop_requested" : "running";
  }
  if (startCap === "unknown") return "capability_unknown";
  if (startCap === "absent") return "unsupported";
  if (stopOpen && stopConfirm.phase !== "requested") return "stop_unconfirmed";
  if (startUnknown && !isRunning(run)) return "result_unknown";
  if (stopOpen) return "stop_requested";
  if (starting) return "start_requested";
  if (isRunning(run)) return "running";
  if (startBlocking(state).length > 0) return "blocked";
  return "idle";
}

/** Start counts as present with a selection, or with rules, account and start all supported. */
export function startCapability(state: PhoneState): "present" | "absent" | "unknown" {
  const { caps } = state;
  if (caps.start === "unknown") return "unknown";
  if (state.selectedRuleId !== null && state.account !== null && caps.start === "present") return "present";
  return caps.rules === "present" && caps.account === "present" && caps.start === "present" ? "present" : "absent";
}

export function startBlocking(state: PhoneState): string[] {
  const { caps } = state;
  const supported = caps.rules === "present" && caps.account === "present" && caps.start === "present";
  if (supported && state.selectedRuleId === null && !isRunning(state.run)) {
    return [
      state.account === null
        ? "계정 한도를 아직 조회하지 못했습니다(설정 탭 「다시 조회」)."
        : "설정 탭에서 시작에 쓸 규칙을 고르세요.",
      ...state.blocking,
    ];
  }
  return state.blocking;
}

export class PhoneController {
  readonly store: StoreApi<PhoneState> = createStore<PhoneState>(initial);
  #epoch = 0;
  #operation = 0;
  #pendingKey: string | null = null;
  #feedTimer: ReturnType<typeof setInterval> | null = null;
  #feedBusy = false;

  get state(): PhoneState {
    return this.store.getState();
  }

  #set(patch: Partial<PhoneState>): void {
    this.store.setState(patch);
  }

  /** Runs `step` and applies its result only while the link state it began under still holds. */
  async #current<T>(step: () => Promise<T>): Promise<T | typeof STALE> {
    const epoch = this.#epoch;
    const value = await step();
    return epoch === this.#epoch ? value : STALE;
  }

  async boot(): Promise<void> {
    if (!hasHost()) return;
    let status: HostStatus | null = null;
    try {
      status = readStatus(await hostCall("status"));
    } catch {
      status = null;
    }
    if (!status) {
      this.#set({ host: "invalid", link: "not_linked" });
      return;
    }
    this.#applyInsets(status);
    this.#set({ host: "ready", status, caps: capabilitiesOf(status) });
    await this.#resume();
  }

  #applyInsets(status: HostStatus): void {
    const insets =
      status.insets ?? (globalThis as { __quorvaneInsets?: HostStatus["insets"] }).__quorvaneInsets ?? null;
    if (!insets || typeof document === "undefined") return;
    for (const side of ["top", "bottom", "left", "right"] as const) {
      const value = Number(insets[side]);
      if (Number.isFinite(value)) document.documentElement.style.setProperty(`--mb-inset-${side}`, `${value}px`);
    }
  }

  async #resume(): Promise<void> {
    try {
      const reply = (await hostCall("auth.resume")) as Record<string, unknown>;
      if (reply?.cleanupRequired === true) this.#set({ cleanupRequired: true });
      if (reply?.logoutPending === true) {
        this.#set({ link: "logout_pending" });
        return;
      }
      if (reply?.authenticated !== true) {
        this.#unlink();
        return;
      }
      const profile = reply.profile as { displayName?: unknown } | undefined;
      await this.#linked(typeof profile?.displayName === "string" ? profile.displayName : null);
    } catch (error) {
      this.#resumeFailed(error as PhoneError);
    }
  }

  #resumeFailed(error: PhoneError): void {
    switch (error.code) {
      case "credential_cleanup_required":
        this.#set({ cleanupRequired: true });
        this.#unlink();
        return;
      case "server_not_configured":
        this.#set({ host: "server_not_configured" });
        this.#unlink();
        return;
      case "authentication_required":
        this.#unlink();
        return;
      case "invalid_self_credential":
        this.#unlink();
        this.#set({ reauthOffered: true });
        return;
      case "logout_pending":
        this.#set({ link: "logout_pending" });
        return;
      default:
        this.#set({ link: "offline", lastError: errorText(error.code, error.message, error.kind) });
    }
  }

  async #linked(displayName: string | null): Promise<void> {
    this.#epoch += 1;
    let name = displayName;
    if (name === null) {
      try {
        const profile = (await hostCall("profile")) as { displayName?: unknown };
        name = typeof profile?.displayName === "string" ? profile.displayName : null;
      } catch {
        name = null;
      }
    }
    this.#set({ link: "linked", displayName: name, lastError: null });
    void this.refreshRun();
    void this.loadRulesAndAccount();
    this.#startFeed();
  }

  #unlink(): void {
    this.#epoch += 1;
    this.#stopFeed();
    this.#set({
      link: "not_linked",
      displayName: null,
      run: null,
      starting: false,
      stopConfirm: null,
      rules: [],
      rulesTotal: 0,
      rulesState: "idle",
      account: null,
      selectedRuleId: null,
      feed: null,
      feedFetchedAt: null,
      feedFailed: false,
      feedMore: noMorePages(),
      sub: null,
      blocking: [],
      // What the last link said no longer holds once the page is not linked.
      connectSuccess: null,
      lastError: null,
    });
  }

  // Connecting -----------------------------------------------------------------------------------------------------

  async connect(code: string, deviceName: string, mode: "connect" | "reconnect" = "connect"): Promise<void> {
    this.#set({
      connectPhase: mode === "connect" ? "connecting" : "reconnecting",
      connectError: null,
      connectSuccess: null,
    });
    try {
      const reply = (await hostCall(mode === "connect" ? "auth.connect" : "auth.reconnect", {
        code: code.trim(),
        deviceName: deviceName.trim() || "이 기기",
      })) as Record<string, unknown>;
      if (reply?.logoutPending === true) return this.#set({ link: "logout_pending" });
      if (reply?.authenticated !== true)
        throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
      this.#set({
        reauthOffered: false,
        recoveryHold: null,
        connectSuccess:
          mode === "connect"
            ? "서버가 접속을 확인했습니다. 업체 연결은 별도로 확인합니다."
            : "서버가 다시 접속을 확인했습니다. 미확인 요청은 「상태 확인」으로 조회합니다.",
      });
      await this.#linked(null);
    } catch (failure) {
      const error = failure as PhoneError;
      if (error.code === "server_not_configured") this.#set({ host: "server_not_configured" });
      if (error.code === "credential_cleanup_required") this.#set({ cleanupRequired: true });
      const status = statusOf(error);
      this.#set({
        connectError: { code: error.code, status, retryAfterSec: error.retryAfterSec, traceId: error.traceId },
      });
    } finally {
      this.#set({ connectPhase: null });
    }
  }

  async cleanup(): Promise<void> {
    this.#set({ connectPhase: "cleanup", connectError: null });
    try {
      const reply = (await hostCall("auth.cleanup")) as { cleanupRequired?: unknown };
      if (typeof reply?.cleanupRequired !== "boolean") {
        throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
      }
      this.#set({
        cleanupRequired: reply.cleanupRequired,
        lastError: reply.cleanupRequired
          ? "서버가 새 접속 정보를 지웠는지 아직 확인해 주지 않았습니다(응답 없음·403·404·5xx). 기록은 남아 있으며 잠시 뒤 다시 누르세요."
          : null,
        connectSuccess: reply.cleanupRequired
          ? null
          : "접속 정보 정리가 확인되었습니다. 기존 접속 정보·기록은 그대로입니다.",
      });
    } catch (error) {
      this.#set({ lastError: errorText((error as PhoneError).code) });
    } finally {
      this.#set({ connectPhase: null });
    }
  }

  async logout(): Promise<void> {
    this.#set({ loggingOut: true });
    try {
      const reply = (await hostCall("auth.logout")) as { logoutPending?: unknown };
      if (reply?.logoutPending === true) this.#set({ link: "logout_pending" });
      else this.#unlink();
    } catch (failure) {
      const error = failure as PhoneError;
      if (error.code === "logout_pending") this.#set({ link: "logout_pending" });
      if (error.code === "credential_cleanup_required") this.#set({ cleanupRequired: true });
      this.#set({ lastError: errorText(error.code, error.message, error.kind) });
    } finally {
      this.#set({ loggingOut: false });
    }
  }

  // The run --------------------------------------------------------------------------------------------------------

  async refreshRun(): Promise<void> {
    if (this.state.caps.read === "absent") return;
    const result = await this.#current(async () => {
      const run = readRun(await hostCall("sessions.current"));
      let recoveryRequired = false;
      if (this.state.caps.recovery === "present") {
        try {
          const reply = (await hostCall("sessions.recover")) as { recoveryRequired?: unknown };
          recoveryRequired = reply?.recoveryRequired === true;
        } catch (failure) {
          const error = failure as PhoneError;
          if (error.code === "recovery_authentication_required") {
            this.#set({ recoveryHold: error.code, reauthOffered: true });
          } else if (error.code !== "unsupported_command") {
            throw error;
          }
        }
      }
      return { run, recoveryRequired };
    }).catch((failure: PhoneError) => {
      this.#set({ lastError: errorText(failure.code, failure.message, failure.kind) });
      return STALE as typeof STALE;
    });
    if (typeof result === "symbol") return;
    const { run, recoveryRequired } = result;
    const running = isRunning(run);
    const confirm = this.state.stopConfirm;
    let stopConfirm = confirm;
    if (confirm && confirm.phase !== "confirmed") {
      if (run && run.id === confirm.runId) {
        stopConfirm = {
          ...confirm,
          serverState: run.state,
          checks: confirm.checks + 1,
          phase: run.state === "stopped" ? "confirmed" : confirm.phase,
        };
      } else if (!run) {
        stopConfirm = { ...confirm, checks: confirm.checks + 1 };
      }
    }
    // The server's answer settles a start whose reply was lost: it runs, or it does not and the phone host's record
    // says whether a start is still unconfirmed. The kept key goes out again with the next start, so a start that did
    // reach the server is not made twice.
    this.#set({ run, stopConfirm, startUnknown: !running && recoveryRequired });
  }

  async start(): Promise<void> {
    const state = this.state;
    if (state.selectedRuleId === null || state.account === null || state.caps.start !== "present") {
      const reason =
        state.caps.rules === "present" && state.caps.account === "present"
          ? "시작하려면 설정 탭에서 규칙을 고르고 계정 한도가 조회돼 있어야 합니다."
          : errorText("unsupported_command");
      this.#set({ lastError: reason });
      return;
    }
    const key = idempotencyKey(this.#pendingKey ?? newIdempotencyKey(Date.now()));
    this.#pendingKey = key;
    const epoch = this.#epoch;
    this.#set({ starting: true, lastError: null });
    try {
      const id = ruleId(state.selectedRuleId);
      const shownRule = state.rules.find((rule) => rule.id === id);
      const [ruleRaw, accountRaw] = await Promise.all([hostCall("rules.get", { id }), hostCall("account.get")]);
      const rule = readRule(ruleRaw);
      const account = readAccount(accountRaw);
      if (epoch !== this.#epoch) return;
      if (!rule) throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
      if (rule.isArchived) {
        this.#set({
          rules: this.state.rules.map((each) => (each.id === rule.id ? rule : each)),
          selectedRuleId: null,
          blocking: ["고른 규칙이 보관됐습니다. 설정 탭에서 다른 규칙을 고르세요."],
        });
        return;
      }
      const oldRule = shownRule?.version ?? rule.version;
      const oldAccount = state.account.version;
      if (oldRule !== rule.version || oldAccount !== account.version) {
        this.#set({
          summaryStale: true,
          blocking: [
            `확인 중 값이 바뀌었습니다(규칙 v${oldRule}→v${rule.version} · 계정 v${oldAccount}→v${account.version}). 최신 값을 다시 확인한 뒤 시작을 누르세요.`,
          ],
        });
        return;
      }
      const preflight = (await hostCall("sessions.preflight", {
        ruleId: id,
        ruleVersion: rule.version,
        accountVersion: account.version,
      })) as { ok?: unknown; reasons?: { message?: unknown }[]; dataAsOf?: unknown };
      if (epoch !== this.#epoch) return;
      if (preflight?.ok !== true) {
        const reasons = (preflight?.reasons ?? []).map((reason) => String(reason?.message ?? "")).filter(Boolean);
        this.#set({ blocking: reasons.length > 0 ? reasons : [errorText("preflight_failed")] });
        this.#pendingKey = null;
        return;
      }
      const started = readRun(
        await hostCall("sessions.start", {
          ruleId: id,
          ruleVersion: rule.version,
          accountVersion: account.version,
          dataAsOf: preflight.dataAsOf ?? null,
          idempotencyKey: key,
        }),
      );
      this.#pendingKey = null;
      if (epoch !== this.#epoch) return;
      this.#set({ run: started, startUnknown: false, blocking: [] });
    } catch (failure) {
      const error = failure as PhoneError;
      const unknown = UNKNOWN_OUTCOME.includes(error.kind) || UNKNOWN_CODES.includes(error.code);
      if (!unknown) this.#pendingKey = null;
      const text = errorText(error.code, error.message, error.kind);
      if (["stale_version", "stale_rule_version", "stale_account_version", "preflight_failed"].includes(error.code)) {
        await this.loadRulesAndAccount();
        this.#set({ blocking: [text] });
      }
      this.#set({ startUnknown: unknown || this.state.startUnknown, lastError: text });
    } finally {
      this.#set({ starting: false });
    }
  }

  /** The key the next start sends: the one kept after a start of unknown outcome. */
  get pendingKey(): string | null {
    return this.#pendingKey;
  }

  async stop(): Promise<void> {
    const run = this.state.run;
    if (!run || this.state.caps.stop !== "present") return;
    const operation = ++this.#operation;
    const confirm: StopConfirmation = {
      runId: runId(run.id),
      at: Date.now(),
      phase: "requested",
      serverState: null,
      code: null,
      checks: 0,
      operation,
    };
    this.#set({ stopConfirm: confirm });
    const update = (patch: Partial<StopConfirmation>) => {
      const current = this.state.stopConfirm;
      if (current?.operation === operation) this.#set({ stopConfirm: { ...current, ...patch } });
    };
    try {
      const after = readRun(await hostCall("sessions.stop", { id: run.id, reason: "user_requested" }));
      if (after) this.#set({ run: after });
      update(
        after?.state === "stopped"
          ? { phase: "confirmed", serverState: after.state }
          : { serverState: after?.state ?? null },
      );
    } catch (failure) {
      const error = failure as PhoneError;
      const unknown = UNKNOWN_OUTCOME.includes(error.kind) || UNKNOWN_CODES.includes(error.code);
      update({ phase: unknown ? "timeout" : "error", code: error.code });
      this.#set({ lastError: errorText(error.code, error.message, error.kind) });
    }
  }

  // Rules, account and feed ----------------------------------------------------------------------------------------

  async loadRulesAndAccount(): Promise<void> {
    const { caps } = this.state;
    if (this.state.link !== "linked" || caps.rules !== "present" || caps.account !== "present") return;
    this.#set({ rulesState: "loading" });
    const loaded = await this.#current(async () => {
      const rules: Rule[] = [];
      let total = 0;
      for (let page = 1; page <= RULE_PAGES; page += 1) {
        const reply = (await hostCall("rules.list", { page, pageSize: 100, archived: false })) as Record<
          string,
          unknown
        >;
        if (!Array.isArray(reply?.items) || !Number.isInteger(reply.total)) {
          throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
        }
        total = reply.total as number;
        const items = (reply.items as unknown[]).map(readRule).filter((rule): rule is Rule => rule !== null);
        rules.push(...items);
        if (reply.items.length === 0 || page * 100 >= total) break;
      }
      const account = readAccount(await hostCall("account.get"));
      return { rules, total, account };
    }).catch((failure: PhoneError) => {
      if (["authentication_required", "not_connected"].includes(failure.code)) this.#unlink();
      else if (failure.code === "invalid_self_credential") {
        this.#unlink();
        this.#set({ reauthOffered: true });
      } else if (failure.code === "logout_pending") this.#set({ link: "logout_pending" });
      this.#set({ rulesState: "failed", lastError: errorText(failure.code, failure.message, failure.kind) });
      return STALE as typeof STALE;
    });
    if (typeof loaded === "symbol") return;
    const kept = loaded.rules.some((rule) => rule.id === this.state.selectedRuleId && !rule.isArchived);
    this.#set({
      rules: loaded.rules,
      rulesTotal: loaded.total,
      account: loaded.account,
      rulesState: "loaded",
      summaryStale: false,
      blocking: [],
      ...(!kept &&
        this.state.selectedRuleId !== null && {
          selectedRuleId: null,
          selectionNote: "고른 규칙이 서버 목록에서 사라졌거나 보관됐습니다. 설정 탭에서 다시 고르세요.",
        }),
    });
  }

  selectRule(id: string): void {
    if (isRunning(this.state.run)) return;
    this.#set({ selectedRuleId: id, summaryStale: false, blocking: [], selectionNote: null });
  }

  #startFeed(): void {
    this.#stopFeed();
    if (this.state.caps.feed !== "present") return;
    void this.refreshFeed();
    this.#feedTimer = setInterval(() => void this.refreshFeed(), FEED_MS);
  }

  #stopFeed(): void {
    if (this.#feedTimer) clearInterval(this.#feedTimer);
    this.#feedTimer = null;
  }

  /** Page 1 again, at once and on the feed's pace; `fromStart` also drops the pages fetched after it. */
  async refreshFeed(fromStart = false): Promise<void> {
    if (this.#feedBusy || this.state.link !== "linked") return;
    this.#feedBusy = true;
    if (fromStart) this.#set({ feedMore: noMorePages() });
    try {
      const reply = await this.#current(async () => readFeed(await hostCall("feed.get", { page: 1, pageSize: 100 })));
      if (typeof reply === "symbol") return;
      const seen = new Set<string>();
      const tables: FeedTable[] = reply.tables.filter((table) => !seen.has(table.id) && seen.add(table.id));
      this.#set({ feed: { ...reply, tables }, feedFetchedAt: Date.now(), feedFailed: false });
    } catch (failure) {
      if (!this.#feedAuthFailure(failure as PhoneError)) this.#set({ feedFailed: true });
    } finally {
      this.#feedBusy = false;
    }
  }

  /** The next page of the feed, appended without repeating a table; a failure keeps the pages already read. */
  async loadMoreFeed(): Promise<void> {
    const { feed, feedMore } = this.state;
    if (!feed || feedMore.loading || this.state.link !== "linked" || !feedHasMore(this.state)) return;
    const page = feedMore.lastPage + 1;
    this.#set({ feedMore: { ...feedMore, loading: true, error: null } });
    try {
      const reply = await this.#current(async () => readFeed(await hostCall("feed.get", { page, pageSize: 100 })));
      if (typeof reply === "symbol") return;
      const known = new Set(feedTables(this.state).map((table) => table.id));
      const added = reply.tables.filter((table) => !known.has(table.id) && known.add(table.id));
      const total = this.state.feed?.totalTables ?? null;
      const more = this.state.feedMore;
      this.#set({
        feedMore: {
          tables: [...more.tables, ...added],
          lastPage: page,
          hasMore: reply.hasMore,
          loading: false,
          error: null,
          totalChanged:
            more.totalChanged || (total !== null && reply.totalTables !== null && reply.totalTables !== total),
        },
      });
    } catch (failure) {
      const error = failure as PhoneError;
      if (this.#feedAuthFailure(error)) return;
      this.#set({
        feedMore: {
          ...this.state.feedMore,
          loading: false,
          error: errorText(error.code, error.message, error.kind),
        },
      });
    }
  }

  /** Unlinks on a failure that says the phone is not signed in; false for any other failure. */
  #feedAuthFailure(error: PhoneError): boolean {
    if (["authentication_required", "not_connected"].includes(error.code)) this.#unlink();
    else if (error.code === "invalid_self_credential") {
      this.#unlink();
      this.#set({ reauthOffered: true });
    } else if (error.code === "logout_pending") this.#set({ link: "logout_pending" });
    else return false;
    return true;
  }

  // Coming back ----------------------------------------------------------------------------------------------------

  async returnCheck(): Promise<void> {
    if (this.state.link !== "linked") return;
    this.#set({ returnCheck: { phase: "checking", error: null } });
    try {
      const reply = (await hostCall("auth.resume")) as Record<string, unknown>;
      if (reply?.logoutPending === true) {
        this.#set({ link: "logout_pending", returnCheck: null });
        return;
      }
      if (reply?.authenticated !== true) {
        this.#unlink();
        this.#set({ returnCheck: null });
        return;
      }
      await this.refreshRun();
      this.#set({ returnCheck: { phase: "done", error: null } });
    } catch (failure) {
      const error = failure as PhoneError;
      this.#set({ returnCheck: { phase: "failed", error: errorText(error.code, error.message, error.kind) } });
    }
  }

  closeReturnCheck(): void {
    this.#set({ returnCheck: null });
  }

  // Navigation -----------------------------------------------------------------------------------------------------

  setTab(tab: Tab): void {
    this.#set({ tab, sub: null });
  }

  open(sub: Sub | null): void {
    this.#set({ sub });
  }
}

function statusOf(error: PhoneError): number {
  if (error.kind === "missing_host" || error.code === "native_bridge_failed") return 0;
  if (error.code === "invalid_self_credential" || error.code === "authentication_required") return 401;
  if (error.code === "rate_limited") return 429;
  if (error.code === "server_request_failed") return 502;
  return 400;
}
