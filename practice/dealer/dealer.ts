import { cardValue, handTotal, type Outcome } from "../../web/src/domain/baccarat";
import { mulberry32, type RandomSource, randomIndex } from "../../web/src/domain/random";

/** A card is its rank (A, 2 to 9, "0" for the ten, J, Q, K) followed by its suit (S, H, D, C). */
export interface DealtCard {
  place: "player" | "banker";
  card: string;
}

export interface Hand {
  cards: string[];
  total: number;
  /** The first two cards are of one rank. */
  pair: boolean;
}

export interface DealtRound {
  /** Counted from 1, as is the round within its shoe. */
  shoe: number;
  round: number;
  /** Every card, in the order in which it left the shoe. */
  cards: DealtCard[];
  player: Hand;
  banker: Hand;
  winner: Outcome;
  /** A hand made 8 or 9 with its first two cards. */
  natural: boolean;
  /** The cut card came out: the next round is dealt from a newly shuffled shoe. */
  lastOfShoe: boolean;
}

const DECKS = 8;
const CARDS_BEHIND_CUT = 14;
const DECK = [..."A234567890JQK"].flatMap((rank) => [..."SHDC"].map((suit) => rank + suit));

/** Whether the banker takes a third card, given the value of the player's third card if there was one. */
export function bankerDraws(total: number, playerThird: number | null): boolean {
  if (playerThird === null) return total <= 5;
  if (total <= 2) return true;
  if (total === 3) return playerThird !== 8;
  return total <= 6 && playerThird >= 2 * (total - 3) && playerThird <= 7;
}

function shuffledShoe(random: RandomSource): string[] {
  const shoe: string[] = [];
  for (const card of Array<string[]>(DECKS).fill(DECK).flat()) {
    const position = randomIndex(random, shoe.length + 1);
    shoe.push(shoe[position] ?? card);
    shoe[position] = card;
  }
  return shoe;
}

const handOf = (cards: string[]): Hand => ({ cards, total: handTotal(cards), pair: cards[0]?.[0] === cards[1]?.[0] });

function winnerOf(player: Hand, banker: Hand): Outcome {
  if (player.total === banker.total) return "T";
  return player.total > banker.total ? "P" : "B";
}

/** Deals fair eight-deck baccarat. The same seed deals the same rounds. */
export class Dealer {
  private readonly random: RandomSource;
  private cards: string[] = [];
  private shoe = 0;
  private round = 0;

  constructor(seed: number) {
    this.random = mulberry32(seed);
  }

  deal(): DealtRound {
    if (this.cutCardOut()) this.shuffle();
    const cards: DealtCard[] = [];
    const hands = { player: [] as string[], banker: [] as string[] };
    const give = (place: DealtCard["place"]) => {
      const card = this.draw();
      cards.push({ place, card });
      hands[place].push(card);
      return cardValue(card);
    };

    for (const place of ["player", "banker", "player", "banker"] as const) give(place);
    const natural = handTotal(hands.player) >= 8 || handTotal(hands.banker) >= 8;
    if (!natural) {
      const playerThird = handTotal(hands.player) <= 5 ? give("player") : null;
      if (bankerDraws(handTotal(hands.banker), playerThird)) give("banker");
    }

    const player = handOf(hands.player);
    const banker = handOf(hands.banker);
    const winner = winnerOf(player, banker);
    this.round += 1;
    return {
      shoe: this.shoe,
      round: this.round,
      cards,
      player,
      banker,
      winner,
      natural,
      lastOfShoe: this.cutCardOut(),
    };
  }

  private cutCardOut(): boolean {
    return this.cards.length <= CARDS_BEHIND_CUT;
  }

  /** The first card is turned over, and as many cards as it counts (ten for a ten or a face) are burnt. */
  private shuffle(): void {
    this.cards = shuffledShoe(this.random);
    this.cards.length -= 1 + (cardValue(this.cards.at(-1) ?? "") || 10);
    this.shoe += 1;
    this.round = 0;
  }

  private draw(): string {
    const card = this.cards.pop();
    if (card === undefined) throw new Error("The shoe ran out before the cut card.");
    return card;
  }
}
