/** The popup's title: the given one, else the button's label without a trailing "설명". */
export function tipTitle(label: string, title?: string): string {
  return title ?? label.replace(/\s*설명$/, "");
}

/** A text content, one paragraph per sentence. */
export function tipParagraphs(text: string): string[] {
  return text
    .split(/(?<=[.。!?])\s+/)
    .map((sentence) => sentence.trim())
    .filter(Boolean);
}

export const HOVER_OPEN_MS = 300;
export const HOVER_CLOSE_MS = 250;
const POPUP_WIDTH = 320;
const AUTO_RIGHT_ROOM = 360;

/** Which way the popup opens under the "auto" alignment: right when the room to the right runs out. */
export function autoAlign(buttonLeft: number, clipRight: number): "left" | "right" {
  return buttonLeft + AUTO_RIGHT_ROOM > clipRight ? "right" : "left";
}

export function popupWidth(windowWidth: number, clipWidth: number): number {
  return Math.max(0, Math.min(POPUP_WIDTH, windowWidth - 24, clipWidth - 16));
}

const ROOM_BELOW_MIN = 240;

/** Whether the popup opens above its button: when the room below runs short and there is more above. */
export function openUpward(buttonTop: number, buttonBottom: number, windowHeight: number): boolean {
  const below = windowHeight - buttonBottom;
  return below < ROOM_BELOW_MIN && buttonTop > below;
}
