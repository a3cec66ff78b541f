// The video stream receiver: brings up to three vendor tables' videos from the vendor window into video elements of
// this page over WebRTC, watches their frames, tells the native side how each tile is shown, and reconnects with
// back-off when a stream stalls or fails.

export type ReceiverState = "connecting" | "playing" | "delayed" | "reconnecting" | "blocked" | "tap_to_play";

export interface RoomStatus {
  tableId: string;
  state: ReceiverState;
  message: string | null;
  width: number;
  height: number;
  reconnects: number;
}

export interface HealthRow {
  tableId: string;
  state: ReceiverState;
  fps: number | null;
  dropPct: number | null;
  freezes: number | null;
  width: number | null;
  height: number | null;
  reconnects: number;
}

export interface StateReport {
  tableId: string;
  state: ReceiverState;
  code: string | null;
  reconnects: number;
}

/** What the receiver needs of the page, so that a test can play it. */
export interface ReceiverPlatform {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  peer(): RTCPeerConnection;
  uuid(): string;
  now(): number;
  setTimeout(run: () => void, ms: number): number;
  clearTimeout(id: number): void;
  hidden(): boolean;
  pixelRatio(): number;
}

export const VALID_ROOM_ID = /^(?:evo_[A-Za-z0-9_-]{1,60}|spd_\d{1,6})$/;

const LIMITS: Record<string, number> = {
  live_video_stream_open: 3,
  live_video_stream_answer: 3,
  live_video_stream_control: 3,
  live_video_stream_stop: 6,
};
const OPEN_MS = 20_000;
const STEP_MS = 8_000;
const GATHER_MS = 5_000;
const CALL_MS = 4_000;
const POLL_MS = 1_000;
const DELAYED_MS = 3_000;
const FROZEN_MS = 12_000;
const FIRST_FRAME_MS = 15_000;
const STEADY_MS = 5_000;
const HIDDEN_RETRY_MS = 2_000;
const JITTER_TARGET_MS = 120;
const SAMPLES_KEPT = 40;
const SAMPLE_WINDOW_MS = 30_000;
const ROOMS_MAX = 3;
const BLOCKING = new Set(["video_capture_unavailable", "video_invalid_request"]);

const MESSAGES: [string, string][] = [
  ["video_source_not_playing", "업체 창에서 이 방의 영상을 켜 주세요."],
  ["video_source_not_ready", "업체 영상이 아직 준비되지 않았습니다."],
  ["video_source_paused", "업체 영상이 일시정지되어 있습니다."],
  ["video_source_ended", "업체 영상이 종료되었습니다."],
  ["video_capture_unavailable", "이 영상은 업체 창에서 볼 수 있습니다."],
  ["video_stream_limit", "영상은 최대 3개까지 볼 수 있습니다."],
];
const OTHER_MESSAGE = "업체 영상을 다시 확인해 주세요.";

export const STATE_LABELS: Record<ReceiverState, string> = {
  playing: "재생 중",
  delayed: "영상 지연",
  reconnecting: "다시 연결 중",
  blocked: "업체 창 확인",
  tap_to_play: "눌러서 재생",
  connecting: "연결 중",
};

export function messageFor(error: string): string {
  return MESSAGES.find(([code]) => error.includes(code))?.[1] ?? OTHER_MESSAGE;
}

/** The error's code: the trimmed text, less an optional leading word and colon, when it is a short snake_case token. */
export function errorCode(error: unknown): string {
  const text = (typeof error === "string" ? error : error instanceof Error ? error.message : String(error)).trim();
  const bare = text.replace(/^[A-Za-z]+:\s*/, "");
  return /^[a-z][a-z0-9_]{0,47}$/.test(bare) ? bare : "error";
}

export function backoffMs(count: number): number {
  return Math.min(15_000, 1_000 * 2 ** Math.min(count, 4));
}

class Refused extends Error {}

interface Sample {
  at: number;
  decoded: number | null;
  freezes: number | null;
  total: number | null;
  dropped: number | null;
}

interface Transport {
  session: string;
  pc: RTCPeerConnection;
  closed: boolean;
  timer: number | null;
  polling: boolean;
  frames: number;
  lastFrame: number | null;
  startedAt: number;
  wasVisible: boolean;
  stream: MediaStream | null;
}

interface Room {
  id: string;
  name: string;
  reveal: boolean;
  video: HTMLVideoElement | null;
  closed: boolean;
  transport: Transport | null;
  retryCount: number;
  retryTimer: number | null;
  detachTimer: number | null;
  blocked: boolean;
  attempts: number;
  status: RoomStatus;
  samples: Sample[];
  code: string | null;
}

type Listener = (statuses: RoomStatus[]) => void;

export class StreamReceiver {
  private readonly rooms = new Map<string, Room>();
  private readonly inFlight = new Map<string, number>();
  private readonly listeners = new Set<Listener>();
  private shown = false;
  private destroyed = false;

  constructor(
    private readonly platform: ReceiverPlatform,
    private readonly onState: (report: StateReport) => void = () => undefined,
  ) {}

  sync(rooms: { id: string; name: string }[], shown: boolean): void {
    const wanted = rooms.filter((room) => VALID_ROOM_ID.test(room.id)).slice(0, ROOMS_MAX);
    const ids = new Set(wanted.map((room) => room.id));
    for (const room of [...this.rooms.values()]) if (!ids.has(room.id)) this.remove(room);
    for (const { id, name } of wanted) {
      const room = this.rooms.get(id);
      if (room) room.name = name;
      else this.rooms.set(id, this.newRoom(id, name));
    }
    const turnedOn = shown && !this.shown;
    this.shown = shown;
    for (const room of this.rooms.values()) {
      if (!shown) {
        this.cancelRetry(room);
        this.closeTransport(room);
        continue;
      }
      if (turnedOn) {
        room.retryCount = 0;
        room.blocked = false;
      }
      this.connect(room, false);
    }
    this.publish();
  }

  attach(tableId: string, element: HTMLVideoElement | null): void {
    const room = this.rooms.get(tableId);
    if (!room) return;
    if (room.detachTimer !== null) this.platform.clearTimeout(room.detachTimer);
    room.detachTimer = null;
    if (!element) {
      room.detachTimer = this.platform.setTimeout(() => {
        room.detachTimer = null;
        room.video = null;
        this.closeTransport(room);
      }, 0);
      return;
    }
    element.muted = true;
    element.playsInline = true;
    element.autoplay = true;
    if (room.video && room.video !== element) room.video.srcObject = null;
    room.video = element;
    if (room.transport?.stream) this.show(room, room.transport.stream);
    else this.connect(room, false);
  }

  retryNow(tableId: string): void {
    const room = this.rooms.get(tableId);
    if (!room) return;
    room.blocked = false;
    room.retryCount = 0;
    this.cancelRetry(room);
    room.reveal = true;
    this.setStatus(room, "connecting", null, null);
    this.connect(room, true);
  }

  visibilityChanged(): void {
    if (this.platform.hidden() || !this.shown) return;
    for (const room of this.rooms.values()) {
      const transport = room.transport;
      if (transport && !transport.closed) {
        transport.lastFrame = null;
        transport.startedAt = this.platform.now();
        if (!transport.polling) this.poll(room, transport);
      } else if (!room.blocked) {
        this.connect(room, false);
      }
    }
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    listener(this.statuses());
    return () => this.listeners.delete(listener);
  }

  statuses(): RoomStatus[] {
    return [...this.rooms.values()].map((room) => room.status);
  }

  health(): HealthRow[] {
    const now = this.platform.now();
    return [...this.rooms.values()].map((room) => {
      const samples = room.samples.filter((sample) => sample.at >= now - SAMPLE_WINDOW_MS && sample.at <= now);
      const first = samples[0];
      const last = samples.at(-1);
      const span = first && last ? last.at - first.at : 0;
      const difference = (key: keyof Sample): number | null => {
        const a = first?.[key];
        const b = last?.[key];
        return span >= 5_000 && typeof a === "number" && typeof b === "number" && b >= a ? b - a : null;
      };
      const decoded = difference("decoded");
      const total = difference("total");
      const dropped = difference("dropped");
      return {
        tableId: room.id,
        state: room.status.state,
        fps: decoded === null ? null : Math.round((decoded / (span / 1_000)) * 10) / 10,
        dropPct:
          total !== null && total > 0 && dropped !== null
            ? Math.round((Math.min(dropped, total) / total) * 1_000) / 10
            : null,
        freezes: difference("freezes"),
        width: room.status.width || null,
        height: room.status.height || null,
        reconnects: room.status.reconnects,
      };
    });
  }

  destroy(): void {
    this.destroyed = true;
    for (const room of [...this.rooms.values()]) this.remove(room);
    this.listeners.clear();
  }

  private newRoom(id: string, name: string): Room {
    return {
      id,
      name,
      reveal: false,
      video: null,
      closed: false,
      transport: null,
      retryCount: 0,
      retryTimer: null,
      detachTimer: null,
      blocked: false,
      attempts: 0,
      status: { tableId: id, state: "connecting", message: null, width: 0, height: 0, reconnects: 0 },
      samples: [],
      code: null,
    };
  }

  private current(room: Room, transport?: Transport): boolean {
    if (this.destroyed || room.closed || this.rooms.get(room.id) !== room) return false;
    return transport === undefined || (room.transport === transport && !transport.closed);
  }

  private remove(room: Room): void {
    room.closed = true;
    this.cancelRetry(room);
    if (room.detachTimer !== null) this.platform.clearTimeout(room.detachTimer);
    this.closeTransport(room);
    this.rooms.delete(room.id);
  }

  private cancelRetry(room: Room): void {
    if (room.retryTimer !== null) this.platform.clearTimeout(room.retryTimer);
    room.retryTimer = null;
  }

  /** A native call, refused at once beyond its limit and given up by the caller after its deadline. */
  private native(command: string, args: Record<string, unknown>, deadlineMs: number): Promise<unknown> {
    const limit = LIMITS[command] ?? 1;
    const running = this.inFlight.get(command) ?? 0;
    if (running >= limit) return Promise.reject(new Refused("video_native_busy"));
    this.inFlight.set(command, running + 1);
    const call = this.platform.invoke(command, args);
    // The slot goes back only when the command itself settles.
    void call.then(
      () => this.release(command),
      () => this.release(command),
    );
    return this.bounded(call, deadlineMs);
  }

  private release(command: string): void {
    this.inFlight.set(command, Math.max(0, (this.inFlight.get(command) ?? 1) - 1));
  }

  private bounded<T>(work: Promise<T>, ms: number): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const timer = this.platform.setTimeout(() => reject(new Refused("video_connection_timeout")), ms);
      work.then(
        (value) => {
          this.platform.clearTimeout(timer);
          resolve(value);
        },
        (error: unknown) => {
          this.platform.clearTimeout(timer);
          reject(error);
        },
      );
    });
  }

  private connect(room: Room, reveal: boolean): void {
    if (!this.current(room) || !this.shown || !room.video || room.transport || room.blocked) return;
    if (room.retryTimer !== null) return;
    const revealing = reveal || room.reveal;
    if (!revealing && this.platform.hidden()) {
      room.retryTimer = this.platform.setTimeout(() => {
        room.retryTimer = null;
        this.connect(room, false);
      }, HIDDEN_RETRY_MS);
      return;
    }
    let transport: Transport;
    try {
      transport = {
        session: this.platform.uuid(),
        pc: this.platform.peer(),
        closed: false,
        timer: null,
        polling: false,
        frames: 0,
        lastFrame: null,
        startedAt: this.platform.now(),
        wasVisible: false,
        stream: null,
      };
    } catch (error) {
      room.blocked = true;
      this.setStatus(room, "blocked", messageFor(String(error)), "error");
      return;
    }
    room.transport = transport;
    room.attempts += 1;
    room.reveal = false;
    if (room.status.state !== "reconnecting") this.setStatus(room, "connecting", null, null);
    transport.pc.addEventListener("track", (event) => {
      if (!this.current(room, transport) || event.track.kind !== "video") return;
      const receiver = event.receiver as RTCRtpReceiver & { jitterBufferTarget?: number };
      if ("jitterBufferTarget" in receiver) receiver.jitterBufferTarget = JITTER_TARGET_MS;
      transport.stream = new MediaStream([event.track]);
      this.show(room, transport.stream);
    });
    transport.pc.addEventListener("connectionstatechange", () => {
      if (transport.pc.connectionState === "failed") this.retry(room, "video_peer_failed", transport);
    });
    void this.establish(room, transport, revealing).catch((error: unknown) => this.retry(room, error, transport));
  }

  private async establish(room: Room, transport: Transport, reveal: boolean): Promise<void> {
    const opened = (await this.native(
      "live_video_stream_open",
      { session: transport.session, tableId: room.id, reveal },
      OPEN_MS,
    )) as { sdp?: unknown } | null;
    if (!this.current(room, transport)) return;
    if (typeof opened?.sdp !== "string") throw new Refused("video_offer_invalid");
    await this.bounded(transport.pc.setRemoteDescription({ type: "offer", sdp: opened.sdp }), STEP_MS);
    if (!this.current(room, transport)) return;
    const answer = await this.bounded(transport.pc.createAnswer(), STEP_MS);
    await this.bounded(transport.pc.setLocalDescription(answer), STEP_MS);
    if (!this.current(room, transport)) return;
    await this.bounded(this.gathered(transport.pc), GATHER_MS);
    if (!this.current(room, transport)) return;
    await this.native(
      "live_video_stream_answer",
      { session: transport.session, sdp: transport.pc.localDescription?.sdp ?? "" },
      CALL_MS,
    );
    if (!this.current(room, transport)) return;
    transport.startedAt = this.platform.now();
    this.poll(room, transport);
  }

  private gathered(pc: RTCPeerConnection): Promise<void> {
    if (pc.iceGatheringState === "complete") return Promise.resolve();
    return new Promise((resolve) => {
      const done = () => {
        if (pc.iceGatheringState !== "complete") return;
        pc.removeEventListener("icegatheringstatechange", done);
        resolve();
      };
      pc.addEventListener("icegatheringstatechange", done);
    });
  }

  private show(room: Room, stream: MediaStream): void {
    const video = room.video;
    if (!video) return;
    if (video.srcObject !== stream) video.srcObject = stream;
    const played = video.play();
    if (played && typeof played.catch === "function") {
      played.catch(() => {
        if (this.current(room)) this.setStatus(room, "tap_to_play", null, null);
      });
    }
  }

  private poll(room: Room, transport: Transport): void {
    if (!this.current(room, transport) || transport.polling) return;
    transport.polling = true;
    if (transport.timer !== null) this.platform.clearTimeout(transport.timer);
    transport.timer = null;
    void this.pollOnce(room, transport)
      .then((again) => {
        transport.polling = false;
        if (again && this.current(room, transport)) {
          transport.timer = this.platform.setTimeout(() => this.poll(room, transport), POLL_MS);
        }
      })
      .catch((error: unknown) => {
        transport.polling = false;
        this.retry(room, error, transport);
      });
  }

  /** One poll; false when it reconnected. */
  private async pollOnce(room: Room, transport: Transport): Promise<boolean> {
    const report = await this.bounded(transport.pc.getStats(), CALL_MS);
    if (!this.current(room, transport)) return false;
    let decoded = 0;
    let freezes: number | null = null;
    report.forEach((entry: Record<string, unknown>) => {
      if (entry.type !== "inbound-rtp" || entry.kind !== "video") return;
      if (typeof entry.framesDecoded === "number") decoded = entry.framesDecoded;
      if (typeof entry.freezeCount === "number") freezes = entry.freezeCount;
    });
    const quality = room.video?.getVideoPlaybackQuality?.();
    this.sample(room, {
      at: this.platform.now(),
      decoded,
      freezes,
      total: quality ? quality.totalVideoFrames : null,
      dropped: quality ? quality.droppedVideoFrames : null,
    });
    const now = this.platform.now();
    const visible = this.shown && !this.platform.hidden();
    if (visible && !transport.wasVisible) {
      transport.lastFrame = null;
      transport.startedAt = now;
    }
    transport.wasVisible = visible;
    const framesFresh = decoded > transport.frames;
    if (framesFresh) {
      transport.frames = decoded;
      transport.lastFrame = now;
      if (now - transport.startedAt >= STEADY_MS) room.retryCount = 0;
    }
    const freezeMs = transport.lastFrame === null ? 0 : Math.min(60_000, Math.max(0, now - transport.lastFrame));
    const height = room.video?.getBoundingClientRect().height ?? 0;
    const tileHeight = Math.min(16_384, Math.max(1, Math.ceil(height * this.platform.pixelRatio())));
    const status = (await this.native(
      "live_video_stream_control",
      { session: transport.session, control: { visible, tileHeight, freezeMs, framesFresh } },
      CALL_MS,
    )) as { state?: unknown; reason?: unknown; sourcePlaying?: unknown } | null;
    if (!this.current(room, transport)) return false;
    const state = typeof status?.state === "string" ? status.state : "";
    const reason = typeof status?.reason === "string" ? status.reason : null;
    const width = room.video?.videoWidth ?? 0;
    const videoHeight = room.video?.videoHeight ?? 0;
    if (transport.frames === 0) {
      if (room.status.state !== "tap_to_play") {
        this.setStatus(room, room.status.state === "reconnecting" ? "reconnecting" : "connecting", null, null);
      }
    } else {
      const delayed = freezeMs >= DELAYED_MS || status?.sourcePlaying !== true;
      this.setStatus(room, delayed ? "delayed" : "playing", null, null, width, videoHeight);
    }
    if (state === "ended" || state === "error") {
      this.retry(room, reason ?? "video_no_frames", transport);
      return false;
    }
    if (visible) {
      // Since the start, or since the page was shown again (which forgets the last frame), no frame came.
      const noFirstFrame = transport.lastFrame === null && now - transport.startedAt >= FIRST_FRAME_MS;
      if (noFirstFrame || (freezeMs >= FROZEN_MS && state !== "recovering")) {
        this.retry(room, "video_no_frames", transport);
        return false;
      }
    }
    return true;
  }

  private sample(room: Room, sample: Sample): void {
    const last = room.samples.at(-1);
    if (last && sample.decoded !== null && last.decoded !== null && sample.decoded < last.decoded) room.samples = [];
    room.samples.push(sample);
    room.samples = room.samples.filter((kept) => kept.at >= sample.at - SAMPLE_WINDOW_MS).slice(-SAMPLES_KEPT);
  }

  private retry(room: Room, error: unknown, transport: Transport): void {
    if (room.transport !== transport || transport.closed) return;
    this.closeTransport(room);
    const code = errorCode(error);
    const text = typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
    if (BLOCKING.has(code)) {
      room.blocked = true;
      this.setStatus(room, "blocked", messageFor(text), code);
      return;
    }
    const message = code === "video_source_not_playing" || code === "video_source_paused" ? messageFor(text) : null;
    this.setStatus(room, "reconnecting", message, code);
    const wait = backoffMs(room.retryCount);
    room.retryCount += 1;
    room.retryTimer = this.platform.setTimeout(() => {
      room.retryTimer = null;
      this.connect(room, false);
    }, wait);
  }

  private closeTransport(room: Room): void {
    const transport = room.transport;
    if (!transport) return;
    room.transport = null;
    transport.closed = true;
    if (transport.timer !== null) this.platform.clearTimeout(transport.timer);
    for (const track of transport.stream?.getTracks() ?? []) track.stop();
    try {
      transport.pc.close();
    } catch {
      // A closed connection stays closed.
    }
    if (room.video && room.video.srcObject === transport.stream) room.video.srcObject = null;
    room.samples = [];
    void this.native("live_video_stream_stop", { session: transport.session }, CALL_MS).catch(() => undefined);
  }

  private setStatus(
    room: Room,
    state: ReceiverState,
    message: string | null,
    code: string | null,
    width = room.status.width,
    height = room.status.height,
  ): void {
    const reconnects = Math.max(0, room.attempts - 1);
    const changed = room.status.state !== state || room.code !== code;
    room.status = { tableId: room.id, state, message, width, height, reconnects };
    room.code = code;
    if (changed) this.onState({ tableId: room.id, state, code, reconnects });
    this.publish();
  }

  private publish(): void {
    const statuses = this.statuses();
    for (const listener of this.listeners) listener(statuses);
  }
}

const NOTED_STATES = new Set<ReceiverState>(["blocked", "reconnecting", "tap_to_play"]);
const NOTE_AGAIN_MS = 600_000;

/**
 * Which state changes go to the live diagnostics as "video_state": blocked, reconnecting and tap-to-play, and playing
 * right after one of them; each table, state and code at most once per 10 minutes.
 */
export function videoStateNotes(now: () => number = Date.now): (report: StateReport) => Record<string, unknown> | null {
  const noted = new Map<string, number>();
  const troubled = new Set<string>();
  return (report) => {
    const recovered = report.state === "playing" && troubled.has(report.tableId);
    if (NOTED_STATES.has(report.state)) troubled.add(report.tableId);
    else troubled.delete(report.tableId);
    if (!NOTED_STATES.has(report.state) && !recovered) return null;
    const key = `video|${report.tableId}|${report.state}|${report.code ?? ""}`;
    const at = now();
    const last = noted.get(key);
    if (last !== undefined && at - last < NOTE_AGAIN_MS) return null;
    noted.set(key, at);
    return {
      room: report.tableId,
      phase: report.state,
      ...(report.code ? { code: report.code } : {}),
      reconnects: report.reconnects,
    };
  };
}
