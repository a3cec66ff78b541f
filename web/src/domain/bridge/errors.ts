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
] as const;

export type HostErrorCode =
  (typeof CREDENTIAL_ERRORS)[number] | (typeof TRANSPORT_ERRORS)[number] | (typeof SERVER_ERRORS)[number];

/** The HTTP-like status that goes with a code in a failed reply. Our own table, after the interface's reading. */
export function statusOf(code: HostErrorCode): number {
  if ((CREDENTIAL_ERRORS as readonly string[]).includes(code)) return code === "logout_pending" ? 409 : 401;
  if (code === "offline" || code === "network_unavailable" || code === "network_timeout") return 0;
  const statuses: Partial<Record<HostErrorCode, number>> = {
    invalid_payload: 400,
    validation_error: 400,
    unsupported_command: 501,
    live_api_unavailable: 501,
    not_found: 404,
    rate_limited: 429,
    request_too_large: 413,
    storage_busy: 503,
    stale_version: 409,
    idempotency_conflict: 409,
    session_active: 409,
    real_order_replay_conflict: 409,
    stale_round: 409,
  };
  return statuses[code] ?? 500;
}
