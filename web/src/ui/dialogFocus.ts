import { type RefObject, useEffect, useRef } from "react";

// Focus handling of dialogs: open dialogs form a stack, only the top one reacts to keys, Tab stays inside it, and
// closing gives the focus back to where it was.

export interface DialogFocusOptions {
  trap?: boolean;
  onEscape?: () => void;
  initialFocus?: "first" | "container" | (() => HTMLElement | null);
  returnFallback?: () => HTMLElement | null;
}

interface OpenDialog {
  root: HTMLElement;
  /** Read at each key, so that a dialog's new callbacks apply without registering it again. */
  options: () => DialogFocusOptions;
  before: Element | null;
}

const FOCUSABLE = [
  "a[href]",
  "button",
  "input",
  "select",
  "textarea",
  "summary",
  "[tabindex]",
  "[contenteditable]:not([contenteditable='false'])",
  "audio[controls]",
  "video[controls]",
].join(",");

const stack: OpenDialog[] = [];

/**
 * Whether a closed `<details>` hides the element: everything in it but its own summary. The browser still lays such
 * content out, so its boxes alone do not tell, and a focus sent there lands nowhere.
 */
function insideClosedDetails(element: HTMLElement): boolean {
  for (let details = element.closest("details"); details; details = details.parentElement?.closest("details") ?? null) {
    if (details.open) continue;
    const summary = [...details.children].find((child) => child.tagName === "SUMMARY");
    if (!summary?.contains(element)) return true;
  }
  return false;
}

function usable(element: HTMLElement): boolean {
  if (element.tabIndex === -1 && element.getAttribute("tabindex") === "-1") return false;
  if ((element as HTMLButtonElement).disabled) return false;
  if (element.closest("[inert],[hidden],[aria-hidden='true']")) return false;
  if (insideClosedDetails(element)) return false;
  return element.getClientRects().length > 0 || typeof element.getClientRects !== "function";
}

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(usable);
}

/** Another visible modal outside the stack takes the keys from every dialog here. */
function foreignModalOpen(): boolean {
  return [...document.querySelectorAll<HTMLElement>("[aria-modal='true'],dialog[open]")].some(
    (element) => !stack.some((dialog) => dialog.root === element || dialog.root.contains(element)),
  );
}

function onKey(event: KeyboardEvent): void {
  const top = stack.at(-1);
  if (!top || foreignModalOpen()) return;
  const options = top.options();
  if (event.key === "Escape") {
    if (options.onEscape) {
      event.preventDefault();
      options.onEscape();
    }
    return;
  }
  if (event.key !== "Tab" || options.trap === false) return;
  const items = focusableIn(top.root);
  const active = document.activeElement;
  if (items.length === 0) {
    event.preventDefault();
    top.root.focus();
    return;
  }
  const first = items[0] as HTMLElement;
  const last = items.at(-1) as HTMLElement;
  const inside = active instanceof HTMLElement && top.root.contains(active);
  if (!inside) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && (active === first || active === top.root)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

function makeFocusable(root: HTMLElement): void {
  if (!root.hasAttribute("tabindex")) root.tabIndex = -1;
}

/**
 * Registers an open dialog; the returned function closes it. The first focus goes to its place once, one frame after
 * the opening; `options` may be a function, read again whenever a key or the closing needs them.
 */
export function registerDialog(
  root: HTMLElement,
  options: DialogFocusOptions | (() => DialogFocusOptions) = {},
): () => void {
  if (stack.length === 0) document.addEventListener("keydown", onKey, true);
  const current = typeof options === "function" ? options : () => options;
  const dialog: OpenDialog = { root, options: current, before: document.activeElement };
  stack.push(dialog);
  const frame = requestAnimationFrame(() => {
    // A slow first frame can come after the operator has already pressed into the dialog: the focus stays where
    // they put it, so what they type next lands in the field they chose.
    const active = document.activeElement;
    if (active instanceof HTMLElement && active !== root && root.contains(active)) return;
    const { initialFocus = "first" } = current();
    let target: HTMLElement | null = null;
    if (typeof initialFocus === "function") target = initialFocus();
    // The named element, else the first focusable one, else the root.
    if (!target && initialFocus !== "container") target = focusableIn(root)[0] ?? null;
    if (!target) {
      makeFocusable(root);
      target = root;
    }
    target.focus();
  });
  return () => {
    const index = stack.indexOf(dialog);
    if (index === -1) return;
    cancelAnimationFrame(frame);
    stack.splice(index, 1);
    if (stack.length === 0) document.removeEventListener("keydown", onKey, true);
    const active = document.activeElement;
    const hadFocus = !active || active === document.body || root.contains(active);
    if (!hadFocus) return;
    const before = dialog.before as HTMLElement | null;
    const returnable =
      before?.isConnected &&
      !root.contains(before) &&
      !(before as HTMLButtonElement).disabled &&
      !before.closest("[inert]");
    (returnable ? before : current().returnFallback?.())?.focus();
  };
}

/**
 * Registers the element as an open dialog while `open` holds. It registers once per opening: callers may pass
 * callbacks made anew at each render, which are read at their use and never take the focus again.
 */
export function useDialogFocus(
  ref: RefObject<HTMLElement | null>,
  open: boolean,
  options: DialogFocusOptions = {},
): void {
  const latest = useRef(options);
  latest.current = options;
  useEffect(() => {
    const root = ref.current;
    if (!open || !root) return;
    return registerDialog(root, () => latest.current);
  }, [ref, open]);
}
