// The video band's start-up run: when rooms were first seen, shown and played, counted from the run's start, and the
// progress that the band shows while it prepares.

export type StartupPhase = "folded" | "ready" | "first" | "picked" | "rooms" | "opened";
export type StartupStep = "connect" | "find" | "link" | "done";
export type RevealOutcome = "ok" | "busy" | "no_korea" | "failed";

export interface StartupRun {
  id: string;
  startedAt: number;
  /** Tenths of a second from the start, or null until it happened. */
  roomsSeen: number | null;
  roomsShown: number | null;
  shownChanges: number;
  firstPlayed: number | null;
  targetPlayed: number | null;
  played: Record<string, number>;
  busy: number;
  listErrors: number;
  searches: number;
  nudges: number;
  reveal: RevealOutcome | null;
  lastShown: string;
}

export interface StartupInput {
  now: number;
  seen: boolean;
  shown: readonly string[];
  playing: readonly string[];
  target: number;
}

export interface StartupProgress {
  step: StartupStep;
  percent: number;
  playing: number;
  target: number;
  slow: boolean;
}

export const STARTUP_SLOW_MS = 60_000;

export function newStartupRun(id: string, now: number): StartupRun {
  return {
    id,
    startedAt: now,
    roomsSeen: null,
    roomsShown: null,
    shownChanges: 0,
    firstPlayed: null,
    targetPlayed: null,
    played: {},
    busy: 0,
    listErrors: 0,
    searches: 0,
    nudges: 0,
    reveal: null,
    lastShown: "",
  };
}

/** The target: the requested count when restricted (at most 3), else min(3, max(shown, candidates)), 3 for none. */
export function startupTarget(restricted: number | null, shown: number, candidates: number): number {
  if (restricted !== null) return Math.max(1, Math.min(3, restricted));
  return Math.min(3, Math.max(shown, candidates)) || 3;
}

/** The run with the milestones of `input` noted; the same object when nothing changed. */
export function noteStartup(run: StartupRun, input: StartupInput): StartupRun {
  const at = Math.max(0, Math.round((input.now - run.startedAt) / 100));
  const next: StartupRun = { ...run, played: { ...run.played } };
  let changed = false;
  if (input.seen && next.roomsSeen === null) {
    next.roomsSeen = at;
    changed = true;
  }
  const shownKey = input.shown.join("|");
  if (input.shown.length > 0 && next.roomsShown === null) {
    next.roomsShown = at;
    changed = true;
  }
  if (shownKey !== next.lastShown) {
    if (next.lastShown !== "") next.shownChanges += 1;
    next.lastShown = shownKey;
    changed = true;
  }
  for (const id of input.playing) {
    if (!input.shown.includes(id) || next.played[id] !== undefined) continue;
    next.played[id] = at;
    changed = true;
  }
  const playing = input.playing.filter((id) => input.shown.includes(id)).length;
  if (playing > 0 && next.firstPlayed === null) {
    next.firstPlayed = at;
    changed = true;
  }
  if (playing >= input.target && next.targetPlayed === null) {
    next.targetPlayed = at;
    changed = true;
  }
  return changed ? next : run;
}

export function startupPhase(run: StartupRun, folded: boolean): StartupPhase {
  if (folded) return "folded";
  if (run.targetPlayed !== null) return "ready";
  if (run.firstPlayed !== null) return "first";
  if (run.roomsShown !== null) return "picked";
  if (run.roomsSeen !== null) return "rooms";
  return "opened";
}

export function startupProgress(run: StartupRun, playing: number, target: number, now: number): StartupProgress {
  const slow = run.targetPlayed === null && now - run.startedAt >= STARTUP_SLOW_MS;
  if (run.targetPlayed !== null) return { step: "done", percent: 100, playing, target, slow };
  if (run.roomsShown !== null) {
    const percent = Math.min(95, 45 + Math.round((50 * Math.min(playing, target)) / target));
    return { step: "link", percent, playing, target, slow };
  }
  if (run.roomsSeen !== null) return { step: "find", percent: 30, playing, target, slow };
  return { step: "connect", percent: 10, playing, target, slow };
}

/** The run as the server's advice request carries it. */
export function startupSnapshot(run: StartupRun, folded: boolean) {
  return {
    id: run.id,
    phase: startupPhase(run, folded),
    roomsSeen: run.roomsSeen,
    roomsShown: run.roomsShown,
    shownChanges: run.shownChanges,
    firstPlayed: run.firstPlayed,
    targetPlayed: run.targetPlayed,
    played: run.played,
    busy: run.busy,
    listErrors: run.listErrors,
    searches: run.searches,
    nudges: run.nudges,
    reveal: run.reveal,
  };
}
