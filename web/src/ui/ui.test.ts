// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { registerDialog } from "./dialogFocus";
import { autoAlign, placeTip, type TipFrame, tipParagraphs, tipTitle } from "./infoTip";

describe("the info tip", () => {
  it.each([
    ["수익률 설명", undefined, "수익률"],
    ["수익률 설명", "내 제목", "내 제목"],
    ["단계", undefined, "단계"],
  ])("labelled %s with title %s shows %s", (label, title, shown) => {
    expect(tipTitle(label, title)).toBe(shown);
  });

  it("splits a text into a paragraph per sentence", () => {
    expect(tipParagraphs("첫 문장입니다. 둘째! 셋째? 끝")).toEqual(["첫 문장입니다.", "둘째!", "셋째?", "끝"]);
  });

  it("opens to the right when there is no room to the right of the button", () => {
    expect(autoAlign(700, 1_000)).toBe("right");
    expect(autoAlign(100, 1_000)).toBe("left");
  });

  // A rail 300 px wide at the window's left edge, as the AI rail is, in a window 1,440 by 960.
  const frame = (change: Partial<TipFrame> = {}): TipFrame => ({
    anchor: { left: 250, right: 268, top: 400, bottom: 418 },
    side: "right",
    height: 200,
    clipX: { left: 0, right: 300 },
    clipY: { top: 60, bottom: 960, scrolls: false },
    windowWidth: 1_440,
    pinned: false,
    styleMaxHeight: 576,
    ...change,
  });

  it("keeps the popup 8 px inside its clipping box sideways, as wide as that box allows", () => {
    // Opened to the right edge it would start 16 px left of the window; it is shifted back in.
    expect(placeTip(frame())).toMatchObject({ width: 284, left: 8 });
    // In the open it keeps its side: its left edge on the button's.
    expect(placeTip(frame({ side: "left", clipX: { left: 0, right: 1_440 } }))).toMatchObject({
      width: 320,
      left: 250,
    });
    // Near the right edge of a wide box it is pulled back so that its right edge stays 8 px inside.
    expect(
      placeTip(
        frame({
          side: "left",
          anchor: { left: 1_300, right: 1_318, top: 400, bottom: 418 },
          clipX: { left: 0, right: 1_440 },
        }),
      ),
    ).toMatchObject({ left: 1_112 });
  });

  it.each([
    ["fits below", 400, 200, 960, "down", 528],
    ["does not fit below, more room above", 880, 300, 960, "up", 576],
    ["does not fit below, less room above", 200, 900, 960, "down", 576],
    ["opens upward into the room above", 500, 600, 700, "up", 426],
  ] as const)("%s: opens %s", (_, top, height, clipBottom, vert, maxHeight) => {
    const placed = placeTip(
      frame({
        anchor: { left: 250, right: 268, top, bottom: top + 18 },
        height,
        clipY: { top: 60, bottom: clipBottom, scrolls: false },
      }),
    );
    expect([placed.vert, placed.maxHeight]).toEqual([vert, maxHeight]);
  });

  it("limits the height to the room on its side, not below 96 px nor above its own style maximum", () => {
    // 960 − 418 − 6 − 8 below.
    expect(placeTip(frame({ height: 100 })).maxHeight).toBe(528);
    expect(placeTip(frame({ styleMaxHeight: 300 })).maxHeight).toBe(300);
    expect(
      placeTip(
        frame({
          anchor: { left: 0, right: 18, top: 900, bottom: 918 },
          clipY: { top: 880, bottom: 960, scrolls: false },
        }),
      ).maxHeight,
    ).toBe(96);
  });

  it("keeps a pinned tip in a scrolling box below its button, at most the box's height, and scrolls it into view", () => {
    const scrolling = { top: 100, bottom: 600, scrolls: true };
    const placed = placeTip(
      frame({ pinned: true, height: 700, clipY: scrolling, anchor: { left: 250, right: 268, top: 500, bottom: 518 } }),
    );
    expect(placed).toMatchObject({ vert: "down", maxHeight: 484, scrollIntoView: true });
    expect(placeTip(frame({ pinned: true, height: 50, clipY: scrolling })).scrollIntoView).toBe(false);
    // Opened by hover in the same box it may open upward instead.
    expect(
      placeTip(frame({ height: 700, clipY: scrolling, anchor: { left: 250, right: 268, top: 500, bottom: 518 } })).vert,
    ).toBe("up");
  });
});

describe("dialog focus", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["requestAnimationFrame"] });
    document.body.innerHTML = "";
  });
  afterEach(() => vi.useRealTimers());

  const dialog = () => {
    const root = document.createElement("div");
    root.innerHTML = "<button>a</button><button>b</button>";
    document.body.append(root);
    return root;
  };
  const key = (name: string, shiftKey = false) =>
    document.dispatchEvent(new KeyboardEvent("keydown", { key: name, shiftKey, bubbles: true }));

  it("lets Escape close only the top one of two open dialogs", () => {
    const lower = vi.fn();
    const upper = vi.fn();
    registerDialog(dialog(), { onEscape: lower });
    const closeUpper = registerDialog(dialog(), { onEscape: upper });
    key("Escape");
    expect([lower.mock.calls.length, upper.mock.calls.length]).toEqual([0, 1]);
    closeUpper();
    key("Escape");
    expect(lower).toHaveBeenCalledTimes(1);
  });

  it("keeps Tab inside and gives the focus back on closing", () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const root = dialog();
    const close = registerDialog(root);
    vi.advanceTimersToNextFrame();
    const [first, last] = [...root.querySelectorAll("button")];
    expect(document.activeElement).toBe(first);
    last?.focus();
    key("Tab");
    expect(document.activeElement).toBe(first);
    key("Tab", true);
    expect(document.activeElement).toBe(last);
    close();
    expect(document.activeElement).toBe(opener);
  });
});
