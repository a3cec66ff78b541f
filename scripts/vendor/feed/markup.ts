// What the page scripts read on a vendor page. The data-role values are the vendor's own. The vendor's markup names
// no winner, card, round or shuffle; for those the scripts read the names that the practice tables render, which are
// kept in one file with the practice pages.

import {
  CARD,
  GAME_ATTRIBUTE,
  RESULT,
  ROW,
  SHUFFLE_NOTICE_ROLE,
  WHEEL_HISTORY_ATTRIBUTE,
  WHEEL_STATS,
} from "../../../practice/site/vocabulary";

export const role = {
  table: "table",
  tableName: "table-name",
  timer: "timer",
  card: "card",
  footerBalance: "footer-balance",
  headerBalance: "header-balance",
  balanceTitle: "balance-label-title",
  balanceValue: "balance-label-value",
  selectedChip: "selected-chip",
  roundResult: RESULT.role,
  shuffle: SHUFFLE_NOTICE_ROLE,
} as const;

export const tableIdAttribute = "data-tableid";
export const roundAttribute = ROW.roundId;
export const gameAttribute = GAME_ATTRIBUTE;
export const wheelHistoryAttribute = WHEEL_HISTORY_ATTRIBUTE;
export const wheelStats = WHEEL_STATS;
export const cardAttribute = CARD.code;
export const placeAttribute = CARD.place;
export const result = {
  winner: RESULT.winner,
  playerScore: RESULT.playerScore,
  bankerScore: RESULT.bankerScore,
  natural: RESULT.natural,
  number: RESULT.number,
} as const;

export const byRole = (name: string): string => `[data-role="${name}"]`;
export const rowSelector = `${byRole(role.table)}[${tableIdAttribute}]`;
