import { expect, it } from "vitest";
import { cardValue, handTotal } from "../../web/src/domain/baccarat";
import { bankerDraws, Dealer } from "./dealer";

it("draws the banker's third card by the table of the game", () => {
  const thirds = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, null];
  const row = (total: number) => thirds.map((third) => (bankerDraws(total, third) ? "D" : "-")).join("");
  expect([2, 3, 4, 5, 6, 7].map(row)).toEqual([
    "DDDDDDDDDDD",
    "DDDDDDDD-DD",
    "--DDDDDD--D",
    "----DDDD--D",
    "------DD---",
    "-----------",
  ]);
});

it("deals a shoe of eight decks to the cut card, the same for the same seed", () => {
  const dealShoe = (dealer: Dealer) => {
    const rounds = [dealer.deal()];
    while (!rounds.at(-1)?.lastOfShoe) rounds.push(dealer.deal());
    return rounds;
  };
  const dealer = new Dealer(7);
  const shoe = dealShoe(dealer);
  const cards = shoe.flatMap((round) => round.cards.map(({ card }) => card));
  expect(cards.length).toBeGreaterThan(390);
  expect(Math.max(...cards.map((card) => cards.filter((other) => other === card).length))).toBe(8);
  expect(dealer.deal()).toMatchObject({ shoe: 2, round: 1 });
  expect(dealShoe(new Dealer(7))).toEqual(shoe);
  expect(dealShoe(new Dealer(8))).not.toEqual(shoe);
});

it("stops at a natural, and otherwise draws the player's and the banker's third cards by the rules", () => {
  const seen = new Set<string>();
  const dealer = new Dealer(11);
  for (let count = 0; count < 3_000; count += 1) {
    const round = dealer.deal();
    const places = round.cards.map(({ place }) => place[0]).join("");
    const first = (hand: string[]) => handTotal(hand.slice(0, 2));
    const playerTwo = first(round.player.cards);
    const bankerTwo = first(round.banker.cards);
    let expected = "pbpb";
    if (playerTwo < 8 && bankerTwo < 8) {
      const playerThird = playerTwo <= 5 ? cardValue(round.player.cards[2] ?? "") : null;
      if (playerThird !== null) expected += "p";
      if (bankerDraws(bankerTwo, playerThird)) expected += "b";
    }
    expect(places).toBe(expected);
    expect(round.natural).toBe(expected === "pbpb" && (playerTwo >= 8 || bankerTwo >= 8));
    seen.add(expected);
  }
  // Every shape of a round came out: a natural or both standing, one third card each way, and both.
  expect([...seen].sort()).toEqual(["pbpb", "pbpbb", "pbpbp", "pbpbpb"]);
});
