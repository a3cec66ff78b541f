import { type ReactNode, useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import "./styles/infoTip.css";
import { autoAlign, HOVER_CLOSE_MS, HOVER_OPEN_MS, placeTip, tipParagraphs, tipTitle } from "./infoTip";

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
  const anchor = useRef<HTMLSpanElement>(null);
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
    if (rect) setSide(align === "auto" ? autoAlign(rect.left, clipX(button.current).right) : align);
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
    // A pinned tip is the innermost thing open: its Escape closes the tip alone, before the dialog around it hears it.
    const onEscape = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || open !== "pinned") return;
      event.stopPropagation();
      event.preventDefault();
      close();
    };
    document.addEventListener("mousedown", outside);
    window.addEventListener("keydown", onEscape, true);
    if (open === "pinned") popup.current?.focus();
    return () => {
      document.removeEventListener("mousedown", outside);
      window.removeEventListener("keydown", onEscape, true);
    };
  }, [open, close]);

  // Placement once open, measured again after each change of width (the text wraps anew), at most four times.
  useLayoutEffect(() => {
    const element = popup.current;
    const box = anchor.current;
    if (!open || !element || !box) return;
    let scrolled = false;
    for (let pass = 0; pass < 4; pass += 1) {
      const rect = box.getBoundingClientRect();
      const placement = placeTip({
        anchor: rect,
        side,
        height: element.scrollHeight + (element.offsetHeight - element.clientHeight),
        clipX: clipX(box),
        clipY: clipY(box),
        windowWidth: window.innerWidth,
        pinned: open === "pinned",
        styleMaxHeight: Math.min(0.6 * window.innerHeight, window.innerHeight - 260),
      });
      const before = `${element.style.width}|${element.style.left}|${element.style.maxHeight}|${element.dataset.vert}`;
      element.style.width = `${placement.width}px`;
      element.style.left = `${placement.left - rect.left}px`;
      element.style.right = "auto";
      element.style.maxHeight = `${placement.maxHeight}px`;
      if (placement.vert === "up") element.dataset.vert = "up";
      else delete element.dataset.vert;
      if (placement.scrollIntoView && !scrolled) {
        scrolled = true;
        element.scrollIntoView({ block: "nearest" });
      }
      const after = `${element.style.width}|${element.style.left}|${element.style.maxHeight}|${element.dataset.vert}`;
      if (after === before) break;
    }
  }, [open, side]);

  useEffect(() => () => clearTimer(), []);

  const body =
    typeof children === "function"
      ? (children as (close: () => void) => ReactNode)(close)
      : typeof children === "string"
        ? tipParagraphs(children).map((sentence) => <p key={sentence}>{sentence}</p>)
        : children;

  return (
    <span
      ref={anchor}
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

/** The nearest ancestor that clips along `axis`, held to the window; the window itself when none does. */
function clipAncestor(element: HTMLElement | null, axis: "x" | "y"): { element: HTMLElement; rect: DOMRect } | null {
  let node = element?.parentElement ?? null;
  while (node && node !== document.body && node !== document.documentElement) {
    const style = getComputedStyle(node);
    if ((axis === "x" ? style.overflowX : style.overflowY) !== "visible") {
      return { element: node, rect: node.getBoundingClientRect() };
    }
    node = node.parentElement;
  }
  return null;
}

function clipX(element: HTMLElement | null): { left: number; right: number } {
  const found = clipAncestor(element, "x");
  if (!found) return { left: 0, right: window.innerWidth };
  return { left: Math.max(0, found.rect.left), right: Math.min(window.innerWidth, found.rect.right) };
}

function clipY(element: HTMLElement | null): { top: number; bottom: number; scrolls: boolean } {
  const found = clipAncestor(element, "y");
  if (!found) return { top: 0, bottom: window.innerHeight, scrolls: false };
  const overflow = getComputedStyle(found.element).overflowY;
  return {
    top: Math.max(0, found.rect.top),
    bottom: Math.min(window.innerHeight, found.rect.bottom),
    scrolls: overflow === "auto" || overflow === "scroll",
  };
}
