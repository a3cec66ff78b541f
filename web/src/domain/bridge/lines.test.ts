import { describe, expect, it } from "vitest";
import { encodeRequestLine, MAX_REQUEST_LINE_BYTES, readReplyLine, readRequestLine } from "./lines";

const bridge = {
  protocolVersion: 1,
  logoutPending: false,
  connection: "connected",
  hasCredential: true,
  clientVersion: "1.0.0",
};

describe("request lines", () => {
  it("reads back what it writes, with LF or CR LF", () => {
    const line = encodeRequestLine("m1-1", "auth.connect", { code: "PRACTICE" });
    expect(readRequestLine(line)).toEqual({
      ok: true,
      value: { version: 1, id: "m1-1", command: "auth.connect", payload: { code: "PRACTICE" } },
    });
    expect(readRequestLine(line.replace(/\n$/, "\r\n")).ok).toBe(true);
  });

  it("counts UTF-8 bytes of the content, without its line end", () => {
    const frame = encodeRequestLine("a", "drafts.save", { key: "k", value: "" });
    const room = MAX_REQUEST_LINE_BYTES - (frame.length - 1);
    // Each "가" is three bytes: fill the line to the limit, then one byte past it.
    const filled = (extra: string) =>
      encodeRequestLine("a", "drafts.save", { key: "k", value: "가".repeat(Math.floor(room / 3)) + extra });
    const exact = filled("x".repeat(room % 3));
    expect(exact.length - 1 + Math.floor(room / 3) * 2).toBe(MAX_REQUEST_LINE_BYTES);
    expect(readRequestLine(`${exact.slice(0, -1)}\r\n`).ok).toBe(true);
    expect(readRequestLine(filled("x".repeat((room % 3) + 1)))).toEqual({ ok: false, problem: "too_large" });
  });

  it.each([
    ["not JSON", "{", "json"],
    ["no version", JSON.stringify({ id: "a", command: "bridge.status", payload: {} }), "shape"],
    ["an id with a space", JSON.stringify({ version: 1, id: "a b", command: "bridge.status", payload: {} }), "shape"],
    ["a one-word method", JSON.stringify({ version: 1, id: "a", command: "status", payload: {} }), "shape"],
    ["an array payload", JSON.stringify({ version: 1, id: "a", command: "bridge.status", payload: [] }), "shape"],
  ])("refuses %s", (_, line, problem) => {
    expect(readRequestLine(line)).toEqual({ ok: false, problem });
  });
});

describe("reply lines", () => {
  it.each([
    ["a success", { id: "a", ok: true, data: { x: 1 }, bridge }, true],
    ["a bare state line", { id: null, ok: true, data: null, bridge }, true],
    ["a failure", { id: "a", ok: false, error: { code: "not_linked", message: "m" }, bridge }, true],
    ["a failure without its error", { id: "a", ok: false, bridge }, false],
    ["a success carrying an error", { id: "a", ok: true, data: 1, error: { code: "x", message: "m" }, bridge }, false],
    ["another protocol version", { id: "a", ok: true, data: 1, bridge: { ...bridge, protocolVersion: 2 } }, false],
    ["no bridge snapshot", { id: "a", ok: true, data: 1 }, false],
  ])("%s", (_, reply, accepted) => {
    expect(readReplyLine(JSON.stringify(reply)).ok).toBe(accepted);
  });
});
