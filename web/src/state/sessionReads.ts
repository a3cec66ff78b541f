import type { ApiError } from "../client/errors";
import type { SessionHost } from "./sessionHost";
import { ACTIVE_SESSION_STATES, asProfile, emptyFeed, type SessionState, type VirtualSession } from "./sessionTypes";
import { emptyRecovery } from "./startRecords";

const FEED_ACTIVE_MS = 3_000;
const FEED_IDLE_MS = 15_000;
const SESSION_ACTIVE_MS = 2_000;
const SESSION_IDLE_MS = 10_000;
const HEARTBEAT_MS = 30_000;

export type ReadKind = "feed" | "rules" | "account" | "session";

function asSession(value: unknown): VirtualSession | null {
  const fields = value as Partial<VirtualSession> | null;
  return fields && typeof fields.id === "string" && typeof fields.state === "string"
    ? (fields as VirtualSession)
    : null;
}

/**
 * The reads while connected: the feed and the current run, polled while the page is seen; the rules and the account,
 * read on connecting and on demand; and the presence heartbeat. Stopping them ends every timer they set, and any
 * timer handed to `later`.
 */
export class SessionReads {
  readonly #host: SessionHost;
  readonly #runningMode: () => "real" | "virtual" | null;
  #generation = 0;
  #timers: ReturnType<typeof setTimeout>[] = [];
  #onVisible: (() => void) | null = null;
  /** The reads of the current connection, for the screens' reload actions. */
  #reads: Record<ReadKind, () => Promise<void>> | null = null;

  constructor(host: SessionHost, runningMode: () => "real" | "virtual" | null) {
    this.#host = host;
    this.#runningMode = runningMode;
  }

  /** Runs work after ms, unless the reads are stopped first. */
  later(ms: number, work: () => void): void {
    this.#timers.push(setTimeout(work, ms));
  }

  stop(): void {
    this.#generation += 1;
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers = [];
    this.#host.records?.stop();
    if (this.#onVisible && typeof document !== "undefined") {
      document.removeEventListener("visibilitychange", this.#onVisible);
    }
    this.#onVisible = null;
    this.#reads = null;
  }

  /** Forgets what the reads of a connection gave. */
  reset(): void {
    this.#host.set({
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

  /** Reads one slice again at once, while connected; a read of that kind on its way is not doubled. */
  reload(kind: ReadKind): Promise<void> {
    return this.#reads?.[kind]() ?? Promise.resolve();
  }

  /** Whether a virtual run on the server, or a run of this page, is going on. */
  get #runActive(): boolean {
    const session = this.#host.state().session;
    return (session !== null && ACTIVE_SESSION_STATES.has(session.state)) || this.#runningMode() !== null;
  }

  start(): void {
    this.stop();
    const host = this.#host;
    const generation = this.#generation;
    const client = host.client;
    if (!client) return;
    const current = () => generation === this.#generation && host.state().auth.status === "connected";
    const visible = () => typeof document === "undefined" || document.visibilityState !== "hidden";
    const quiet = (failure: unknown) => !current() || (failure as ApiError).isAuth;

    const readFeed = async () => {
      try {
        const feed = await client.feed();
        if (!current()) return;
        host.set({ feed });
        const serverTime = Date.parse(feed.serverTime ?? "");
        if (Number.isFinite(serverTime)) host.set({ serverClock: { server: serverTime, local: Date.now() } });
      } catch (failure) {
        if (quiet(failure)) return;
        const last = host.state().feed;
        const message = (failure as Error).message;
        if (last) host.set({ feed: { ...last, connection: "unreachable", fetchError: message } });
      }
    };

    const readSession = async () => {
      try {
        const next = asSession(await client.currentSession());
        if (!current()) return;
        const previous = host.state().session;
        if (next) {
          host.set({ session: next, sessionError: null });
        } else if (previous && ACTIVE_SESSION_STATES.has(previous.state)) {
          // The run that was going on is no longer current: read how it ended.
          let ended: VirtualSession;
          try {
            ended = asSession(await client.getSession(previous.id)) ?? { ...previous, state: "stopped" };
          } catch {
            ended = { ...previous, state: "stopped" };
          }
          if (current()) host.set({ session: ended, sessionError: null });
        } else {
          host.set({ sessionError: null });
        }
      } catch (failure) {
        if (!quiet(failure)) host.set({ sessionError: (failure as Error).message });
      }
    };

    /** A slice read once on connecting and on demand: its value, its loading flag and its error text. */
    const slice =
      (read: () => Promise<unknown>, value: "rules" | "account", loading: "rulesLoading" | "accountLoading") =>
      async () => {
        const error = value === "rules" ? "rulesError" : "accountError";
        if (host.state()[loading]) return;
        host.set({ [loading]: true });
        try {
          const data = await read();
          if (current()) host.set({ [value]: data, [error]: null } as Partial<SessionState>);
        } catch (failure) {
          if (!quiet(failure)) host.set({ [error]: (failure as Error).message });
        } finally {
          if (current()) host.set({ [loading]: false });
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
      await host.presence.beat({ visible: visible(), running: this.#runningMode() }, (body) => client.heartbeat(body));
      if (current() && visible()) {
        client
          .profile()
          .then((profile) => current() && host.set({ auth: { ...host.state().auth, profile: asProfile(profile) } }))
          .catch(() => {});
      }
      this.later(HEARTBEAT_MS, () => void beat());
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
    host.set({ feed: host.state().feed ?? { ...emptyFeed(), connection: "loading" } });
    void readRules();
    void readAccount();
    void feedTick();
    void sessionTick();
    void host.records?.load();
    void beat();
  }
}
