// The speed board of the second vendor: which room it shows or whether it shows the lobby, the rooms to move to,
// and the history that its roads draw.
import type { Outcome } from "../../domain/baccarat";
import type { SpeedRoad, TableState } from "../../domain/feed";
import { countResults, type ResultCounts } from "../../domain/roads";

const LOBBY_RECENT_MS = 600_000;
const CURRENT_ROOM_MS = 180_000;

export const isSpeedTable = (table: { id: string; provider?: string }): boolean =>
  table.provider === "speed" || /^spd_\d{1,6}$/.test(table.id);

export const roomNumberOf = (tableId: string): number => Number(tableId.replace(/^spd_/, ""));

export interface BoardView {
  state: "room" | "lobby";
  table: TableState | null;
}

const readAt = (at: string): number => Date.parse(at) || 0;

/** The latest reading time of the lobby, or 0 without one. */
export function lobbyTime(roads: readonly SpeedRoad[]): number {
  return Math.max(0, ...roads.filter((road) => road.source === "lobby").map((road) => readAt(road.at)));
}

/** The board, or null when the grid stays: every shown table must be a speed table. */
export function boardView(
  shown: readonly TableState[],
  roads: readonly SpeedRoad[],
  bridgeOpen: boolean,
  now: number,
): BoardView | null {
  const lobbyAt = lobbyTime(roads);
  if (shown.length > 0) {
    if (!shown.every(isSpeedTable)) return null;
    const latest = shown.reduce((best, table) => (table.lastEventAt > best.lastEventAt ? table : best));
    if (bridgeOpen && lobbyAt > latest.lastEventAt) return { state: "lobby", table: latest };
    return { state: "room", table: latest };
  }
  if (bridgeOpen && lobbyAt > 0 && now - lobbyAt <= LOBBY_RECENT_MS) return { state: "lobby", table: null };
  return null;
}

export interface RoomRow {
  tableId: string;
  number: number;
  label: string;
  beads: Outcome[];
  current: boolean;
  stale: boolean;
}

/**
 * The rooms of the speed roads, in room order; null when there are too few (2 above the grid, 1 inside the board)
 * or when another table's events are newer than the newest speed reading.
 */
export function roomRows(
  roads: readonly SpeedRoad[],
  tables: readonly TableState[],
  now: number,
  inBoard: boolean,
): RoomRow[] | null {
  const speedRoads = roads.filter((road) => isSpeedTable({ id: road.tableId }));
  if (speedRoads.length < (inBoard ? 1 : 2)) return null;
  const newestReading = Math.max(...speedRoads.map((road) => readAt(road.at)));
  const newestOther = Math.max(0, ...tables.filter((table) => !isSpeedTable(table)).map((table) => table.lastEventAt));
  if (newestOther >= newestReading) return null;
  const lobbyAt = lobbyTime(speedRoads);
  const speedTables = tables.filter(isSpeedTable);
  const latest = speedTables.reduce<TableState | null>(
    (best, table) => (best === null || table.lastEventAt > best.lastEventAt ? table : best),
    null,
  );
  const currentId =
    latest && now - latest.lastEventAt <= CURRENT_ROOM_MS && lobbyAt <= latest.lastEventAt ? latest.id : null;
  return speedRoads
    .map((road) => ({
      tableId: road.tableId,
      number: roomNumberOf(road.tableId),
      label: road.name ? `SPEED ${road.name}` : String(roomNumberOf(road.tableId)),
      beads: road.beads.filter((bead): bead is Outcome => bead !== null).slice(-12),
      current: road.tableId === currentId,
      stale: road.tableId !== currentId && now - readAt(road.at) > CURRENT_ROOM_MS,
    }))
    .sort((a, b) => a.number - b.number);
}

/** A speed round id of 4 to 32 digits: the last three are the game in the shoe, the ones before the shoe. */
export function parseSpeedRound(roundId: string | null): { shoe: number; game: number } | null {
  if (!roundId || !/^\d{4,32}$/.test(roundId)) return null;
  return { shoe: Number(roundId.slice(0, -3)), game: Number(roundId.slice(-3)) };
}

/**
 * The history the board draws: the road's beads when the road covers the shoe from its first round, the table is
 * not shuffling, the road is of the round's shoe and it knows more than the table's own history.
 */
export function boardHistory(
  table: TableState,
  road: SpeedRoad | undefined,
): { history: Outcome[]; counts: ResultCounts; fromRoad: boolean } {
  const own = { history: table.history, counts: table.counts, fromRoad: false };
  if (!road || table.phase === "shuffling") return own;
  const round = parseSpeedRound(table.roundId);
  if (!round || round.shoe !== road.shoe) return own;
  const known = road.beads.indexOf(null);
  const beads = (known === -1 ? road.beads : road.beads.slice(0, known)) as Outcome[];
  if (beads.length <= table.history.length) return own;
  return { history: beads, counts: countResults(beads), fromRoad: true };
}

/** What the room's status pill says, for its colours. */
export type BoardStatusKind = "window" | "lobby" | "stalled" | "reconnecting" | "countdown" | "result" | "other";

/** The room's status line and its hint, first that applies, with the kind of pill it is. */
export function boardStatus(input: {
  vendorOpen: boolean;
  view: BoardView;
  connection: TableState["phase"] | "disconnected" | "reconnecting" | null;
  secondsLeft: number | null;
  cardStatus: string;
  realBalance: number | null;
}): { text: string; hint: string; kind: BoardStatusKind } {
  const lowBalance =
    input.realBalance !== null && input.realBalance < 10_000
      ? "업체 잔액이 1만원보다 적어 걸 수 없어요 · 데모 머니를 채워 주세요"
      : "";
  if (!input.vendorOpen)
    return { text: "업체 창 닫힘", hint: "업체 창을 열고 스피드 방에 들어가 주세요", kind: "window" };
  if (input.view.state === "lobby" || !input.view.table || input.view.table.phase === "idle") {
    return { text: "로비", hint: lowBalance || "업체 창에서 방에 들어가거나 아래에서 방을 고르세요", kind: "lobby" };
  }
  if (input.connection === "disconnected") {
    return { text: "게임 화면 멈춤", hint: "업체 창을 새로고침하고 방에 다시 들어가 주세요", kind: "stalled" };
  }
  if (input.connection === "reconnecting") return { text: "다시 잇는 중", hint: lowBalance, kind: "reconnecting" };
  if (input.secondsLeft !== null)
    return { text: `배팅 중 ${Math.ceil(input.secondsLeft)}초`, hint: lowBalance, kind: "countdown" };
  const kind = input.view.table.phase === "result" ? "result" : "other";
  return { text: input.cardStatus, hint: lowBalance, kind };
}

/** "1만" for whole ten-thousands, else the amount with digit grouping and "원". */
export function chipLabel(amount: number): string {
  return amount % 10_000 === 0 && amount > 0 ? `${amount / 10_000}만` : `${amount.toLocaleString("ko-KR")}원`;
}

export const BOARD_CHIPS = [10_000, 20_000, 50_000, 100_000] as const;

/** What the vendor window said to a move, as the room list shows it for 10 s. */
export function moveAnswerText(answer: { moved: boolean; why?: string } | null): string {
  if (answer === null || ["no_window", "no_hook", "no_view"].includes(answer.why ?? "")) {
    return "업체 창에서 스피드 게임을 열어 주세요";
  }
  if (answer.moved) return "옮기는 중";
  switch (answer.why) {
    case "busy":
      return "걸린 판이 끝나면 옮길 수 있어요";
    case "no_room":
      return "그 방을 못 찾았어요";
    case "same":
      return "지금 방이에요";
    default:
      return "잠시 뒤에 다시 눌러 주세요";
  }
}

/** "<name> — <pace>" for one followed AI, with its last pick when known. */
export function paceLine(
  pace: { name: string; everyMinutes: number | null; lastPickAt: string | null },
  nowMs: number,
): string {
  const every =
    pace.everyMinutes !== null && pace.everyMinutes > 0
      ? `보통 ${Math.round(pace.everyMinutes)}분에 한 번`
      : "간격 모름";
  const last = pace.lastPickAt === null ? Number.NaN : Date.parse(pace.lastPickAt);
  if (!Number.isFinite(last)) return `${pace.name} — ${every}`;
  const minutes = Math.max(0, Math.floor((nowMs - last) / 60_000));
  const ago =
    minutes < 1
      ? "방금"
      : minutes < 60
        ? `${minutes}분 전`
        : minutes < 1_440
          ? `${Math.floor(minutes / 60)}시간 전`
          : `${Math.floor(minutes / 1_440)}일 전`;
  return `${pace.name} — ${every} · 마지막 픽 ${ago}`;
}

/**
 * The step footer's note "다음 <amount>원": the amount of the table's step on the ladder, only where the ladder alone
 * decides the next stake — no AI followed, no stop, group, distribution, real wait or room badge on the table, rooms
 * played one by one with their own steps, and a ladder to read.
 */
export function nextStepNote(input: {
  followsAi: boolean;
  stopped: boolean;
  cohort: boolean;
  distBadge: boolean;
  realWaiting: boolean;
  roomBadge: boolean;
  roomMode: string;
  carryStep: boolean;
  ladder: readonly number[];
  step: number;
}): { text: string; low: boolean } | null {
  const blocked =
    input.followsAi || input.stopped || input.cohort || input.distBadge || input.realWaiting || input.roomBadge;
  if (blocked || input.roomMode !== "multi" || input.carryStep || input.ladder.length === 0) return null;
  const step = Math.min(Math.max(1, input.step), input.ladder.length);
  const amount = input.ladder[step - 1] ?? 0;
  const low = amount < 10_000;
  return { text: `다음 ${amount.toLocaleString("ko-KR")}원${low ? " · 1만원부터" : ""}`, low };
}

/**
 * The room's video height fitted to the grid's scroll area: as tall as half its width allows while the roads still
 * fit below it, else as tall as leaves the bet tiles and the road headings in sight; never under 120 px.
 */
export function stageHeight(input: {
  videoWidth: number;
  /** The area's height below the video's top. */
  room: number;
  areaBottomPadding: number;
  /** What the roads need below the video: their bottom, the main column's bottom padding and 8. */
  roadsNeed: number;
  /** What the bet tiles and the road headings need below the video. */
  tilesNeed: number;
}): number {
  const tall = Math.max(120, Math.floor(input.videoWidth / 2));
  const fits = Math.floor(input.room - input.areaBottomPadding - input.roadsNeed);
  if (fits >= Math.max(240, Math.floor(0.55 * tall))) return Math.min(tall, fits);
  return Math.max(120, Math.min(tall, Math.floor(input.room - (input.tilesNeed + 4))));
}
