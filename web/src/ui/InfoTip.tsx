import { type ReactNode, useCallback, useEffect, useId, useRef, useState } from "react";
import "./styles/infoTip.css";
import { autoAlign, HOVER_CLOSE_MS, HOVER_OPEN_MS, openUpward, popupWidth, tipParagraphs, tipTitle } from "./infoTip";

type Content = string | ReactNode | ((close: () => void) => ReactNode);

let closeOpenTip: (() => void) | null = null;

/** The small "i" button with an explanation. One tip is open at a time. */
export function InfoTip({
  label,
  title,
  children,
  testId,
  align = "auto",
}: {
  label: string;
  title?: string;
  children: Content;
  testId?: string;
  align?: "auto" | "left" | "right";
}) {
  const [open, setOpen] = useState<"hover" | "pinned" | null>(null);
  const [side, setSide] = useState<"left" | "right">("left");
  const [vert, setVert] = useState<"down" | "up">("down");
  const [width, setWidth] = useState(320);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const headingId = useId();

  const close = useCallback(() => {
    setOpen((was) => {
      if (was === "pinned") button.current?.focus();
      return null;
    });
  }, []);

  const show = (how: "hover" | "pinned") => {
    if (closeOpenTip && closeOpenTip !== close) closeOpenTip();
    closeOpenTip = close;
    const rect = button.current?.getBoundingClientRect();
    const clip = clipBox(button.current);
    if (rect) {
      setSide(align === "auto" ? autoAlign(rect.left, clip.right) : align);
      setVert(openUpward(rect.top, rect.bottom, window.innerHeight) ? "up" : "down");
    }
    setWidth(popupWidth(window.innerWidth, clip.right - clip.left));
    setOpen(how);
  };

  const clearTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!button.current?.contains(target) && !popup.current?.contains(target)) close();
    };
    const onEscape = (event: KeyboardEvent) => {
      if (event.key === "Escape" && open === "pinned") close();
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", onEscape);
    if (open === "pinned") popup.current?.focus();
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", onEscape);
    };
  }, [open, close]);

  useEffect(() => () => clearTimer(), []);

  const body =
    typeof children === "function"
      ? (children as (close: () => void) => ReactNode)(close)
      : typeof children === "string"
        ? tipParagraphs(children).map((sentence) => <p key={sentence}>{sentence}</p>)
        : children;

  return (
    <span
      className="hb-tip"
      data-open={open ? "true" : undefined}
      onPointerEnter={(event) => {
        if (event.pointerType === "touch" || open) return;
        clearTimer();
        timer.current = setTimeout(() => show("hover"), HOVER_OPEN_MS);
      }}
      onPointerLeave={() => {
        clearTimer();
        if (open === "hover") timer.current = setTimeout(close, HOVER_CLOSE_MS);
      }}
    >
      <button
        ref={button}
        type="button"
        className="hb-tip-btn"
        aria-label={label}
        aria-expanded={open !== null}
        data-testid={testId}
        onClick={() => {
          clearTimer();
          if (open === "hover") setOpen("pinned");
          else if (open === "pinned") close();
          else show("pinned");
        }}
      >
        i
      </button>
      {open && (
        <div
          ref={popup}
          role="dialog"
          aria-modal="false"
          aria-labelledby={headingId}
          tabIndex={-1}
          className="hb-tip-pop"
          data-side={side === "right" ? "right" : undefined}
          data-vert={vert === "up" ? "up" : undefined}
          style={{ width }}
          data-testid={testId ? `${testId}-pop` : undefined}
        >
          <div className="hb-tip-head">
            <strong id={headingId}>{tipTitle(label, title)}</strong>
            <button type="button" aria-label="설명 닫기" onClick={close}>
              ✕
            </button>
          </div>
          <div className="hb-tip-body">{body}</div>
        </div>
      )}
    </span>
  );
}

/** The nearest ancestor box that clips, held to the window. */
function clipBox(element: HTMLElement | null): { left: number; right: number } {
  let node = element?.parentElement ?? null;
  while (node) {
    const style = getComputedStyle(node);
    if (style.overflowX !== "visible") {
      const rect = node.getBoundingClientRect();
      return { left: Math.max(0, rect.left), right: Math.min(window.innerWidth, rect.right) };
    }
    node = node.parentElement;
  }
  return { left: 0, right: window.innerWidth };
}
