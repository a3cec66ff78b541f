// The line protocol between the native bridge and the connection host: one JSON object per line, a request
// written to the child's standard input, and one reply line, carrying the request's id, read from its output.
import { z } from "./zod";

export const PROTOCOL_VERSION = 1;

/** UTF-8 bytes of a request line's content, its line end left out. */
export const MAX_REQUEST_LINE_BYTES = 131_072;
/** UTF-8 bytes of one reply line, its line end left out. */
export const MAX_REPLY_LINE_BYTES = 4_194_304;
/** Levels of arrays and objects that a request line may nest, its own object included; a reply line may nest 64. */
export const MAX_REQUEST_DEPTH = 32;
export const MAX_REPLY_DEPTH = 64;
/** How long a request written by the interface may wait for its reply, counted from its writing. */
export const REQUEST_BUDGET_MS = 18_000;
/** The native side's own requests may ask for less, never more; `downloads.fetch` is the one method allowed more. */
export const DOWNLOAD_BUDGET_MS = 600_000;

/** 1 to 80 letters, digits, '.', '_' and '-'. The interface writes base-36 time and counter; the native side a UUID. */
export const requestId = z.string().regex(/^[A-Za-z0-9._-]{1,80}$/);

/** A method name is two or more dotted words, each a lower-case letter followed by letters: `live.feedProtection.set`. */
export const methodName = z.string().regex(/^[a-z][A-Za-z]*(\.[a-z][A-Za-z]*)+$/);

export const requestLine = z.strictObject({
  version: z.literal(PROTOCOL_VERSION),
  id: requestId,
  command: methodName,
  payload: z.record(z.string(), z.unknown()),
});
export type RequestLine = z.infer<typeof requestLine>;

/**
 * What the connection host says of itself on every line. `connection` is one of `BRIDGE_CONNECTIONS`; the interface
 * shows any other value as unknown, so the schema takes any text.
 */
export const bridgeSnapshot = z.looseObject({
  protocolVersion: z.literal(PROTOCOL_VERSION),
  logoutPending: z.boolean(),
  connection: z.string(),
  hasCredential: z.boolean(),
  clientVersion: z.string(),
});
export type BridgeSnapshot = z.infer<typeof bridgeSnapshot>;

export const BRIDGE_CONNECTIONS = [
  "not_linked",
  "unchecked",
  "connected",
  "offline",
  "revoked",
  "expired",
  "logout_pending",
] as const;
export type BridgeConnection = (typeof BRIDGE_CONNECTIONS)[number];

export const replyError = z.looseObject({
  code: z.string(),
  message: z.string(),
  status: z.number().int().optional(),
  traceId: z.string().optional(),
  /** Each names, in `path`, the entry of the request that it is about. */
  errors: z.array(z.looseObject({ path: z.union([z.string(), z.number()]) })).optional(),
  retryAfterSeconds: z.number().nonnegative().optional(),
});
export type ReplyError = z.infer<typeof replyError>;

const okReply = z.strictObject({
  id: requestId.nullable(),
  ok: z.literal(true),
  data: z.unknown(),
  bridge: bridgeSnapshot,
});
const failedReply = z.strictObject({
  id: requestId.nullable(),
  ok: z.literal(false),
  error: replyError,
  bridge: bridgeSnapshot,
});
/**
 * `id` is null only on a bare state line. Our own rule: the connection host sends one only in answer to a line
 * from which it could not read an id, so that it still writes exactly one line for each line it was given.
 */
export const replyLine = z.union([okReply, failedReply]);
export type ReplyLine = z.infer<typeof replyLine>;

const utf8 = new TextEncoder();
export const utf8Length = (text: string): number => utf8.encode(text).length;

/** The text of a request line, its line feed included. */
export function encodeRequestLine(id: string, command: string, payload: Record<string, unknown>): string {
  return `${JSON.stringify({ version: PROTOCOL_VERSION, id, command, payload } satisfies RequestLine)}\n`;
}

export function encodeReplyLine(reply: ReplyLine): string {
  return `${JSON.stringify(reply)}\n`;
}

export type LineReading<T> =
  { ok: true; value: T } | { ok: false; problem: "json" | "too_deep" | "shape" | "too_large" };

/** Whether a value nests no more than `limit` levels of arrays and objects. */
export function nestsWithin(value: unknown, limit: number): boolean {
  if (typeof value !== "object" || value === null) return true;
  if (limit === 0) return false;
  return Object.values(value).every((inner) => nestsWithin(inner, limit - 1));
}

function readLine<T>(schema: z.ZodType<T>, line: string, maxBytes: number, maxDepth: number): LineReading<T> {
  // One line end, LF or CR LF, may close the line; it does not count toward its size.
  const content = line.replace(/\r?\n?$/, "");
  if (utf8Length(content) > maxBytes) return { ok: false, problem: "too_large" };
  let value: unknown;
  try {
    value = JSON.parse(content);
  } catch {
    return { ok: false, problem: "json" };
  }
  if (!nestsWithin(value, maxDepth)) return { ok: false, problem: "too_deep" };
  const parsed = schema.safeParse(value);
  return parsed.success ? { ok: true, value: parsed.data } : { ok: false, problem: "shape" };
}

export const readRequestLine = (line: string): LineReading<RequestLine> =>
  readLine(requestLine, line, MAX_REQUEST_LINE_BYTES, MAX_REQUEST_DEPTH);

export const readReplyLine = (line: string): LineReading<ReplyLine> =>
  readLine(replyLine, line, MAX_REPLY_LINE_BYTES, MAX_REPLY_DEPTH);
