// A short watch of one room's row, so that the page's own feed sees the result of a round in which an order was
// placed even after the room list went back to where it was.

import { byRole, role } from "../feed/markup";
import { readSeconds } from "../feed/reading";
import { findList, type RoomMount, rowOf } from "./mount";

export interface PeekStatus {
  state: "started" | "running" | "ended";
  why: string;
  seconds: number | null;
  ms: number;
}

interface Watch {
  tableId: string;
  clock: string;
  startedAt: number;
  document: Document;
  list: Element;
  listTop: number;
  resultSeenAt: number | null;
}

const tableIdPattern = /^evo_[A-Za-z0-9_-]{1,60}$/;
const clockPattern = /^([01]\d|2[0-3]):[0-5]\d:[0-5]\d$/;
// The feed scans twice a second; a shown result stays in view this long so that it is told.
const resultShownMs = 1_200;
const missingMs = 3_000;
const dealingMs = 4_500;

const text = (node: Element | null | undefined): string => node?.textContent?.trim() ?? "";

export class RoundPeek {
  private watch: Watch | null = null;

  constructor(
    private readonly documents: () => Document[],
    private readonly rooms: RoomMount,
    private readonly now: () => number = Date.now,
  ) {}

  handle(request: unknown): PeekStatus {
    const action = (request as { action?: unknown } | null)?.action;
    if (action === "start") return this.start(request as { tableId?: unknown; clock?: unknown });
    if (action === "status") return this.status();
    if (action === "abort") return this.end("yield", null);
    return this.reply("ended", "unknown", null);
  }

  private reply(state: PeekStatus["state"], why: string, seconds: number | null): PeekStatus {
    const ms = this.watch ? Math.min(600_000, Math.max(0, this.now() - this.watch.startedAt)) : 0;
    return { state, why, seconds, ms };
  }

  private start(request: { tableId?: unknown; clock?: unknown }): PeekStatus {
    this.end("", null);
    const { tableId, clock } = request;
    if (typeof tableId !== "string" || !tableIdPattern.test(tableId) || typeof clock !== "string") {
      return this.reply("ended", "bad_table", null);
    }
    if (!clockPattern.test(clock)) return this.reply("ended", "unknown", null);
    const found = findList(this.documents());
    if (!found) return this.reply("ended", "no_list", null);
    if (text(found.document.querySelector(byRole("menu-container"))) !== "") return this.reply("ended", "menu", null);
    this.watch = {
      tableId,
      clock,
      startedAt: this.now(),
      document: found.document,
      list: found.list,
      listTop: found.list.scrollTop,
      resultSeenAt: null,
    };
    if (!rowOf(found.document, tableId)) this.rooms.mount(tableId, found.document, found.list);
    return this.reply("started", "", null);
  }

  private status(): PeekStatus {
    const watch = this.watch;
    if (!watch) return this.reply("ended", "gone", null);
    if (!watch.list.isConnected) return this.end("gone", null);
    const elapsed = this.now() - watch.startedAt;
    const row = rowOf(watch.document, watch.tableId);
    if (!row) return elapsed > missingMs ? this.end("missing", null) : this.reply("running", "", null);
    if (text(row.querySelector(byRole("game-time"))) !== watch.clock) return this.end("next_round", null);
    if (row.querySelector(byRole(role.roundResult))) {
      watch.resultSeenAt ??= this.now();
      return this.now() - watch.resultSeenAt >= resultShownMs
        ? this.end("result", null)
        : this.reply("running", "", null);
    }
    if (row.querySelector(byRole(role.card))) {
      return elapsed > dealingMs ? this.end("dealing", null) : this.reply("running", "", null);
    }
    const seconds = readSeconds(text(row.querySelector(byRole(role.timer))));
    if (seconds !== null) return this.end("betting", Math.min(seconds, 300));
    return this.reply("running", "", null);
  }

  /** Ends the watch and puts the list back where the peek found it. */
  private end(why: string, seconds: number | null): PeekStatus {
    const answer = this.reply("ended", why, seconds);
    const watch = this.watch;
    this.watch = null;
    this.rooms.stop();
    if (watch?.list.isConnected) watch.list.scrollTop = watch.listTop;
    return answer;
  }
}
