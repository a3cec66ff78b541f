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

/** The popup keeps this far inside its clipping box, sideways and below. */
const INSET = 8;
/** The popup's distance from its button. */
const GAP = 6;
const MIN_HEIGHT = 96;

export interface TipFrame {
  /** The tip's own box (the button and what holds it), in window coordinates. */
  anchor: { left: number; right: number; top: number; bottom: number };
  /** The side the popup opens to: "left" lines its left edge up with the anchor's, "right" its right edge. */
  side: "left" | "right";
  /** The popup's height with all its content shown. */
  height: number;
  /** The first ancestor that clips sideways, and the first that clips vertically, each held to the window. */
  clipX: { left: number; right: number };
  clipY: { top: number; bottom: number; scrolls: boolean };
  windowWidth: number;
  pinned: boolean;
  /** The popup's own largest height from its style sheet. */
  styleMaxHeight: number;
}

export interface TipPlacement {
  width: number;
  /** The popup's left edge in window coordinates. */
  left: number;
  vert: "down" | "up";
  maxHeight: number;
  /** The popup runs past the bottom of a scrolling box and is brought into view. */
  scrollIntoView: boolean;
}

/**
 * Where an open popup goes: as wide as the window and its clipping box allow, shifted sideways to stay inside that
 * box; a pinned tip in a box that scrolls keeps below its button, at most the box's height, and is scrolled into
 * view; otherwise it opens upward when it does not fit below and there is more room above.
 */
export function placeTip(frame: TipFrame): TipPlacement {
  const width = popupWidth(frame.windowWidth, frame.clipX.right - frame.clipX.left);
  const natural = frame.side === "left" ? frame.anchor.left : frame.anchor.right - width;
  const left = Math.max(frame.clipX.left + INSET, Math.min(natural, frame.clipX.right - INSET - width));
  const { clipY } = frame;
  if (clipY.scrolls && frame.pinned) {
    const maxHeight = Math.max(MIN_HEIGHT, clipY.bottom - clipY.top - 2 * INSET);
    const bottom = frame.anchor.bottom + GAP + Math.min(frame.height, maxHeight);
    return { width, left, vert: "down", maxHeight, scrollIntoView: bottom > clipY.bottom };
  }
  const below = clipY.bottom - frame.anchor.bottom - GAP - INSET;
  const above = frame.anchor.top - clipY.top - GAP - INSET;
  const vert = frame.height > below && above > below ? "up" : "down";
  const room = vert === "up" ? above : below;
  const maxHeight = Math.max(MIN_HEIGHT, Math.min(room, frame.styleMaxHeight));
  return { width, left, vert, maxHeight, scrollIntoView: false };
}
