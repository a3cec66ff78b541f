// A bridge session as the main window sees it: the four native commands that open, feed and close it, and the
// messages that the native side sends on the session's channel.
import { z } from "./zod";

/** Why a session ended, as the close message names it. */
export const CLOSE_REASONS = [
  "budget_expired",
  "host_exit",
  "parent_shutdown",
  "replaced",
  "protocol_error",
  "transport_error",
  "startup_failed",
] as const;
export type CloseReason = (typeof CLOSE_REASONS)[number];
export const closeReason = z.enum(CLOSE_REASONS);

/** How the connection host ended, in the order the native side numbers them. */
export const EXIT_KINDS = [
  "already_running",
  "files_missing",
  "blocked",
  "crashed",
  "runtime_broken",
  "windows_update",
  "app_control",
  "unknown",
] as const;
export type ExitKind = (typeof EXIT_KINDS)[number];
export const exitKind = z.enum(EXIT_KINDS);

/** The facts about an ended connection host, as the native side sends them. */
export const exitFacts = z.strictObject({
  exitCode: z.number().int().nullable(),
  /** "0x" and eight upper-case hexadecimal digits. */
  exitHex: z
    .string()
    .regex(/^0x[0-9A-F]{8}$/)
    .nullable(),
  sinceSpawnMs: z.number().int().nonnegative(),
  kind: exitKind,
  /** The last component of the first runtime file found missing. */
  missingFile: z
    .string()
    .regex(/^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$/)
    .nullable(),
  /** The last 1,024 characters of the connection host's error output. */
  stderrTail: z.string().max(1_024),
  retries: z.number().int().nonnegative(),
});
export type ExitFacts = z.infer<typeof exitFacts>;

/** One chunk of reply text: whole lines, each ending in a line feed. */
export const dataMessage = z.strictObject({ type: z.literal("data"), chunk: z.string() });

/**
 * The last message of a session. Our own shape for `code`: the connection host's exit code once it has ended, null
 * while it still ran when the session closed (replaced, shut down, a protocol error). `exit` is null when the child
 * had not ended either.
 */
export const closeMessage = z.strictObject({
  type: z.literal("close"),
  code: z.number().int().nullable(),
  reason: closeReason,
  exit: exitFacts.nullable(),
});
export type CloseMessage = z.infer<typeof closeMessage>;

export const sessionMessage = z.discriminatedUnion("type", [dataMessage, closeMessage]);
export type SessionMessage = z.infer<typeof sessionMessage>;

/** `bridge_open` takes only the channel, which is no JSON value; it answers this. */
export const bridgeOpenResult = z.strictObject({
  /** Our own shape: 32 lower-case hexadecimal digits, a random UUID without its hyphens. */
  sessionId: z.string().regex(/^[0-9a-f]{32}$/),
  deviceName: z.string(),
});
export type BridgeOpenResult = z.infer<typeof bridgeOpenResult>;

export const bridgeWriteArgs = z.strictObject({
  sessionId: z.string().min(1),
  /** One request line with its line feed. */
  text: z.string(),
  /** What is left of the line's 18,000 ms, at least 1. */
  budgetMs: z.number().int().positive(),
});
export type BridgeWriteArgs = z.infer<typeof bridgeWriteArgs>;

export const bridgeCloseArgs = z.strictObject({ sessionId: z.string().min(1) });
export type BridgeCloseArgs = z.infer<typeof bridgeCloseArgs>;

/** Our own shape: `bridge_write`, `bridge_close` and `desktop_bridge_reopen` answer null when they succeed. */
export const bridgeCommandDone = z.null();

/** Refusals of `bridge_write`. */
export const BRIDGE_WRITE_ERRORS = [
  /** The session is closed, closing, or not the open one. */
  "bridge_session_closed",
  /** One request of the interface is still in flight: the transport sends the line again after 250 ms. */
  "bridge_busy",
  /** The line's budget ran out before its reply came. */
  "bridge_deadline_exceeded",
  /** Our own code: the text is not one request line of the protocol. */
  "bridge_invalid_request",
] as const;

/** Refusals of `bridge_open`: the application shuts down, or the connection host could not be started. */
export const BRIDGE_OPEN_ERRORS = ["bridge_session_closed", "bridge_start_failed"] as const;

/** Refusals of `desktop_bridge_reopen`; "files_missing:" is followed by the missing file's path. */
export const BRIDGE_REOPEN_ERRORS = ["bridge_running", "files_missing:"] as const;

/** What a request of the native side itself can fail with, besides the connection host's own code. */
export const INTERNAL_REQUEST_ERRORS = [
  "bridge_session_closed",
  "bridge_busy",
  "bridge_deadline_exceeded",
  "bridge_outcome_unknown",
  "bridge_request_failed",
  "bridge_protocol_error",
  "bridge_unsupported_command",
] as const;

/** A connection host's error code that the native side passes on as it stands; any other becomes `bridge_request_failed`. */
export const isPassableErrorCode = (code: string): boolean => /^[a-z0-9_]{1,64}$/.test(code);
