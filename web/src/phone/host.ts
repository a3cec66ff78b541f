// The phone page's one way out: the phone host's "android_dispatch" command, with an envelope around each reply.

export type FailureKind = "missing_host" | "rejected" | "envelope" | "invalid_response" | "validation";

export class PhoneError extends Error {
  constructor(
    readonly code: string,
    message: string,
    readonly kind: FailureKind,
    readonly traceId: string | null = null,
    readonly retryAfterSec: number | null = null,
  ) {
    super(message);
  }
}

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

function hostInvoke(): Invoke | null {
  const host = (globalThis as { __quorvaneHost?: { invoke?: unknown } }).__quorvaneHost;
  return typeof host?.invoke === "function" ? (host.invoke as Invoke).bind(host) : null;
}

export const hasHost = (): boolean => hostInvoke() !== null;

const record = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The text of a rejected call: the text itself, else its code, else its message, else "native_bridge_failed". */
function rejectionText(reason: unknown): string {
  if (typeof reason === "string" && reason.trim() !== "") return reason.trim().slice(0, 80);
  if (record(reason)) {
    if (typeof reason.code === "string" && reason.code !== "") return reason.code;
    if (typeof reason.message === "string" && reason.message !== "") return reason.message.slice(0, 80);
  }
  if (reason instanceof Error && reason.message) return reason.message.slice(0, 80);
  return "native_bridge_failed";
}

/** One operation of the phone host; its `data`, or a `PhoneError`. */
export async function hostCall(command: string, payload: Record<string, unknown> = {}): Promise<unknown> {
  const invoke = hostInvoke();
  if (!invoke) throw new PhoneError("native_missing", "native_missing", "missing_host");
  let reply: unknown;
  try {
    reply = await invoke("android_dispatch", { command, payload });
  } catch (reason) {
    const text = rejectionText(reason);
    throw new PhoneError(text, text, "rejected");
  }
  if (!record(reply)) throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
  if (reply.ok === true) return reply.data;
  if (reply.ok === false && record(reply.error)) {
    const error = reply.error;
    const code = typeof error.code === "string" && error.code !== "" ? error.code : "native_operation_failed";
    const message = typeof error.message === "string" ? error.message : code;
    const trace = typeof error.traceId === "string" ? error.traceId : null;
    const retry = typeof error.retryAfterSec === "number" ? error.retryAfterSec : null;
    throw new PhoneError(code, message, "envelope", trace, retry);
  }
  throw new PhoneError("invalid_response", "invalid_response", "invalid_response");
}
