// The heartbeat: reads how the page's videos play, and nothing else. Only numbers and flags leave the page; the one
// thing it writes is its own baseline property.
(() => {
  const LIMIT = 1e9;
  const SAMPLES = 6;
  const KEY = "__quorvaneVideoHealthProbe_v2";
  const safe = (value) => Number.isSafeInteger(value) && value >= 0 && value <= LIMIT;
  let base = window[KEY];
  if (
    !base ||
    !(base.map instanceof WeakMap) ||
    !Number.isSafeInteger(base.last) ||
    base.last < 0 ||
    base.last > LIMIT
  ) {
    base = { map: new WeakMap(), last: 0 };
    Object.defineProperty(window, KEY, { value: base, enumerable: false, configurable: true, writable: true });
  }
  let now = null;
  try {
    const read = typeof performance === "object" && performance.now ? performance.now() : Date.now();
    if (Number.isFinite(read) && read >= 0) now = read;
  } catch {
    now = null;
  }
  const reply = {
    hidden: document.hidden === true,
    videos: 0,
    playing: 0,
    paused: 0,
    error1: 0,
    error2: 0,
    error3: 0,
    error4: 0,
    frameCounters: 0,
    frames: 0,
    dropped: 0,
    width: 0,
    height: 0,
    sidebarHeight: 0,
    samples: [],
    samplesTruncated: false,
  };
  const ranked = [];
  const seen = new Set();
  const queue = [document];
  const documents = [];
  while (queue.length > 0 && documents.length < 12) {
    const doc = queue.shift();
    documents.push(doc);
    const sidebar = doc.querySelector(".sidebar-container > iframe");
    const frames = [...(sidebar ? [sidebar] : []), ...doc.querySelectorAll("iframe")].filter(
      (frame, index, all) => all.indexOf(frame) === index,
    );
    for (const frame of frames.slice(0, 12)) {
      try {
        const inner = frame.contentDocument;
        if (inner && frame.contentWindow.location.origin === window.location.origin) queue.push(inner);
      } catch {
        // A frame of another origin is never opened.
      }
    }
  }
  const size = (value) => (Number.isSafeInteger(value) && value >= 0 ? Math.min(value, 16384) : 0);
  for (const doc of documents) {
    const sidebar = doc.querySelector(".sidebar-container > iframe");
    if (sidebar) {
      const height = Math.ceil(Number.parseFloat(sidebar.style.height) || 0);
      reply.sidebarHeight = Math.max(reply.sidebarHeight, Math.min(Math.max(height, 0), 100000));
    }
    for (const video of [...doc.querySelectorAll("video")].slice(0, 20)) {
      if (seen.has(video)) continue;
      seen.add(video);
      reply.videos += 1;
      if (video.paused) reply.paused += 1;
      const code =
        video.error && Number.isInteger(video.error.code) && video.error.code >= 1 && video.error.code <= 4
          ? video.error.code
          : 0;
      if (code) reply[`error${code}`] += 1;
      const width = size(video.videoWidth);
      const height = size(video.videoHeight);
      reply.width = Math.max(reply.width, width);
      reply.height = Math.max(reply.height, height);
      const plays = !video.paused && !video.ended && !code && video.readyState >= 2 && width > 0;
      if (plays) reply.playing += 1;
      let frames = null;
      let dropped = null;
      try {
        const quality = video.getVideoPlaybackQuality();
        frames = safe(quality.totalVideoFrames) ? quality.totalVideoFrames : null;
        dropped = safe(quality.droppedVideoFrames) ? quality.droppedVideoFrames : null;
      } catch {
        frames = null;
        dropped = null;
      }
      if (frames !== null) {
        reply.frameCounters += 1;
        reply.frames = Math.min(LIMIT, reply.frames + frames);
      }
      if (dropped !== null) reply.dropped = Math.min(LIMIT, reply.dropped + dropped);
      let stored = base.map.get(video);
      if (!stored) {
        if (base.last >= LIMIT) continue;
        base.last += 1;
        stored = { id: base.last, frames: null, dropped: null, time: null };
      }
      const reset =
        (frames !== null && stored.frames !== null && frames < stored.frames) ||
        (dropped !== null && stored.dropped !== null && dropped < stored.dropped);
      let elapsed = null;
      if (now !== null && stored.time !== null) {
        const ms = Math.floor(now - stored.time);
        if (ms >= 1 && ms <= 60000) elapsed = ms;
      }
      const delta = (current, before) =>
        !reset && elapsed !== null && current !== null && before !== null ? current - before : null;
      const frameDelta = delta(frames, stored.frames);
      const droppedDelta = delta(dropped, stored.dropped);
      base.map.set(video, { id: stored.id, frames, dropped, time: now });
      let visible = false;
      try {
        const box = video.getBoundingClientRect();
        const style = doc.defaultView.getComputedStyle(video);
        const view = doc.defaultView;
        visible =
          box.width > 0 &&
          box.height > 0 &&
          Number.isFinite(box.width) &&
          Number.isFinite(box.height) &&
          style.display !== "none" &&
          style.visibility !== "hidden" &&
          style.visibility !== "collapse" &&
          style.opacity !== "0" &&
          box.right > 0 &&
          box.bottom > 0 &&
          box.left < view.innerWidth &&
          box.top < view.innerHeight;
      } catch {
        visible = false;
      }
      const sample = {
        id: stored.id,
        counters: frames !== null,
        frames,
        dropped,
        frameDelta,
        droppedDelta,
        elapsedMs: frameDelta !== null || droppedDelta !== null ? elapsed : null,
        width,
        height,
        paused: video.paused === true,
        ended: video.ended === true,
        readyState: Math.min(Math.max(video.readyState | 0, 0), 4),
        error: code,
        visible,
        hidden: doc.hidden === true,
        counterReset: reset,
      };
      ranked.push({ rank: (visible ? 4 : 0) + (plays ? 2 : 0) + (doc.hidden ? 0 : 1), sample });
    }
  }
  ranked.sort((a, b) => b.rank - a.rank || a.sample.id - b.sample.id);
  reply.samples = ranked.slice(0, SAMPLES).map((entry) => entry.sample);
  reply.samplesTruncated = reply.videos > reply.samples.length;
  return reply;
})();
