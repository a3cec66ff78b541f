import { createStore, type StoreApi } from "zustand/vanilla";
import * as desktop from "../client/desktop";
import type { NativeClient } from "../client/nativeClient";
import { errorReporter } from "./errorReports";
import { Presence } from "./presence";
import { type OpenOutcome, SessionBridge } from "./sessionBridge";
import { SessionDevice } from "./sessionDevice";
import type { SessionHost } from "./sessionHost";
import { type ReadKind, SessionReads } from "./sessionReads";
import { SessionSignIn } from "./sessionSignIn";
import type { SessionState } from "./sessionTypes";
import { emptyRecovery, StartRecords } from "./startRecords";
import { KEYS, readText, removeKey } from "./storage";
import { readLegacyRules, readView, type StoredView } from "./storedView";

export { reasonOfCode } from "./sessionSignIn";
export type {
  AnonymousReason,
  AuthStatus,
  NativeState,
  Profile,
  SessionState,
  VirtualSession,
} from "./sessionTypes";
export { ACTIVE_SESSION_STATES, emptyFeed } from "./sessionTypes";

const AUTO_BOOT_WINDOW_MS = 180_000;

/**
 * The store's side of sign-in: boot, connect, log out, the reads while connected and the bridge's end. Each of these
 * is a part of its own; this class holds the store they share and is what the screens hold.
 */
export class SessionController {
  readonly store: StoreApi<SessionState>;
  readonly client: NativeClient | null;
  readonly presence: Presence;
  readonly records: StartRecords | null;
  readonly #reads: SessionReads;
  readonly #signIn: SessionSignIn;
  readonly #bridge: SessionBridge;
  readonly #device: SessionDevice;
  #runningMode: () => "real" | "virtual" | null = () => null;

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
          write: (recovery) => this.store.setState({ recovery }),
        })
      : null;
    const host: SessionHost = {
      client,
      presence: this.presence,
      records: this.records,
      state: () => this.store.getState(),
      set: (patch) => this.store.setState(patch),
      auth: (auth) =>
        this.store.setState({ auth: { profile: null, notice: null, reason: null, ...auth } as SessionState["auth"] }),
    };
    this.#reads = new SessionReads(host, () => this.#runningMode());
    this.#bridge = new SessionBridge(host, this.#reads);
    this.#signIn = new SessionSignIn(host, this.#reads, () => this.#bridge.closeHandled);
    this.#device = new SessionDevice(host, () => this.reload("rules"));
    if (client) {
      client.onSnapshot((snapshot) => this.#signIn.onSnapshot(snapshot));
      client.onClosed((close) => this.#bridge.onClosed(close));
      errorReporter.sinks = {
        send: (entries) => client.reportErrors(entries),
        ...(desktop.desktopAvailable() && { native: desktop.reportOffline }),
      };
    }
    if (typeof window !== "undefined") {
      window.addEventListener("self-session-expired", (event) => this.#signIn.signedOut((event as CustomEvent).detail));
    }
  }

  get state(): SessionState {
    return this.store.getState();
  }

  /** Lets the presence report say whether a run is going. */
  watchRunMode(read: () => "real" | "virtual" | null): void {
    this.#runningMode = read;
  }

  // Sign-in --------------------------------------------------------------------------------------------------------

  boot(): Promise<void> {
    return this.#signIn.boot();
  }

  connect(code: string): Promise<void> {
    return this.#signIn.connect(code);
  }

  logout(): Promise<void> {
    return this.#signIn.logout();
  }

  /** Logout pending: ask again; otherwise boot again. */
  retryNative(): Promise<void> {
    return this.#signIn.retryNative();
  }

  retryBoot = () => this.boot();

  /** Signs this device in to another account: the current one is logged out first. */
  connectReplacing(code: string): Promise<void> {
    return this.#signIn.connectReplacing(code);
  }

  /** Reads one slice again at once, while connected; a read of that kind on its way is not doubled. */
  reload(kind: ReadKind): Promise<void> {
    return this.#reads.reload(kind);
  }

  // What this device kept -------------------------------------------------------------------------------------------

  setView(patch: Partial<StoredView>): void {
    this.#device.setView(patch);
  }

  get selectedRule(): string | null {
    return this.state.view.selectedRuleId;
  }

  dismissLegacyDraft(id: string): void {
    this.#device.dismissLegacyDraft(id);
  }

  /** Saves a draft as a rule of the server; once the server took it, the draft goes and the rules are read again. */
  saveLegacyDraft(id: string): Promise<void> {
    return this.#device.saveLegacyDraft(id);
  }

  // The bridge's end -----------------------------------------------------------------------------------------------

  /** The operator's own reopen: at once; a failure keeps the page and tells why. */
  reopenBridge(): Promise<OpenOutcome> {
    return this.#bridge.reopen();
  }

  openInstallPage = () => this.#bridge.open(desktop.openDownloadPage);
  openWindowsUpdate = () => this.#bridge.open(desktop.openWindowsUpdate);
  openWindowsSecurity = () => this.#bridge.open(desktop.openWindowsSecurity);

  /** The server's time now, from the last reply that carried it. */
  now(): number {
    const clock = this.state.serverClock;
    return clock ? clock.server + (Date.now() - clock.local) : Date.now();
  }
}
