import { expect, it } from "vitest";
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
