// What the main window's own panels share: the page they belong on, how they make their elements, and how their toggle,
// close button and Escape key open and close them.

/** Whether `view` is the main window's own top page, the only page the panels mount on. */
export const ownTopPage = (view: Window): boolean =>
  view.top === view && view.location.protocol === "http:" && view.location.host === "quorvane.localhost";

/** Makes elements of `doc`: the tag, its attributes, and its text when there is one. */
export const elementMaker =
  (doc: Document) =>
  (tag: string, attributes: Record<string, string> = {}, content = ""): HTMLElement => {
    const node = doc.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    if (content) node.textContent = content;
    return node;
  };

export interface PanelControls {
  toggle: HTMLElement;
  closeButton: HTMLElement;
  /** The panel's shadow root, where Escape closes it. */
  shadow: ShadowRoot;
  isOpen: () => boolean;
  openPanel: () => void;
  closePanel: () => void;
}

/** The toggle opens and closes the panel; its close button and Escape close it and give the focus to the toggle. */
export function wirePanel({ toggle, closeButton, shadow, isOpen, openPanel, closePanel }: PanelControls): void {
  toggle.addEventListener("click", () => (isOpen() ? closePanel() : openPanel()));
  closeButton.addEventListener("click", () => {
    closePanel();
    toggle.focus();
  });
  shadow.addEventListener("keydown", (event) => {
    if ((event as KeyboardEvent).key !== "Escape" || !isOpen()) return;
    closePanel();
    toggle.focus();
    event.stopPropagation();
  });
}

/** The gap between a floating button of these panels and whatever stands beside it. */
const floatGapPx = 8;

/**
 * Tells the interface the room that `host`, the floating button of a panel, takes along the bottom of the window: the
 * custom property `--qv-float-<name>` of the document element holds the button's width and a gap while it shows, and
 * 0px while it is hidden. The interface's bottom bars keep that room free at their right end, and the next button
 * stands beside it. Kept up to date as the button's size changes; the function returned publishes it at once.
 */
export function publishFloatRoom(view: Window, host: HTMLElement, name: string): () => void {
  const root = view.document.documentElement;
  const publish = () => {
    const width = host.getBoundingClientRect().width;
    root.style.setProperty(`--qv-float-${name}`, width > 0 ? `${Math.ceil(width) + floatGapPx}px` : "0px");
  };
  if (typeof ResizeObserver === "function") new ResizeObserver(publish).observe(host);
  publish();
  return publish;
}
