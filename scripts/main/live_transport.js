// The live transport of the main window, `window.__quorvaneLive`: the interface opens and drives the vendor window
// through it and hears the window's states, the page's events and the arming's progress. Every message of the native
// side is checked again here, so that the interface only ever sees well-formed events; what fails is counted and
// reported now and then as a "validate_drop" event. It follows the bridge transport in the same script. The kinds,
// phases and statuses it knows, and its count of what it drops, are the interface's own.
import {
  ARM_PHASES,
  DropCounter,
  LIVE_DIAG_KINDS,
  MAX_BATCH_EVENTS,
  ORDER_STATUSES,
} from "../../web/src/domain/feed/events";

(() => {
  const view = window;
  const host = view.__quorvaneHost;
  const ownOrigin = view.location.protocol === "http:" && view.location.host === "quorvane.localhost";
  if (view.top !== view || Object.hasOwn(view, "__quorvaneLive") || !ownOrigin) return;
  if (typeof host?.invoke !== "function" || typeof host.Channel !== "function") return;

  const addressMaxBytes = 2048;
  const windowStates = ["opening", "open", "navigated", "closed"];
  // The host's refusals of an open that come before it binds the open's channel.
  const refusedUnbound = ["invalid_url", "live_open_busy"];
  const firstReportMs = 60_000;
  const reportEveryMs = 600_000;

  // Rules of single values.
  const isText = (value) => typeof value === "string";
  const isId = (value) => isText(value) && /^[A-Za-z0-9_-]{1,64}$/.test(value);
  const isToken = (value) => isText(value) && /^[a-z0-9_]{1,32}$/.test(value);
  const isCard = (value) => isText(value) && /^[0-9JQKA][SHDC]$/.test(value);
  const isRawCode = (value) => isText(value) && /^[A-Za-z0-9_.:-]{1,16}$/.test(value);
  const isFrameName = (value) => isText(value) && /^[A-Za-z0-9_:./-]{1,64}$/.test(value);
  const isInteger = (value, low, high) => Number.isSafeInteger(value) && value >= low && value <= high;
  const isCount = (value, high) => isInteger(value, 0, high);
  const isSide = (value) => value === "P" || value === "B" || value === "T";
  const isTableEvolution = (value) => isText(value) && /^evo_[A-Za-z0-9_-]{1,60}$/.test(value);
  const isAt = (value) => isText(value) && value.length <= 40 && !Number.isNaN(Date.parse(value));
  const isControl = (character) => {
    const code = character.codePointAt(0) ?? 0;
    return code <= 0x1f || code === 0x7f;
  };
  // Most texts hold no control character and are short already: they are taken as they are, without splitting
  // every text of a full batch into characters.
  const hasControl = (text) => {
    for (let index = 0; index < text.length; index += 1) {
      const code = text.charCodeAt(index);
      if (code <= 0x1f || code === 0x7f) return true;
    }
    return false;
  };
  const withoutControls = (text) =>
    hasControl(text) ? [...text].filter((character) => !isControl(character)).join("") : text;
  const controlsAsSpaces = (text) =>
    hasControl(text) ? [...text].map((character) => (isControl(character) ? " " : character)).join("") : text;
  const firstCharacters = (text, count) => (text.length <= count ? text : [...text].slice(0, count).join(""));
  const memberKey = (key) => /^[A-Za-z][A-Za-z0-9_]{0,31}$/.test(key);
  const isObject = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
  const now = () => new Date().toISOString();

  class Dropped extends Error {}
  const need = (holds) => {
    if (!holds) throw new Dropped();
  };
  // Copies the optional members whose rule holds; `null` counts as absent where `nullIsAbsent`.
  const keepOptional = (event, out, rules, { nullIsAbsent = true, dropEvent = true } = {}) => {
    for (const [key, rule] of Object.entries(rules)) {
      const value = event[key];
      if (value === undefined || (nullIsAbsent && value === null)) continue;
      if (rule(value)) out[key] = value;
      else if (dropEvent) throw new Dropped();
    }
  };
  const tableRound = (event) => {
    need(isAt(event.at) && isId(event.tableId) && isId(event.roundId));
    return { kind: event.kind, tableId: event.tableId, roundId: event.roundId, at: event.at };
  };

  const orderFacts = {
    phase: (value) => isText(value) && /^[a-z_]{1,16}$/.test(value),
    openRound: isId,
    msToClose: (value) => isInteger(value, -600_000, 600_000),
    prevAmount: (value) => isCount(value, 1e8),
    noSocket: (value) => ["none", "not_open", "many_open", "unclaimed"].includes(value),
    sockets: (value) => isCount(value, 1000),
    open: (value) => isCount(value, 1000),
    carried: (value) => isCount(value, 1000),
    frames: (value) => isCount(value, 1000),
    sendError: (value) => isText(value) && /^[A-Za-z0-9_]{1,40}$/.test(value),
    readyState: (value) => isCount(value, 3),
    buffered: (value) => isCount(value, 1e9),
    sinceSendMs: (value) => isCount(value, 3_600_000),
    closedSinceSend: (value) => typeof value === "boolean",
    lastCloseCode: (value) => isCount(value, 4999),
  };

  function diagnostic(event) {
    need(isAt(event.at));
    const out = { kind: event.kind, at: event.at };
    let kept = 0;
    for (const [key, value] of Object.entries(event).slice(0, 40)) {
      if (kept >= 20) break;
      if (key === "kind" || key === "at" || !memberKey(key)) continue;
      let copy;
      if (key === "tableId") copy = isId(value) ? value : undefined;
      else if (typeof value === "boolean") copy = value;
      else if (typeof value === "number") copy = Number.isFinite(value) && Math.abs(value) <= 1e13 ? value : undefined;
      else if (isText(value)) copy = firstCharacters(controlsAsSpaces(value), 200);
      else if (Array.isArray(value)) copy = value.slice(0, 20).filter((item) => isFrameName(item));
      if (copy === undefined) continue;
      out[key] = copy;
      kept += 1;
    }
    return out;
  }

  const checks = {
    tables(event) {
      need(Array.isArray(event.tables) && event.tables.length <= 200);
      const tables = event.tables.map((table) => {
        need(isObject(table) && isId(table.id) && isToken(table.provider) && isToken(table.gameType));
        need(isText(table.name));
        const name = withoutControls(table.name).trim();
        need(name.length >= 1 && [...name].length <= 60);
        return { id: table.id, name, provider: table.provider, gameType: table.gameType };
      });
      return { kind: "tables", tables };
    },
    connection(event) {
      need(isAt(event.at) && ["connected", "reconnecting", "disconnected"].includes(event.state));
      const out = { kind: "connection", state: event.state, at: event.at };
      keepOptional(event, out, { reason: isToken }, { dropEvent: false });
      return out;
    },
    shuffle(event) {
      need(isAt(event.at) && isId(event.tableId));
      return { kind: "shuffle", tableId: event.tableId, at: event.at };
    },
    shoe(event) {
      need(isAt(event.at) && isId(event.tableId) && isCount(event.total, 999) && isCount(event.ties, 999));
      need(event.ties <= event.total);
      return { kind: "shoe", tableId: event.tableId, total: event.total, ties: event.ties, at: event.at };
    },
    road(event) {
      need(isAt(event.at) && isText(event.tableId) && /^spd_\d{1,6}$/.test(event.tableId));
      need(isInteger(event.shoe, 1, 999_999_999_999) && isInteger(event.from, 1, 999));
      need(Array.isArray(event.beads) && event.beads.length >= 1 && event.beads.length <= 120);
      need(event.beads.every(isSide) && event.from + event.beads.length - 1 <= 999);
      need(event.source === "room" || event.source === "lobby");
      const { tableId, shoe, from, beads, source, at } = event;
      const out = { kind: "road", tableId, shoe, from, beads: [...beads], source, at };
      keepOptional(
        event,
        out,
        { name: (value) => isText(value) && /^[A-Za-z0-9 _-]{1,20}$/.test(value) },
        { dropEvent: false },
      );
      return out;
    },
    roulette_history(event) {
      need(isAt(event.at) && isId(event.tableId));
      need(Array.isArray(event.numbers) && event.numbers.length >= 1 && event.numbers.length <= 500);
      need(event.numbers.every((number) => isCount(number, 36)));
      need((event.order === "id" || event.order === "assumed") && (event.source === "game" || event.source === "http"));
      const { tableId, numbers, order, source, at } = event;
      return { kind: "roulette_history", tableId, numbers: [...numbers], order, source, at };
    },
    roulette_stats(event) {
      need(isAt(event.at) && isId(event.tableId));
      const distinct = (list) =>
        Array.isArray(list) &&
        list.length <= 37 &&
        list.every((n) => isCount(n, 36)) &&
        new Set(list).size === list.length;
      need(distinct(event.hot) && distinct(event.cold));
      const out = {
        kind: "roulette_stats",
        tableId: event.tableId,
        hot: [...event.hot],
        cold: [...event.cold],
        at: event.at,
      };
      keepOptional(
        event,
        out,
        {
          games: (value) => isInteger(value, 1, 100_000),
          counts: (value) => Array.isArray(value) && value.length === 37 && value.every((n) => isCount(n, 100_000)),
        },
        { nullIsAbsent: false },
      );
      return out;
    },
    balance(event) {
      need(isAt(event.at) && isCount(event.amount, 1e13));
      const out = { kind: "balance", amount: event.amount, at: event.at };
      keepOptional(event, out, { source: (value) => ["socket", "http", "dom"].includes(value) });
      keepOptional(
        event,
        out,
        { jump: (value) => value === true, delta: (value) => isCount(value, 1e13) },
        { nullIsAbsent: false },
      );
      keepOptional(event, out, { currency: (value) => isText(value) && /^[A-Z]{3}$/.test(value) });
      return out;
    },
    order(event) {
      need(isAt(event.at) && isId(event.orderId) && isId(event.tableId) && ORDER_STATUSES.includes(event.status));
      const { orderId, tableId, status, at } = event;
      const out = { kind: "order", orderId, tableId, status, cancel: event.cancel === true, at };
      keepOptional(event, out, {
        roundId: isId,
        side: isSide,
        amount: (value) => isCount(value, 1e8),
        socketCount: (value) => isCount(value, 64),
        epoch: (value) => isCount(value, 1e9),
      });
      keepOptional(
        event,
        out,
        {
          code: (value) => isText(value) && /^[a-z0-9_]{1,32}$/.test(value),
          stage: (value) => value === "chip" || value === "spot",
          ...orderFacts,
        },
        { dropEvent: false },
      );
      return out;
    },
    frame_meta(event) {
      need(isAt(event.at) && isFrameName(event.name) && Array.isArray(event.fields) && event.fields.length <= 20);
      need(event.fields.every((field) => isText(field) && /^[A-Za-z0-9_.:-]{1,32}$/.test(field)));
      return { kind: "frame_meta", name: event.name, fields: [...event.fields], at: event.at };
    },
    socket_closed(event) {
      need(isAt(event.at));
      const out = { kind: "socket_closed", at: event.at };
      const flag = (value) => typeof value === "boolean";
      const seconds = (value) => isCount(value, 31_536_000);
      keepOptional(
        event,
        out,
        {
          code: (value) => isCount(value, 4999),
          clean: flag,
          error: flag,
          byPage: flag,
          opened: flag,
          hidden: flag,
          online: flag,
          openS: seconds,
          lastFrameS: seconds,
          hiddenS: seconds,
          frames: (value) => isCount(value, 1e9),
          tables: (value) => isCount(value, 1000),
          others: (value) => isCount(value, 1000),
          skipped: (value) => isCount(value, 1e6),
          lastFrame: isFrameName,
        },
        { dropEvent: false },
      );
      if (isText(event.reason) && [...event.reason].length <= 60) {
        const reason = withoutControls(event.reason);
        if (reason) out.reason = reason;
      }
      if (Array.isArray(event.popups)) {
        const popups = event.popups
          .slice(0, 20)
          .filter((name) => isText(name) && /^[A-Za-z0-9_.:-]{1,40}$/.test(name))
          .slice(0, 6);
        if (popups.length > 0) out.popups = popups;
      }
      if (isText(event.popupText) && [...event.popupText].length <= 40) {
        const text = withoutControls(event.popupText);
        if (text) out.popupText = text;
      }
      return out;
    },
    order_ack(event) {
      need(isAt(event.at) && isId(event.tableId) && (event.status === "acked" || event.status === "rejected"));
      const out = { kind: "order_ack", tableId: event.tableId, status: event.status, at: event.at };
      const shortText = (limit) => (value) => isText(value) && [...value].length <= limit;
      keepOptional(event, out, {
        roundId: isId,
        amount: (value) => isCount(value, 1e8),
        side: isSide,
        code: shortText(32),
        text: shortText(120),
        bc: isRawCode,
        betcode: isRawCode,
        expected: (value) => isCount(value, 1e8),
        epoch: (value) => isCount(value, 1e9),
        homedFrom: isId,
      });
      keepOptional(event, out, { mismatch: (value) => value === true }, { nullIsAbsent: false });
      if (out.code !== undefined) out.code = withoutControls(out.code);
      if (out.text !== undefined) out.text = withoutControls(out.text);
      return out;
    },
    order_state(event) {
      need(isAt(event.at) && isId(event.tableId) && Array.isArray(event.spots) && event.spots.length <= 12);
      need(event.spots.every((spot) => isObject(spot) && isRawCode(spot.bc) && isCount(spot.amount, 1e8)));
      need(isCount(event.total, 1e10) && isCount(event.epoch, 1e9));
      need(event.roundId === undefined || event.roundId === null || isId(event.roundId));
      const spots = event.spots.map((spot) => ({ bc: spot.bc, amount: spot.amount }));
      const { tableId, total, epoch, at } = event;
      return { kind: "order_state", tableId, spots, total, epoch, at, roundId: event.roundId ?? null };
    },
    order_win(event) {
      need(isAt(event.at) && isId(event.tableId) && isInteger(event.amount, 1, 1e10));
      need(event.roundId === undefined || event.roundId === null || isId(event.roundId));
      return {
        kind: "order_win",
        tableId: event.tableId,
        amount: event.amount,
        at: event.at,
        roundId: event.roundId ?? null,
      };
    },
    notice(event) {
      need(isAt(event.at) && isText(event.code) && [...event.code].length <= 32);
      need(isText(event.text) && [...event.text].length <= 120);
      const out = {
        kind: "notice",
        code: withoutControls(event.code),
        text: withoutControls(event.text),
        at: event.at,
      };
      keepOptional(event, out, { tableId: isId }, { dropEvent: false });
      return out;
    },
    betsopen(event) {
      const out = tableRound(event);
      need(
        typeof event.seconds === "number" &&
          Number.isFinite(event.seconds) &&
          event.seconds >= 1 &&
          event.seconds <= 300,
      );
      return { ...out, seconds: event.seconds };
    },
    closing_soon: tableRound,
    closed: tableRound,
    card(event) {
      const out = tableRound(event);
      need((event.place === "player" || event.place === "banker") && isCard(event.card));
      return { ...out, place: event.place, card: event.card };
    },
    result(event) {
      const out = tableRound(event);
      need(isSide(event.result) && isObject(event.score) && typeof event.natural === "boolean");
      need(isInteger(event.score.player, 0, 9) && isInteger(event.score.banker, 0, 9));
      need(event.rouletteNumber === undefined || event.rouletteNumber === null || isCount(event.rouletteNumber, 36));
      const score = { player: event.score.player, banker: event.score.banker };
      return {
        ...out,
        result: event.result,
        score,
        natural: event.natural,
        rouletteNumber: event.rouletteNumber ?? null,
      };
    },
  };
  for (const kind of LIVE_DIAG_KINDS) checks[kind] = diagnostic;

  // The checked form of one event, or null.
  function checkEvent(event) {
    if (!isObject(event) || !isText(event.kind) || !Object.hasOwn(checks, event.kind)) return null;
    try {
      return checks[event.kind](event);
    } catch (error) {
      if (error instanceof Dropped) return null;
      throw error;
    }
  }

  const startedAt = Date.now();
  const drops = new DropCounter();
  let lastReportAt = null;
  function dueReport() {
    if (drops.total === 0) return null;
    const elapsed = Date.now() - (lastReportAt ?? startedAt);
    if (elapsed < (lastReportAt === null ? firstReportMs : reportEveryMs)) return null;
    const { total, kinds } = drops.take();
    lastReportAt = Date.now();
    return { kind: "validate_drop", gate: "bootstrap", total, kinds, at: now() };
  }

  const listeners = new Set();
  let activeChannel = null;
  function deliver(message) {
    for (const listener of [...listeners]) {
      try {
        listener(message);
      } catch {
        // A failing listener does not keep the message from the others.
      }
    }
  }

  function armData(data) {
    const out = {};
    if (!isObject(data)) return out;
    for (const [key, value] of Object.entries(data).slice(0, 16)) {
      if (!memberKey(key)) continue;
      const printable = isText(value) && value.length <= 64 && /^[\x20-\x7e]*$/.test(value);
      if (value === null || printable || (typeof value === "number" && Number.isFinite(value) && value >= 0)) {
        out[key] = value;
      }
    }
    return out;
  }

  function receive(channel, message) {
    if (channel !== activeChannel || !isObject(message)) return;
    const at = now();
    if (message.type === "state") {
      if (!windowStates.includes(message.state)) return;
      const out = { type: "state", state: message.state, at };
      if (isText(message.reason)) out.reason = message.reason;
      // A window the program closed because it stopped answering is opened again by the program on the same
      // channel; any other close ends the channel.
      if (message.state === "closed" && message.reason !== "unresponsive") activeChannel = null;
      deliver(out);
    } else if (message.type === "events" && Array.isArray(message.events)) {
      const events = [];
      message.events.forEach((event, index) => {
        if (index >= MAX_BATCH_EVENTS) {
          drops.add("over_batch");
          return;
        }
        const checked = checkEvent(event);
        if (checked) events.push(checked);
        else drops.add(isObject(event) ? event.kind : undefined);
      });
      const report = dueReport();
      if (report) events.push(report);
      if (events.length > 0) deliver({ type: "events", events, at });
    } else if (message.type === "arm" && ARM_PHASES.includes(message.phase)) {
      deliver({ type: "arm", phase: message.phase, data: armData(message.data), at });
    }
  }

  // The text of a refusal as the interface shows it, or the error object as it came.
  function refusal(error, fallback) {
    if (!isText(error)) return error;
    const text = firstCharacters(controlsAsSpaces(error).trim(), 200);
    return new Error(text || fallback);
  }

  function canonicalAddress(address) {
    if (!isText(address)) return null;
    let url;
    try {
      url = new URL(address);
    } catch {
      return null;
    }
    if (url.protocol !== "https:" || url.username || url.password) return null;
    return new TextEncoder().encode(url.href).length <= addressMaxBytes ? url.href : null;
  }

  const orNull = (value, rule) => (rule(value) ? value : null);
  const integerOrNull = (value) => orNull(value, Number.isSafeInteger);
  const textOrNull = (value) => orNull(value, isText);

  const live = Object.freeze({
    videoStream: "v1",
    videoUiOwnership: "react-v1",
    async open(address) {
      const url = canonicalAddress(address);
      if (!url) throw new Error("invalid_url");
      const channel = new host.Channel();
      channel.onmessage = (message) => receive(channel, message);
      const previous = activeChannel;
      activeChannel = channel;
      try {
        await host.invoke("live_open", { url, onEvent: channel });
      } catch (error) {
        // These the host refuses before it takes the channel, so the window it is opening (an open that was already
        // under way, such as the one after sign-in) or has open still speaks on the one it holds.
        if (activeChannel === channel) activeChannel = refusedUnbound.includes(error) ? previous : null;
        throw refusal(error, "live_open_failed");
      }
    },
    async close() {
      await host.invoke("live_close", {}).catch(() => undefined);
    },
    async focus() {
      return (await host.invoke("live_focus", {}).catch(() => false)) === true;
    },
    async reenter() {
      const answer = await host.invoke("live_reenter", {}).catch(() => null);
      return isObject(answer) ? answer : null;
    },
    async speedEnter(idx) {
      if (!isText(idx) || !/^\d{1,6}$/.test(idx)) return { moved: false, why: "bad_idx" };
      const answer = await host.invoke("live_speed_enter", { idx }).catch(() => null);
      return isObject(answer) ? answer : null;
    },
    videoRooms() {
      return host.invoke("live_video_list", {});
    },
    async focusVideo(tableId) {
      if (!isTableEvolution(tableId)) throw new Error("video_invalid_request");
      return host.invoke("live_video_focus", { tableId });
    },
    async revealVideo(request) {
      if (request === undefined) return host.invoke("live_video_reveal", {});
      const valid =
        isObject(request) &&
        (request.mode === "search" || request.mode === "nudge") &&
        (request.shown === undefined ||
          (Array.isArray(request.shown) && request.shown.length <= 3 && request.shown.every(isTableEvolution)));
      if (!valid) throw new Error("video_invalid_request");
      const args =
        request.shown === undefined ? { mode: request.mode } : { mode: request.mode, shown: [...request.shown] };
      return host.invoke("live_video_reveal", args);
    },
    async arm(options) {
      const given = isObject(options) ? options : {};
      const report = isObject(given.report)
        ? {
            realProfit: integerOrNull(given.report.realProfit),
            balance: integerOrNull(given.report.balance),
            ack: orNull(given.report.ack, (value) => value === "accepted" || value === "rejected"),
            code: textOrNull(given.report.code),
          }
        : null;
      const args = { enabled: given.enabled === true, report };
      for (const key of ["uid", "sessionId", "bindingId"]) args[key] = textOrNull(given[key]);
      for (const key of [
        "perBet",
        "perSession",
        "maxTables",
        "balance",
        "lossLimit",
        "balanceFloor",
        "maxRoundExposure",
        "rejectStreak",
        "realProfit",
      ]) {
        args[key] = integerOrNull(given[key]);
      }
      if (!args.enabled) {
        await host.invoke("live_arm", args);
        return undefined;
      }
      const bridge = view.__quorvaneBridge;
      if (typeof bridge?.armBound !== "function") throw new Error("live_binding_required");
      return bridge.armBound(args);
    },
    async send(order, binding) {
      const given = isObject(order) ? order : {};
      const body = { orderId: String(given.orderId), tableId: String(given.tableId) };
      if (given.cancel === true) body.cancel = true;
      else Object.assign(body, { side: given.side, amount: given.amount });
      if (Number.isSafeInteger(given.windowMs)) body.windowMs = given.windowMs;
      if (isText(given.roundId) && given.roundId) body.roundId = given.roundId;
      const bound = isObject(binding) ? binding : {};
      await host.invoke("live_send", {
        order: body,
        sessionId: textOrNull(bound.sessionId),
        bindingId: textOrNull(bound.bindingId),
      });
    },
    async reportOrder(orderId, status, binding) {
      const bridge = view.__quorvaneBridge;
      if (typeof bridge?.reportBound !== "function") return;
      const bound = isObject(binding) ? binding : {};
      await Promise.resolve()
        .then(() =>
          bridge.reportBound({
            orderId: String(orderId),
            status: String(status),
            sessionId: textOrNull(bound.sessionId),
            bindingId: textOrNull(bound.bindingId),
          }),
        )
        .catch(() => undefined);
    },
    onMessage(listener) {
      if (typeof listener !== "function") throw new Error("A live listener is required.");
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  });
  Object.defineProperty(view, "__quorvaneLive", {
    value: live,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
