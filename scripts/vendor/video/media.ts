// The facts of one room's video element, as the room video view reports them.

export interface MediaReading {
  paused: boolean;
  ended: boolean;
  readyState: number;
  currentTime: number;
  width: number;
  height: number;
  errorCode: number | null;
  status: "ready" | "ended" | "error" | "paused" | "buffering" | "playing" | "stalled";
  sourceKind: "unknown" | "media_stream" | "media_source";
  bufferedSeconds: number | null;
  totalFrames: number | null;
  droppedFrames: number | null;
}

interface Progress {
  /** When the element was first read. */
  seenAt: number;
  time: number;
  frames: number | null;
  movedAt: number;
  advanced: boolean;
}

const stalledAfterMs = 8_000;
const progress = new WeakMap<HTMLVideoElement, Progress>();

const bounded = (value: number, high: number): number =>
  Number.isFinite(value) ? Math.min(Math.max(value, 0), high) : 0;
const whole = (value: number, high: number): number => Math.floor(bounded(value, high));

function frameCounts(video: HTMLVideoElement): { total: number; dropped: number } | null {
  try {
    const quality = video.getVideoPlaybackQuality?.();
    return quality ? { total: quality.totalVideoFrames, dropped: quality.droppedVideoFrames } : null;
  } catch {
    return null;
  }
}

function bufferedAhead(video: HTMLVideoElement): number | null {
  const ranges = video.buffered;
  for (let index = 0; index < ranges.length; index += 1) {
    if (ranges.start(index) <= video.currentTime && video.currentTime <= ranges.end(index)) {
      return bounded(ranges.end(index) - video.currentTime, 3_600);
    }
  }
  return ranges.length > 0 ? 0 : null;
}

function sourceKind(video: HTMLVideoElement): MediaReading["sourceKind"] {
  const source = video.srcObject;
  // The element may belong to another frame, whose MediaStream is another realm's.
  if (source !== null && typeof source === "object" && "getVideoTracks" in source) return "media_stream";
  if (source !== null || video.currentSrc.startsWith("blob:")) return "media_source";
  return "unknown";
}

/** Whether the element's picture moved within the last 8 s; each call notes what it saw. */
function advanced(
  video: HTMLVideoElement,
  frames: number | null,
  now: number,
): { advanced: boolean; stalled: boolean } {
  const known = progress.get(video);
  const time = video.currentTime;
  if (!known) {
    progress.set(video, { seenAt: now, time, frames, movedAt: now, advanced: false });
    return { advanced: false, stalled: false };
  }
  const moved = time - known.time > 0.01 || (frames !== null && known.frames !== null && frames > known.frames);
  if (moved) {
    known.movedAt = now;
    known.advanced = true;
  }
  known.time = time;
  known.frames = frames;
  return { advanced: known.advanced, stalled: now - known.movedAt >= stalledAfterMs };
}

export function readMedia(video: HTMLVideoElement, now = Date.now()): MediaReading {
  const counts = frameCounts(video);
  const total = counts ? whole(counts.total, 1_000_000_000) : null;
  const errorCode = video.error ? whole(video.error.code, 4) : null;
  const seen = advanced(video, total, now);
  let status: MediaReading["status"] = "ready";
  if (video.error) status = "error";
  else if (video.ended) status = "ended";
  else if (video.paused) status = "paused";
  else if (video.readyState < 2) status = "buffering";
  else if (seen.stalled) status = "stalled";
  else if (seen.advanced) status = "playing";
  return {
    paused: video.paused,
    ended: video.ended,
    readyState: whole(video.readyState, 4),
    currentTime: bounded(video.currentTime, 1_000_000_000),
    width: whole(video.videoWidth, 16_384),
    height: whole(video.videoHeight, 16_384),
    errorCode,
    status,
    sourceKind: sourceKind(video),
    bufferedSeconds: bufferedAhead(video),
    totalFrames: total,
    droppedFrames: counts && total !== null ? Math.min(whole(counts.dropped, 1_000_000_000), total) : null,
  };
}

/** Whether the element advanced in the last `withinMs`, as the readings so far saw it. */
export function advancedWithin(video: HTMLVideoElement, withinMs: number, now = Date.now()): boolean {
  readMedia(video, now);
  const known = progress.get(video);
  return known?.advanced === true && now - known.movedAt <= withinMs;
}

/** How long the readings have watched the element, this call included: 0 at its first reading. */
export function watchedFor(video: HTMLVideoElement, now = Date.now()): number {
  readMedia(video, now);
  return now - (progress.get(video)?.seenAt ?? now);
}
