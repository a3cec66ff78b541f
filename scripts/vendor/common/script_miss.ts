// The "evo_script_miss" diagnostic of the vendor page's scripts: a script that finds nothing to act on counts the miss
// by action and reason, and tells the host of it at most once every ten minutes, with the count since it last told.

export interface MissEntry {
  at: number;
  count: number;
}

/** Where a script keeps its counts, by a key of its own for each action and reason. */
export interface MissEntries {
  get(key: string): MissEntry | undefined;
  set(key: string, entry: MissEntry): void;
}

export interface ScriptMiss {
  script: string;
  action: string;
  reason: string;
  /** How much of the reason the event carries; all of it when not given. */
  reasonMax?: number;
}

const quietMs = 600_000;

/** Counts `miss` under `key` at `now`, and publishes it unless that key was published less than ten minutes ago. */
export function reportScriptMiss(view: Window, entries: MissEntries, key: string, miss: ScriptMiss, now: number): void {
  const entry = entries.get(key) ?? { at: Number.NEGATIVE_INFINITY, count: 0 };
  entries.set(key, entry);
  entry.count += 1;
  if (now - entry.at < quietMs) return;
  const invoke = view.__quorvaneHost?.invoke;
  if (typeof invoke !== "function") return;
  const event = {
    kind: "evo_script_miss",
    at: new Date(now).toISOString(),
    script: miss.script,
    action: miss.action,
    reason: miss.reason.slice(0, miss.reasonMax),
    count: entry.count,
  };
  entry.at = now;
  entry.count = 0;
  try {
    void Promise.resolve(invoke("live_publish", { events: [event] })).catch(() => undefined);
  } catch {
    // A report never blocks what the script was doing.
  }
}
