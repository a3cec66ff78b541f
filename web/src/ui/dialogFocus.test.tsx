// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDialogFocus } from "./dialogFocus";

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
});
