import type { ApiError } from "../client/errors";
import type { SessionHost } from "./sessionHost";
import { ruleBody, type StoredView, writeLegacyRules, writeView } from "./storedView";

/** What this device kept: the view settings, and the rule drafts of an older version until saved or thrown away. */
export class SessionDevice {
  readonly #host: SessionHost;
  readonly #reloadRules: () => Promise<void>;

  constructor(host: SessionHost, reloadRules: () => Promise<void>) {
    this.#host = host;
    this.#reloadRules = reloadRules;
  }

  setView(patch: Partial<StoredView>): void {
    const view = { ...this.#host.state().view, ...patch };
    writeView(view);
    this.#host.set({ view });
  }

  dismissLegacyDraft(id: string): void {
    const legacyDrafts = this.#host.state().legacyDrafts.filter((rule) => rule.id !== id);
    writeLegacyRules(legacyDrafts);
    this.#host.set({ legacyDrafts, legacyError: null });
  }

  /** Saves a draft as a rule of the server; once the server took it, the draft goes and the rules are read again. */
  async saveLegacyDraft(id: string): Promise<void> {
    const host = this.#host;
    const client = host.client;
    const state = host.state();
    const rule = state.legacyDrafts.find((each) => each.id === id);
    if (!client || !rule || state.legacySaving || state.auth.status !== "connected") return;
    host.set({ legacySaving: id, legacyError: null });
    try {
      await client.createRule(ruleBody(rule));
      this.dismissLegacyDraft(id);
      void this.#reloadRules();
    } catch (failure) {
      host.set({ legacyError: (failure as ApiError).message || "요청을 처리하지 못했습니다." });
    } finally {
      host.set({ legacySaving: null });
    }
  }
}
