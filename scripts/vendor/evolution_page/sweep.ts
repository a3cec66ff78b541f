// A walk of the virtual room list: a screen at a time from the top to the end, reading every room row it passes, so
// that the feed sees each room; the list is put back where it was when the walk ends or is aborted.

import { rowSelector, tableIdAttribute } from "../feed/markup";
import { findList } from "./mount";

export interface SweepStatus {
  state: "started" | "skipped" | "running" | "ended";
  why: string;
  swept: number;
  total: number;
  ms: number;
  steps: number;
}

interface Walk {
  document: Document;
  list: Element;
  listTop: number;
  positions: number[];
  seen: Set<string>;
  startedAt: number;
  steps: number;
}

const stepMs = 60;
const stepsMax = 100;
const roomsMax = 256;
const msMax = 600_000;
const walkMaxMs = 2_500;

export class RoomSweep {
  private walk: Walk | null = null;
  private last: SweepStatus = { state: "ended", why: "", swept: 0, total: 0, ms: 0, steps: 0 };
  private timer: ReturnType<typeof setTimeout> | undefined;
  private readonly known = new Set<string>();

  constructor(
    private readonly documents: () => Document[],
    private readonly onRunning: (running: boolean) => void = () => undefined,
    private readonly now: () => number = Date.now,
  ) {}

  get running(): boolean {
    return this.walk !== null;
  }

  handle(request: unknown): SweepStatus {
    const action = (request as { action?: unknown } | null)?.action;
    if (action === "start") return this.start();
    if (action === "status") return this.walk ? this.status("running", "") : this.last;
    if (action === "abort") return this.walk ? this.end("yield") : this.last;
    return this.skip("unknown");
  }

  private skip(why: string): SweepStatus {
    return { state: "skipped", why, swept: 0, total: Math.min(this.known.size, roomsMax), ms: 0, steps: 0 };
  }

  private status(state: SweepStatus["state"], why: string): SweepStatus {
    const walk = this.walk;
    return {
      state,
      why,
      swept: Math.min(walk?.seen.size ?? 0, roomsMax),
      total: Math.min(this.known.size, roomsMax),
      ms: walk ? Math.min(msMax, Math.max(0, this.now() - walk.startedAt)) : 0,
      steps: Math.min(walk?.steps ?? 0, stepsMax),
    };
  }

  private start(): SweepStatus {
    if (this.walk) return this.status("running", "");
    const found = findList(this.documents());
    if (!found) return this.skip("no_list");
    const { document, list } = found;
    const limit = Math.max(0, list.scrollHeight - list.clientHeight);
    const step = Math.max(1, list.clientHeight);
    const positions: number[] = [];
    for (let at = 0; at < limit + step && positions.length < stepsMax; at += step) positions.push(Math.min(at, limit));
    this.walk = {
      document,
      list,
      listTop: list.scrollTop,
      positions,
      seen: new Set(),
      startedAt: this.now(),
      steps: 0,
    };
    this.onRunning(true);
    this.read();
    this.timer = setTimeout(() => this.advance(), stepMs);
    return this.status("started", "");
  }

  private read(): void {
    const walk = this.walk;
    if (!walk) return;
    for (const row of walk.document.querySelectorAll(rowSelector)) {
      const id = row.getAttribute(tableIdAttribute);
      if (!id) continue;
      walk.seen.add(id);
      if (this.known.size < roomsMax) this.known.add(id);
    }
  }

  private advance(): void {
    this.timer = undefined;
    const walk = this.walk;
    if (!walk) return;
    if (!walk.list.isConnected) {
      this.end("gone");
      return;
    }
    this.read();
    if (this.now() - walk.startedAt > walkMaxMs) {
      this.end("deadline");
      return;
    }
    const position = walk.positions.shift();
    if (position === undefined) {
      this.end("done");
      return;
    }
    walk.list.scrollTop = position;
    walk.steps += 1;
    this.timer = setTimeout(() => this.advance(), stepMs);
  }

  /** Ends the walk and puts the list back. */
  private end(why: string): SweepStatus {
    this.read();
    this.last = this.status("ended", why);
    const walk = this.walk;
    this.walk = null;
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    if (walk?.list.isConnected) walk.list.scrollTop = walk.listTop;
    this.onRunning(false);
    return this.last;
  }
}
