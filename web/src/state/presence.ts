import { type UsageTrail, usageTrail } from "../domain/usageTrail";
import { KEYS, readJson, writeJson } from "./storage";

export type Ending = "user_closed" | "update" | "logout";

interface Gap {
  kind: "sleep" | "offline";
  from: number;
  to: number;
}

interface Stored {
  session: string;
  lastBeatAt: number | null;
  ending: Ending | null;
  endedAt: number | null;
  gaps: Gap[];
}

const MAX_GAPS = 5;
const SLEEP_AFTER_MS = 180_000;
const OFFLINE_AFTER_MS = 60_000;
const ACTIONS_BUDGET = 3_000;
const ENDING_WAIT_MS = 1_200;

const randomSession = () =>
  Array.from(globalThis.crypto?.getRandomValues?.(new Uint8Array(8)) ?? [], (byte) =>
    byte.toString(16).padStart(2, "0"),
  )
    .join("")
    .padEnd(16, "0");

function readStored(): Stored | null {
  const value = readJson(KEYS.presence) as Partial<Stored> | null;
  if (!value || typeof value.session !== "string" || !/^[a-z0-9]{8,32}$/.test(value.session)) return null;
  const gaps = (Array.isArray(value.gaps) ? value.gaps : []).filter(
    (gap): gap is Gap => (gap?.kind === "sleep" || gap?.kind === "offline") && Number.isFinite(gap.from),
  );
  return {
    session: value.session,
    lastBeatAt: typeof value.lastBeatAt === "number" ? value.lastBeatAt : null,
    ending: value.ending ?? null,
    endedAt: typeof value.endedAt === "number" ? value.endedAt : null,
    gaps: gaps.slice(-MAX_GAPS),
  };
}

/** This page's presence on the server: its heartbeats, the gaps between them and how the last page ended. */
export class Presence {
  readonly appSession: string;
  #record: Stored;
  #previous: { appSession: string; ending: Ending | null; at: number | null } | null = null;
  #offlineSince: number | null = null;
  #failures = 0;
  #lastCode = "";
  readonly #trail: UsageTrail;
  readonly #now: () => number;

  constructor(trail: UsageTrail = usageTrail, now: () => number = Date.now, session = randomSession()) {
    this.#trail = trail;
    this.#now = now;
    this.appSession = session;
    const stored = readStored();
    if (stored && stored.session !== session) {
      this.#previous = { appSession: stored.session, ending: stored.ending, at: stored.endedAt ?? stored.lastBeatAt };
    }
    this.#record = { session, lastBeatAt: null, ending: null, endedAt: null, gaps: stored?.gaps ?? [] };
    writeJson(KEYS.presence, this.#record);
  }

  get gaps(): readonly Gap[] {
    return this.#record.gaps;
  }

  #addGap(gap: Gap): void {
    this.#record.gaps = [...this.#record.gaps, gap].slice(-MAX_GAPS);
  }

  /** The body of the next heartbeat. */
  body(facts: { visible: boolean; running: "real" | "virtual" | null }, ending?: Ending): Record<string, unknown> {
    const now = this.#now();
    const last = this.#record.lastBeatAt;
    if (last !== null && now - last > SLEEP_AFTER_MS && !ending) this.#addGap({ kind: "sleep", from: last, to: now });
    const body: Record<string, unknown> = {
      appSession: this.appSession,
      visible: facts.visible,
      running: facts.running,
    };
    if (this.#record.gaps.length > 0) body.gaps = [...this.#record.gaps];
    if (this.#previous) body.previous = this.#previous;
    if (ending) body.ending = ending;
    const room = ACTIONS_BUDGET - JSON.stringify(body).length - 11;
    const actions = this.#trail.batch(room);
    if (actions.length > 0) body.actions = actions;
    return body;
  }

  async beat(
    facts: { visible: boolean; running: "real" | "virtual" | null },
    send: (body: Record<string, unknown>) => Promise<unknown>,
    ending?: Ending,
  ): Promise<boolean> {
    const body = this.body(facts, ending);
    try {
      await send(body);
    } catch (failure) {
      this.#offlineSince ??= this.#now();
      this.#failures += 1;
      const code = (failure as { code?: unknown })?.code;
      this.#lastCode = typeof code === "string" && /^[a-z0-9_]{1,32}$/.test(code) ? code : "error";
      return false;
    }
    const now = this.#now();
    if (this.#offlineSince !== null) {
      if (now - this.#offlineSince >= OFFLINE_AFTER_MS)
        this.#addGap({ kind: "offline", from: this.#offlineSince, to: now });
      const downS = Math.round((now - this.#offlineSince) / 1_000);
      this.#trail.record(
        "connection",
        `link=server state=back fails=${this.#failures} code=${this.#lastCode} downS=${downS}`,
      );
      this.#offlineSince = null;
      this.#failures = 0;
    }
    const sent = new Set((body.gaps as Gap[] | undefined) ?? []);
    this.#record.gaps = this.#record.gaps.filter((gap) => !sent.has(gap));
    this.#previous = null;
    if (Array.isArray(body.actions)) this.#trail.ack(body.actions);
    this.#record.lastBeatAt = now;
    writeJson(KEYS.presence, this.#record);
    return true;
  }

  /** Records how the page ends and tells the server, waiting at most 1.2 s. */
  async end(ending: Ending, send: (body: Record<string, unknown>) => Promise<unknown>): Promise<void> {
    this.#record.ending = ending;
    this.#record.endedAt = this.#now();
    writeJson(KEYS.presence, this.#record);
    const visible = typeof document === "undefined" || document.visibilityState !== "hidden";
    await Promise.race([
      this.beat({ visible, running: null }, send, ending),
      new Promise((resolve) => setTimeout(resolve, ENDING_WAIT_MS)),
    ]);
  }
}
