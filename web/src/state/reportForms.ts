// The forms a report of the interface takes: what it holds, the limits on its texts and context, and the form the
// host's report queue takes.

export interface Report {
  at: string;
  kind: string;
  message: string;
  detail?: string;
  context?: Record<string, unknown>;
}

export type PersistentKind = "boot_failed" | "bridge_closed" | "ui_crash";

export interface PersistentReport {
  kind: PersistentKind;
  message: string;
  firstAt: string;
  lastAt: string;
  count: number;
  tries: number;
  context: Record<string, unknown>;
  id: string;
  bridgeOnly?: boolean;
  hostRejected?: boolean;
}

/** Where reports go; set by the store once it has a client. */
export interface ReportSinks {
  send?: (entries: unknown[]) => Promise<unknown>;
  native?: (entries: unknown[]) => Promise<number>;
}

export const MESSAGE_LENGTH = 500;
/** The most entries one send to the server holds, and the tries a report gets. */
export const QUEUE_LENGTH = 20;
export const MAX_TRIES = 3;
const CONTEXT_KEYS = 16;
const CONTEXT_BYTES = 1_600;
const NATIVE_CONTEXT_KEYS = 12;
const NATIVE_FIRST_KEYS = [
  "photoCode",
  "kind",
  "exitHex",
  "missingFile",
  "retries",
  "reason",
  "parentReason",
  "stage",
  "code",
  "status",
  "phase",
  "pendingCount",
  "pending",
  "hostVersion",
  "online",
  "uptimeSec",
];

/** Cuts a text to one character less than its limit and an ellipsis. */
export const cut = (text: string, limit: number): string =>
  text.length > limit ? `${text.slice(0, limit - 1)}…` : text;

export function messageOf(error: unknown): string {
  if (error instanceof Error) return cut(`${error.name}: ${error.message}`, MESSAGE_LENGTH);
  if (typeof error === "string") return cut(error, MESSAGE_LENGTH);
  try {
    return cut(JSON.stringify(error) ?? String(error), MESSAGE_LENGTH);
  } catch {
    return cut(String(error), MESSAGE_LENGTH);
  }
}

const contextKey = /^[A-Za-z][A-Za-z0-9_]{0,31}$/;

/** At most 16 plain fields, texts cut to 120, fitting 1,600 bytes of JSON. */
export function cleanContext(context: Record<string, unknown> | undefined): Record<string, unknown> {
  const kept: [string, unknown][] = [];
  for (const [key, value] of Object.entries(context ?? {})) {
    if (kept.length >= CONTEXT_KEYS || !contextKey.test(key)) continue;
    if (value === null || typeof value === "boolean") kept.push([key, value]);
    else if (typeof value === "number" && Number.isFinite(value)) kept.push([key, value]);
    else if (typeof value === "string") kept.push([key, cut(value, 120)]);
  }
  while (kept.length > 0 && new TextEncoder().encode(JSON.stringify(Object.fromEntries(kept))).length > CONTEXT_BYTES) {
    kept.pop();
  }
  return Object.fromEntries(kept);
}

export function newReportId(): string {
  const random = globalThis.crypto?.randomUUID?.();
  const raw = random ?? `e${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`;
  return raw.replace(/[^A-Za-z0-9_-]/g, "").padEnd(12, "0");
}

/** The form the host's queue takes: its own keys first, 12 at most, without what it knows itself. */
export function nativeForm(report: PersistentReport): Record<string, unknown> {
  const context = { ...report.context };
  for (const key of ["native", "queued", "appVersion"]) delete context[key];
  const keys = [...NATIVE_FIRST_KEYS.filter((key) => key in context), ...Object.keys(context)].filter(
    (key, index, all) => all.indexOf(key) === index,
  );
  return {
    kind: report.kind,
    message: cut(report.message, MESSAGE_LENGTH),
    count: Math.min(100_000, Math.max(1, report.count)),
    firstAt: report.firstAt,
    lastAt: report.lastAt,
    context: Object.fromEntries(keys.slice(0, NATIVE_CONTEXT_KEYS).map((key) => [key, context[key]])),
    ...(/^[A-Za-z0-9_-]{8,64}$/.test(report.id) && { id: report.id }),
  };
}

/** "<stage>: <code>" with the status when one is known. */
export function startupFailureText(stage: string, error: unknown): string {
  const fields = (error ?? {}) as { code?: unknown; name?: unknown; status?: unknown };
  const code = String(fields.code || fields.name || "error").slice(0, 64);
  const status = typeof fields.status === "number" && fields.status > 0 ? ` (HTTP ${fields.status})` : "";
  return `${stage}: ${code}${status}`;
}
