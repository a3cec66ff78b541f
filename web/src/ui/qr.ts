// QR codes of a text: byte mode on its UTF-8 bytes, level M unless L is asked, the smallest version from 1 (or a
// given minimum) to 10 that holds it, with the standard's blocks, patterns and the mask of the lowest penalty.
import qrcode from "qrcode-generator";

export const QR_MAX_VERSION = 10;

export interface QrMatrix {
  version: number;
  size: number;
  dark(row: number, column: number): boolean;
}

const utf8 = (text: string): number[] => [...new TextEncoder().encode(text)];

/** The code's modules, or "qr_too_long" when the text does not fit version 10. */
export function encodeQr(
  text: string,
  options: { level?: "M" | "L"; minVersion?: number } = {},
): QrMatrix | "qr_too_long" {
  const level = options.level ?? "M";
  const from = Math.min(QR_MAX_VERSION, Math.max(1, Math.trunc(options.minVersion ?? 1)));
  const previous = qrcode.stringToBytes;
  qrcode.stringToBytes = utf8;
  try {
    for (let version = from; version <= QR_MAX_VERSION; version += 1) {
      const code = qrcode(version as Parameters<typeof qrcode>[0], level);
      code.addData(text, "Byte");
      try {
        code.make();
      } catch {
        continue;
      }
      const size = code.getModuleCount();
      return { version, size, dark: (row, column) => code.isDark(row, column) };
    }
    return "qr_too_long";
  } finally {
    qrcode.stringToBytes = previous;
  }
}
