import jsQR from "jsqr";
import { describe, expect, it } from "vitest";
import { encodeQr } from "./qr";

/** The code drawn at 4 pixels a module with its quiet zone, and read back. */
function decode(text: string): string | null {
  const matrix = encodeQr(text);
  if (matrix === "qr_too_long") return null;
  const scale = 4;
  const side = (matrix.size + 8) * scale;
  const pixels = new Uint8ClampedArray(side * side * 4).fill(255);
  for (let y = 0; y < side; y += 1) {
    for (let x = 0; x < side; x += 1) {
      const row = Math.floor(y / scale) - 4;
      const column = Math.floor(x / scale) - 4;
      const inside = row >= 0 && column >= 0 && row < matrix.size && column < matrix.size;
      if (inside && matrix.dark(row, column)) pixels.fill(0, (y * side + x) * 4, (y * side + x) * 4 + 3);
    }
  }
  return jsQR(pixels, side, side)?.data ?? null;
}

describe("QR codes", () => {
  it("reads back what it encodes, Korean text as UTF-8 bytes", () => {
    expect(decode("https://server.practice.test/m/0123abcd")).toBe("https://server.practice.test/m/0123abcd");
    expect(decode("휴대폰 링크")).toBe("휴대폰 링크");
  });

  it("takes the smallest version that holds the text and refuses what version 10 cannot hold", () => {
    expect(encodeQr("a")).toMatchObject({ version: 1, size: 21 });
    expect(encodeQr("a".repeat(213))).toMatchObject({ version: 10, size: 57 });
    expect(encodeQr("a".repeat(214))).toBe("qr_too_long");
    expect(encodeQr("a".repeat(271), { level: "L" })).toMatchObject({ version: 10 });
  });
});
