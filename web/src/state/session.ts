import { createStore, type StoreApi } from "zustand/vanilla";
import type { CloseRecord, Snapshot } from "../client/bridgeClient";
import * as desktop from "../client/desktop";
import { ApiError } from "../client/errors";
import { type ExitFacts, photoKey, reopenFailureKind } from "../client/exitFacts";
import type { Feed, NativeClient } from "../client/nativeClient";
import { type CloseReason, profileId } from "../domain/bridge";
import { usageTrail } from "../domain/usageTrail";
import { errorReporter, startupFailureText } from "./errorReports";
import { Presence } from "./presence";
import { CLOSE_TITLES, unresolvedOf, unresolvedSentence } from "./sessionTexts";
import { emptyRecovery, type RecoveryState, StartRecords } from "./startRecords";
import { KEYS, readJson, readText, removeKey, writeJson, writeText } from "./storage";
import {
  type LegacyRule,
  readLegacyRules,
  readView,
  ruleBody,
  type StoredView,
  writeLegacyRules,
  writeView,
} from "./storedView";

export type AuthStatus = "booting" | "connected" | "anonymous" | "offline" | "bridge_closed" | "logout_pending";
export type AnonymousReason = "revoked" | "device_expired" | "origin_mismatch" | "logged_out" | "auth_error";

export interface Profile {
  id: string;
  deviceId: string;
  displayName?: string;
  serverTime?: string;
  [field: string]: unknown;
}

export interface NativeState {
  available: boolean;
  snapshot: Snapshot | null;
  closedReason: string | null;
  closedParentReason: CloseReason | null;
  deviceName: string;
  unresolvedCommands: string[];
  closedExit: ExitFacts | null;
  autoReopening: boolean;
}

/** A virtual run on the server, as `sessions.current` and `sessions.get` give it. */
export interface VirtualSession {
  id: string;
  state: string;
  [field: string]: unknown;
}

export interface SessionState {
  native: NativeState;
  auth: { status: AuthStatus; profile: Profile | null; notice: string | null; reason: AnonymousReason | null };
  feed: Feed | null;
  rules: unknown[] | null;
  rulesLoading: boolean;
  rulesError: string | null;
  account: unknown;
  accountLoading: boolean;
  accountError: string | null;
  /** The current virtual run on the server; after it ended, the last one, until another begins. */
  session: VirtualSession | null;
  sessionError: string | null;
  /** Start records of virtual runs, kept until the server confirms them. */
  recovery: RecoveryState;
  /** The view settings kept on this device, and the rule chosen in them. */
  view: StoredView;
  /** Rules an older version kept on this device, offered until they are saved to the server or thrown away. */
  legacyDrafts: LegacyRule[];
  /** The draft being saved, and why the last save failed. */
  legacySaving: string | null;
  legacyError: string | null;
  serverClock: { server: number; local: number } | null;
  /** The page started right after an automatic reopen of the bridge. */
  afterAutoReopen: boolean;
  busy: string | null;
}

const OFFLINE_RETRY_MS = [5_000, 15_000, 30_000, 60_000];
const REOPEN_LADDER_MS = [0, 5_000, 15_000, 30_000, 60_000];
const REOPEN_WINDOW_MS = 600_000;
const REOPEN_KEEP = 10;
const AUTO_BOOT_WINDOW_MS = 180_000;
const FEED_ACTIVE_MS = 3_000;
const FEED_IDLE_MS = 15_000;
const SESSION_ACTIVE_MS = 2_000;
const SESSION_IDLE_MS = 10_000;
/** The states of a virtual run on the server that count as going on. */
export const ACTIVE_SESSION_STATES: ReadonlySet<string> = new Set([
  "waiting_round",
  "running",
  "stop_requested",
  "stopping",
]);
const HEARTBEAT_MS = 30_000;

const LOGGED_OUT_TEXT =
  "접속을 종료했습니다. 이 기기의 등록은 해제되었고, 계정의 연결 코드는 그대로 유효합니다 — 다시 접속하려면 같은 코드를 입력하세요.";
const SIGNED_OUT_TEXT =
  "이 기기의 접속 정보를 서버가 더 이상 인정하지 않습니다. 계정의 현재 연결 코드를 다시 입력하면 접속할 수 있습니다.";

export function reasonOfCode(code: string): AnonymousReason {
  if (code === "revoked" || code === "invalid_self_credential" || code === "authentication_required") return "revoked";
  if (code === "expired" || code === "session_expired") return "device_expired";
  if (code === "origin_mismatch") return "origin_mismatch";
  return "auth_error";
}

const connectionReason = (connection: string | undefined): AnonymousReason | null =>
  connection === "revoked" ? "revoked" : connection === "expired" ? "device_expired" : null;

function asSession(value: unknown): VirtualSession | null {
  const fields = value as Partial<VirtualSession> | null;
  return fields && typeof fields.id === "string" && typeof fields.state === "string"
    ? (fields as VirtualSession)
    : null;
}

/** What every start-up and bridge report says of the page: versions, whether the machine is online, its age. */
function pageFacts(client: NativeClient | null) {
  return {
    appVersion: client?.appVersion ?? null,
    hostVersion: client?.snapshot?.clientVersion ?? null,
    native: true,
    online: typeof navigator === "undefined" ? null : navigator.onLine,
    uptimeSec: Math.round(performance.now() / 1_000),
  };
}

/** The profile of a reply, its id as a text whether the server wrote it as a number or a text; null without an id. */
function asProfile(value: unknown): Profile | null {
  if (!value || typeof value !== "object") return null;
  const fields = value as Record<string, unknown>;
  const id = profileId.safeParse(fields.id);
  return id.success ? ({ ...fields, id: String(id.data) } as Profile) : null;
}

/** The store's side of sign-in: boot, connect, log out, the reads while connected and the bridge's end. */
export class SessionController {
  readonly store: StoreApi<SessionState>;
  readonly client: NativeClient | null;
  readonly presence: Presence;
  #generation = 0;
  #timers: ReturnType<typeof setTimeout>[] = [];
  #offlineTries = 0;
  #closeHandled = false;
  #identity = "";
  #runningMode: () => "real" | "virtual" | null = () => null;
  #onVisible: (() => void) | null = null;
  /** The reads of the current connection, for the screens' reload actions. */
  #reads: Record<"feed" | "rules" | "account" | "session", () => Promise<void>> | null = null;
  readonly records: StartRecords | null;

  constructor(client: NativeClient | null) {
    this.client = client;
    this.presence = new Presence();
    const bootKey = Number(readText(KEYS.autoReopenBoot, "session"));
    removeKey(KEYS.autoReopenBoot, "session");
    this.store = createStore<SessionState>(() => ({
      native: {
        available: client !== null,
        snapshot: null,
        closedReason: null,
        closedParentReason: null,
        deviceName: client?.deviceName ?? "",
        unresolvedCommands: [],
        closedExit: null,
        autoReopening: false,
      },
      auth: { status: client ? "booting" : "anonymous", profile: null, notice: null, reason: null },
      feed: null,
      rules: null,
      rulesLoading: false,
      rulesError: null,
      account: null,
      accountLoading: false,
      accountError: null,
      session: null,
      sessionError: null,
      recovery: emptyRecovery(),
      view: readView(),
      legacyDrafts: readLegacyRules(),
      legacySaving: null,
      legacyError: null,
      serverClock: null,
      afterAutoReopen: Number.isFinite(bootKey) && bootKey > 0 && Date.now() - bootKey < AUTO_BOOT_WINDOW_MS,
      busy: null,
    }));
    this.records = client
      ? new StartRecords({
          client,
          profileId: () => (this.state.auth.status === "connected" ? (this.state.auth.profile?.id ?? null) : null),
          read: () => this.state.recovery,
          write: (recovery) => this.#set({ recovery }),
        })
      : null;
    if (client) {
      client.onSnapshot((snapshot) => this.#onSnapshot(snapshot));
      client.onClosed((close) => this.#onClosed(close));
      errorReporter.sinks = {
        send: (entries) => client.reportErrors(entries),
        ...(desktop.desktopAvailable() && { native: desktop.reportOffline }),
      };
    }
    if (typeof window !== "undefined") {
      window.addEventListener("self-session-expired", (event) => this.#signedOut((event as CustomEvent).detail));
    }
  }

  get state(): SessionState {
    return this.store.getState();
  }

  /** Lets the presence report say whether a run is going. */
  watchRunMode(read: () => "real" | "virtual" | null): void {
    this.#runningMode = read;
  }

  #set(patch: Partial<SessionState>): void {
    this.store.setState(patch);
  }

  #auth(auth: Partial<SessionState["auth"]>): void {
    this.#set({ auth: { profile: null, notice: null, reason: null, ...auth } as SessionState["auth"] });
  }

  #later(ms: number, work: () => void): void {
    this.#timers.push(setTimeout(work, ms));
  }

  #stopReads(): void {
    this.#generation += 1;
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers = [];
    this.records?.stop();
    if (this.#onVisible && typeof document !== "undefined") {
      document.removeEventListener("visibilitychange", this.#onVisible);
    }
    this.#onVisible = null;
    this.#reads = null;
  }

  // Boot -----------------------------------------------------------------------------------------------------------

  async boot(): Promise<void> {
    const client = this.client;
    if (!client) return;
    this.#auth({ status: "booting" });
    let snapshot: Snapshot | null;
    try {
      snapshot = await client.status();
    } catch (failure) {
      this.#bootStatusFailed(failure);
      return;
    }
    if (snapshot?.logoutPending || snapshot?.connection === "logout_pending") {
      this.#auth({
        status: "logout_pending",
        notice: "이전 로그아웃이 서버에서 확인되지 않았습니다. 완료될 때까지 다른 기능을 쓸 수 없습니다.",
      });
      return;
    }
    if (snapshot && !snapshot.hasCredential) {
      this.#auth({ status: "anonymous", reason: connectionReason(snapshot.connection) });
      return;
    }
    try {
      const profile = asProfile(await client.resume());
      usageTrail.record("login_ok", "how=resume");
      this.#connected(profile);
    } catch (failure) {
      const error = failure instanceof ApiError ? failure : new ApiError({ status: 0, message: String(failure) });
      usageTrail.record("login_fail", `how=resume code=${error.code || error.status}`);
      if (error.isAuth) {
        this.#auth({ status: "anonymous", notice: error.message, reason: reasonOfCode(error.code) });
        return;
      }
      this.#persistBootFailure("auth.resume", error);
      this.#offline(error.message || "서버 확인에 실패했습니다.");
    }
  }

  #bootStatusFailed(failure: unknown): void {
    const error = failure instanceof ApiError ? failure : new ApiError({ status: 0 });
    const snapshot = this.client?.snapshot;
    const reason =
      error.code === "origin_mismatch"
        ? "origin_mismatch"
        : error.status === 401 && reasonOfCode(error.code) !== "auth_error"
          ? reasonOfCode(error.code)
          : snapshot && !snapshot.hasCredential
            ? connectionReason(snapshot.connection)
            : null;
    if (reason) {
      this.#auth({ status: "anonymous", reason, notice: error.message });
      return;
    }
    const closed = error.code === "bridge_closed" || error.code === "bridge_protocol";
    if (!(closed && this.#closeHandled)) this.#persistBootFailure("bridge.status", error);
    if (closed || this.state.auth.status === "bridge_closed") {
      this.#auth({ status: "bridge_closed", notice: error.message });
      return;
    }
    this.#offline(error.message);
  }

  #persistBootFailure(stage: string, error: ApiError): void {
    if (this.#offlineTries > 0) return;
    errorReporter.persist("boot_failed", startupFailureText(stage, error), {
      stage,
      code: error.code,
      status: error.status,
      ...pageFacts(this.client),
    });
  }

  #offline(notice: string): void {
    this.#auth({ status: "offline", notice });
    const delay = OFFLINE_RETRY_MS[Math.min(this.#offlineTries, OFFLINE_RETRY_MS.length - 1)] as number;
    this.#offlineTries += 1;
    this.#later(delay, () => {
      if (this.state.auth.status === "offline") void this.boot();
    });
  }

  #connected(profile: Profile | null): void {
    this.#offlineTries = 0;
    this.#auth({ status: "connected", profile });
    this.#sendIdentity(profile);
    void errorReporter.deliverToHost();
    void errorReporter.deliverToServer();
    this.#startReads();
  }

  #sendIdentity(profile: Profile | null): void {
    const key = profile ? `${profile.id}|${profile.deviceId}` : "";
    if (key === this.#identity) return;
    this.#identity = key;
    void desktop.setIdentity(profile ? `#${profile.id}` : null, profile?.deviceId ?? null);
  }

  // What this device kept -------------------------------------------------------------------------------------------

  setView(patch: Partial<StoredView>): void {
    const view = { ...this.state.view, ...patch };
    writeView(view);
    this.#set({ view });
  }

  get selectedRule(): string | null {
    return this.state.view.selectedRuleId;
  }

  dismissLegacyDraft(id: string): void {
    const legacyDrafts = this.state.legacyDrafts.filter((rule) => rule.id !== id);
    writeLegacyRules(legacyDrafts);
    this.#set({ legacyDrafts, legacyError: null });
  }

  /** Saves a draft as a rule of the server; once the server took it, the draft goes and the rules are read again. */
  async saveLegacyDraft(id: string): Promise<void> {
    const client = this.client;
    const rule = this.state.legacyDrafts.find((each) => each.id === id);
    if (!client || !rule || this.state.legacySaving || this.state.auth.status !== "connected") return;
    this.#set({ legacySaving: id, legacyError: null });
    try {
      await client.createRule(ruleBody(rule));
      this.dismissLegacyDraft(id);
      void this.reload("rules");
    } catch (failure) {
      this.#set({ legacyError: (failure as ApiError).message || "요청을 처리하지 못했습니다." });
    } finally {
      this.#set({ legacySaving: null });
    }
  }

  // Connect and log out --------------------------------------------------------------------------------------------

  async connect(code: string): Promise<void> {
    const client = this.client;
    if (!client) throw new ApiError({ status: 0, code: "network" });
    try {
      await client.connect(code);
    } catch (failure) {
      const error = failure as ApiError;
      usageTrail.record("login_fail", `how=code code=${error.code}${error.status ? ` status=${error.status}` : ""}`);
      throw failure;
    }
    const profile = asProfile(await client.resume());
    usageTrail.record("login_ok", "how=code");
    this.#connected(profile);
  }

  async logout(): Promise<void> {
    const client = this.client;
    if (!client) return;
    this.#stopReads();
    await this.presence.end("logout", (body) => client.heartbeat(body));
    try {
      await client.logout();
    } catch (failure) {
      const error = failure as ApiError;
      if (client.snapshot?.logoutPending || error.code === "logout_pending") {
        this.#resetReads();
        this.#auth({
          status: "logout_pending",
          notice: "로그아웃 요청이 서버에서 확인되지 않았습니다. 네트워크가 복구되면 다시 시도해 주세요.",
        });
        return;
      }
      // A logout whose outcome is unknown is not shown as done: while a credential may still be stored, the
      // operator stays signed in and sees why.
      if (
        ["bridge_closed", "bridge_protocol", "bridge_timeout"].includes(error.code) ||
        client.snapshot?.hasCredential
      ) {
        this.#set({ auth: { ...this.state.auth, notice: error.message } });
        if (this.state.auth.status === "connected") this.#startReads();
        throw failure;
      }
      this.#loggedOut();
      if (!error.isAuth) throw failure;
      return;
    }
    this.#loggedOut();
  }

  #loggedOut(): void {
    this.#sendIdentity(null);
    this.#resetReads();
    this.#auth({ status: "anonymous", notice: LOGGED_OUT_TEXT, reason: "logged_out" });
  }

  /** Logout pending: ask again; otherwise boot again. */
  async retryNative(): Promise<void> {
    const client = this.client;
    if (!client) return;
    if (this.state.auth.status !== "logout_pending") {
      await this.boot();
      return;
    }
    try {
      await client.logout();
      this.#sendIdentity(null);
      this.#auth({
        status: "anonymous",
        reason: "logged_out",
        notice:
          "로그아웃이 완료되었습니다. 이 기기의 등록만 해제되었고 계정의 연결 코드는 그대로 유효합니다 — 다시 접속하려면 같은 코드를 입력하세요.",
      });
    } catch (failure) {
      this.#set({
        auth: { ...this.state.auth, notice: `로그아웃을 아직 완료하지 못했습니다: ${(failure as Error).message}` },
      });
    }
  }

  retryBoot = () => this.boot();

  /** Reads one slice again at once, while connected; a read of that kind on its way is not doubled. */
  reload(kind: "feed" | "rules" | "account" | "session"): Promise<void> {
    return this.#reads?.[kind]() ?? Promise.resolve();
  }

  /** Signs this device in to another account: the current one is logged out first. */
  async connectReplacing(code: string): Promise<void> {
    const client = this.client;
    if (!client) throw new ApiError({ status: 0, code: "network" });
    this.#stopReads();
    try {
      await client.logout();
      this.#sendIdentity(null);
      this.#resetReads();
      await this.connect(code);
    } catch (failure) {
      this.#sendIdentity(null);
      this.#resetReads();
      this.#auth({ status: "anonymous", notice: (failure as Error).message || null });
      throw failure;
    }
  }

  #signedOut(error: unknown): void {
    const apiError = error instanceof ApiError ? error : null;
    this.#stopReads();
    this.#resetReads();
    this.#auth({
      status: "anonymous",
      notice: apiError?.message || SIGNED_OUT_TEXT,
      reason: apiError ? reasonOfCode(apiError.code) : "revoked",
    });
  }

  #onSnapshot(snapshot: Snapshot): void {
    const native = this.state.native;
    this.#set({ native: { ...native, snapshot } });
    const status = this.state.auth.status;
    if (status !== "connected") return;
    if (snapshot.logoutPending) {
      this.#stopReads();
      this.#resetReads();
      this.#auth({ status: "logout_pending", notice: "로그아웃이 서버에서 아직 확인되지 않았습니다." });
    } else if (!snapshot.hasCredential && connectionReason(snapshot.connection)) {
      this.#stopReads();
      this.#resetReads();
      this.#auth({ status: "anonymous", reason: connectionReason(snapshot.connection) });
    }
  }

  // Reads while connected ------------------------------------------------------------------------------------------

  #resetReads(): void {
    this.#set({
      feed: null,
      rules: null,
      rulesError: null,
      account: null,
      accountError: null,
      session: null,
      sessionError: null,
      recovery: emptyRecovery(),
    });
  }

  /** Whether a virtual run on the server, or a run of this page, is going on. */
  get #runActive(): boolean {
    const session = this.state.session;
    return (session !== null && ACTIVE_SESSION_STATES.has(session.state)) || this.#runningMode() !== null;
  }

  #startReads(): void {
    this.#stopReads();
    const generation = this.#generation;
    const client = this.client;
    if (!client) return;
    const current = () => generation === this.#generation && this.state.auth.status === "connected";
    const visible = () => typeof document === "undefined" || document.visibilityState !== "hidden";
    const quiet = (failure: unknown) => !current() || (failure as ApiError).isAuth;

    const readFeed = async () => {
      try {
        const feed = await client.feed();
        if (!current()) return;
        this.#set({ feed });
        const serverTime = Date.parse(feed.serverTime ?? "");
        if (Number.isFinite(serverTime)) this.#set({ serverClock: { server: serverTime, local: Date.now() } });
      } catch (failure) {
        if (quiet(failure)) return;
        const last = this.state.feed;
        const message = (failure as Error).message;
        if (last) this.#set({ feed: { ...last, connection: "unreachable", fetchError: message } });
      }
    };

    const readSession = async () => {
      try {
        const next = asSession(await client.currentSession());
        if (!current()) return;
        const previous = this.state.session;
        if (next) {
          this.#set({ session: next, sessionError: null });
        } else if (previous && ACTIVE_SESSION_STATES.has(previous.state)) {
          // The run that was going on is no longer current: read how it ended.
          let ended: VirtualSession;
          try {
            ended = asSession(await client.getSession(previous.id)) ?? { ...previous, state: "stopped" };
          } catch {
            ended = { ...previous, state: "stopped" };
          }
          if (current()) this.#set({ session: ended, sessionError: null });
        } else {
          this.#set({ sessionError: null });
        }
      } catch (failure) {
        if (!quiet(failure)) this.#set({ sessionError: (failure as Error).message });
      }
    };

    /** A slice read once on connecting and on demand: its value, its loading flag and its error text. */
    const slice =
      (read: () => Promise<unknown>, value: "rules" | "account", loading: "rulesLoading" | "accountLoading") =>
      async () => {
        const error = value === "rules" ? "rulesError" : "accountError";
        if (this.state[loading]) return;
        this.#set({ [loading]: true });
        try {
          const data = await read();
          if (current()) this.#set({ [value]: data, [error]: null } as Partial<SessionState>);
        } catch (failure) {
          if (!quiet(failure)) this.#set({ [error]: (failure as Error).message });
        } finally {
          if (current()) this.#set({ [loading]: false });
        }
      };
    const readRules = slice(() => client.listRules(), "rules", "rulesLoading");
    const readAccount = slice(() => client.account(), "account", "accountLoading");

    // The feed and the current run are read only while the page is seen, more often while a run goes on, and at
    // once when the page is seen again.
    const polls = new Map<string, ReturnType<typeof setTimeout>>();
    const reading = new Set<string>();
    const poll = (name: string, read: () => Promise<void>, delay: () => number) => {
      const tick = async () => {
        // Reads of one kind never overlap: the read on its way schedules the next.
        if (!current() || reading.has(name)) return;
        clearTimeout(polls.get(name));
        polls.delete(name);
        reading.add(name);
        try {
          if (visible()) await read();
        } finally {
          reading.delete(name);
        }
        if (!current() || polls.has(name)) return;
        const timer = setTimeout(() => void tick(), delay());
        polls.set(name, timer);
        this.#timers.push(timer);
      };
      return tick;
    };
    const feedTick = poll("feed", readFeed, () => (this.#runActive ? FEED_ACTIVE_MS : FEED_IDLE_MS));
    const sessionTick = poll("session", readSession, () => (this.#runActive ? SESSION_ACTIVE_MS : SESSION_IDLE_MS));

    const beat = async () => {
      if (!current()) return;
      await this.presence.beat({ visible: visible(), running: this.#runningMode() }, (body) => client.heartbeat(body));
      if (current() && visible()) {
        client
          .profile()
          .then((profile) => current() && this.#set({ auth: { ...this.state.auth, profile: asProfile(profile) } }))
          .catch(() => {});
      }
      this.#later(HEARTBEAT_MS, () => void beat());
    };

    if (typeof document !== "undefined") {
      this.#onVisible = () => {
        if (!visible() || !current()) return;
        for (const [name, timer] of polls) {
          clearTimeout(timer);
          polls.delete(name);
        }
        void feedTick();
        void sessionTick();
      };
      document.addEventListener("visibilitychange", this.#onVisible);
    }

    this.#reads = { feed: feedTick, rules: readRules, account: readAccount, session: sessionTick };
    this.#set({ feed: this.state.feed ?? { ...emptyFeed(), connection: "loading" } });
    void readRules();
    void readAccount();
    void feedTick();
    void sessionTick();
    void this.records?.load();
    void beat();
  }

  // The bridge's end -----------------------------------------------------------------------------------------------

  #onClosed(close: CloseRecord): void {
    if (this.#closeHandled) return;
    this.#closeHandled = true;
    const parent = close.reason === "protocol" ? "protocol_error" : close.parentReason;
    if (parent !== "parent_shutdown" && parent !== "replaced") {
      const key = photoKey(close.parentReason, close.exit);
      errorReporter.persist(
        "bridge_closed",
        `${close.parentReason ?? "unknown"} · ${close.reason.slice(0, 64)}${close.exit ? ` · ${close.exit.kind.slice(0, 32)}` : ""}`,
        {
          photoCode: key,
          reason: close.reason,
          parentReason: close.parentReason,
          kind: close.exit?.kind ?? null,
          exitHex: close.exit?.exitHex ?? null,
          missingFile: close.exit?.missingFile ?? null,
          retries: close.exit?.retries ?? null,
          phase: this.state.auth.status,
          pendingCount: close.pendingCommands.length,
          pending: close.pendingCommands.slice(0, 5).join(","),
          ...pageFacts(this.client),
        },
        close.exit !== null,
      );
    }
    this.#stopReads();
    this.#resetReads();
    const unresolved = unresolvedOf(close.pendingCommands).filter((method) => method !== "client.reportErrors");
    const titles = CLOSE_TITLES[parent ?? "other"] ?? CLOSE_TITLES.other;
    const detail = close.exit
      ? "진행 중인 가상 실행은 서버에서 계속되며, 연결 프로그램이 끝난 것만으로 로그아웃되지 않습니다."
      : titles.detail;
    const sentence = unresolvedSentence(unresolved);
    this.#set({
      native: {
        ...this.state.native,
        closedReason: close.reason,
        closedParentReason: close.parentReason,
        closedExit: close.exit,
        unresolvedCommands: unresolved,
      },
    });
    this.#auth({ status: "bridge_closed", notice: [titles.title, detail, sentence].filter(Boolean).join("\n") });
    if ((close.parentReason === "budget_expired" || close.parentReason === "transport_error") && !close.exit) {
      this.#autoReopen();
    }
  }

  #autoReopen(): void {
    const now = Date.now();
    const stored = readJson(KEYS.bridgeAutoReopen, "session");
    const kept = (Array.isArray(stored) ? stored : []).filter(
      (at): at is number => typeof at === "number" && now - at < REOPEN_WINDOW_MS,
    );
    writeJson(KEYS.bridgeAutoReopen, [...kept, now].slice(-REOPEN_KEEP), "session");
    let step = Math.min(kept.length, REOPEN_LADDER_MS.length - 1);
    this.#set({ native: { ...this.state.native, autoReopening: true } });
    const attempt = () => {
      desktop.reopenBridge().then(
        () => this.#reload(),
        () => {
          step = Math.min(step + 1, REOPEN_LADDER_MS.length - 1);
          setTimeout(attempt, REOPEN_LADDER_MS[step]);
        },
      );
    };
    setTimeout(attempt, REOPEN_LADDER_MS[step]);
  }

  #reload(): void {
    writeText(KEYS.autoReopenBoot, String(Date.now()), "session");
    if (typeof location !== "undefined") location.reload();
  }

  /** The operator's own reopen: at once; a failure keeps the page and tells why. */
  async reopenBridge(): Promise<{ ok: boolean; kind?: string; at: number }> {
    try {
      await desktop.reopenBridge();
      this.#reload();
      return { ok: true, at: Date.now() };
    } catch (failure) {
      const { kind, missingFile } = reopenFailureKind((failure as Error).message);
      const exit = this.state.native.closedExit;
      const same = exit?.kind === kind;
      const closedExit: ExitFacts = {
        kind,
        missingFile,
        exitCode: same ? (exit?.exitCode ?? null) : null,
        exitHex: same ? (exit?.exitHex ?? null) : null,
        sinceSpawnMs: exit?.sinceSpawnMs ?? null,
        retries: exit?.retries ?? 0,
      };
      this.#set({ native: { ...this.state.native, closedExit } });
      return { ok: false, kind, at: Date.now() };
    }
  }

  async #opener(open: () => Promise<unknown>): Promise<{ ok: boolean; kind?: string; at: number }> {
    try {
      await open();
      return { ok: true, at: Date.now() };
    } catch {
      return { ok: false, kind: this.state.native.closedExit?.kind ?? "unknown", at: Date.now() };
    }
  }

  openInstallPage = () => this.#opener(desktop.openDownloadPage);
  openWindowsUpdate = () => this.#opener(desktop.openWindowsUpdate);
  openWindowsSecurity = () => this.#opener(desktop.openWindowsSecurity);

  /** The server's time now, from the last reply that carried it. */
  now(): number {
    const clock = this.state.serverClock;
    return clock ? clock.server + (Date.now() - clock.local) : Date.now();
  }
}

export const emptyFeed = (): Feed => ({
  connection: "not_linked",
  serverTime: null,
  lastReceivedAt: null,
  link: null,
  tables: [],
  totalTables: 0,
  fetchedAt: 0,
  fetchError: null,
});
