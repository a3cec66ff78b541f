// The least of a WebSocket server that the practice pages need: text messages both ways, ping, close.
import { createHash } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";

const HANDSHAKE_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
/** The pages send small commands; anything longer is a fault of theirs. */
const MAX_MESSAGE_BYTES = 65_536;

export interface PageSocket {
  send(message: unknown): void;
  close(): void;
  onMessage(listener: (message: unknown) => void): void;
  onClose(listener: () => void): void;
}

function frame(opcode: number, payload: Buffer): Buffer {
  const length = payload.length;
  const header =
    length < 126
      ? Buffer.from([0x80 | opcode, length])
      : length < 65_536
        ? Buffer.from([0x80 | opcode, 126, length >> 8, length & 0xff])
        : Buffer.concat([Buffer.from([0x80 | opcode, 127]), bigLength(length)]);
  return Buffer.concat([header, payload]);
}

function bigLength(length: number): Buffer {
  const bytes = Buffer.alloc(8);
  bytes.writeBigUInt64BE(BigInt(length));
  return bytes;
}

/** Completes the upgrade of one request; returns null when it is no WebSocket handshake. */
export function acceptSocket(request: IncomingMessage, stream: Duplex): PageSocket | null {
  const key = request.headers["sec-websocket-key"];
  if (typeof key !== "string" || request.headers.upgrade?.toLowerCase() !== "websocket") return null;
  const accept = createHash("sha1")
    .update(key + HANDSHAKE_GUID)
    .digest("base64");
  stream.write(
    `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
  );

  const messageListeners: ((message: unknown) => void)[] = [];
  const closeListeners: (() => void)[] = [];
  let buffered = Buffer.alloc(0);
  let closed = false;

  const close = () => {
    if (closed) return;
    closed = true;
    stream.end(frame(0x8, Buffer.alloc(0)));
    for (const listener of closeListeners) listener();
  };

  const readFrames = () => {
    while (buffered.length >= 2) {
      const opcode = (buffered[0] ?? 0) & 0x0f;
      const masked = ((buffered[1] ?? 0) & 0x80) !== 0;
      let length = (buffered[1] ?? 0) & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (buffered.length < 4) return;
        length = buffered.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (buffered.length < 10) return;
        length = Number(buffered.readBigUInt64BE(2));
        offset = 10;
      }
      // Browsers always mask what they send; an unmasked or oversized frame ends the connection.
      if (!masked || length > MAX_MESSAGE_BYTES) return close();
      if (buffered.length < offset + 4 + length) return;
      const mask = buffered.subarray(offset, offset + 4);
      const payload = Buffer.from(buffered.subarray(offset + 4, offset + 4 + length));
      for (let index = 0; index < payload.length; index += 1)
        payload[index] = (payload[index] ?? 0) ^ (mask[index % 4] ?? 0);
      buffered = buffered.subarray(offset + 4 + length);
      if (opcode === 0x8) return close();
      if (opcode === 0x9) stream.write(frame(0xa, payload));
      if (opcode !== 0x1) continue;
      let message: unknown;
      try {
        message = JSON.parse(payload.toString("utf8"));
      } catch {
        continue;
      }
      for (const listener of messageListeners) listener(message);
    }
  };

  stream.on("data", (chunk: Buffer) => {
    buffered = Buffer.concat([buffered, chunk]);
    readFrames();
  });
  stream.on("close", close);
  stream.on("error", close);

  return {
    send(message) {
      if (!closed) stream.write(frame(0x1, Buffer.from(JSON.stringify(message), "utf8")));
    },
    close,
    onMessage: (listener) => messageListeners.push(listener),
    onClose: (listener) => closeListeners.push(listener),
  };
}
