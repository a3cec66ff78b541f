// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { registerDialog } from "./dialogFocus";
import { autoAlign, openUpward, tipParagraphs, tipTitle } from "./infoTip";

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

  it.each([
    [100, 118, 960, false],
    [900, 918, 960, true],
    [740, 758, 960, true],
    [60, 78, 200, false],
  ])("with the button at %i to %i in a window %i high opens upward: %s", (top, bottom, height, up) => {
    expect(openUpward(top, bottom, height)).toBe(up);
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
