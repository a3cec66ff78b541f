// The preview of the main window: up to three vendor tables play here as WebRTC copies received from the vendor
// window, in a small panel of the host's own beside the interface's video band. It makes the session ids, answers
// the vendor page's offers, polls each stream once a second, and reconnects with back-off. It keeps every SDP text,
// session id and media address to itself, and stands back while the interface owns the receivers
// (`data-qv-video-stream-ui` = "react-v1" on the document element). `window.__quorvaneVideoReceiver` lets the host
// reset it and the vendor window's menu show its review.
import { elementMaker, ownTopPage, publishFloatRoom, wirePanel } from "./panel/panel";

(() => {
  const view = window;
  const doc = view.document;
  if (!ownTopPage(view)) return;

  const tableRule = /^evo_[A-Za-z0-9_-]{1,60}$/;
  const koreanName = /코리(?:아|안)|한국|\bkorean\b|\bkorea\b/i;
  const ownerAttribute = "data-qv-video-stream-ui";
  const ownerValue = "react-v1";
  const cardsMax = 3;
  const roomsMax = 20;
  const listEveryMs = 5_000;
  const pollMs = 1_000;
  const delayedMs = 3_000;
  const frozenMs = 12_000;
  const firstFrameMs = 15_000;
  const steadyMs = 5_000;
  const hiddenRetryMs = 2_000;
  const stepMs = 8_000;
  const gatherMs = 5_000;
  const limits = {
    live_video_stream_open: [3, 20_000],
    live_video_stream_answer: [3, 4_000],
    live_video_stream_control: [3, 4_000],
    live_video_stream_stop: [6, 4_000],
    live_video_list: [2, 4_000],
  };
  const codes = new Set([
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
    "video_heartbeat_expired",
    "video_capture_unavailable",
    "video_vendor_unavailable",
    "video_session_expired",
    "video_start_eval_failed",
    "video_start_reply_invalid",
    "video_offer_eval_failed",
    "video_offer_reply_invalid",
    "video_offer_invalid",
    "video_connection_timeout",
    "video_answer_eval_failed",
    "video_answer_reply_invalid",
    "video_control_eval_failed",
    "video_control_reply_invalid",
    "video_stream_unavailable",
    "video_invalid_request",
    "video_stream_limit",
    "video_source_not_ready",
    "video_source_paused",
    "video_source_unavailable",
    "video_no_frames",
    "video_recovery_timeout",
    "video_recovery_failed",
    "video_native_busy",
  ]);
  const errorNames = new Set(["OperationError", "InvalidStateError", "NotSupportedError", "TypeError"]);
  const messages = [
    ["video_source_not_playing", "업체 창에서 이 방의 영상을 켜 주세요."],
    ["video_source_not_ready", "업체 영상이 아직 준비되지 않았습니다."],
    ["video_source_paused", "업체 영상이 일시정지되어 있습니다."],
    ["video_source_ended", "업체 영상이 종료되었습니다."],
    ["video_capture_unavailable", "이 영상은 업체 창에서 볼 수 있습니다."],
    ["video_stream_limit", "영상은 최대 3개까지 볼 수 있습니다."],
  ];
  const blocking = new Set(["video_capture_unavailable", "video_invalid_request"]);

  const errorText = (error) => {
    if (typeof error === "string") return error;
    if (error !== null && typeof error === "object" && typeof error.message === "string") return error.message;
    return String(error);
  };
  const messageFor = (textOf) =>
    messages.find(([code]) => textOf.includes(code))?.[1] ?? "업체 영상을 다시 확인해 주세요.";

  class Failure extends Error {}
  const failure = (code) => new Failure(code);

  // Bounds one step: a step that outlives `ms` fails with "video_connection_timeout".
  const within = (promise, ms) =>
    new Promise((resolve, reject) => {
      const timer = view.setTimeout(() => reject(failure("video_connection_timeout")), ms);
      Promise.resolve(promise).then(
        (value) => {
          view.clearTimeout(timer);
          resolve(value);
        },
        (error) => {
          view.clearTimeout(timer);
          reject(error);
        },
      );
    });

  const inFlight = new Map();
  // A native call, bounded: beyond its command's limit it fails at once, and its slot is kept until the command
  // itself settles, so that a dead bridge cannot pile calls up.
  const native = (command, args) => {
    const [limit, deadline] = limits[command];
    const busy = inFlight.get(command) ?? 0;
    if (busy >= limit) return Promise.reject(failure("video_native_busy"));
    inFlight.set(command, busy + 1);
    let call;
    try {
      call = Promise.resolve(view.__quorvaneHost.invoke(command, args));
    } catch (error) {
      call = Promise.reject(error);
    }
    call.then(
      () => inFlight.set(command, (inFlight.get(command) ?? 1) - 1),
      () => inFlight.set(command, (inFlight.get(command) ?? 1) - 1),
    );
    return within(call, deadline);
  };

  const make = elementMaker(doc);

  // The interface's own Korean face first, then the one Windows has and the one Debian installs, so that no Korean
  // text of the panel falls to a face without Hangul.
  const panelFaces = '"Noto Sans KR", "Malgun Gothic", "Noto Sans CJK KR", "Apple SD Gothic Neo", sans-serif';
  const style = `
    :host { all: initial; }
    .root { font: 13px/1.4 ${panelFaces}; color: #e5f2ed; }
    button { font: inherit; color: inherit; border: 1px solid #547368; border-radius: 8px; background: #172821;
      padding: 6px 10px; cursor: pointer; }
    button:focus-visible { outline: 2px solid #9adebc; outline-offset: 2px; }
    section { position: absolute; right: 0; bottom: 44px; width: min(720px, calc(100vw - 40px)); box-sizing: border-box;
      background: #14221e; border: 1px solid #46665a; border-radius: 12px; padding: 12px;
      box-shadow: 0 8px 28px rgba(0, 0, 0, 0.53); }
    section[hidden], [hidden] { display: none !important; }
    .head { display: flex; justify-content: space-between; align-items: center; gap: 12px; margin-bottom: 8px; }
    .rooms { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 8px; }
    .cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(200px, 1fr)); gap: 8px; }
    .card { background: #0d1714; border: 1px solid #2f4a40; border-radius: 8px; overflow: hidden; }
    .card header { display: flex; gap: 8px; align-items: center; padding: 4px 6px; font-size: 12px; }
    .card header .name { flex: 1; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    .card header .state { color: #c6d8d0; font-size: 11px; }
    .card video { display: block; width: 100%; aspect-ratio: 16 / 9; background: #000; }
    .message { font-size: 12px; color: #d2dfd8; margin: 8px 0 0; }
  `;

  const mount = () => {
    const live = view.__quorvaneLive;
    const host = view.__quorvaneHost;
    if (!doc.body || !live || typeof live.onMessage !== "function" || typeof host?.invoke !== "function") return;
    if (Object.hasOwn(view, "__quorvaneVideoReceiver")) return;

    const element = make("div", { "data-quorvane": "video-stream-preview" });
    // Beside the room panel's button, at the right end of the interface's bottom bar, which keeps that end free.
    element.style.cssText =
      "position:fixed;right:calc(18px + var(--qv-float-panel, 0px));bottom:var(--qv-float-bottom, 48px);z-index:501;" +
      "display:none";
    const shadow = element.attachShadow({ mode: "open" });
    const root = make("div", { class: "root" });
    const toggle = make("button", { type: "button", "aria-expanded": "false", "aria-controls": "video-preview" });
    toggle.textContent = "앱 영상";
    const panel = make("section", { id: "video-preview", "aria-label": "앱 영상" });
    panel.hidden = true;
    const head = make("div", { class: "head" });
    const closePanelButton = make("button", { type: "button" }, "닫기");
    head.append(make("strong", {}, "앱 영상"), closePanelButton);
    const roomRow = make("div", { class: "rooms" });
    const grid = make("div", { class: "cards" });
    const message = make("p", { class: "message", role: "status" });
    message.hidden = true;
    const detailsButton = make("button", { type: "button" }, "연결 정보");
    detailsButton.hidden = true;
    panel.append(head, roomRow, grid, message, detailsButton);
    root.append(panel, toggle);
    shadow.append(make("style", {}, style), root);

    const active = new Map();
    const roomButtons = new Map();
    let shown = false;
    let available = false;
    let generation = 0;
    let loading = false;
    let refreshTimer = null;
    let lastFailure = null;

    const owned = () => doc.documentElement.getAttribute(ownerAttribute) === ownerValue;
    // The card whose failure the message line shows, if any.
    let failed = null;
    const say = (textOf, card = null) => {
      message.textContent = textOf;
      message.hidden = textOf === "";
      failed = card;
    };
    const current = (card) => active.get(card.id) === card && !card.closed;
    const live_ = (card, transport) => current(card) && card.transport === transport && !transport.closed;

    const snapshot = () =>
      [...active.values()].map((card) => {
        const transport = card.transport;
        return {
          tableId: card.id,
          framesDecoded: transport?.frames ?? 0,
          width: card.video.videoWidth || 0,
          height: card.video.videoHeight || 0,
          connectionState: transport ? transport.pc.connectionState : card.blocked ? "unavailable" : "reconnecting",
          sourceKind: transport?.sourceKind ?? "none",
          qualityApplied: transport?.qualityApplied ?? false,
          sourceState: transport ? (transport.sourceState ?? "starting") : card.blocked ? "blocked" : "waiting",
          targetHeight: transport?.targetHeight ?? 0,
          reconnects: Math.max(0, card.attempts - 1),
          metrics: transport?.metrics ?? null,
        };
      });

    const dispose = (card, transport) => {
      if (transport.closed) return;
      transport.closed = true;
      if (transport.timer !== null) view.clearTimeout(transport.timer);
      try {
        transport.pc.close();
      } catch {
        // Already closed.
      }
      if (card.transport === transport) {
        const stream = card.video.srcObject;
        if (stream && typeof stream.getTracks === "function") for (const track of stream.getTracks()) track.stop();
        card.video.srcObject = null;
        card.transport = null;
      }
      native("live_video_stream_stop", { session: transport.session }).catch(() => undefined);
    };

    const record = (card, transport, error) => {
      const textOf = errorText(error);
      const name = error !== null && typeof error === "object" && typeof error.name === "string" ? error.name : null;
      lastFailure = {
        phase: transport?.phase ?? "setup",
        code: codes.has(textOf) ? textOf : "rtc_error",
        framesDecoded: transport?.frames ?? 0,
        connectionState: transport ? transport.pc.connectionState : "none",
        width: card.video.videoWidth || 0,
        height: card.video.videoHeight || 0,
        errorName: name !== null && errorNames.has(name) ? name : null,
      };
      say(messageFor(textOf), card);
      detailsButton.hidden = false;
      try {
        view.dispatchEvent(new CustomEvent("quorvane-video-state", { detail: { source: "receiver", ...lastFailure } }));
      } catch {
        // Nobody has to listen.
      }
    };

    const retry = (card, error, transport) => {
      if (card.transport !== transport || transport.closed) return;
      record(card, transport, error);
      dispose(card, transport);
      const code = errorText(error);
      if (blocking.has(code)) {
        card.blocked = true;
        card.label.textContent = "업체 창 확인";
        return;
      }
      // The failure's text stays on the message line while the card waits, and goes when it connects again.
      card.label.textContent = "다시 연결 중";
      const wait = Math.min(15_000, 1_000 * 2 ** Math.min(card.retryCount, 4));
      card.retryCount += 1;
      card.retryTimer = view.setTimeout(() => {
        card.retryTimer = null;
        connect(card, false);
      }, wait);
    };

    const poll = (card, transport) => {
      if (!live_(card, transport) || transport.polling) return;
      transport.polling = true;
      const run = async () => {
        const report = await within(transport.pc.getStats(), 4_000);
        let decoded = transport.frames;
        report.forEach((entry) => {
          if (entry.type === "inbound-rtp" && entry.kind === "video" && typeof entry.framesDecoded === "number") {
            decoded = entry.framesDecoded;
          }
        });
        const fresh = decoded > transport.frames;
        const visible = shown && !doc.hidden;
        const now = Date.now();
        if (visible && !transport.wasVisible) {
          transport.lastFrame = null;
          transport.startedAt = now;
        }
        transport.wasVisible = visible;
        if (fresh) {
          transport.frames = decoded;
          transport.lastFrame = now;
          if (now - transport.startedAt >= steadyMs) card.retryCount = 0;
        }
        const freezeMs = transport.lastFrame === null ? 0 : Math.min(60_000, Math.max(0, now - transport.lastFrame));
        const height = Math.ceil((card.video.clientHeight || 0) * (view.devicePixelRatio || 1));
        const tileHeight = Math.min(16_384, Math.max(1, height));
        const status = await native("live_video_stream_control", {
          session: transport.session,
          control: { visible, tileHeight, freezeMs, framesFresh: fresh },
        });
        if (!live_(card, transport)) return;
        transport.sourceKind = status?.sourceKind ?? transport.sourceKind;
        transport.qualityApplied = status?.qualityApplied === true;
        transport.sourceState = typeof status?.state === "string" ? status.state : transport.sourceState;
        transport.targetHeight = typeof status?.targetHeight === "number" ? status.targetHeight : 0;
        transport.metrics = status?.metrics ?? null;
        detailsButton.hidden = false;
        if (transport.lastFrame === null && transport.frames === 0) card.label.textContent = "연결 중";
        else card.label.textContent = freezeMs >= delayedMs || status?.sourcePlaying !== true ? "영상 지연" : "재생 중";
        const state = status?.state;
        if (state === "ended" || state === "error") {
          throw failure(typeof status.reason === "string" ? status.reason : "video_no_frames");
        }
        if (visible && transport.lastFrame === null && now - transport.startedAt >= firstFrameMs) {
          throw failure(typeof status?.reason === "string" ? status.reason : "video_no_frames");
        }
        if (visible && freezeMs >= frozenMs && state !== "recovering") {
          throw failure(typeof status?.reason === "string" ? status.reason : "video_no_frames");
        }
      };
      run().then(
        () => {
          transport.polling = false;
          if (live_(card, transport)) transport.timer = view.setTimeout(() => poll(card, transport), pollMs);
        },
        (error) => {
          transport.polling = false;
          retry(card, error, transport);
        },
      );
    };

    const connect = (card, reveal) => {
      if (!current(card) || !shown || card.transport) return;
      if (!reveal && doc.hidden) {
        card.retryTimer = view.setTimeout(() => {
          card.retryTimer = null;
          connect(card, false);
        }, hiddenRetryMs);
        return;
      }
      card.blocked = false;
      if (failed === card) say("");
      let session;
      let pc;
      try {
        session = view.crypto.randomUUID();
        pc = new view.RTCPeerConnection({ iceServers: [] });
      } catch (error) {
        card.label.textContent = "업체 창 확인";
        say(messageFor(errorText(error)));
        return;
      }
      const transport = {
        session,
        pc,
        closed: false,
        frames: 0,
        lastFrame: null,
        wasVisible: false,
        startedAt: Date.now(),
        polling: false,
        timer: null,
        phase: "capture",
        sourceKind: "none",
        qualityApplied: false,
        sourceState: null,
        targetHeight: 0,
        metrics: null,
      };
      card.transport = transport;
      card.attempts += 1;
      pc.addEventListener("track", (event) => {
        if (!live_(card, transport) || event.track.kind !== "video") return;
        card.video.srcObject = new view.MediaStream([event.track]);
        const played = card.video.play();
        if (played && typeof played.catch === "function") {
          played.catch(() => {
            if (live_(card, transport)) card.label.textContent = "영상을 눌러 재생";
          });
        }
      });
      pc.addEventListener("connectionstatechange", () => {
        if (pc.connectionState === "failed") retry(card, failure("video_peer_failed"), transport);
      });
      const run = async () => {
        const opened = await native("live_video_stream_open", { session, tableId: card.id, reveal });
        if (!live_(card, transport)) return false;
        if (typeof opened?.sdp !== "string") throw failure("video_offer_invalid");
        transport.phase = "remote_offer";
        await within(pc.setRemoteDescription({ type: "offer", sdp: opened.sdp }), stepMs);
        if (!live_(card, transport)) return false;
        transport.phase = "local_answer";
        await within(
          pc.createAnswer().then((answer) => pc.setLocalDescription(answer)),
          stepMs,
        );
        if (!live_(card, transport)) return false;
        transport.phase = "answer_gather";
        await within(
          new Promise((resolve) => {
            if (pc.iceGatheringState === "complete") return resolve();
            const done = () => {
              if (pc.iceGatheringState !== "complete") return;
              pc.removeEventListener("icegatheringstatechange", done);
              resolve();
            };
            pc.addEventListener("icegatheringstatechange", done);
          }),
          gatherMs,
        );
        if (!live_(card, transport)) return false;
        transport.phase = "native_answer";
        await native("live_video_stream_answer", { session, sdp: pc.localDescription?.sdp ?? "" });
        if (!live_(card, transport)) return false;
        transport.phase = "receiving";
        transport.startedAt = Date.now();
        transport.wasVisible = shown && !doc.hidden;
        return true;
      };
      run().then(
        (receiving) => {
          if (receiving) poll(card, transport);
        },
        (error) => retry(card, error, transport),
      );
    };

    const stopCard = (card) => {
      card.closed = true;
      if (active.get(card.id) === card) active.delete(card.id);
      if (card.retryTimer !== null) view.clearTimeout(card.retryTimer);
      card.retryTimer = null;
      if (card.transport) dispose(card, card.transport);
      card.element.remove();
    };
    const stopAll = () => {
      for (const card of [...active.values()]) stopCard(card);
    };

    const preview = (tableId, name) => {
      if (owned()) return Promise.reject(new Error("video_react_owned"));
      if (typeof tableId !== "string" || !tableRule.test(tableId)) {
        return Promise.reject(new Error("video_invalid_request"));
      }
      const known = active.get(tableId);
      if (known) {
        openPanel();
        known.video.focus();
        if (!known.transport) {
          if (known.retryTimer !== null) view.clearTimeout(known.retryTimer);
          known.retryTimer = null;
          known.retryCount = 0;
          connect(known, true);
        }
        return Promise.resolve();
      }
      if (active.size >= cardsMax) {
        say(messageFor("video_stream_limit"));
        return Promise.resolve();
      }
      openPanel();
      if (!shown) return Promise.resolve();
      say("");
      lastFailure = null;
      detailsButton.hidden = true;
      const title = typeof name === "string" && name.trim() !== "" ? name : "업체 영상";
      const card = {
        id: tableId,
        closed: false,
        transport: null,
        retryCount: 0,
        retryTimer: null,
        attempts: 0,
        blocked: false,
        element: make("div", { class: "card", "data-table-id": tableId }),
        video: make("video", { tabindex: "0", "aria-label": title }),
        label: make("span", { class: "state" }, "연결 중"),
      };
      card.video.muted = true;
      card.video.autoplay = true;
      card.video.playsInline = true;
      card.video.addEventListener("click", () => {
        const played = card.video.play();
        if (played && typeof played.catch === "function") played.catch(() => undefined);
      });
      const header = make("header");
      const close = make("button", { type: "button" }, "닫기");
      close.addEventListener("click", () => stopCard(card));
      header.append(make("span", { class: "name" }, title), card.label, close);
      card.element.append(header, card.video);
      grid.append(card.element);
      active.set(tableId, card);
      connect(card, true);
      return Promise.resolve();
    };

    const refresh = () => {
      if (!shown || loading) return;
      const started = generation;
      loading = true;
      native("live_video_list", {})
        .then(
          (reply) => {
            if (!shown || started !== generation) return;
            const rooms = Array.isArray(reply?.rooms) ? reply.rooms.slice(0, roomsMax) : [];
            const korean = (room) => typeof room?.name === "string" && koreanName.test(room.name);
            const ordered = [...rooms.filter(korean), ...rooms.filter((room) => !korean(room))];
            const seen = new Set();
            const listed = ordered.filter((room) => {
              const valid =
                typeof room?.tableId === "string" && tableRule.test(room.tableId) && !seen.has(room.tableId);
              if (valid) seen.add(room.tableId);
              return valid;
            });
            for (const [id, button] of roomButtons) {
              if (seen.has(id)) continue;
              button.remove();
              roomButtons.delete(id);
            }
            for (const room of listed) {
              const name = typeof room.name === "string" ? room.name : room.tableId;
              let button = roomButtons.get(room.tableId);
              if (!button) {
                button = make("button", { type: "button", "data-table-id": room.tableId });
                button.addEventListener("click", () =>
                  preview(room.tableId, button.textContent ?? "").catch(() => undefined),
                );
                const firstOther = [...roomButtons.values()].find((other) => !koreanName.test(other.textContent ?? ""));
                if (koreanName.test(name) && firstOther) roomRow.insertBefore(button, firstOther);
                else roomRow.append(button);
                roomButtons.set(room.tableId, button);
              }
              if (button.textContent !== name) button.textContent = name;
            }
            if (listed.length === 0) say("업체 창에서 멀티방을 열어 주세요.");
          },
          () => {
            if (shown && started === generation) say("업체 창을 확인해 주세요.");
          },
        )
        .finally(() => {
          if (started !== generation) return;
          loading = false;
          if (shown) refreshTimer = view.setTimeout(refresh, listEveryMs);
        });
    };

    function openPanel() {
      if (owned() || shown) return;
      shown = true;
      panel.hidden = false;
      toggle.setAttribute("aria-expanded", "true");
      refresh();
    }
    function closePanel() {
      shown = false;
      panel.hidden = true;
      toggle.setAttribute("aria-expanded", "false");
      generation += 1;
      loading = false;
      if (refreshTimer !== null) view.clearTimeout(refreshTimer);
      refreshTimer = null;
      stopAll();
    }

    let publishRoom = () => {};
    const display = (wanted) => {
      const value = wanted ? "block" : "none";
      if (element.style.display === value) return;
      element.style.display = value;
      publishRoom();
    };
    const applyOwnership = () => {
      if (owned()) {
        if (shown || active.size > 0) closePanel();
        display(false);
        return;
      }
      display(available);
    };

    wirePanel({ toggle, closeButton: closePanelButton, shadow, isOpen: () => shown, openPanel, closePanel });
    detailsButton.addEventListener("click", () => say(JSON.stringify(snapshot())));

    live.onMessage((messageOf) => {
      if (messageOf?.type === "state" && ["closed", "opening", "navigated"].includes(messageOf.state)) {
        closePanel();
        display(false);
        return;
      }
      if (messageOf?.type !== "events" || !Array.isArray(messageOf.events)) return;
      for (const event of messageOf.events) {
        if (event?.kind !== "tables" || !Array.isArray(event.tables)) continue;
        available = event.tables.some(
          (table) => table?.provider === "evolution" && typeof table.id === "string" && table.id.startsWith("evo_"),
        );
        if (!available) closePanel();
        applyOwnership();
      }
    });
    new MutationObserver(applyOwnership).observe(doc.documentElement, {
      attributes: true,
      attributeFilter: [ownerAttribute],
    });
    view.addEventListener("pagehide", () => {
      if (refreshTimer !== null) view.clearTimeout(refreshTimer);
      refreshTimer = null;
      stopAll();
    });
    doc.addEventListener("visibilitychange", () => {
      if (doc.hidden || !shown) return;
      for (const card of active.values()) {
        const transport = card.transport;
        if (transport) {
          transport.lastFrame = null;
          transport.startedAt = Date.now();
          if (!transport.polling) {
            if (transport.timer !== null) view.clearTimeout(transport.timer);
            transport.timer = null;
            if (transport.phase === "receiving") poll(card, transport);
          }
        } else if (!card.blocked) {
          if (card.retryTimer !== null) view.clearTimeout(card.retryTimer);
          card.retryTimer = null;
          connect(card, false);
        }
      }
    });

    // Shows the current facts, read-only, without any SDP, session id, media address or account.
    const review = () => {
      doc.querySelector('[data-quorvane="video-copy-review"]')?.remove();
      const box = make("div", { "data-quorvane": "video-copy-review" });
      box.style.cssText =
        "position:fixed;left:20px;top:90px;max-width:850px;max-height:75vh;overflow:auto;z-index:2147483647;" +
        "background:#14221e;color:#e5f2ed;border:1px solid #46665a;border-radius:12px;padding:12px;" +
        `font:12px ui-monospace,monospace,${panelFaces}`;
      const closeReview = make("button", { type: "button" }, "닫기");
      closeReview.addEventListener("click", () => box.remove());
      const facts = owned()
        ? [...doc.querySelectorAll('[data-testid^="video-tile-evo_"]')].slice(0, 3).map((tile) => {
            const video = tile instanceof view.HTMLVideoElement ? tile : tile.querySelector("video");
            let quality = null;
            try {
              quality = video?.getVideoPlaybackQuality?.() ?? null;
            } catch {
              quality = null;
            }
            return {
              tableId: (tile.getAttribute("data-testid") ?? "").slice("video-tile-".length),
              state: tile.getAttribute("data-state"),
              width: video?.videoWidth ?? 0,
              height: video?.videoHeight ?? 0,
              totalVideoFrames: quality ? quality.totalVideoFrames : null,
              droppedVideoFrames: quality ? quality.droppedVideoFrames : null,
            };
          })
        : snapshot();
      box.append(closeReview, make("pre", {}, JSON.stringify(facts, null, 2)));
      doc.body.append(box);
    };

    Object.defineProperty(view, "__quorvaneVideoReceiver", {
      value: Object.freeze({
        preview,
        reset: stopAll,
        review,
        get failure() {
          return lastFailure ? { ...lastFailure } : null;
        },
        snapshot,
      }),
      writable: false,
      configurable: false,
    });
    doc.body.append(element);
    publishRoom = publishFloatRoom(view, element, "preview");
    applyOwnership();
  };

  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", mount, { once: true });
  else mount();
})();
