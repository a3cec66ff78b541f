// What the page scripts read on a vendor page. The data-role values are the vendor's own; the names marked as ours
// were chosen here for what the vendor's markup does not name, and the practice tables render them the same way.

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
  // Ours: the settled round, with data-result ("P", "B" or "T"), data-player and data-banker (the hands' points).
  roundResult: "round-result",
  // Ours: shown while the table's shoe is being shuffled.
  shuffle: "shuffle",
} as const;

// Ours: on a room row, the id of the round on the table now.
export const roundAttribute = "data-roundid";
// Ours: on a card, its rank and suit ("QH", "0S" for a ten) and the hand it went to ("player" or "banker").
export const cardAttribute = "data-card";
export const placeAttribute = "data-place";

export const tableIdAttribute = "data-tableid";

export const byRole = (name: string): string => `[data-role="${name}"]`;
export const rowSelector = `${byRole(role.table)}[${tableIdAttribute}]`;
