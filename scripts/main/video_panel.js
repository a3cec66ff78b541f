// The room panel of the main window: a small floating list of the Evolution rooms whose videos play in the vendor
// window's multiplay sidebar, each with its video's state, and a press on a room brings that room into view in the
// vendor window. It reads and steers through the live transport only, stays in its own shadow root, and stands back
// while the interface draws the room video view itself (`data-qv-video-ui` = "react-v1").
import { elementMaker, ownTopPage, publishFloatRoom, wirePanel } from "./panel/panel";

(() => {
  const view = window;
  const doc = view.document;
  if (!ownTopPage(view)) return;

  const tableRule = /^evo_[A-Za-z0-9_-]{1,60}$/;
  const ownerValue = "react-v1";
  const ownerAttributes = ["data-qv-video-ui", "data-quorvane-video-ui"];
  const hostMark = "desktop-video-panel";
  const pollMs = 2_500;
  const roomsMax = 20;
  const labels = {
    ready: "확인 중",
    playing: "재생 중",
    buffering: "로딩 중",
    paused: "일시정지",
    ended: "종료",
    stalled: "영상 지연",
    error: "영상 오류",
  };
  const text = {
    opening: "영상 확인 중",
    noRooms: "업체 창에서 멀티방을 열어 주세요.",
    listFailed: "업체 영상을 확인해 주세요.",
    busy: "정산 확인 후 다시 눌러 주세요.",
    notFocused: "업체 창에서 방을 확인해 주세요.",
    focusFailed: "업체 창을 확인해 주세요.",
    noFacts: "업체 플레이어에서 재생 상태를 확인할 수 있습니다.",
  };
  const transports = { media_stream: "MediaStream", media_source: "MediaSource" };

  const labelOf = (media) => (media && Object.hasOwn(labels, media.status) ? labels[media.status] : "업체 창에서 확인");
  // The attribute names the status as the page gave it, also one without a label of its own.
  const stateOf = (media) => (media && typeof media.status === "string" ? media.status : "unknown");

  // A rejection's reason: its message when that is a code, else its cleaned name.
  const reasonOf = (value) => {
    const message = value !== null && typeof value === "object" ? value.message : undefined;
    if (typeof message === "string" && /^[a-z][a-z0-9_]{0,47}$/.test(message)) return message;
    const name = value !== null && typeof value === "object" && typeof value.name === "string" ? value.name : "Error";
    return name.replace(/[^A-Za-z0-9_]/g, "").slice(0, 24) || "Error";
  };

  const report = (stage, reason) => {
    try {
      view.dispatchEvent(new CustomEvent("quorvane-video-state", { detail: { source: "panel", stage, reason } }));
    } catch {
      // Nobody has to listen.
    }
  };

  const factsLine = (room) => {
    const media = room.media;
    let line = `${room.name}: ${transports[media.sourceKind] ?? "전송 방식 미확인"} · ${media.width}×${media.height}`;
    if (media.bufferedSeconds !== null && media.bufferedSeconds !== undefined) {
      line += ` · 버퍼 ${Number(media.bufferedSeconds).toFixed(1)}초`;
    }
    if (media.totalFrames !== null && media.totalFrames !== undefined) {
      const dropped = media.droppedFrames === null || media.droppedFrames === undefined ? "—" : media.droppedFrames;
      line += ` · 프레임 ${media.totalFrames} / 누락 ${dropped}`;
    }
    return line;
  };

  // The interface's own Korean face first, then the one Windows has and the one Debian installs, so that no Korean
  // text of the panel falls to a face without Hangul.
  const panelFaces = '"Noto Sans KR", "Malgun Gothic", "Noto Sans CJK KR", "Apple SD Gothic Neo", sans-serif';
  const style = `
    :host { all: initial; }
    .root { font: 13px/1.4 ${panelFaces}; color: #e5f2ed; }
    button { font: inherit; color: inherit; border: 1px solid #547368; border-radius: 8px; background: #172821;
      padding: 8px 12px; cursor: pointer; }
    button:focus-visible { outline: 2px solid #9adebc; outline-offset: 2px; }
    button:disabled { opacity: 0.65; cursor: wait; }
    .toggle { box-shadow: 0 3px 12px rgba(0, 0, 0, 0.4); }
    section { position: absolute; right: 0; bottom: 44px; width: min(340px, calc(100vw - 40px)); box-sizing: border-box;
      background: #14221e; border: 1px solid #46665a; border-radius: 12px; padding: 12px;
      box-shadow: 0 8px 28px rgba(0, 0, 0, 0.53); }
    section[hidden] { display: none; }
    .head { display: flex; align-items: center; justify-content: space-between; gap: 12px; margin-bottom: 10px; }
    .head strong { font-weight: bold; }
    .head button { padding: 4px 8px; }
    .rooms { display: flex; flex-direction: column; gap: 6px; max-height: 52vh; overflow-y: auto; }
    .room { display: flex; justify-content: space-between; gap: 10px; width: 100%; padding: 9px; text-align: left; }
    .name { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
    .state { font-size: 11px; color: #c6d8d0; flex-shrink: 0; }
    .state[data-state="playing"] { color: #a1e4b8; }
    .state[data-state="stalled"], .state[data-state="error"] { color: #ffd48f; }
    .message { font-size: 12px; color: #d2dfd8; margin: 8px 0 0; }
    details { font-size: 11px; color: #c3d5cc; line-height: 1.7; margin-top: 10px; max-height: 20vh; overflow-y: auto; }
    details pre { margin: 0; font: inherit; white-space: pre-wrap; }
    summary { cursor: pointer; }
  `;

  const make = elementMaker(doc);

  const mount = () => {
    const live = view.__quorvaneLive;
    if (!doc.body || typeof live?.videoRooms !== "function" || typeof live.focusVideo !== "function") return;
    if (doc.querySelector(`[data-quorvane="${hostMark}"]`)) return;

    const host = make("div", { "data-quorvane": hostMark });
    // At the right end of the interface's bottom bar, which keeps that end free (`--qv-float-bottom` says where the
    // bar's row of buttons stands); the preview's button stands beside this one.
    host.style.cssText = "position:fixed;right:18px;bottom:var(--qv-float-bottom, 48px);z-index:500;display:none";
    const shadow = host.attachShadow({ mode: "open" });
    const root = make("div", { class: "root" });
    const sheet = make("style", {}, style);
    const toggle = make("button", {
      class: "toggle",
      type: "button",
      "aria-expanded": "false",
      "aria-controls": "desktop-video-rooms",
    });
    toggle.textContent = "영상";
    const panel = make("section", { id: "desktop-video-rooms", "aria-label": "업체 영상" });
    panel.hidden = true;
    const head = make("div", { class: "head" });
    const close = make("button", { type: "button" }, "닫기");
    head.append(make("strong", {}, "업체 영상"), close);
    const list = make("div", { class: "rooms" });
    const message = make("p", { class: "message", role: "status" });
    const details = make("details");
    const facts = make("pre");
    details.append(make("summary", {}, "수신 정보"), facts);
    panel.append(head, list, message, details);

    const state = {
      generation: 0,
      opened: false,
      timer: null,
      probing: false,
      focusing: false,
      rooms: [],
      message: "",
      busy: false,
    };
    let renderedKey = null;
    const buttons = new Map();

    const render = () => {
      const key = state.rooms.map((room) => room.tableId).join("|");
      if (key !== renderedKey) {
        renderedKey = key;
        buttons.clear();
        list.replaceChildren(
          ...state.rooms.map((room) => {
            const button = make("button", { class: "room", type: "button", "data-table-id": room.tableId });
            const name = make("span", { class: "name" });
            const label = make("span", { class: "state" });
            button.append(name, label);
            button.addEventListener("click", () => focus(room.tableId));
            buttons.set(room.tableId, { button, name, label });
            return button;
          }),
        );
      }
      for (const room of state.rooms) {
        const entry = buttons.get(room.tableId);
        if (!entry) continue;
        entry.button.disabled = state.busy;
        entry.name.textContent = room.name;
        entry.label.textContent = labelOf(room.media);
        entry.label.setAttribute("data-state", stateOf(room.media));
      }
      message.textContent = state.message;
      message.hidden = state.message === "";
      const lines = state.rooms.filter((room) => room.media).map(factsLine);
      facts.textContent = lines.length > 0 ? lines.join("\n") : text.noFacts;
    };

    const refresh = () => {
      if (!state.opened || state.probing) return;
      const generation = state.generation;
      state.probing = true;
      if (state.timer !== null) view.clearTimeout(state.timer);
      state.timer = null;
      const current = () => state.opened && state.generation === generation;
      Promise.resolve()
        .then(() => live.videoRooms())
        .then(
          (reply) => {
            if (!current()) return;
            const rooms = reply?.available === true && Array.isArray(reply.rooms) ? reply.rooms.slice(0, roomsMax) : [];
            state.rooms = rooms;
            state.message = rooms.length > 0 ? "" : text.noRooms;
            render();
          },
          (error) => {
            report("rooms", reasonOf(error));
            if (!current()) return;
            state.rooms = [];
            state.message = text.listFailed;
            render();
          },
        )
        .finally(() => {
          if (state.generation !== generation) return;
          state.probing = false;
          if (state.opened) state.timer = view.setTimeout(refresh, pollMs);
        });
    };

    const focus = (tableId) => {
      if (!state.opened || state.focusing || !tableRule.test(tableId)) return;
      if (!state.rooms.some((room) => room.tableId === tableId)) return;
      const generation = state.generation;
      state.focusing = true;
      state.busy = true;
      render();
      const current = () => state.opened && state.generation === generation;
      Promise.resolve()
        .then(() => live.focusVideo(tableId))
        .then(
          (reply) => {
            if (!current()) return;
            if (reply?.focused === true) state.message = "";
            else state.message = reply?.reason === "video_view_busy" ? text.busy : text.notFocused;
          },
          (error) => {
            report("focus", reasonOf(error));
            if (current()) state.message = text.focusFailed;
          },
        )
        .finally(() => {
          if (state.generation !== generation) return;
          state.focusing = false;
          state.busy = false;
          render();
        });
    };

    const closeController = () => {
      state.opened = false;
      state.generation += 1;
      if (state.timer !== null) view.clearTimeout(state.timer);
      state.timer = null;
      state.probing = false;
      state.focusing = false;
      state.rooms = [];
      state.message = "";
      state.busy = false;
      render();
    };

    const openController = () => {
      closeController();
      state.opened = true;
      state.message = text.opening;
      render();
      refresh();
    };

    const closePanel = () => {
      closeController();
      panel.hidden = true;
      toggle.setAttribute("aria-expanded", "false");
    };

    const openPanel = () => {
      panel.hidden = false;
      toggle.setAttribute("aria-expanded", "true");
      openController();
    };

    // Ownership: shown while an Evolution table is reported and the interface does not draw the view itself.
    let evolution = false;
    let displayed = false;
    const claimed = () =>
      ownerAttributes.some((attribute) => doc.querySelector(`[${attribute}="${ownerValue}"]`) !== null);
    let publishRoom = () => {};
    const decide = () => {
      const wanted = evolution && !claimed();
      if (displayed && !wanted && state.opened) closePanel();
      if (wanted !== displayed) {
        displayed = wanted;
        host.style.display = wanted ? "block" : "none";
        publishRoom();
      }
    };

    wirePanel({ toggle, closeButton: close, shadow, isOpen: () => state.opened, openPanel, closePanel });

    const observer = new MutationObserver(decide);
    observer.observe(doc.documentElement, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ownerAttributes,
    });
    const unsubscribe = live.onMessage((message) => {
      if (message?.type === "state" && ["closed", "opening", "navigated"].includes(message.state)) {
        closePanel();
        evolution = false;
        decide();
        return;
      }
      if (message?.type !== "events" || !Array.isArray(message.events)) return;
      let seen = false;
      for (const event of message.events) {
        if (event?.kind !== "tables" || !Array.isArray(event.tables)) continue;
        seen = true;
        evolution = event.tables.some(
          (table) => table?.provider === "evolution" && typeof table.id === "string" && tableRule.test(table.id),
        );
      }
      if (seen) decide();
    });
    view.addEventListener(
      "pagehide",
      () => {
        observer.disconnect();
        if (typeof unsubscribe === "function") unsubscribe();
        closePanel();
        evolution = false;
        decide();
      },
      { once: true },
    );

    render();
    root.append(panel, toggle);
    shadow.append(sheet, root);
    doc.body.append(host);
    publishRoom = publishFloatRoom(view, host, "panel");
  };

  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", mount, { once: true });
  else mount();
})();
