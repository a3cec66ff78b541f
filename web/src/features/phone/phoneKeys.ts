export const KEYS_PHONE = {
  /** The link this client made last: {id, url, expiresAt}. */
  link: "tolvek-user.phone-link.v1",
  /** Written once the suggestion after a virtual run was offered. */
  nudge: "tolvek-user.phone-nudge.v1",
} as const;
