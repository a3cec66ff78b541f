import type { LeagueEntry } from "../../domain/ai";
import type { AiParts } from "./aiTypes";

const DETAIL_FRESH_MS = 60_000;
const DETAILS_KEPT = 6;

/** An AI's detail: its full decisions and equity, read on demand and kept for the few AIs looked at last. */
export class AiDetails {
  readonly #parts: AiParts;
  readonly #loading = new Set<string>();

  constructor(parts: AiParts) {
    this.#parts = parts;
  }

  /** `anew`: read it even when the cached detail is less than a minute old. */
  async load(aiId: string, { anew = false } = {}): Promise<void> {
    const client = this.#parts.client();
    const cached = this.#parts.state().details[aiId];
    const fresh = !anew && cached !== undefined && this.#parts.now() - cached.at < DETAIL_FRESH_MS;
    if (!client || this.#loading.has(aiId) || fresh) return;
    this.#loading.add(aiId);
    try {
      const reply = (await client.call("ai.get", { aiId })) as { entry?: Record<string, unknown> } | null;
      const entry = reply?.entry;
      const profile = entry?.profile as Record<string, unknown> | undefined;
      if (!entry || profile?.id !== aiId || !Array.isArray(entry.decisions) || !Array.isArray(entry.equity)) return;
      const details = {
        ...this.#parts.state().details,
        [aiId]: {
          decisions: entry.decisions as LeagueEntry["decisions"],
          equity: entry.equity as LeagueEntry["equity"],
          at: this.#parts.now(),
        },
      };
      const kept = Object.entries(details)
        .sort((a, b) => b[1].at - a[1].at)
        .slice(0, DETAILS_KEPT);
      this.#parts.set({ details: Object.fromEntries(kept) });
    } catch {
      // A later selection reads it again.
    } finally {
      this.#loading.delete(aiId);
    }
  }
}
