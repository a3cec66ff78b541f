import type { Outcome } from "../baccarat";
import { normalise } from "../strategy";
import { derive } from "../strategy/derive";
import { LocalEngine } from "./engine";
import type { Bet, EngineOutput } from "./types";

const SCORES: Record<Outcome, [number, number]> = { P: [7, 5], B: [5, 7], T: [6, 6] };

/** Deals rounds to an engine as the live intake would, keeping each table's shoe history. */
export class EngineDriver {
  readonly engine: LocalEngine;
  readonly hidden = new Set<string>();
  readonly history = new Map<string, Outcome[]>();
  readonly outputs: EngineOutput[] = [];
  #round = 0;
  at = 1_000;

  constructor(config: object, startBalance = 10_000_000) {
    this.engine = new LocalEngine(derive(normalise(config)), startBalance, {
      mayDecide: (tableId) => !this.hidden.has(tableId),
    });
  }

  #keep(outputs: EngineOutput[]): EngineOutput[] {
    this.outputs.push(...outputs);
    return outputs;
  }

  open(tableId: string): Bet | null {
    this.#round += 1;
    this.at += 1_000;
    const history = this.history.get(tableId) ?? [];
    const outputs = this.#keep(
      this.engine.betsOpen({ tableId, name: tableId, roundId: `r${this.#round}`, history: [...history], at: this.at }),
    );
    const placed = outputs.find((output) => output.type === "placed");
    return placed?.type === "placed" ? placed.bet : null;
  }

  close(tableId: string, outcome: Outcome, scores: [number, number] = SCORES[outcome]): Bet[] {
    this.at += 1_000;
    const [player, banker] = scores;
    const outputs = this.#keep(
      this.engine.result({ tableId, name: tableId, roundId: `r${this.#round}`, outcome, player, banker, at: this.at }),
    );
    this.history.set(tableId, [...(this.history.get(tableId) ?? []), outcome]);
    return outputs.flatMap((output) => (output.type === "settled" ? output.bets : []));
  }

  /** One round of one table: the bet it placed, if any, settled by the outcome. */
  play(tableId: string, outcome: Outcome, scores?: [number, number]): Bet | null {
    const bet = this.open(tableId);
    this.close(tableId, outcome, scores);
    return bet;
  }

  /** The steps bet over a run of outcomes, 0 for a round without a bet. */
  steps(tableId: string, outcomes: string): number[] {
    return [...outcomes].map((outcome) => this.play(tableId, outcome as Outcome)?.step ?? 0);
  }

  shuffle(tableId: string): void {
    this.history.set(tableId, []);
    this.#keep(this.engine.shuffle(tableId));
  }

  texts(): string[] {
    return this.outputs.flatMap((output) => (output.type === "log" ? [output.text] : []));
  }

  stops(): string[] {
    return this.outputs.flatMap((output) => (output.type === "stop" ? [output.cause] : []));
  }
}
