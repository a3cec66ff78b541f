import type { CloseRecord } from "../client/bridgeClient";
import * as desktop from "../client/desktop";
import { type ExitFacts, photoKey, reopenFailureKind } from "../client/exitFacts";
import { errorReporter } from "./errorReports";
import { pageFacts, type SessionHost } from "./sessionHost";
import type { SessionReads } from "./sessionReads";
import { CLOSE_TITLES, unresolvedOf, unresolvedSentence } from "./sessionTexts";
import { KEYS, readJson, writeJson, writeText } from "./storage";

const REOPEN_LADDER_MS = [0, 5_000, 15_000, 30_000, 60_000];
const REOPEN_WINDOW_MS = 600_000;
const REOPEN_KEEP = 10;

export type OpenOutcome = { ok: boolean; kind?: string; at: number };

/** The bridge's end: what the page shows and reports when it closes, and opening it again, by itself or on demand. */
export class SessionBridge {
  readonly #host: SessionHost;
  readonly #reads: SessionReads;
  #closeHandled = false;

  constructor(host: SessionHost, reads: SessionReads) {
    this.#host = host;
    this.#reads = reads;
  }

  /** Whether the bridge's close was handled (and reported) already. */
  get closeHandled(): boolean {
    return this.#closeHandled;
  }

  onClosed(close: CloseRecord): void {
    if (this.#closeHandled) return;
    this.#closeHandled = true;
    const host = this.#host;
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
          phase: host.state().auth.status,
          pendingCount: close.pendingCommands.length,
          pending: close.pendingCommands.slice(0, 5).join(","),
          ...pageFacts(host.client),
        },
        close.exit !== null,
      );
    }
    this.#reads.stop();
    this.#reads.reset();
    const unresolved = unresolvedOf(close.pendingCommands).filter((method) => method !== "client.reportErrors");
    const titles = CLOSE_TITLES[parent ?? "other"] ?? CLOSE_TITLES.other;
    const detail = close.exit
      ? "진행 중인 가상 실행은 서버에서 계속되며, 연결 프로그램이 끝난 것만으로 로그아웃되지 않습니다."
      : titles.detail;
    const sentence = unresolvedSentence(unresolved);
    host.set({
      native: {
        ...host.state().native,
        closedReason: close.reason,
        closedParentReason: close.parentReason,
        closedExit: close.exit,
        unresolvedCommands: unresolved,
      },
    });
    host.auth({ status: "bridge_closed", notice: [titles.title, detail, sentence].filter(Boolean).join("\n") });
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
    this.#host.set({ native: { ...this.#host.state().native, autoReopening: true } });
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
  async reopen(): Promise<OpenOutcome> {
    try {
      await desktop.reopenBridge();
      this.#reload();
      return { ok: true, at: Date.now() };
    } catch (failure) {
      const { kind, missingFile } = reopenFailureKind((failure as Error).message);
      const exit = this.#host.state().native.closedExit;
      const same = exit?.kind === kind;
      const closedExit: ExitFacts = {
        kind,
        missingFile,
        exitCode: same ? (exit?.exitCode ?? null) : null,
        exitHex: same ? (exit?.exitHex ?? null) : null,
        sinceSpawnMs: exit?.sinceSpawnMs ?? null,
        retries: exit?.retries ?? 0,
      };
      this.#host.set({ native: { ...this.#host.state().native, closedExit } });
      return { ok: false, kind, at: Date.now() };
    }
  }

  /** Opens a page of the system that helps with a bridge that does not start; a failure names the last exit's kind. */
  async open(open: () => Promise<unknown>): Promise<OpenOutcome> {
    try {
      await open();
      return { ok: true, at: Date.now() };
    } catch {
      return { ok: false, kind: this.#host.state().native.closedExit?.kind ?? "unknown", at: Date.now() };
    }
  }
}
