export const KEYS_PHONE = {
  /** Written once the suggestion after a virtual run was offered. */
  nudge: "tolvek-user.phone-nudge.v1",
} as const;
