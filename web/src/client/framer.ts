/** The longest reply line, in UTF-8 bytes, its line end left out. */
export const MAX_LINE_BYTES = 4_194_304;
/** An unterminated rest may hold one byte more: the carriage return of a line that is still to end. */
const MAX_REST_BYTES = MAX_LINE_BYTES + 1;

export class FrameError extends Error {
  constructor() {
    super("bridge_frame_too_large");
    this.name = "FrameError";
  }
}

/** UTF-8 bytes of a text whose surrogate pairs are whole; a lone surrogate counts as the three of its replacement. */
export function utf8Bytes(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

/**
 * Cuts reply text into lines. Chunks may end anywhere, even between the two halves of a surrogate pair, so the
 * rest's size is counted as it grows, with a trailing high surrogate held back until its partner arrives.
 */
export class LineFramer {
  #rest = "";
  #restBytes = 0;

  /** The complete, non-empty lines of the text so far. Throws `FrameError` and empties itself on an oversized one. */
  push(chunk: string): string[] {
    const lines: string[] = [];
    let start = 0;
    let newline = chunk.indexOf("\n");
    while (newline !== -1) {
      const line = this.#rest + chunk.slice(start, newline);
      this.#rest = "";
      this.#restBytes = 0;
      const content = line.endsWith("\r") ? line.slice(0, -1) : line;
      if (utf8Bytes(content) > MAX_LINE_BYTES) return this.#fail();
      if (content.length > 0) lines.push(content);
      start = newline + 1;
      newline = chunk.indexOf("\n", start);
    }
    const tail = chunk.slice(start);
    if (tail.length > 0) {
      const held = this.#rest.length > 0 && isHighSurrogate(this.#rest.charCodeAt(this.#rest.length - 1));
      // A held high surrogate was counted as nothing; count it again with whatever now follows it.
      const counted = held ? this.#rest.slice(-1) + tail : tail;
      const last = counted.charCodeAt(counted.length - 1);
      const pending = isHighSurrogate(last) ? counted.slice(0, -1) : counted;
      this.#restBytes += utf8Bytes(pending);
      this.#rest += tail;
      if (this.#restBytes > MAX_REST_BYTES) return this.#fail();
    }
    return lines;
  }

  #fail(): never {
    this.#rest = "";
    this.#restBytes = 0;
    throw new FrameError();
  }
}
