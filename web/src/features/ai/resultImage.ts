// The picture of a follow's result that the operator can share: drawn on a canvas, put on the clipboard or saved.
import { formatAmount } from "../../domain/format";

const WIDTH = 720;
const HEIGHT = 400;
const FONTS = '"Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans KR", sans-serif';

export interface ResultPicture {
  aiName: string;
  profit: number;
  detail: string;
  referral: string | null;
}

/** The canvas of a positive result, or null when there is nothing to draw. */
export function drawResultImage(picture: ResultPicture): HTMLCanvasElement | null {
  if (!(picture.profit > 0) || typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  const context = canvas.getContext("2d");
  if (!context) return null;
  const gradient = context.createLinearGradient(0, 0, WIDTH, HEIGHT);
  gradient.addColorStop(0, "#0f172a");
  gradient.addColorStop(1, "#1e293b");
  context.fillStyle = gradient;
  context.fillRect(0, 0, WIDTH, HEIGHT);
  const text = (value: string, colour: string, weight: number, size: number, baseline: number) => {
    let px = size;
    context.font = `${weight} ${px}px ${FONTS}`;
    while (context.measureText(value).width > 640 && px > 12) {
      px -= 2;
      context.font = `${weight} ${px}px ${FONTS}`;
    }
    context.fillStyle = colour;
    context.fillText(value, 40, baseline, 640);
  };
  text("Quorvane", "#94a3b8", 700, 22, 56);
  text(`${picture.aiName} 따라간 뒤 가상`, "#e2e8f0", 600, 30, 128);
  text(`+${formatAmount(Math.round(picture.profit))}원`, "#22c55e", 800, 76, 214);
  text(picture.detail, "#cbd5e1", 500, 24, 262);
  if (picture.referral) {
    context.fillStyle = "#334155";
    context.fillRect(40, 306, 640, 2);
    text(`추천 코드 ${picture.referral} · 가입할 때 이 코드를 말해 주세요`, "#fbbf24", 700, 24, 352);
  }
  return canvas;
}

/** Copies the picture to the clipboard when it takes images, else downloads it. */
export async function shareResult(canvas: HTMLCanvasElement | null): Promise<"copied" | "saved" | "failed"> {
  if (!canvas) return "failed";
  try {
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!blob) return "failed";
    if (typeof ClipboardItem !== "undefined" && navigator.clipboard?.write) {
      try {
        await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
        return "copied";
      } catch {
        // The clipboard refused images: the picture is downloaded instead.
      }
    }
    const address = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = address;
    link.download = "quorvane-성과.png";
    link.click();
    setTimeout(() => URL.revokeObjectURL(address), 10_000);
    return "saved";
  } catch {
    return "failed";
  }
}
