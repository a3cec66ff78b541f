// The engine of a roulette run: always virtual and decided on this page. On each table's open round the chosen
// policy decides; the number that the wheel gives settles the round's bets and moves the table's progression.
import type { Side } from "../baccarat";
import { formatAmount } from "../format";
import { type Bet, type DecisionScope, type EngineOutput, type Ledger, newLedger } from "../live/types";
import type { PatternEntry } from "../strategy";
import {
  advanceStraightSteps,
  axisOfToken,
  decide,
  POLICY_ENGINES,
  type Policy,
  type PolicySettings,
  type RouletteDecision,
} from "./policies";
import { advance, newProgression, type Progression, progressionLadder } from "./progression";
import { settleRoulette } from "./settle";
import { type Axis, COLOUR_WORDS, colourOf } from "./wheel";

export const MAX_NUMBERS = 500;

export interface RouletteBet extends Bet {
  roulette: {
    policy: Policy;
    engine: string;
    token: string | null;
    numbers: number[];
    perNumber: number[];
    unit: number;
    payout: number;
    axis: Axis;
    /** The number that settled it; null while pending or when the round brought none. */
    number: number | null;
  };
}

export interface RouletteTable {
  id: string;
  name: string;
  numbers: number[];
  progression: Progression;
  keptZone: string | null;
  straightSteps: Record<number, number>;
  spins: number;
  decision: RouletteDecision | null;
  lastSettledRound: string | null;
}

export interface RouletteStrategy {
  ladder: readonly number[];
  entries: readonly PatternEntry[];
  reverse: boolean;
}

/** What a bet covers, as its log line writes it: the bet's token, or each number with its amount. */
export function coverText(bet: RouletteBet): string {
  const { token, numbers, perNumber } = bet.roulette;
  if (token) return token;
  return numbers.map((n, index) => `${n}번 ${formatAmount(perNumber[index] ?? 0)}`).join(" · ");
}

export class RouletteEngine {
  readonly ledger: Ledger;
  readonly tables = new Map<string, RouletteTable>();
  bets: RouletteBet[] = [];
  halted = false;
  readonly #scope: DecisionScope;

  constructor(
    readonly settings: PolicySettings,
    readonly strategy: RouletteStrategy,
    startBalance: number,
    scope: DecisionScope,
  ) {
    this.ledger = newLedger(startBalance);
    this.#scope = scope;
  }

  table(id: string, name = id): RouletteTable {
    let table = this.tables.get(id);
    if (!table) {
      table = {
        id,
        name,
        numbers: [],
        progression: newProgression(this.settings.progression),
        keptZone: null,
        straightSteps: {},
        spins: 0,
        decision: null,
        lastSettledRound: null,
      };
      this.tables.set(id, table);
    } else if (name !== id) {
      table.name = name;
    }
    return table;
  }

  /** The numbers a table had before the run, oldest first. */
  seed(id: string, name: string, numbers: readonly number[]): void {
    const table = this.table(id, name);
    if (table.numbers.length === 0) table.numbers = numbers.slice(-MAX_NUMBERS);
    table.spins = table.numbers.length;
  }

  /** A history reading joined the table's numbers: the policies decide on the joined list from now on. */
  reseed(id: string, name: string, numbers: readonly number[]): void {
    const table = this.table(id, name);
    table.numbers = numbers.slice(-MAX_NUMBERS);
  }

  get maxStep(): number {
    return progressionLadder(this.settings.progression, this.strategy.ladder).length;
  }

  /** A round opens: the policy decides, and a bet is placed when it says so and the balance holds it. */
  betsOpen(open: { tableId: string; name: string; roundId: string; at: number }): EngineOutput[] {
    const table = this.table(open.tableId, open.name);
    if (this.halted || !this.#scope.mayDecide(table.id)) return [];
    if (this.bets.some((bet) => bet.tableId === table.id && bet.outcome === "pending")) return [];
    const decision = decide(this.settings, {
      numbers: table.numbers,
      progression: table.progression,
      ladder: this.strategy.ladder,
      entries: this.strategy.entries,
      reverse: this.strategy.reverse,
      keptZone: table.keptZone,
      straightSteps: table.straightSteps,
      spins: table.spins,
    });
    table.decision = decision;
    if (decision.zone !== null) table.keptZone = decision.zone;
    if (!decision.bet || decision.side === null) return [];
    if (decision.total > this.ledger.balance) {
      return [{ type: "log", tone: "warn", text: `[${table.name}] 가상 잔액이 모자라 쉽니다.`, tableId: table.id }];
    }
    const bet = this.#place(table, open, decision, decision.side);
    return [
      { type: "placed", bet },
      {
        type: "log",
        tone: "bet",
        text: `🎡 [${table.name}] ${table.progression.currentStep}단계 ${decision.label} | ${formatAmount(bet.amount)} | ${POLICY_ENGINES[decision.policy]} | ${coverText(bet)}`,
        sub: decision.detail,
        tableId: table.id,
      },
      { type: "sound", sound: "bet" },
    ];
  }

  #place(
    table: RouletteTable,
    open: { roundId: string; at: number },
    decision: RouletteDecision,
    side: Side,
  ): RouletteBet {
    const outsideAxis = decision.token ? axisOfToken(decision.token) : null;
    const bet: RouletteBet = {
      id: `${open.roundId}-${table.id}-r`,
      tableId: table.id,
      roundId: open.roundId,
      side,
      amount: decision.total,
      origin: "auto",
      placedAt: open.at,
      step: table.progression.currentStep,
      system: "martingale",
      matched: POLICY_ENGINES[decision.policy],
      outcome: "pending",
      profit: 0,
      settledAt: null,
      roulette: {
        policy: decision.policy,
        engine: POLICY_ENGINES[decision.policy],
        token: decision.token,
        // A dozen is one bet on its twelve numbers; an outside bet is judged on its axis.
        numbers: outsideAxis ? [] : decision.numbers,
        perNumber: decision.perNumber,
        unit: decision.unit,
        payout: decision.payout,
        axis: outsideAxis ?? this.settings.axis,
        number: null,
      },
    };
    this.bets = [...this.bets, bet].slice(-1_000);
    this.ledger.balance -= bet.amount;
    this.ledger.pending += bet.amount;
    this.ledger.totalStaked += bet.amount;
    return bet;
  }

  /** A round's result: the number joins the table's history and settles its bets; no number refunds them. */
  result(result: {
    tableId: string;
    name: string;
    roundId: string;
    number: number | null;
    at: number;
  }): EngineOutput[] {
    const table = this.table(result.tableId, result.name);
    if (table.lastSettledRound === result.roundId) return [];
    table.lastSettledRound = result.roundId;
    if (result.number !== null) {
      table.numbers = [...table.numbers, result.number].slice(-MAX_NUMBERS);
      table.spins += 1;
    }
    const pending = this.bets.filter(
      (bet) => bet.tableId === table.id && bet.roundId === result.roundId && bet.outcome === "pending",
    );
    if (pending.length === 0) return [];
    const out: EngineOutput[] = [];
    let won = false;
    let net = 0;
    for (const bet of pending) {
      const { verdict, profit } = settleRoulette({ ...bet.roulette, stake: bet.amount, side: bet.side }, result.number);
      bet.outcome = verdict;
      bet.profit = profit;
      bet.settledAt = result.at;
      bet.roulette = { ...bet.roulette, number: result.number };
      this.ledger.pending -= bet.amount;
      this.ledger.balance += bet.amount + profit;
      this.ledger.profit += profit;
      if (verdict === "won") this.ledger.wins += 1;
      else if (verdict === "lost") this.ledger.losses += 1;
      else this.ledger.pushes += 1;
      won ||= verdict === "won";
      net += profit;
    }
    this.bets = [...this.bets];
    if (result.number === null) {
      out.push({ type: "log", tone: "settle", text: `🧾 [${table.name}] 결과 없음(돌려줌)`, tableId: table.id });
      out.push({ type: "settled", bets: pending });
      return out;
    }
    const straight = pending.find((bet) => bet.roulette.policy === "straight");
    if (straight && this.settings.progression === "martingale" && !this.settings.straightResetAll) {
      table.straightSteps = advanceStraightSteps(
        table.straightSteps,
        straight.roulette.numbers,
        result.number,
        this.maxStep,
      );
    }
    table.progression = advance(table.progression, this.strategy.ladder, won);
    const colour = COLOUR_WORDS[colourOf(result.number)];
    const verdictText = won ? `적중(+${formatAmount(net)})` : `미적중(${formatAmount(net)})`;
    out.push({
      type: "log",
      tone: "settle",
      text: `🧾 [${table.name}] ${result.number} ${colour} → ${verdictText}`,
      tableId: table.id,
    });
    out.push({ type: "settled", bets: pending });
    out.push({ type: "effect", tableId: table.id, tone: won ? "win" : "lose", delta: net });
    if (won) out.push({ type: "sound", sound: "cash" });
    return out;
  }

  /** Back to step 1, as the money card's reset asks. */
  resetStep(tableId: string): void {
    const table = this.table(tableId);
    table.progression = newProgression(this.settings.progression);
    table.straightSteps = {};
  }

  halt(): void {
    this.halted = true;
  }
}
