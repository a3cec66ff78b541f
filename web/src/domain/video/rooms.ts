// Which rooms the video band shows: the Speed Baccarat rooms of the feed and of the vendor's room view, Korean ones
// first, three per user from an offset that spreads users over the rooms.

export interface RoomCandidate {
  tableId: string;
  name: string;
}

export const VIDEO_TABLE_ID = /^evo_[A-Za-z0-9_-]{1,60}$/;
const KOREAN_SPEED =
  /^(?:(?:코리(?:아|안)|한국)\s*스피드\s*바카라|Korea(?:n)?\s+Speed\s+Baccarat|Speed\s+Baccarat\s+\(Korea(?:n)?\))(?:\s+[A-Za-z0-9]+)?$/i;
const SPEED = /^(?:스피드\s*바카라|Speed\s+Baccarat)(?:\s+[A-Za-z0-9]+)?$/i;
const KOREA = /코리(?:아|안)|한국|\bkorean\b|\bkorea\b/i;
const SHOWN_MAX = 3;

export function normalName(name: string): string {
  return name.normalize("NFKC").replace(/\s+/g, " ").trim();
}

export const isKoreanSpeedName = (name: string): boolean => KOREAN_SPEED.test(normalName(name));
export const isSpeedName = (name: string): boolean => isKoreanSpeedName(name) || SPEED.test(normalName(name));
export const mentionsKorea = (name: string): boolean => KOREA.test(normalName(name));

const collator = new Intl.Collator("ko", { numeric: true, sensitivity: "base" });

/** Valid ids with a speed name, one per id (the name that sorts first), Korean speed names first, then Korea, then name. */
export function orderCandidates(rooms: readonly RoomCandidate[]): RoomCandidate[] {
  const byId = new Map<string, RoomCandidate>();
  for (const room of rooms) {
    if (!VIDEO_TABLE_ID.test(room.tableId) || normalName(room.name) === "" || !isSpeedName(room.name)) continue;
    const known = byId.get(room.tableId);
    if (!known || collator.compare(room.name, known.name) < 0) byId.set(room.tableId, room);
  }
  const rank = (room: RoomCandidate) => (isKoreanSpeedName(room.name) ? 0 : mentionsKorea(room.name) ? 1 : 2);
  return [...byId.values()].sort(
    (a, b) =>
      rank(a) - rank(b) ||
      collator.compare(a.name, b.name) ||
      (a.tableId < b.tableId ? -1 : a.tableId > b.tableId ? 1 : 0),
  );
}

/** The user's three default rooms: Korean speed rooms when any, from offset ((id - 1) mod a) × 3, a = ⌊count / 3⌋. */
export function defaultRooms(ordered: readonly RoomCandidate[], userId: number | null): string[] {
  const korean = ordered.filter((room) => isKoreanSpeedName(room.name));
  const pool = korean.length > 0 ? korean : ordered;
  const groups = Math.max(1, Math.floor(pool.length / 3));
  const index = userId !== null && Number.isSafeInteger(userId) && userId > 0 ? userId - 1 : 0;
  const offset = (index % groups) * 3;
  return pool.slice(offset, offset + 3).map((room) => room.tableId);
}

/** At most three rooms: pins first, then the defaults, then every candidate in order; closed rooms stay out. */
export function shownRooms(
  candidates: readonly RoomCandidate[],
  pinned: readonly string[],
  defaults: readonly string[],
  closed: ReadonlySet<string>,
): string[] {
  const open = new Set(candidates.map((room) => room.tableId).filter((id) => !closed.has(id)));
  const shown: string[] = [];
  for (const id of [...pinned, ...defaults, ...candidates.map((room) => room.tableId)]) {
    if (shown.length >= SHOWN_MAX) break;
    if (open.has(id) && !shown.includes(id)) shown.push(id);
  }
  return shown;
}

/** The server's advice: how many users watch each room, and the rooms it finds unhealthy. */
export interface RoomAdvice {
  taken: Readonly<Record<string, number>>;
  unhealthy: ReadonlySet<string>;
}

/**
 * With advice: the pins first, then the candidates by Korean speed name, health, fewer watchers, shown before, default,
 * and candidate order.
 */
export function advisedRooms(
  candidates: readonly RoomCandidate[],
  pinned: readonly string[],
  defaults: readonly string[],
  closed: ReadonlySet<string>,
  advice: RoomAdvice,
  previous: readonly string[],
): string[] {
  const open = candidates.filter((room) => !closed.has(room.tableId));
  const openIds = new Set(open.map((room) => room.tableId));
  const index = new Map(open.map((room, at) => [room.tableId, at]));
  const flag = (holds: boolean) => (holds ? 0 : 1);
  const ranked = [...open].sort(
    (a, b) =>
      flag(isKoreanSpeedName(a.name)) - flag(isKoreanSpeedName(b.name)) ||
      flag(!advice.unhealthy.has(a.tableId)) - flag(!advice.unhealthy.has(b.tableId)) ||
      (advice.taken[a.tableId] ?? 0) - (advice.taken[b.tableId] ?? 0) ||
      flag(previous.includes(a.tableId)) - flag(previous.includes(b.tableId)) ||
      flag(defaults.includes(a.tableId)) - flag(defaults.includes(b.tableId)) ||
      (index.get(a.tableId) ?? 0) - (index.get(b.tableId) ?? 0),
  );
  const shown: string[] = [];
  for (const id of [...pinned, ...ranked.map((room) => room.tableId)]) {
    if (shown.length >= SHOWN_MAX) break;
    if (openIds.has(id) && !shown.includes(id)) shown.push(id);
  }
  return shown;
}
