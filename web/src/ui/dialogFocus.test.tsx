// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { focusableIn, useDialogFocus } from "./dialogFocus";
import { InfoTip } from "./InfoTip";

/** A dialog as its callers write them: state on every keystroke, and a close callback made anew at each render. */
function Form({ onClose }: { onClose: (name: string) => void }) {
  const root = useRef<HTMLDivElement>(null);
  const [name, setName] = useState("");
  const [limit, setLimit] = useState("");
  useDialogFocus(root, true, { onEscape: () => onClose(`${name}|${limit}`) });
  return (
    <div ref={root}>
      <button type="button">닫기 ×</button>
      <input aria-label="name" value={name} onChange={(event) => setName(event.target.value)} />
      <input aria-label="limit" value={limit} onChange={(event) => setLimit(event.target.value)} />
    </div>
  );
}

describe("a dialog's focus while the operator types", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("takes the first focus once, stays where the operator is, and calls the newest callbacks", () => {
    const closed = vi.fn();
    const view = render(<Form onClose={closed} />);
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement?.textContent).toBe("닫기 ×");
    const limit = view.getByLabelText("limit") as HTMLInputElement;
    limit.focus();
    for (const typed of ["2", "20", "200"]) {
      fireEvent.change(limit, { target: { value: typed } });
      act(() => vi.advanceTimersToNextFrame());
      expect(document.activeElement).toBe(limit);
    }
    view.rerender(<Form onClose={closed} />);
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement).toBe(limit);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(closed).toHaveBeenCalledWith("|200");
  });

  it("leaves the focus where the operator pressed before the dialog's first frame", () => {
    const view = render(<Form onClose={vi.fn()} />);
    const limit = view.getByLabelText("limit") as HTMLInputElement;
    limit.focus();
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement).toBe(limit);
  });

  it("passes over what a closed block hides, and falls back to the first focusable element", () => {
    function Folded({ name }: { name: () => HTMLElement | null }) {
      const root = useRef<HTMLDivElement>(null);
      useDialogFocus(root, true, { initialFocus: name });
      return (
        <div ref={root}>
          <button type="button">×</button>
          <details>
            <summary>자세히</summary>
            <input aria-label="hidden" />
          </details>
          <input aria-label="shown" />
        </div>
      );
    }
    const firstInput = () => focusableIn(document.body).find((element) => element instanceof HTMLInputElement) ?? null;
    const view = render(<Folded name={firstInput} />);
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement).toBe(view.getByLabelText("shown"));
    cleanup();
    render(<Folded name={() => null} />);
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement?.textContent).toBe("×");
  });

  it("leaves Escape to a pinned tip inside the dialog first, and closes the dialog with the next one", () => {
    const closed = vi.fn();
    function WithTip() {
      const root = useRef<HTMLDivElement>(null);
      useDialogFocus(root, true, { onEscape: closed });
      return (
        <div ref={root}>
          <input aria-label="limit" />
          <InfoTip label="손실 상한 설명">이번 실행에서 잃은 돈이 이 금액이 되면 멈춥니다.</InfoTip>
        </div>
      );
    }
    const view = render(<WithTip />);
    act(() => vi.advanceTimersToNextFrame());
    fireEvent.click(view.getByRole("button", { name: "손실 상한 설명" }));
    const tip = view.getByRole("dialog", { name: "손실 상한" });
    fireEvent.keyDown(tip, { key: "Escape" });
    expect(view.queryByRole("dialog", { name: "손실 상한" })).toBeNull();
    expect(closed).not.toHaveBeenCalled();
    fireEvent.keyDown(document.activeElement ?? document, { key: "Escape" });
    expect(closed).toHaveBeenCalledTimes(1);
  });
});
