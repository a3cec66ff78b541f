import { useMemo } from "react";
import { encodeQr } from "./qr";

const QUIET = 4;

/** A square vector QR code on white with a quiet zone of 4 modules; nothing when the text is too long. */
export function QrCode({ text, size = 176, testId }: { text: string; size?: number; testId?: string }) {
  const matrix = useMemo(() => encodeQr(text), [text]);
  if (matrix === "qr_too_long") return null;
  const span = matrix.size + QUIET * 2;
  const squares: string[] = [];
  for (let row = 0; row < matrix.size; row += 1) {
    for (let column = 0; column < matrix.size; column += 1) {
      if (matrix.dark(row, column)) squares.push(`M${column + QUIET} ${row + QUIET}h1v1h-1z`);
    }
  }
  return (
    <svg
      className="hb-qr"
      data-testid={testId}
      width={size}
      height={size}
      viewBox={`0 0 ${span} ${span}`}
      shapeRendering="crispEdges"
      role="img"
      aria-label="QR 코드"
    >
      <rect width={span} height={span} fill="#fff" />
      <path d={squares.join("")} fill="#000" />
    </svg>
  );
}
