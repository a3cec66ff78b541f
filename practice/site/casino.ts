// The practice tables: seeded rounds dealt at a settable pace, the player's stakes, the wallet, and the ledger of
// every stake taken and every payout made, which tests read as the independent record of what was bet.
import type { Outcome } from "../../web/src/domain/baccarat";
import { mulberry32, type RandomSource, randomIndex } from "../../web/src/domain/random";
import { Dealer, type DealtCard, type DealtRound } from "../dealer/dealer";

const RED_NUMBERS = new Set([1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36]);
/** A number as the colour it falls on: red as Banker's letter, black as Player's, zero as a tie. */
const colourLetter = (n: number): Outcome => (n === 0 ? "T" : RED_NUMBERS.has(n) ? "B" : "P");

export const SPOTS = ["Player", "Banker", "Tie", "PlayerPair", "BankerPair"] as const;
export type Spot = (typeof SPOTS)[number];
export type Phase = "betting" | "dealing" | "result" | "shuffling";

export interface Pace {
  bettingMs: number;
  cardMs: number;
  resultMs: number;
  shuffleMs: number;
}

export const REAL_PACE: Pace = { bettingMs: 15_000, cardMs: 900, resultMs: 3_000, shuffleMs: 8_000 };

export interface TableSetup {
  /** The table's id on the page, without the prefix that the host adds. */
  pageId: string;
  name: string;
  min: number;
  max: number;
  /** A roulette wheel in place of a baccarat shoe: each round spins a number from 0 to 36. */
  game?: "roulette";
  /** Practice: the wheel's row does not say which game it runs, so that only its name tells it is a wheel. */
  unmarked?: boolean;
}

export interface TableView extends TableSetup {
  phase: Phase;
  roundId: string;
  shoe: number;
  round: number;
  /** When the round opened, in milliseconds of the epoch; the game clock shows it. */
  openedAt: number | null;
  /** When betting closes, in milliseconds of the epoch; null outside betting. */
  closesAt: number | null;
  cards: DealtCard[];
  result: { winner: Outcome; player: number; banker: number; natural: boolean; number?: number } | null;
  /** The player's own stake on each spot in this round. */
  stakes: Record<Spot, number>;
  /** Outcomes of the shoe so far, oldest first. */
  beads: Outcome[];
  /** A roulette wheel's past numbers, oldest first, as its page lists them (the last 30, not the one on show). */
  spins: number[];
  /** A roulette wheel's statistics: how often each number came in its last `games` spins, the one on show included. */
  wheelStats: { games: number; counts: number[] } | null;
}

export interface LedgerBet {
  at: string;
  tableId: string;
  roundId: string;
  spot: Spot;
  amount: number;
}
export interface LedgerPayout {
  at: string;
  tableId: string;
  roundId: string;
  winner: Outcome;
  staked: number;
  amount: number;
}
export type RefusalReason = "untrusted" | "closed" | "funds" | "below_min" | "over_max" | "bad_request";
export interface LedgerRefusal {
  at: string;
  tableId: string | null;
  roundId: string | null;
  spot: string | null;
  amount: number | null;
  reason: RefusalReason;
}
/** A round as the table dealt it, so that a test can hold what reached the product against it. */
export interface DealtRecord {
  at: string;
  tableId: string;
  roundId: string;
  winner: Outcome;
  player: number;
  banker: number;
  natural: boolean;
  cards: DealtCard[];
  /** The number a roulette wheel gave. */
  number?: number;
}
export interface Ledger {
  startBalance: number;
  balance: number;
  bets: LedgerBet[];
  payouts: LedgerPayout[];
  refusals: LedgerRefusal[];
  /** Every round dealt, oldest first, at most `KEPT_ROUNDS`. */
  rounds: DealtRecord[];
}

const KEPT_ROUNDS = 5_000;

/** What a winning stake returns, the stake included; a losing one returns nothing. */
export function payout(spot: Spot, stake: number, round: Pick<DealtRound, "winner" | "player" | "banker">): number {
  switch (spot) {
    case "Player":
      return round.winner === "P" ? stake * 2 : round.winner === "T" ? stake : 0;
    case "Banker":
      return round.winner === "B" ? stake + Math.floor((stake * 95) / 100) : round.winner === "T" ? stake : 0;
    case "Tie":
      return round.winner === "T" ? stake * 9 : 0;
    case "PlayerPair":
      return round.player.pair ? stake * 12 : 0;
    case "BankerPair":
      return round.banker.pair ? stake * 12 : 0;
  }
}

const noStakes = (): Record<Spot, number> => ({ Player: 0, Banker: 0, Tie: 0, PlayerPair: 0, BankerPair: 0 });

export interface CasinoOptions {
  seed: number;
  tables: TableSetup[];
  pace: Pace;
  startBalance: number;
  /** The prefix of the table ids in the ledger: "evo_" or "spd_". */
  idPrefix: string;
  /** The prefix of the round ids, as the vendor writes them: "eui_" on Evolution's tables. */
  roundPrefix?: string;
  /**
   * The speed game names a round by digits alone: the shoe's number followed by the round's number in the shoe in
   * three digits, so that the 45th round of shoe 12 is "12045".
   */
  digitRoundIds?: boolean;
  /**
   * Practice: every table opens its rounds at the same moments, one beat apart, so that several tables take bets at
   * once; otherwise they open one after another and keep out of step.
   */
  inStep?: boolean;
  now?: () => number;
}

/** How many past numbers a wheel's page lists. */
const WHEEL_PAST_SPINS = 30;
/** How many spins a wheel's statistics count. */
const WHEEL_STATS_SPINS = 500;

class Table {
  private readonly dealer: Dealer;
  private readonly wheel: RandomSource;
  // The spins that a wheel's statistics count, oldest first.
  private readonly counted: number[] = [];
  private dealt: DealtRound | null = null;
  private timer: NodeJS.Timeout | null = null;
  view: TableView;

  constructor(
    setup: TableSetup,
    seed: number,
    private readonly casino: Casino,
  ) {
    this.dealer = new Dealer(seed);
    this.wheel = mulberry32(seed ^ 0x5eed);
    this.view = {
      ...setup,
      // The first shoe is still being shuffled until the table opens.
      phase: "shuffling",
      roundId: "",
      shoe: 1,
      round: 0,
      openedAt: null,
      closesAt: null,
      cards: [],
      result: null,
      stakes: noStakes(),
      beads: [],
      spins: [],
      wheelStats: null,
    };
    // A wheel has been spinning before the page is opened: its page shows the numbers it gave and counts them.
    if (setup.game === "roulette") {
      const before = Array.from({ length: WHEEL_STATS_SPINS - 10 }, () => randomIndex(this.wheel, 37));
      this.view.spins = before.slice(-WHEEL_PAST_SPINS);
      this.count(before);
    }
  }

  start(delayMs: number): void {
    this.later(delayMs, () => this.openBetting());
  }

  stop(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Practice: betting on the open round closes `ms` from now, sooner than the pace has it. */
  closeIn(ms: number): boolean {
    if (this.view.phase !== "betting") return false;
    this.stop();
    this.set({ closesAt: this.casino.now() + ms });
    this.later(ms, () => this.deal());
    return true;
  }

  private later(ms: number, step: () => void): void {
    this.timer = setTimeout(step, ms);
  }

  private openBetting(): void {
    const round = this.view.round + 1;
    // The page lists a spin among the past numbers once its round is over, not while its result is on show.
    const spun = this.view.result?.number;
    if (spun !== undefined) this.view.spins = [...this.view.spins, spun].slice(-WHEEL_PAST_SPINS);
    this.set({
      phase: "betting",
      round,
      roundId: this.casino.roundIdOf(this.view.pageId, this.view.shoe, round),
      openedAt: this.casino.now(),
      closesAt: this.casino.now() + this.casino.pace.bettingMs,
      cards: [],
      result: null,
      stakes: noStakes(),
    });
    this.later(this.casino.pace.bettingMs, () => this.deal());
  }

  private deal(): void {
    if (this.view.game === "roulette") {
      this.spin();
      return;
    }
    this.dealt = this.dealer.deal();
    this.set({ phase: "dealing", closesAt: null });
    this.revealCard(0);
  }

  private revealCard(index: number): void {
    const dealt = this.dealt;
    if (!dealt) return;
    if (index >= dealt.cards.length) {
      this.finish(dealt);
      return;
    }
    this.later(this.casino.pace.cardMs, () => {
      this.set({ cards: dealt.cards.slice(0, index + 1) });
      this.revealCard(index + 1);
    });
  }

  private finish(dealt: DealtRound): void {
    this.casino.settle(this.view, dealt);
    this.set({
      phase: "result",
      result: { winner: dealt.winner, player: dealt.player.total, banker: dealt.banker.total, natural: dealt.natural },
      beads: [...this.view.beads, dealt.winner],
    });
    this.later(this.casino.untilOpening(this.casino.pace.resultMs), () =>
      dealt.lastOfShoe ? this.shuffle() : this.openBetting(),
    );
  }

  /** A wheel spins for three cards' time and gives a number; it has no shoe to change. */
  private spin(): void {
    this.set({ phase: "dealing", closesAt: null });
    this.later(this.casino.pace.cardMs * 3, () => {
      const number = randomIndex(this.wheel, 37);
      const winner = colourLetter(number);
      this.casino.settleSpin(this.view, number, winner);
      this.count([number]);
      this.set({
        phase: "result",
        result: { winner, player: 0, banker: 0, natural: false, number },
        beads: [...this.view.beads, winner].slice(-100),
      });
      this.later(this.casino.untilOpening(this.casino.pace.resultMs), () => this.openBetting());
    });
  }

  private shuffle(): void {
    this.set({ phase: "shuffling", shoe: this.view.shoe + 1, round: 0, beads: [], cards: [], result: null });
    this.later(this.casino.untilOpening(this.casino.pace.shuffleMs), () => this.openBetting());
  }

  private count(numbers: readonly number[]): void {
    this.counted.push(...numbers);
    this.counted.splice(0, Math.max(0, this.counted.length - WHEEL_STATS_SPINS));
    const counts = Array.from({ length: 37 }, () => 0);
    for (const number of this.counted) counts[number] = (counts[number] ?? 0) + 1;
    this.view = { ...this.view, wheelStats: { games: this.counted.length, counts } };
  }

  private set(change: Partial<TableView>): void {
    this.view = { ...this.view, ...change };
    this.casino.changed(this.view);
  }
}

export class Casino {
  readonly pace: Pace;
  readonly now: () => number;
  private readonly tables = new Map<string, Table>();
  private readonly listeners = new Set<(table: TableView | null) => void>();
  // Practice: the most that a table's open round takes in all, by page id.
  private readonly roundCaps = new Map<string, { roundId: string; amount: number }>();
  readonly ledger: Ledger;
  // Tables in step open their rounds at this time plus a whole number of beats.
  private startedAt = 0;

  constructor(private readonly options: CasinoOptions) {
    this.pace = options.pace;
    this.now = options.now ?? Date.now;
    this.ledger = {
      startBalance: options.startBalance,
      balance: options.startBalance,
      bets: [],
      payouts: [],
      refusals: [],
      rounds: [],
    };
    options.tables.forEach((setup, index) => {
      this.tables.set(setup.pageId, new Table(setup, options.seed * 1_000 + index + 1, this));
    });
  }

  /** Opens the tables one after another, so that their rounds do not run in step, unless they are to run in step. */
  start(): void {
    this.startedAt = this.now();
    let index = 0;
    for (const table of this.tables.values())
      table.start(this.options.inStep ? 0 : ((index++ % 7) * this.pace.bettingMs) / 7);
  }

  /**
   * How long a table waits before it opens its next round, at the earliest `restMs` from now: that long out of step,
   * else until the next beat. A beat is as long as the longest round (six cards), with a card's time to spare.
   */
  untilOpening(restMs: number): number {
    if (!this.options.inStep) return restMs;
    const beatMs = this.pace.bettingMs + 7 * this.pace.cardMs + this.pace.resultMs;
    const earliest = this.now() + restMs - this.startedAt;
    return Math.ceil(earliest / beatMs) * beatMs - (this.now() - this.startedAt);
  }

  stop(): void {
    for (const table of this.tables.values()) table.stop();
  }

  /** Practice: the round now open on `pageId` stops taking bets in `ms`. False when it is not taking bets. */
  closeBettingIn(pageId: string, ms: number): boolean {
    return this.tables.get(pageId)?.closeIn(ms) ?? false;
  }

  /** Practice: the wallet holds `amount` from now on. */
  setBalance(amount: number): void {
    this.ledger.balance = amount;
    this.changed(null);
  }

  /**
   * Practice: the round now open on `pageId` takes no more than `amount` on all its spots together, though the page
   * shows the table's usual limits; a stake beyond it is refused "over_max".
   */
  capRound(pageId: string, amount: number): void {
    const table = this.tables.get(pageId);
    if (table) this.roundCaps.set(pageId, { roundId: table.view.roundId, amount });
  }

  views(): TableView[] {
    return [...this.tables.values()].map((table) => table.view);
  }

  /** Called with a table that changed, or with null when only the wallet did. */
  subscribe(listener: (table: TableView | null) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  changed(view: TableView | null): void {
    for (const listener of this.listeners) listener(view);
  }

  get idPrefix(): string {
    return this.options.idPrefix;
  }

  roundIdOf(pageId: string, shoe: number, round: number): string {
    if (this.options.digitRoundIds) return `${shoe}${String(round).padStart(3, "0")}`;
    return `${this.options.roundPrefix ?? ""}${pageId}-${shoe}-${round}`;
  }

  private tableId(pageId: string): string {
    return this.options.idPrefix + pageId;
  }

  private time(): string {
    return new Date(this.now()).toISOString();
  }

  /** Takes one stake, as a trusted click on a spot or a message on the page's socket asks. */
  bet(pageId: unknown, roundId: unknown, spot: unknown, amount: unknown): RefusalReason | null {
    const table = typeof pageId === "string" ? this.tables.get(pageId) : undefined;
    const refuse = (reason: RefusalReason) => {
      this.ledger.refusals.push({
        at: this.time(),
        tableId: table ? this.tableId(table.view.pageId) : null,
        roundId: typeof roundId === "string" ? roundId : null,
        spot: typeof spot === "string" ? spot : null,
        amount: typeof amount === "number" ? amount : null,
        reason,
      });
      return reason;
    };
    if (!table || !SPOTS.includes(spot as Spot) || !Number.isSafeInteger(amount) || (amount as number) <= 0) {
      return refuse("bad_request");
    }
    const view = table.view;
    const stake = amount as number;
    if (view.phase !== "betting" || view.roundId !== roundId || (view.closesAt ?? 0) <= this.now())
      return refuse("closed");
    const placed = view.stakes[spot as Spot] + stake;
    if (placed < view.min) return refuse("below_min");
    if (placed > view.max) return refuse("over_max");
    const cap = this.roundCaps.get(view.pageId);
    const roundStaked = SPOTS.reduce((sum, each) => sum + view.stakes[each], 0);
    if (cap?.roundId === view.roundId && roundStaked + stake > cap.amount) return refuse("over_max");
    if (stake > this.ledger.balance) return refuse("funds");

    this.ledger.balance -= stake;
    this.ledger.bets.push({
      at: this.time(),
      tableId: this.tableId(view.pageId),
      roundId: view.roundId,
      spot: spot as Spot,
      amount: stake,
    });
    table.view = { ...view, stakes: { ...view.stakes, [spot as Spot]: placed } };
    this.changed(table.view);
    return null;
  }

  /** Notes a click that the page turned away because no person made it. */
  refuseUntrusted(pageId: unknown, spot: unknown): void {
    this.ledger.refusals.push({
      at: this.time(),
      tableId: typeof pageId === "string" ? this.tableId(pageId) : null,
      roundId: null,
      spot: typeof spot === "string" ? spot.slice(0, 40) : null,
      amount: null,
      reason: "untrusted",
    });
  }

  /** Records a spin; the practice wheels take no stakes. */
  settleSpin(view: TableView, number: number, winner: Outcome): void {
    this.ledger.rounds.push({
      at: this.time(),
      tableId: this.tableId(view.pageId),
      roundId: view.roundId,
      winner,
      player: 0,
      banker: 0,
      natural: false,
      cards: [],
      number,
    });
    if (this.ledger.rounds.length > KEPT_ROUNDS) this.ledger.rounds.shift();
  }

  settle(view: TableView, dealt: DealtRound): void {
    this.ledger.rounds.push({
      at: this.time(),
      tableId: this.tableId(view.pageId),
      roundId: view.roundId,
      winner: dealt.winner,
      player: dealt.player.total,
      banker: dealt.banker.total,
      natural: dealt.natural,
      cards: dealt.cards,
    });
    if (this.ledger.rounds.length > KEPT_ROUNDS) this.ledger.rounds.shift();
    const staked = SPOTS.reduce((sum, spot) => sum + view.stakes[spot], 0);
    if (staked === 0) return;
    const amount = SPOTS.reduce((sum, spot) => sum + payout(spot, view.stakes[spot], dealt), 0);
    this.ledger.balance += amount;
    this.ledger.payouts.push({
      at: this.time(),
      tableId: this.tableId(view.pageId),
      roundId: view.roundId,
      winner: dealt.winner,
      staked,
      amount,
    });
  }
}
