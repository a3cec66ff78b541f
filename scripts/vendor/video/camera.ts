// `__quorvaneVideoCamera`: who may open and close a room's camera. It keeps one lease per room on the room's row in
// the multiplay sidebar, with the video sessions that use it; the native side presses the room's video button only
// when a lease asks for it.
import { DRAWER } from "../../../practice/site/vocabulary";
import { byRole } from "../feed/markup";
import { advancedWithin, watchedFor } from "./media";
import { findSidebar, rowsOfTable, SESSION_ID, type Sidebar, TABLE_ID, videoButtons, videoOf } from "./sidebar";

type Action = "wait" | "ready" | "open" | "owned" | "resume" | "restart" | "close" | "none";

interface Answer {
  action: Action;
  tableId: string | null;
}

interface Lease {
  phase: "pending" | "owned" | "closing";
  sessions: Set<string>;
  closingBy: string | null;
  retiredBy: string | null;
  retiredAt: number | null;
  repairs: number[];
  // Stops listening for the operator's own presses on the room's button and player.
  unbind: (() => void) | null;
}

interface Request {
  action?: unknown;
  session?: unknown;
  tableId?: unknown;
}

type Miss = (action: string, reason: string) => void;

const leasesMax = 32;
const closeAfterRetiredMs = 20_000;
// The native close task waits its 20 s from the stop, and the release it sent then reaches the page a little later:
// without this allowance its question comes a few milliseconds early and the camera is never closed.
const releaseDispatchAllowanceMs = 1_000;
const repairSpacingMs = 30_000;
const repairWindowMs = 120_000;
const repairsPerWindow = 3;
const advancedRecentlyMs = 12_000;

class CameraController {
  private readonly leases = new Map<string, Lease>();

  constructor(
    private readonly view: Window,
    private readonly miss: Miss,
    private readonly find: (document: Document) => Sidebar | null,
  ) {
    view.document.addEventListener("visibilitychange", () => {
      if (!view.document.hidden) return;
      for (const tableId of [...this.leases.keys()]) this.drop(tableId);
    });
  }

  answer(value: unknown): Answer {
    const request = (value ?? {}) as Request;
    const action = typeof request.action === "string" ? request.action : "";
    const session = typeof request.session === "string" ? request.session : "";
    const tableId = typeof request.tableId === "string" && TABLE_ID.test(request.tableId) ? request.tableId : null;
    const none: Answer = { action: "none", tableId };
    if (!SESSION_ID.test(session)) return none;
    if (action === "release") {
      this.release(session);
      return none;
    }
    // The close task reports the end of a close without the room: the lease this session was closing is the one.
    if (action === "closed" || action === "abort") {
      this.drop(tableId ?? this.closedBy(session));
      return none;
    }
    // Once the vendor's session has expired no camera is opened, repaired or closed: the room list behind the
    // expired screen is not what the operator sees.
    if (this.expired()) return none;
    if (action === "close") return this.close(session);
    if (!tableId) return none;
    const row = this.row(tableId, action);
    if (!row) return none;
    const player = videoOf(row);
    const lease = this.leases.get(tableId);
    const answer = (verdict: Action): Answer => ({ action: verdict, tableId });
    switch (action) {
      case "acquire":
        if (lease && lease.phase !== "owned") return answer("wait");
        if (lease) {
          lease.sessions.add(session);
          return answer("ready");
        }
        if (player || this.leases.size >= leasesMax) return answer("ready");
        this.leases.set(tableId, {
          phase: "pending",
          sessions: new Set([session]),
          closingBy: null,
          retiredBy: null,
          retiredAt: null,
          repairs: [],
          unbind: null,
        });
        return answer("open");
      case "opened":
        if (lease?.phase !== "pending" || !lease.sessions.has(session) || !player) return none;
        lease.phase = "owned";
        // The player's watch begins with the lease.
        watchedFor(player);
        this.bindOperator(tableId, lease, row, player);
        return answer("owned");
      case "observe":
        if (player) advancedWithin(player, advancedRecentlyMs);
        return none;
      case "repair":
        return this.repair(lease, session, player, tableId);
      case "reopened":
        if (lease?.phase !== "closing" || lease.closingBy !== session) return none;
        if (player) return answer("wait");
        lease.phase = "pending";
        lease.closingBy = null;
        return answer("open");
      case "confirm_close": {
        const holds = lease && (lease.sessions.has(session) || lease.retiredBy === session);
        return lease?.phase === "closing" && lease.closingBy === session && player && holds ? answer("close") : none;
      }
      default:
        return none;
    }
  }

  /**
   * Once the lease owns the player, a press of the operator's own on the room's video button or on the player takes
   * the camera out of the controller's hands. Presses made while the lease is closing are the host's.
   */
  private bindOperator(tableId: string, lease: Lease, row: Element, player: HTMLVideoElement): void {
    const targets = [...videoButtons(row), player];
    const pressed = (event: Event) => {
      if (event.isTrusted && this.leases.get(tableId) === lease && lease.phase === "owned") this.drop(tableId);
    };
    for (const target of targets) target.addEventListener("click", pressed, true);
    lease.unbind = () => {
      for (const target of targets) target.removeEventListener("click", pressed, true);
    };
  }

  /** The room whose lease `session` is closing, or null. */
  private closedBy(session: string): string | null {
    for (const [tableId, lease] of this.leases)
      if (lease.phase === "closing" && lease.closingBy === session) return tableId;
    return null;
  }

  private drop(tableId: string | null): void {
    if (tableId === null) return;
    this.leases.get(tableId)?.unbind?.();
    this.leases.delete(tableId);
  }

  private expired(): boolean {
    const shows = (document: Document) => document.querySelector(byRole(DRAWER.expired)) !== null;
    const sidebar = this.find(this.view.document);
    return shows(this.view.document) || (sidebar !== null && shows(sidebar.document));
  }

  /** The one row of the room with one video button and at most one player, or null (published as a miss). */
  private row(tableId: string, action: string): Element | null {
    const sidebar = this.find(this.view.document);
    if (!sidebar) {
      this.miss(action, "no_frame");
      return null;
    }
    const rows = rowsOfTable(sidebar.document, tableId);
    const row = rows.length === 1 ? rows[0] : undefined;
    if (!row || videoButtons(row).length !== 1 || row.querySelectorAll("video").length > 1) {
      this.miss(action, "no_row");
      return null;
    }
    return row;
  }

  private repair(lease: Lease | undefined, session: string, player: HTMLVideoElement | null, tableId: string): Answer {
    const none: Answer = { action: "none", tableId };
    if (!lease || lease.phase === "pending" || !lease.sessions.has(session)) return none;
    const now = Date.now();
    lease.repairs = lease.repairs.filter((at) => now - at < repairWindowMs);
    const last = lease.repairs.at(-1);
    if ((last !== undefined && now - last < repairSpacingMs) || lease.repairs.length >= repairsPerWindow) return none;
    // A player that plays is judged only once it has been watched as long as it may go without advancing: one that
    // has only just started, as when a second stream of the room follows the first at once, has not stalled.
    if (player && !player.paused) {
      const young = watchedFor(player, now) < advancedRecentlyMs;
      if (young || advancedWithin(player, advancedRecentlyMs, now)) return none;
    }
    lease.repairs.push(now);
    if (player?.paused) {
      void player.play().catch(() => undefined);
      return { action: "resume", tableId };
    }
    lease.phase = "closing";
    lease.closingBy = session;
    return { action: "restart", tableId };
  }

  private release(session: string): void {
    for (const [tableId, lease] of this.leases) {
      if (!lease.sessions.delete(session) || lease.sessions.size > 0) continue;
      if (lease.phase === "pending") {
        this.drop(tableId);
        continue;
      }
      lease.retiredBy = session;
      lease.retiredAt = Date.now();
    }
  }

  private close(session: string): Answer {
    const now = Date.now();
    for (const [tableId, lease] of this.leases) {
      const retired = lease.retiredBy === session && lease.sessions.size === 0 && lease.retiredAt !== null;
      if (
        !retired ||
        lease.phase === "pending" ||
        now - (lease.retiredAt ?? now) < closeAfterRetiredMs - releaseDispatchAllowanceMs
      )
        continue;
      lease.phase = "closing";
      lease.closingBy = session;
      return { action: "close", tableId };
    }
    return { action: "none", tableId: null };
  }
}

export function installCamera(
  view: Window,
  miss: Miss,
  find: (document: Document) => Sidebar | null = findSidebar,
): void {
  if (Object.hasOwn(view, "__quorvaneVideoCamera")) return;
  const controller = new CameraController(view, miss, find);
  Object.defineProperty(view, "__quorvaneVideoCamera", {
    value: (request: unknown) => controller.answer(request),
    writable: false,
    configurable: false,
    enumerable: false,
  });
}
