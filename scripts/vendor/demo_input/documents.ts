// The documents of the vendor page that the native input may read, and the one way a control becomes a point.

export interface PageDocument {
  document: Document;
  view: Window;
  /** The frame elements from the top document down to this one. */
  chain: HTMLIFrameElement[];
}

export interface Point {
  x: number;
  y: number;
  action: string;
}

const maxDocuments = 32;
// A document's frames are searched only while it lies fewer than this many frames below the top.
const maxDepth = 3;
const maxFramesScanned = 32;
const scaledSlackPx = 1;
const sidebarEdgePx = 12;
const sidebarFrame = /^\/frontend\/evo\/r\d+\/$/;
const sidebarFragment = "#app=baccarat.multiplay&mwLayout=sidebar";

function frameDocument(frame: HTMLIFrameElement, origin: string): Document | null {
  try {
    const inner = frame.contentDocument;
    return inner && inner.defaultView?.location.origin === origin ? inner : null;
  } catch {
    return null;
  }
}

/** The top document and its same-origin frames, breadth first, leaving out scaled and empty frames. */
export function collectDocuments(top: Document): PageDocument[] {
  const view = top.defaultView;
  if (!view) return [];
  const origin = view.location.origin;
  const found: PageDocument[] = [{ document: top, view, chain: [] }];
  for (let index = 0; index < found.length; index += 1) {
    const parent = found[index];
    if (!parent || parent.chain.length >= maxDepth || found.length >= maxDocuments) continue;
    const frames = [...parent.document.querySelectorAll("iframe")].slice(0, maxFramesScanned);
    for (const frame of frames) {
      if (found.length >= maxDocuments) break;
      try {
        const inner = frameDocument(frame, origin);
        if (!inner?.defaultView || found.some((known) => known.document === inner)) continue;
        const box = frame.getBoundingClientRect();
        if (box.width <= 0 || box.height <= 0) continue;
        const scaled =
          Math.abs(box.width - frame.offsetWidth) > scaledSlackPx ||
          Math.abs(box.height - frame.offsetHeight) > scaledSlackPx;
        if (scaled) continue;
        found.push({ document: inner, view: inner.defaultView, chain: [...parent.chain, frame] });
      } catch {
        // A frame that cannot be read is not searched.
      }
    }
  }
  return found;
}

/** Connected, of a size, and neither it nor an ancestor hidden. */
export function isShown(node: Element): boolean {
  if (!node.isConnected) return false;
  const box = node.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return false;
  const view = node.ownerDocument.defaultView;
  for (let at: Element | null = node; at; at = at.parentElement) {
    const style = view?.getComputedStyle(at);
    if (!style) continue;
    if (style.display === "none" || style.visibility === "hidden" || style.opacity === "0") return false;
  }
  return true;
}

function hits(document: Document, x: number, y: number, node: Element): boolean {
  const hit = document.elementFromPoint(x, y);
  return hit !== null && (hit === node || node.contains(hit));
}

function project(chain: HTMLIFrameElement[], x: number, y: number): { x: number; y: number } {
  let px = x;
  let py = y;
  for (let index = chain.length - 1; index >= 0; index -= 1) {
    const frame = chain[index];
    if (!frame) continue;
    const box = frame.getBoundingClientRect();
    px += box.left + frame.clientLeft;
    py += box.top + frame.clientTop;
  }
  return { x: px, y: py };
}

/** The sidebar frame of the top document scrolls inside its container; brings the point to the container's middle. */
function scrollSidebar(top: Document, chain: HTMLIFrameElement[], point: { x: number; y: number }): boolean {
  const frame = chain[0];
  const container = frame?.parentElement;
  if (!frame || !container?.classList.contains("sidebar-container")) return false;
  const view = top.defaultView;
  if (!view) return false;
  let address: URL;
  try {
    address = new URL(frame.src, view.location.href);
  } catch {
    return false;
  }
  const ownFrame =
    address.origin === view.location.origin &&
    sidebarFrame.test(address.pathname) &&
    address.search === "" &&
    address.hash === sidebarFragment;
  if (!ownFrame || container.style.overflowY !== "auto") return false;
  const box = container.getBoundingClientRect();
  if (box.height <= 0) return false;
  const bottom = Math.min(box.bottom, view.innerHeight);
  if (point.y >= box.top + sidebarEdgePx && point.y <= bottom - sidebarEdgePx) return false;
  const wanted = container.scrollTop + point.y - (box.top + bottom) / 2;
  const limit = Math.max(0, container.scrollHeight - container.clientHeight);
  const next = Math.min(limit, Math.max(0, wanted));
  if (Math.abs(next - container.scrollTop) < 1) return false;
  container.scrollTop = next;
  return true;
}

/** Shown, wholly inside its own document's viewport, and the node itself is what its centre hits there. */
export function isClickable(at: PageDocument, node: Element): boolean {
  if (!isShown(node)) return false;
  const box = node.getBoundingClientRect();
  const inner = at.view;
  if (box.left < 0 || box.top < 0 || box.right > inner.innerWidth || box.bottom > inner.innerHeight) return false;
  return hits(at.document, box.left + box.width / 2, box.top + box.height / 2, node);
}

/** Where a person would press `node`, in the top window's viewport; null when that would not reach it. */
export function target(top: Document, at: PageDocument, node: Element, action: string): Point | null {
  if (!isClickable(at, node)) return null;
  const box = node.getBoundingClientRect();
  const cx = box.left + box.width / 2;
  const cy = box.top + box.height / 2;
  let point = project(at.chain, cx, cy);
  if (at.chain.length > 0 && scrollSidebar(top, at.chain, point)) {
    const moved = node.getBoundingClientRect();
    point = project(at.chain, moved.left + moved.width / 2, moved.top + moved.height / 2);
  }
  const view = top.defaultView;
  if (!view || point.x < 0 || point.y < 0 || point.x >= view.innerWidth || point.y >= view.innerHeight) return null;
  for (let index = at.chain.length - 1; index >= 0; index -= 1) {
    const frame = at.chain[index];
    if (!frame) return null;
    const parent = frame.ownerDocument;
    const local = project(at.chain.slice(0, index), 0, 0);
    if (parent.elementFromPoint(point.x - local.x, point.y - local.y) !== frame) return null;
  }
  return { x: point.x, y: point.y, action };
}
