// Framing of the line protocol on the connection host's side: bytes in, one reply line out for each line in.
import {
  type BridgeSnapshot,
  encodeReplyLine,
  MAX_REQUEST_LINE_BYTES,
  type ReplyLine,
  type RequestLine,
  readRequestLine,
  requestId,
} from "../../web/src/domain/bridge";

export interface Answerer {
  answer(request: RequestLine): ReplyLine;
  snapshot(): BridgeSnapshot;
}

/** Splits input at line feeds. A line longer than the protocol allows is answered as too large and its bytes dropped. */
export class LineSplitter {
  private pending: Buffer[] = [];
  private pendingBytes = 0;
  private overflowing = false;

  /** The complete lines of this chunk, as text without their LF; `null` stands for a line that was too long. */
  push(chunk: Buffer): (string | null)[] {
    const lines: (string | null)[] = [];
    let start = 0;
    for (let end = chunk.indexOf(0x0a); end !== -1; end = chunk.indexOf(0x0a, start)) {
      lines.push(this.take(chunk.subarray(start, end)));
      start = end + 1;
    }
    this.keep(chunk.subarray(start));
    return lines;
  }

  private take(tail: Buffer): string | null {
    this.keep(tail);
    const line = this.overflowing ? null : Buffer.concat(this.pending).toString("utf8");
    this.pending = [];
    this.pendingBytes = 0;
    this.overflowing = false;
    return line;
  }

  private keep(part: Buffer): void {
    if (this.overflowing || part.length === 0) return;
    // A carriage return before the line feed is not counted, so allow one byte more while the line is open.
    if (this.pendingBytes + part.length > MAX_REQUEST_LINE_BYTES + 1) {
      this.overflowing = true;
      this.pending = [];
      this.pendingBytes = 0;
      return;
    }
    this.pending.push(Buffer.from(part));
    this.pendingBytes += part.length;
  }
}

/** The id of a line that is not a valid request, when it still names one; null otherwise. */
function idOf(line: string): string | null {
  try {
    const value: unknown = JSON.parse(line);
    if (typeof value !== "object" || value === null || !("id" in value)) return null;
    const id = requestId.safeParse(value.id);
    return id.success ? id.data : null;
  } catch {
    return null;
  }
}

/** The reply line to one input line; an empty line is no request and has none. */
export function replyTo(answerer: Answerer, line: string | null): string | null {
  if (line !== null && line.replace(/\r$/, "") === "") return null;
  const reading = line === null ? ({ ok: false, problem: "too_large" } as const) : readRequestLine(line);
  if (reading.ok) return encodeReplyLine(answerer.answer(reading.value));
  const tooLarge = reading.problem === "too_large";
  return encodeReplyLine({
    id: line === null || tooLarge ? null : idOf(line),
    ok: false,
    error: {
      code: tooLarge ? "request_too_large" : "invalid_payload",
      message: tooLarge ? "The request line is too large." : "The line is not a request of the bridge protocol.",
      status: tooLarge ? 413 : 400,
    },
    bridge: answerer.snapshot(),
  });
}
