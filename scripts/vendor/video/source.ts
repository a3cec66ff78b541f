// `__quorvaneVideoSource`: copies a room's video from the multiplay sidebar onto a WebRTC connection without ICE
// servers, for a receiver in the main window. Every method answers at once; the offer and the answer are made in the
// background and read by later calls. Adaptive quality sends what the browser measures and null for the rest.
import { advancedWithin } from "./media";
import { findSidebar, rowsOfTable, SESSION_ID, TABLE_ID, videoOf } from "./sidebar";

/** Where a room's video lives: its row, its video element, and the window whose peer connection copies it. */
export interface Located {
  row: Element;
  video: HTMLVideoElement | null;
  realm: Window;
}

export interface SourcePage {
  tableRule: RegExp;
  /** The room's one row, or null when there is none or several. */
  locate(tableId: string): Located | null;
}

/** Evolution's multiplay page: the room's row in the sidebar frame. */
function multiplayPage(view: Window): SourcePage {
  return {
    tableRule: TABLE_ID,
    locate: (tableId) => {
      const sidebar = findSidebar(view.document);
      const rows = sidebar ? rowsOfTable(sidebar.document, tableId) : [];
      const row = rows.length === 1 ? rows[0] : undefined;
      return sidebar && row ? { row, video: videoOf(row), realm: sidebar.view } : null;
    },
  };
}

type State = "starting" | "offered" | "connecting" | "connected" | "recovering" | "ended" | "error";

interface Mailbox {
  state: string;
  sdp?: string | null;
  reason?: string | null;
}

interface Feedback {
  visible: boolean;
  tileHeight: number;
  freezeMs: number;
  framesFresh: boolean;
  hostCpuPercent: number | null;
  at: number;
}

interface Metrics {
  hostCpuPercent: number | null;
  encodeMs: number | null;
  queueMs: number | null;
  copyMbps: number | null;
  codec: string | null;
  powerEfficientEncoder: boolean | null;
  qualityLimitation: string | null;
  healthScore: null;
  healthCoverage: null;
  requestedFps: null;
  appliedFps: null;
  profileReason: null;
}

interface Sent {
  at: number;
  framesEncoded: number;
  encodeTime: number;
  packetsSent: number;
  sendDelay: number;
  bytesSent: number;
}

interface Copy {
  session: string;
  tableId: string;
  row: Element;
  video: HTMLVideoElement;
  track: MediaStreamTrack;
  pc: RTCPeerConnection;
  sourceKind: "element_capture" | "stream_clone";
  state: State;
  reason: string | null;
  sdp: string | null;
  heartbeatAt: number;
  feedback: Feedback | null;
  metrics: Metrics | null;
  sent: Sent | null;
  targetHeight: number;
  qualityApplied: boolean;
}

const copiesMax = 3;
const heartbeatMs = 90_000;
const gatherMs = 5_000;
const watchEveryMs = 1_000;
const cpuFreshMs = 5_000;
const playingWithinMs = 3_000;
const endedKept = 64;
const targetHeightMax = 2_160;

const CODECS = new Set(["video/VP8", "video/VP9", "video/AV1", "video/H264"]);
const LIMITATIONS = new Set(["none", "cpu", "bandwidth", "other"]);

const finiteOrNull = (value: number): number | null => (Number.isFinite(value) && value >= 0 ? value : null);

function waitForGathering(pc: RTCPeerConnection): Promise<void> {
  if (pc.iceGatheringState === "complete") return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => {
      if (pc.iceGatheringState !== "complete") return;
      pc.removeEventListener("icegatheringstatechange", done);
      resolve();
    };
    pc.addEventListener("icegatheringstatechange", done);
    setTimeout(resolve, gatherMs);
  });
}

class VideoSource {
  private readonly copies = new Map<string, Copy>();
  private readonly ended = new Map<string, { state: State; reason: string }>();

  constructor(
    private readonly page: SourcePage,
    private readonly observe: (session: string, tableId: string) => void,
  ) {
    setInterval(() => this.watch(), watchEveryMs);
  }

  start(session: unknown, tableId: unknown): Mailbox {
    if (
      typeof session !== "string" ||
      !SESSION_ID.test(session) ||
      typeof tableId !== "string" ||
      !this.page.tableRule.test(tableId)
    ) {
      return { state: "error", reason: "video_invalid_request" };
    }
    if (this.copies.has(session) || this.copies.size >= copiesMax)
      return { state: "error", reason: "video_stream_limit" };
    const located = this.page.locate(tableId);
    const row = located?.row;
    const video = located?.video ?? null;
    if (!located || !row || !video) return { state: "error", reason: "video_source_unavailable" };
    if (video.error) return { state: "error", reason: "video_source_error" };
    if (video.ended) return { state: "error", reason: "video_source_ended" };
    if (video.paused) return { state: "error", reason: "video_source_paused" };
    if (video.readyState < 2 || video.videoWidth === 0) return { state: "error", reason: "video_source_not_ready" };
    const captured = this.capture(video);
    if (!captured) return { state: "error", reason: "video_capture_unavailable" };
    // The connection lives in the element's own realm, beside the element it copies.
    const Connection = (located.realm as unknown as { RTCPeerConnection: typeof RTCPeerConnection }).RTCPeerConnection;
    let pc: RTCPeerConnection;
    try {
      pc = new Connection({ iceServers: [] });
      pc.addTransceiver(captured.track, { direction: "sendonly" });
    } catch {
      captured.track.stop();
      return { state: "error", reason: "video_capture_unavailable" };
    }
    const copy: Copy = {
      session,
      tableId,
      row,
      video,
      track: captured.track,
      pc,
      sourceKind: captured.kind,
      state: "starting",
      reason: null,
      sdp: null,
      heartbeatAt: Date.now(),
      feedback: null,
      metrics: null,
      sent: null,
      targetHeight: video.videoHeight,
      qualityApplied: false,
    };
    this.copies.set(session, copy);
    this.ended.delete(session);
    pc.addEventListener("connectionstatechange", () => {
      if (pc.connectionState === "connected" && copy.state === "connecting") copy.state = "connected";
      if (pc.connectionState === "failed") this.end(copy, "error", "video_peer_failed");
    });
    captured.track.addEventListener("ended", () => this.end(copy, "ended", "video_track_ended"));
    void this.makeOffer(copy);
    return { state: "starting" };
  }

  offer(session: unknown): Mailbox {
    const copy = typeof session === "string" ? this.copies.get(session) : undefined;
    if (!copy) return this.endedMailbox(session);
    if (copy.state === "starting") return { state: "starting" };
    if (copy.state === "offered") return { state: "offered", sdp: copy.sdp };
    return { state: copy.state, sdp: null, reason: copy.reason };
  }

  answer(session: unknown, sdp: unknown): Mailbox {
    const copy = typeof session === "string" ? this.copies.get(session) : undefined;
    if (copy?.state !== "offered" || typeof sdp !== "string") return { state: "ended" };
    copy.state = "connecting";
    copy.pc.setRemoteDescription({ type: "answer", sdp }).catch(() => this.end(copy, "error", "video_answer_failed"));
    return { state: "connecting" };
  }

  control(session: unknown, control: unknown): unknown {
    const copy = typeof session === "string" ? this.copies.get(session) : undefined;
    if (!copy) {
      const last = typeof session === "string" ? this.ended.get(session) : undefined;
      return {
        state: last?.state ?? "ended",
        reason: last?.reason ?? "video_copy_closed",
        width: 0,
        height: 0,
        sourceKind: "none",
        qualityApplied: false,
        targetHeight: 0,
        sourcePlaying: false,
        metrics: null,
      };
    }
    copy.heartbeatAt = Date.now();
    copy.feedback = this.readFeedback(control);
    this.observe(copy.session, copy.tableId);
    this.applyQuality(copy);
    void this.measure(copy);
    return {
      state: copy.state,
      reason: copy.reason,
      width: Math.min(copy.video.videoWidth, 16_384),
      height: Math.min(copy.video.videoHeight, 16_384),
      sourceKind: copy.sourceKind,
      qualityApplied: copy.qualityApplied,
      targetHeight: copy.targetHeight,
      sourcePlaying: advancedWithin(copy.video, playingWithinMs),
      metrics: copy.metrics,
    };
  }

  stop(session: unknown): Mailbox {
    if (typeof session !== "string") return { state: "ended" };
    const copy = this.copies.get(session);
    if (copy) this.end(copy, "ended", "video_copy_closed");
    else this.remember(session, "ended", "video_copy_closed");
    return { state: "ended" };
  }

  stopAll(): void {
    for (const copy of [...this.copies.values()]) this.end(copy, "ended", "video_copy_closed");
  }

  private capture(video: HTMLVideoElement): { track: MediaStreamTrack; kind: Copy["sourceKind"] } | null {
    try {
      const own = video.srcObject;
      const live =
        own && "getVideoTracks" in own ? own.getVideoTracks().find((track) => track.readyState === "live") : null;
      if (live) return { track: live.clone(), kind: "stream_clone" };
      const track = (video as HTMLVideoElement & { captureStream(): MediaStream }).captureStream().getVideoTracks()[0];
      return track ? { track, kind: "element_capture" } : null;
    } catch {
      return null;
    }
  }

  private async makeOffer(copy: Copy): Promise<void> {
    try {
      await copy.pc.setLocalDescription(await copy.pc.createOffer());
      // The receiver gets every candidate in the offer itself.
      await waitForGathering(copy.pc);
      if (copy.state !== "starting") return;
      copy.sdp = copy.pc.localDescription?.sdp ?? null;
      if (copy.sdp) copy.state = "offered";
      else this.end(copy, "error", "video_offer_failed");
    } catch {
      this.end(copy, "error", "video_offer_failed");
    }
  }

  private readFeedback(control: unknown): Feedback | null {
    if (control === null || typeof control !== "object") return null;
    const value = control as Record<string, unknown>;
    const cpu = typeof value.hostCpuPercent === "number" ? value.hostCpuPercent : null;
    return {
      visible: value.visible === true,
      tileHeight: typeof value.tileHeight === "number" ? value.tileHeight : 0,
      freezeMs: typeof value.freezeMs === "number" ? value.freezeMs : 0,
      framesFresh: value.framesFresh === true,
      hostCpuPercent: cpu !== null && cpu >= 0 && cpu <= 100 ? cpu : null,
      at: Date.now(),
    };
  }

  /** Sends no more lines than the tile shows, up to the source's own height. */
  private applyQuality(copy: Copy): void {
    const source = copy.video.videoHeight;
    const tile = copy.feedback?.tileHeight ?? 0;
    if (source <= 0 || tile <= 0) return;
    const target = Math.min(source, tile, targetHeightMax);
    if (target === copy.targetHeight && copy.qualityApplied) return;
    copy.targetHeight = target;
    const sender = copy.pc.getSenders()[0];
    if (!sender) return;
    const parameters = sender.getParameters();
    const encoding = parameters.encodings?.[0];
    if (!encoding) return;
    encoding.scaleResolutionDownBy = source / target;
    copy.qualityApplied = false;
    sender
      .setParameters(parameters)
      .then(() => {
        copy.qualityApplied = copy.targetHeight === target;
      })
      .catch(() => undefined);
  }

  private async measure(copy: Copy): Promise<void> {
    let report: RTCStatsReport;
    try {
      report = await copy.pc.getStats();
    } catch {
      return;
    }
    let outbound: Record<string, unknown> | null = null;
    const codecs = new Map<string, string>();
    report.forEach((entry: Record<string, unknown>) => {
      if (entry.type === "outbound-rtp" && entry.kind === "video") outbound = entry;
      if (entry.type === "codec" && typeof entry.id === "string" && typeof entry.mimeType === "string") {
        codecs.set(entry.id, entry.mimeType);
      }
    });
    const sent = outbound as Record<string, unknown> | null;
    if (!sent) return;
    const number = (key: string): number => (typeof sent[key] === "number" ? (sent[key] as number) : 0);
    const now: Sent = {
      at: Date.now(),
      framesEncoded: number("framesEncoded"),
      encodeTime: number("totalEncodeTime"),
      packetsSent: number("packetsSent"),
      sendDelay: number("totalPacketSendDelay"),
      bytesSent: number("bytesSent"),
    };
    const before = copy.sent;
    copy.sent = now;
    const frames = before ? now.framesEncoded - before.framesEncoded : 0;
    const packets = before ? now.packetsSent - before.packetsSent : 0;
    const seconds = before ? (now.at - before.at) / 1_000 : 0;
    const codec = typeof sent.codecId === "string" ? (codecs.get(sent.codecId) ?? null) : null;
    const limitation = typeof sent.qualityLimitationReason === "string" ? sent.qualityLimitationReason : null;
    const feedback = copy.feedback;
    copy.metrics = {
      hostCpuPercent: feedback && Date.now() - feedback.at <= cpuFreshMs ? feedback.hostCpuPercent : null,
      encodeMs: before && frames > 0 ? finiteOrNull(((now.encodeTime - before.encodeTime) * 1_000) / frames) : null,
      queueMs: before && packets > 0 ? finiteOrNull(((now.sendDelay - before.sendDelay) * 1_000) / packets) : null,
      copyMbps: before && seconds > 0 ? finiteOrNull(((now.bytesSent - before.bytesSent) * 8) / seconds / 1e6) : null,
      codec: codec && CODECS.has(codec) ? codec : null,
      powerEfficientEncoder: typeof sent.powerEfficientEncoder === "boolean" ? sent.powerEfficientEncoder : null,
      qualityLimitation: limitation && LIMITATIONS.has(limitation) ? limitation : null,
      healthScore: null,
      healthCoverage: null,
      requestedFps: null,
      appliedFps: null,
      profileReason: null,
    };
  }

  /** Ends copies whose room, element or heartbeat went away. */
  private watch(): void {
    const now = Date.now();
    for (const copy of [...this.copies.values()]) {
      if (now - copy.heartbeatAt >= heartbeatMs) this.end(copy, "ended", "video_heartbeat_expired");
      else this.watchRoom(copy);
    }
  }

  /** A page may draw the room's row again; what counts is that the one row of the room still holds the same player. */
  private watchRoom(copy: Copy): void {
    const located = this.page.locate(copy.tableId);
    if (!located) this.end(copy, "ended", "video_row_changed");
    else if (located.video !== copy.video) this.end(copy, "ended", "video_element_changed");
    else if (copy.video.error) this.end(copy, "error", "video_source_error");
    else if (copy.video.ended) this.end(copy, "ended", "video_source_ended");
  }

  private end(copy: Copy, state: State, reason: string): void {
    if (this.copies.get(copy.session) !== copy) return;
    this.copies.delete(copy.session);
    copy.state = state;
    copy.reason = reason;
    copy.pc.close();
    copy.track.stop();
    this.remember(copy.session, state, reason);
  }

  private remember(session: string, state: State, reason: string): void {
    this.ended.delete(session);
    this.ended.set(session, { state, reason });
    while (this.ended.size > endedKept) {
      const oldest = this.ended.keys().next().value;
      if (oldest === undefined) break;
      this.ended.delete(oldest);
    }
  }

  private endedMailbox(session: unknown): Mailbox {
    const last = typeof session === "string" ? this.ended.get(session) : undefined;
    return { state: last?.state ?? "ended", reason: last?.reason ?? "video_copy_closed", sdp: null };
  }
}

export function installVideoSource(
  view: Window,
  observe: (session: string, tableId: string) => void,
  page: SourcePage = multiplayPage(view),
  relay = false,
): void {
  if (Object.hasOwn(view, "__quorvaneVideoSource")) return;
  const source = new VideoSource(page, observe);
  const status = (value: unknown) => (relay ? relayedStatus(value) : value);
  const api = Object.freeze({
    start: (session: unknown, tableId: unknown) => source.start(session, tableId),
    offer: (session: unknown) => source.offer(session),
    answer: (session: unknown, sdp: unknown) => source.answer(session, sdp),
    control: (session: unknown, control: unknown) => status(source.control(session, control)),
    stop: (session: unknown) => source.stop(session),
    stopAll: () => source.stopAll(),
  });
  Object.defineProperty(view, "__quorvaneVideoSource", { value: api, writable: false, configurable: false });
}

const PAGE_REASONS = new Set([
  "video_copy_closed",
  "video_frame_changed",
  "video_row_changed",
  "video_element_changed",
  "video_media_changed",
  "video_source_reloaded",
  "video_peer_failed",
  "video_track_ended",
  "video_offer_failed",
  "video_answer_failed",
  "video_source_ended",
  "video_source_error",
  "video_source_stalled",
  "video_heartbeat_expired",
  "video_capture_unavailable",
  "video_recovery_timeout",
  "video_recovery_failed",
  "video_connection_timeout",
]);
const STATES = new Set(["starting", "offered", "connecting", "connected", "recovering", "ended", "error"]);
const KINDS = new Set(["element_capture", "stream_clone", "none"]);
const METRIC_RANGES: Record<string, [number, number]> = {
  hostCpuPercent: [0, 100],
  encodeMs: [0, Number.MAX_VALUE],
  queueMs: [0, Number.MAX_VALUE],
  copyMbps: [0, Number.MAX_VALUE],
  healthScore: [0, 100],
  healthCoverage: [0, 100],
  requestedFps: [1, 60],
  appliedFps: [1, 60],
};
const METRIC_WORDS: Record<string, Set<string>> = {
  codec: CODECS,
  qualityLimitation: LIMITATIONS,
  profileReason: new Set([
    "unsupported",
    "unknown",
    "out_of_order",
    "hidden",
    "hold",
    "pressure",
    "degrade",
    "recover",
    "maximum",
  ]),
};

const size = (value: unknown, most: number): number =>
  Number.isInteger(value) && (value as number) >= 0 && (value as number) <= most ? (value as number) : 0;

/**
 * The status as the second vendor's relay passes it on: only the record's keys, only the page reasons, and no value
 * out of its range.
 */
export function relayedStatus(value: unknown): Record<string, unknown> {
  const status = (value ?? {}) as Record<string, unknown>;
  const reason = typeof status.reason === "string" && PAGE_REASONS.has(status.reason) ? status.reason : null;
  let metrics: Record<string, unknown> | null = null;
  if (status.metrics !== null && typeof status.metrics === "object") {
    const measured = status.metrics as Record<string, unknown>;
    metrics = {};
    for (const [key, [low, high]] of Object.entries(METRIC_RANGES)) {
      const number = measured[key];
      metrics[key] =
        typeof number === "number" && Number.isFinite(number) && number >= low && number <= high ? number : null;
    }
    for (const [key, words] of Object.entries(METRIC_WORDS)) {
      const word = measured[key];
      metrics[key] = typeof word === "string" && words.has(word) ? word : null;
    }
    metrics.powerEfficientEncoder =
      typeof measured.powerEfficientEncoder === "boolean" ? measured.powerEfficientEncoder : null;
  }
  return {
    state: typeof status.state === "string" && STATES.has(status.state) ? status.state : "error",
    reason,
    width: size(status.width, 16_384),
    height: size(status.height, 16_384),
    sourceKind: typeof status.sourceKind === "string" && KINDS.has(status.sourceKind) ? status.sourceKind : "none",
    qualityApplied: status.qualityApplied === true,
    targetHeight: size(status.targetHeight, 2_160),
    sourcePlaying: status.sourcePlaying === true,
    metrics,
  };
}
