// The error codes that the connection host and its server put in a failed reply's `error.code`.

/** Codes of the connection host about the device's credential and its link to the server. */
export const CREDENTIAL_ERRORS = [
  "not_linked",
  "revoked",
  "expired",
  "session_expired",
  "invalid_self_credential",
  "authentication_required",
  "credential_exists",
  "logout_pending",
  "state_load_failed",
  "state_delete_failed",
  "state_save_failed",
  "corrupt_state",
  "ambiguous_credentials",
] as const;

/** Codes of a request that did not reach the server, or that the connection host refused itself. */
export const TRANSPORT_ERRORS = [
  "offline",
  "network_unavailable",
  "network_timeout",
  "invalid_payload",
  "unsupported_command",
  "invalid_response",
] as const;

/** Codes of the server's own answers. */
export const SERVER_ERRORS = [
  "invalid_connection_code",
  "not_found",
  "validation_error",
  "rate_limited",
  "request_too_large",
  "storage_busy",
  "stale_version",
  "idempotency_conflict",
  "session_active",
  "real_order_replay_conflict",
  "stale_round",
  "live_api_unavailable",
  "draft_too_large",
  "draft_limit",
  "order_not_found",
  "resume_review_required",
  "copy_delivery_ineligible",
  "copy_device_mismatch",
  "copy_claim_required",
  "copy_order_link_conflict",
  "feed_resync_required",
  "ai_not_found",
  "not_following",
  "ai_custom_limit",
  "ai_custom_no_strategy",
  "download_not_found",
  "download_hash_mismatch",
] as const;

export type HostErrorCode =
  (typeof CREDENTIAL_ERRORS)[number] | (typeof TRANSPORT_ERRORS)[number] | (typeof SERVER_ERRORS)[number];

/** The HTTP-like status that goes with a code in a failed reply. Our own table, after the interface's reading. */
const STATUSES: Readonly<Record<HostErrorCode, number>> = {
  not_linked: 401,
  revoked: 401,
  expired: 401,
  session_expired: 401,
  invalid_self_credential: 401,
  authentication_required: 401,
  invalid_connection_code: 401,
  credential_exists: 409,
  logout_pending: 409,
  ambiguous_credentials: 409,
  state_load_failed: 500,
  state_delete_failed: 500,
  state_save_failed: 500,
  corrupt_state: 500,
  offline: 0,
  network_unavailable: 0,
  network_timeout: 0,
  invalid_payload: 400,
  validation_error: 400,
  unsupported_command: 501,
  live_api_unavailable: 501,
  invalid_response: 502,
  not_found: 404,
  rate_limited: 429,
  request_too_large: 413,
  storage_busy: 503,
  stale_version: 409,
  idempotency_conflict: 409,
  session_active: 409,
  real_order_replay_conflict: 409,
  stale_round: 409,
  draft_too_large: 413,
  draft_limit: 409,
  order_not_found: 404,
  resume_review_required: 409,
  copy_delivery_ineligible: 409,
  copy_device_mismatch: 409,
  copy_claim_required: 409,
  copy_order_link_conflict: 409,
  feed_resync_required: 409,
  ai_not_found: 404,
  not_following: 409,
  ai_custom_limit: 409,
  ai_custom_no_strategy: 409,
  download_not_found: 404,
  download_hash_mismatch: 502,
};

export const statusOf = (code: HostErrorCode): number => STATUSES[code];
