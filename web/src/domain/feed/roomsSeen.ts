// Which vendors' rooms the vendor window shows: the run journal notes when a vendor's rooms begin to send events
// and which vendor the latest event came from.

export type RoomsProvider = "evolution" | "pragmatic";

export interface JournalLine {
  kind: "rooms_seen" | "screen";
  detail: string;
}

const WINDOW_MS = 120_000;

/** Evolution's tables are named so by their provider or their id; every other table counts as the other vendor. */
export const roomsProviderOf = (tableId: string, provider?: string): RoomsProvider =>
  provider === "evolution" || tableId.startsWith("evo_") ? "evolution" : "pragmatic";

export class RoomsSeen {
  readonly #lastEventAt = new Map<string, { provider: RoomsProvider; at: number }>();
  #screen: RoomsProvider | null = null;

  /** The journal lines that an event on these tables writes, the last table being the latest. */
  note(tables: readonly { id: string; provider?: string }[], now: number): JournalLine[] {
    for (const [id, seen] of this.#lastEventAt) if (now - seen.at >= WINDOW_MS) this.#lastEventAt.delete(id);
    const before = new Set([...this.#lastEventAt.values()].map((seen) => seen.provider));
    for (const table of tables) {
      this.#lastEventAt.set(table.id, { provider: roomsProviderOf(table.id, table.provider), at: now });
    }
    const lines: JournalLine[] = [];
    for (const provider of ["evolution", "pragmatic"] as const) {
      if (before.has(provider)) continue;
      const count = [...this.#lastEventAt.values()].filter((seen) => seen.provider === provider).length;
      if (count > 0) lines.push({ kind: "rooms_seen", detail: `provider=${provider} count=${count}` });
    }
    const latest = tables.at(-1);
    const screen = latest ? roomsProviderOf(latest.id, latest.provider) : this.#screen;
    if (screen !== this.#screen && screen !== null) lines.push({ kind: "screen", detail: `vendor=${screen}` });
    this.#screen = screen;
    return lines;
  }
}
