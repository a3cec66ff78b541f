// The vendor's screen at times takes a lost stake off the shown balance only with the next win. This estimate says
// how many lost stakes, and how much, the shown balance has apparently not deducted yet, from the balance readings
// around each settled round and each bet the vendor accepted that is none of ours.

export interface ScreenPending {
  count: number;
  amount: number;
  since: number | null;
}

export const KEEP_MS = 10_800_000;
const NO_SEND_MS = 25_000;
const HAND_START_MS = 30_000;
const HAND_WIN_MS = 60_000;
const HAND_END_MS = 25_000;
const JOIN_MS = 20_000;
const BEFORE_MS = 3_000;
const AFTER_MS = 12_000;

interface Item {
  start: number;
  end: number;
  stake: number;
  /** null while a hand bet's outcome is not known yet. */
  profit: number | null;
}

type Record =
  | { kind: "balance"; at: number; amount: number }
  | { kind: "sent"; at: number; orderId: string; tableId: string; roundId: string | null }
  | { kind: "settled"; at: number; tableId: string; roundId: string; stake: number; payout: number }
  | { kind: "win"; at: number; tableId: string; roundId: string | null; amount: number }
  | { kind: "hand"; at: number; tableId: string; roundId: string | null; amount: number };

/** Keeps the records the estimate reads, each for three hours, and works the estimate out on demand. */
export class ScreenPendingEstimate {
  #records: Record[] = [];
  readonly #sent = new Set<string>();
  #lastBalance: number | null = null;

  #keep(record: Record): void {
    this.#records.push(record);
    const cutoff = record.at - KEEP_MS;
    if ((this.#records[0]?.at ?? cutoff) < cutoff) this.#records = this.#records.filter((entry) => entry.at >= cutoff);
  }

  /** A balance reading (not a jump); one equal to the previous reading adds nothing. */
  balance(amount: number, at: number): void {
    if (amount === this.#lastBalance) return;
    this.#lastBalance = amount;
    this.#keep({ kind: "balance", at, amount });
  }

  /** The first page send result of an order that is not a cancel: its send time. */
  sent(orderId: string, tableId: string, roundId: string | null, at: number): void {
    if (this.#sent.has(orderId)) return;
    this.#sent.add(orderId);
    this.#keep({ kind: "sent", at, orderId, tableId, roundId });
  }

  settled(tableId: string, roundId: string, stake: number, payout: number, at: number): void {
    this.#keep({ kind: "settled", at, tableId, roundId, stake, payout });
  }

  win(tableId: string, roundId: string | null, amount: number, at: number): void {
    this.#keep({ kind: "win", at, tableId, roundId, amount });
  }

  /** A bet the vendor accepted that matched none of ours. */
  hand(tableId: string, roundId: string | null, amount: number, at: number): void {
    if (amount > 0) this.#keep({ kind: "hand", at, tableId, roundId, amount });
  }

  #items(now: number): Item[] {
    const items: Item[] = [];
    const rounds = new Map<string, { sends: number[]; settles: number[]; stake: number; payout: number }>();
    for (const record of this.#records) {
      if (record.kind !== "settled") continue;
      const key = `${record.tableId}|${record.roundId}`;
      const round = rounds.get(key) ?? { sends: [], settles: [], stake: 0, payout: record.payout };
      round.settles.push(record.at);
      round.stake += record.stake;
      rounds.set(key, round);
    }
    for (const record of this.#records) {
      if (record.kind !== "sent" || record.roundId === null) continue;
      rounds.get(`${record.tableId}|${record.roundId}`)?.sends.push(record.at);
    }
    for (const round of rounds.values()) {
      const end = Math.max(...round.settles);
      const start = round.sends.length > 0 ? Math.min(...round.sends) : Math.min(...round.settles) - NO_SEND_MS;
      items.push({ start, end, stake: round.stake, profit: round.payout - round.stake });
    }
    for (const hand of this.#records) {
      if (hand.kind !== "hand") continue;
      const win = this.#records.find(
        (record) =>
          record.kind === "win" &&
          record.tableId === hand.tableId &&
          record.roundId === hand.roundId &&
          record.at >= hand.at &&
          record.at <= hand.at + HAND_WIN_MS,
      );
      const start = hand.at - HAND_START_MS;
      if (win && win.kind === "win")
        items.push({ start, end: win.at, stake: hand.amount, profit: win.amount - hand.amount });
      else if (now - hand.at >= HAND_WIN_MS)
        items.push({ start, end: hand.at + HAND_END_MS, stake: hand.amount, profit: -hand.amount });
      else items.push({ start, end: hand.at + HAND_END_MS, stake: hand.amount, profit: null });
    }
    return items.sort((a, b) => a.start - b.start);
  }

  #readingAtOrBefore(at: number): number | null {
    let found: number | null = null;
    for (const record of this.#records) if (record.kind === "balance" && record.at <= at) found = record.amount;
    return found;
  }

  estimate(now: number): ScreenPending {
    const clusters: Item[][] = [];
    let latestEnd = Number.NEGATIVE_INFINITY;
    for (const item of this.#items(now)) {
      const current = clusters.at(-1);
      if (current && item.start <= latestEnd + JOIN_MS) current.push(item);
      else clusters.push([item]);
      latestEnd = Math.max(latestEnd, item.end);
    }
    let carried: { amount: number; at: number }[] = [];
    let previousAfter: number | null = null;
    for (const cluster of clusters) {
      const start = Math.min(...cluster.map((item) => item.start));
      const end = Math.max(...cluster.map((item) => item.end));
      if (end > now - AFTER_MS || cluster.some((item) => item.profit === null)) break;
      const carriedTotal = carried.reduce((sum, entry) => sum + entry.amount, 0);
      const before = this.#readingAtOrBefore(start - BEFORE_MS) ?? previousAfter;
      const after = this.#readingAtOrBefore(end + AFTER_MS);
      // The screen caught up between two clusters: what was carried is deducted now.
      if (carried.length > 0 && before !== null && previousAfter !== null && before - previousAfter === -carriedTotal)
        carried = [];
      if (before === null || after === null) {
        carried = [];
      } else {
        const change = after - before;
        const profit = cluster.reduce((sum, item) => sum + (item.profit ?? 0), 0);
        const win = cluster.some((item) => (item.profit ?? 0) > 0);
        const lost = cluster.filter((item) => item.profit === -item.stake);
        const lostTotal = lost.reduce((sum, item) => sum + item.stake, 0);
        const dip = this.#records.some(
          (record) =>
            record.kind === "balance" &&
            record.at >= start - BEFORE_MS &&
            record.at <= end + AFTER_MS &&
            record.amount < before,
        );
        if (win && change === profit - carried.reduce((sum, entry) => sum + entry.amount, 0)) carried = [];
        else if (change === profit) {
          // The screen took off what it should: the carried list stands.
        } else if (!win && lost.length > 0 && dip && change === profit + lostTotal)
          carried = [...carried, ...lost.map((item) => ({ amount: item.stake, at: item.start }))];
        else carried = [];
      }
      if (after !== null) previousAfter = after;
    }
    if (carried.length === 0) return { count: 0, amount: 0, since: null };
    return {
      count: carried.length,
      amount: carried.reduce((sum, entry) => sum + entry.amount, 0),
      since: Math.min(...carried.map((entry) => entry.at)),
    };
  }
}
