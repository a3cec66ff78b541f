import { ERROR_TEXTS, failedWithStatus, UNREACHABLE_TEXT } from "./messages";

export type ClosedReason = "closed" | "protocol" | "timeout" | "request_too_large";

export const CLOSED_TEXTS: Readonly<Record<ClosedReason | "write_failed", string>> = {
  closed: "연결 프로그램이 종료되었습니다. 앱을 다시 시작해 주세요.",
  protocol: "연결 프로그램의 응답 형식이 맞지 않습니다. 버전을 확인하고 앱을 다시 시작해 주세요.",
  timeout: "연결 프로그램이 응답하지 않습니다. 잠시 후 다시 시도해 주세요.",
  request_too_large: "요청 내용이 너무 큽니다. 입력을 줄인 뒤 다시 시도해 주세요.",
  write_failed: "연결 프로그램에 요청을 보내지 못했습니다.",
};

/** A request that the bridge itself could not carry. */
export class BridgeClosedError extends Error {
  readonly reason: ClosedReason;

  constructor(reason: ClosedReason, message = CLOSED_TEXTS[reason]) {
    super(message);
    this.name = "BridgeClosedError";
    this.reason = reason;
  }
}

export interface ErrorItem {
  path: string | number;
  message?: string;
}

/** The interface's one error for server and bridge failures. `status` is 0 when nothing answered. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly traceId: string | null;
  readonly errors: ErrorItem[];
  readonly retryAfterSec: number | null;

  constructor(fields: {
    status: number;
    code?: string | null;
    message?: string | null;
    traceId?: string | null;
    errors?: ErrorItem[];
    retryAfterSec?: number | null;
  }) {
    const status = fields.status;
    const code = fields.code || (status === 0 ? "network" : status === 429 ? "rate_limited" : "unknown");
    super(messageFor(code, status, fields.message));
    this.name = "ApiError";
    this.status = status;
    this.code = code;
    this.traceId = fields.traceId ?? null;
    this.errors = fields.errors ?? [];
    this.retryAfterSec = fields.retryAfterSec ?? null;
  }

  get isTransport(): boolean {
    return this.code === "network" || this.code === "edge_blocked";
  }

  get isAuth(): boolean {
    return (this.status === 401 || this.status === 403) && !this.isTransport;
  }
}

function messageFor(code: string, status: number, serverMessage: string | null | undefined): string {
  const known = ERROR_TEXTS[code];
  if (known) return known;
  if (serverMessage) return serverMessage;
  return status === 0 ? UNREACHABLE_TEXT : failedWithStatus(status);
}

const CLOSED_CODES: Readonly<Record<ClosedReason, string>> = {
  timeout: "bridge_timeout",
  protocol: "bridge_protocol",
  request_too_large: "bridge_request_too_large",
  closed: "bridge_closed",
};

export function fromClosed(error: BridgeClosedError): ApiError {
  const status = error.reason === "request_too_large" ? 413 : 0;
  return new ApiError({ status, code: CLOSED_CODES[error.reason], message: error.message });
}

const SIGNED_OUT_CODES = ["not_linked", "revoked", "expired", "session_expired", "invalid_self_credential"];
const UNREACHED_CODES = ["offline", "network_unavailable", "network_timeout"];
/** Codes that say this device or its credential is not the one the server takes: sending the same again cannot help. */
const DEVICE_CODES = [
  ...SIGNED_OUT_CODES,
  "authentication_required",
  "device_expired",
  "copy_device_mismatch",
  "feed_device_mismatch",
];

/** Whether the server refused this device or its credential, whatever status the reply carried. */
export const isDeviceCode = (code: string | null | undefined): boolean => DEVICE_CODES.includes(code ?? "");

/** The error of a reply with `ok` false. */
export function fromReplyError(error: unknown): ApiError {
  if (typeof error !== "object" || error === null) {
    return new ApiError({ status: 500, code: "bridge_error", message: "연결 프로그램이 오류를 반환했습니다." });
  }
  const fields = error as Record<string, unknown>;
  const code = typeof fields.code === "string" && fields.code ? fields.code : "bridge_error";
  const given = typeof fields.status === "number" && Number.isInteger(fields.status) ? fields.status : null;
  const status = given ?? (SIGNED_OUT_CODES.includes(code) ? 401 : UNREACHED_CODES.includes(code) ? 0 : 500);
  const errors = Array.isArray(fields.errors)
    ? fields.errors.filter((item): item is ErrorItem => typeof item === "object" && item !== null && "path" in item)
    : [];
  return new ApiError({
    status,
    code,
    message: typeof fields.message === "string" ? fields.message : null,
    traceId: typeof fields.traceId === "string" ? fields.traceId : null,
    errors,
    retryAfterSec: typeof fields.retryAfterSeconds === "number" ? fields.retryAfterSeconds : null,
  });
}

/** A rejection of a native call as a short code: control characters removed, at most 64 characters. */
export function cleanedCode(rejection: unknown): string {
  let text = "";
  if (typeof rejection === "string") text = rejection;
  else if (typeof rejection === "object" && rejection !== null) {
    const fields = rejection as Record<string, unknown>;
    const found = [fields.code, fields.message, fields.error].find((value) => typeof value === "string");
    text = typeof found === "string" ? found : "";
  }
  const cleaned = text
    .replace(/\p{Cc}/gu, "")
    .trim()
    .slice(0, 64);
  return cleaned || "unknown";
}

/** The text of a desktop command's rejection: control characters removed, at most 512 characters. */
export function rejectionText(rejection: unknown): string {
  const text = rejection instanceof Error ? rejection.message : String(rejection ?? "");
  return (
    text
      .replace(/\p{Cc}/gu, "")
      .trim()
      .slice(0, 512) || "unknown"
  );
}
