// The reader of the vendor's room view: which rooms the vendor window's multiplay sidebar shows, with the state of
// each room's video, read every 2.5 s while it is enabled.

export interface ViewMedia {
  status: string;
  sourceKind: string;
  width: number;
  height: number;
  errorCode: number | null;
  bufferedSeconds: number | null;
  totalFrames: number | null;
  droppedFrames: number | null;
}

export interface ViewRoom {
  tableId: string;
  name: string;
  media: ViewMedia | null;
}

export interface RoomView {
  available: boolean;
  focused: boolean;
  reason: string;
  rooms: ViewRoom[];
}

export interface ReaderState {
  loading: boolean;
  view: RoomView | null;
  stale: boolean;
  listError: string | null;
}

const REASONS = new Set([
  "invalid_request",
  "video_view_unavailable",
  "video_rooms_observed",
  "video_view_busy",
  "video_table_unavailable",
  "video_table_focused",
  "video_table_offscreen",
]);
const STATUSES = new Set(["ready", "playing", "buffering", "paused", "ended", "stalled", "error"]);
const KINDS = new Set(["unknown", "media_stream", "media_source"]);
const TABLE_ID = /^evo_[A-Za-z0-9_-]{1,60}$/;
const READ_EVERY_MS = 2_500;
const CALL_MS = 10_000;
const IN_FLIGHT_MAX = 2;
const CODES = ["video_invalid_request", "video_view_unavailable", "video_view_busy"];

const isInt = (value: unknown, high: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= high;
const isNumberIn = (value: unknown, high: number): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= high;
const orNull = (value: unknown, check: (item: unknown) => boolean): boolean => value === null || check(value);

function readMedia(value: unknown): ViewMedia | null | undefined {
  if (value === null) return null;
  if (typeof value !== "object") return undefined;
  const media = value as Record<string, unknown>;
  const total = media.totalFrames;
  const dropped = media.droppedFrames;
  const valid =
    typeof media.paused === "boolean" &&
    typeof media.ended === "boolean" &&
    isInt(media.readyState, 4) &&
    isNumberIn(media.currentTime, 1e9) &&
    isInt(media.width, 16_384) &&
    isInt(media.height, 16_384) &&
    orNull(media.errorCode, (item) => isInt(item, 4)) &&
    typeof media.status === "string" &&
    STATUSES.has(media.status) &&
    typeof media.sourceKind === "string" &&
    KINDS.has(media.sourceKind) &&
    orNull(media.bufferedSeconds, (item) => isNumberIn(item, 3_600)) &&
    orNull(total, (item) => isInt(item, 1e9)) &&
    orNull(dropped, (item) => isInt(item, 1e9)) &&
    (dropped === null || (typeof total === "number" && (dropped as number) <= total));
  return valid ? (media as unknown as ViewMedia) : undefined;
}

/** The view when every field is valid; null rejects the whole reply. */
export function readRoomView(value: unknown): RoomView | null {
  if (value === null || typeof value !== "object") return null;
  const view = value as Record<string, unknown>;
  if (typeof view.available !== "boolean" || typeof view.focused !== "boolean") return null;
  if (typeof view.reason !== "string" || !REASONS.has(view.reason) || !Array.isArray(view.rooms)) return null;
  if (view.rooms.length > 20) return null;
  const seen = new Set<string>();
  const rooms: ViewRoom[] = [];
  for (const item of view.rooms as unknown[]) {
    if (item === null || typeof item !== "object") return null;
    const room = item as Record<string, unknown>;
    const { tableId, name } = room;
    if (typeof tableId !== "string" || !TABLE_ID.test(tableId) || seen.has(tableId)) return null;
    if (typeof name !== "string" || name.length === 0 || [...name].length > 60) return null;
    if (
      [...name].some(
        (c) => (c.codePointAt(0) ?? 0) < 0x20 || ((c.codePointAt(0) ?? 0) >= 0x7f && (c.codePointAt(0) ?? 0) <= 0x9f),
      )
    ) {
      return null;
    }
    const media = readMedia(room.media ?? null);
    if (media === undefined) return null;
    seen.add(tableId);
    rooms.push({ tableId, name, media });
  }
  return { available: view.available, focused: view.focused, reason: view.reason, rooms };
}

export function viewErrorCode(error: unknown): string {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return CODES.find((code) => text === code || text.startsWith(`${code}:`) || text.endsWith(code)) ?? "video_failed";
}

/** Reads the view every 2.5 s after each read, with at most two calls in flight. */
export class RoomViewReader {
  private state: ReaderState = { loading: false, view: null, stale: false, listError: null };
  private timer: ReturnType<typeof setTimeout> | null = null;
  private inFlight = 0;
  private generation = 0;

  constructor(
    private readonly read: () => Promise<unknown>,
    private readonly changed: (state: ReaderState) => void,
  ) {}

  enable(): void {
    this.disable();
    this.set({ loading: true });
    this.tick();
  }

  disable(): void {
    this.generation += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private set(change: Partial<ReaderState>): void {
    this.state = { ...this.state, ...change };
    this.changed(this.state);
  }

  private schedule(generation: number): void {
    if (generation !== this.generation) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.tick(), READ_EVERY_MS);
  }

  private tick(): void {
    const generation = this.generation;
    if (this.inFlight >= IN_FLIGHT_MAX) {
      this.schedule(generation);
      return;
    }
    this.inFlight += 1;
    let settled = false;
    const settle = (outcome: { view: RoomView } | { error: string }) => {
      if (settled) return;
      settled = true;
      if (generation !== this.generation) return;
      if ("view" in outcome) this.set({ loading: false, view: outcome.view, stale: false, listError: null });
      else this.set({ loading: false, stale: this.state.view !== null, listError: outcome.error });
      this.schedule(generation);
    };
    const deadline = setTimeout(() => settle({ error: "video_failed" }), CALL_MS);
    this.read()
      .then(
        (reply) => {
          const view = readRoomView(reply);
          settle(view ? { view } : { error: "video_failed" });
        },
        (error: unknown) => settle({ error: viewErrorCode(error) }),
      )
      .finally(() => {
        clearTimeout(deadline);
        this.inFlight -= 1;
      });
  }
}
