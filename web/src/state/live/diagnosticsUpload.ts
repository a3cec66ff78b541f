import type { ApiError } from "../../client/errors";
import type { SessionController } from "../session";
import { KEYS, writeText } from "../storage";
import type { LiveStore } from "./liveStore";

const DIAGNOSTICS_MS = 5_000;

/** The diagnostics journal of a recorded run, sent to the server every 5 s while the operator leaves it on. */
export class DiagnosticsUpload {
  readonly #core: LiveStore;
  readonly #session: SessionController;
  #sending = false;

  constructor(core: LiveStore, session: SessionController) {
    this.#core = core;
    this.#session = session;
  }

  start(): void {
    setInterval(() => void this.#tick(), DIAGNOSTICS_MS);
  }

  setEnabled(on: boolean): void {
    writeText(KEYS.diagnostics, on ? "1" : "0");
    this.#core.journal.setEnabled(on);
    this.#core.set({ diagnostics: on });
  }

  /** Sends the journal of the run on the server, one batch at a time. */
  async #tick(): Promise<void> {
    const client = this.#session.client;
    const { journal, state } = this.#core;
    if (!client || this.#sending || !state.diagnostics || state.mode !== "server") return;
    const batch = journal.batch(Date.now());
    if (!batch) return;
    this.#sending = true;
    const entries = batch.entries.map(({ at, kind, data, tableId }) => ({
      at,
      kind,
      data,
      ...(tableId && { tableId }),
    }));
    try {
      const reply = (await client.liveDiagnostics(batch.session, entries)) as { rejected?: unknown };
      const rejected = Array.isArray(reply?.rejected) ? (reply.rejected as { index: number; reason?: string }[]) : [];
      journal.sent(batch.entries, rejected);
    } catch (failure) {
      const error = failure as ApiError;
      journal.failed(batch.entries, { status: error.status, code: error.code, errors: error.errors }, Date.now());
    } finally {
      this.#sending = false;
    }
    const gap = journal.takeGap(Date.now());
    if (gap) journal.record("diag_gap", gap);
  }
}
