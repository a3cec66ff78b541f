// The bridge transport of the main window: `window.__quorvaneBridge`, through which the interface talks to the
// connection host. One bridge session per load of the page; request lines go out through `bridge_write`, reply lines
// and the close notice come back on a channel. Every call of the interface and every message of the native side is
// checked here before it goes on. Setup puts the configured device name in place of the quoted placeholder.
(() => {
  const host = window.__quorvaneHost;
  const ownOrigin = location.protocol === "http:" && location.hostname === "quorvane.localhost" && location.port === "";
  if (window.top !== window || !ownOrigin || host === undefined || Object.hasOwn(window, "__quorvaneBridge")) return;

  const MAX_LINE_BYTES = 131_072;
  const MAX_MESSAGE_BYTES = 4_194_305;
  const BUDGET_MS = 18_000;
  const BUSY_RETRY_MS = 250;
  const MAX_QUEUED = 32;
  const OPEN_WAIT_MS = 18_000;
  const CLOSED_GRACE_MS = 1_000;

  const CLOSE_REASONS = [
    "budget_expired",
    "host_exit",
    "parent_shutdown",
    "replaced",
    "protocol_error",
    "transport_error",
    "startup_failed",
  ];
  const EXIT_KINDS = [
    "already_running",
    "files_missing",
    "blocked",
    "crashed",
    "runtime_broken",
    "windows_update",
    "app_control",
    "unknown",
  ];
  const UPDATE_WAYS = ["start", "auto", "user", "open"];

  const dataListeners = new Set();
  const closeListeners = new Set();
  const retryTimers = new Set();
  let queue = [];
  let sessionId = null;
  let closed = false;
  let closing = null;
  let opening = true;
  let startupTimer = null;

  const invoke = (command, args) => host.invoke(command, args);
  const errorText = (error) => (typeof error === "string" ? error : String(error?.message ?? error));
  const isObject = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
  const hasOnlyKeys = (value, keys) =>
    Object.keys(value).length === keys.length && keys.every((key) => Object.hasOwn(value, key));
  const isSessionHex = (text) => typeof text === "string" && /^[0-9A-Fa-f]{32}$/.test(text);
  const characters = (text) => Array.from(text);

  // UTF-8 bytes of a text, a lone surrogate counting as the replacement character it becomes.
  function utf8Length(text) {
    let bytes = 0;
    for (let index = 0; index < text.length; index += 1) {
      const unit = text.charCodeAt(index);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length) {
        const next = text.charCodeAt(index + 1);
        if (next >= 0xdc00 && next <= 0xdfff) {
          bytes += 4;
          index += 1;
        } else bytes += 3;
      } else bytes += 3;
    }
    return bytes;
  }

  function exitFacts(exit) {
    if (!isObject(exit)) return null;
    const count = (value) => (Number.isSafeInteger(value) && value >= 0 ? value : 0);
    const tail = typeof exit.stderrTail === "string" ? characters(exit.stderrTail).slice(-1_024).join("") : "";
    return Object.freeze({
      exitCode: Number.isInteger(exit.exitCode) ? exit.exitCode : null,
      exitHex: typeof exit.exitHex === "string" && /^0x[0-9A-F]{8}$/.test(exit.exitHex) ? exit.exitHex : null,
      sinceSpawnMs: count(exit.sinceSpawnMs),
      kind: EXIT_KINDS.includes(exit.kind) ? exit.kind : "unknown",
      missingFile:
        typeof exit.missingFile === "string" && /^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$/.test(exit.missingFile)
          ? exit.missingFile
          : null,
      stderrTail: tail,
      retries: count(exit.retries),
    });
  }

  function close(code, reason, exit) {
    if (closed) return;
    closed = true;
    const information = { code: Number.isInteger(code) ? code : null };
    if (reason !== undefined) {
      information.reason = CLOSE_REASONS.includes(reason) ? reason : "protocol_error";
      information.exit = exitFacts(exit);
    }
    closing = Object.freeze(information);
    clearTimeout(startupTimer);
    for (const item of queue) clearTimeout(item.timer);
    for (const timer of retryTimers) clearTimeout(timer);
    queue = [];
    retryTimers.clear();
    for (const listener of [...closeListeners]) {
      try {
        listener(closing);
      } catch {
        // One failing listener does not keep the others from hearing of the close.
      }
    }
    closeListeners.clear();
    dataListeners.clear();
    if (sessionId !== null) invoke("bridge_close", { sessionId }).catch(() => {});
  }

  function later(action, delay) {
    const timer = setTimeout(() => {
      retryTimers.delete(timer);
      action();
    }, delay);
    retryTimers.add(timer);
  }

  function send(item) {
    clearTimeout(item.timer);
    if (closed) return;
    const budgetMs = BUDGET_MS - (Date.now() - item.created);
    if (budgetMs <= 0) return close(null, "budget_expired");
    invoke("bridge_write", { sessionId, text: item.text, budgetMs }).then(
      () => {},
      (error) => {
        if (closed) return;
        const code = errorText(error);
        // The native side's own close message, with the exit facts, may still be on its way.
        if (code === "bridge_session_closed") later(() => close(null, "transport_error"), CLOSED_GRACE_MS);
        else if (code === "bridge_busy") later(() => send(item), BUSY_RETRY_MS);
        else if (code === "bridge_deadline_exceeded") close(null, "budget_expired");
        else close(null, "transport_error");
      },
    );
  }

  function write(text) {
    if (closed) throw new Error("The desktop connection is closed.");
    if (typeof text !== "string" || !text.endsWith("\n") || text.indexOf("\n") !== text.length - 1) {
      throw new Error("The desktop request is invalid.");
    }
    const content = text.endsWith("\r\n") ? text.slice(0, -2) : text.slice(0, -1);
    if (utf8Length(content) > MAX_LINE_BYTES) throw new Error("The desktop request is too large.");
    if (opening && queue.length >= MAX_QUEUED) throw new Error("The desktop request queue is full.");
    const item = { text, created: Date.now(), timer: null };
    if (!opening) return send(item);
    item.timer = setTimeout(() => close(null, "budget_expired"), BUDGET_MS);
    queue.push(item);
  }

  function onData(listener) {
    if (typeof listener !== "function") throw new Error("A data listener is required.");
    if (closed) return () => {};
    dataListeners.add(listener);
    return () => dataListeners.delete(listener);
  }

  function onClose(listener) {
    if (typeof listener !== "function") throw new Error("A close listener is required.");
    if (closed) {
      listener(closing);
      return () => {};
    }
    closeListeners.add(listener);
    return () => closeListeners.delete(listener);
  }

  const sessionRefusal = () => (closed || opening || sessionId === null ? "bridge_session_closed" : null);

  function reconcileOrder(request) {
    const refused = sessionRefusal();
    if (refused) return Promise.reject(refused);
    if (
      !isObject(request) ||
      !hasOnlyKeys(request, ["sessionId", "orderId"]) ||
      typeof request.sessionId !== "string" ||
      !/^[0-9a-f]{32}$/.test(request.sessionId) ||
      typeof request.orderId !== "string" ||
      !/^[A-Za-z0-9_-]{1,64}$/.test(request.orderId)
    ) {
      return Promise.reject("live_reconciliation_invalid_request");
    }
    return invoke("live_reconcile_order", {
      bridgeSessionId: sessionId,
      sessionId: request.sessionId,
      orderId: request.orderId,
    });
  }

  function armBound(options) {
    const refused = sessionRefusal();
    if (refused) return Promise.reject(refused);
    if (!isObject(options) || !isSessionHex(options.sessionId)) return Promise.reject("live_binding_required");
    return invoke("live_arm", { ...options, bridgeSessionId: sessionId });
  }

  function reportBound(options) {
    const refused = sessionRefusal();
    if (refused) return Promise.reject(refused);
    if (
      !isObject(options) ||
      !isSessionHex(options.sessionId) ||
      typeof options.bindingId !== "string" ||
      options.bindingId === ""
    ) {
      return Promise.reject("live_binding_required");
    }
    return invoke("live_report_order", { ...options, bridgeSessionId: sessionId });
  }

  function applyUpdate(path, via) {
    if (typeof path !== "string" || path === "" || characters(path).length > 512) {
      return Promise.reject("update_rejected");
    }
    return invoke("desktop_apply_update", { path, via: UPDATE_WAYS.includes(via) ? via : null });
  }

  function copySend(request) {
    const refused = sessionRefusal();
    if (refused) return Promise.reject(refused);
    if (
      !isObject(request) ||
      !hasOnlyKeys(request, ["sessionId", "deliveryId"]) ||
      !isSessionHex(request.sessionId) ||
      !Number.isSafeInteger(request.deliveryId) ||
      request.deliveryId <= 0
    ) {
      return Promise.reject("copy_invalid_request");
    }
    return invoke("live_copy_send", { bridgeSessionId: sessionId, request });
  }

  function onMessage(message) {
    if (closed) return;
    if (isObject(message) && message.type === "data" && typeof message.chunk === "string") {
      const { chunk } = message;
      if (chunk.length * 3 > MAX_MESSAGE_BYTES && utf8Length(chunk) > MAX_MESSAGE_BYTES) {
        return close(null, "protocol_error");
      }
      for (const listener of [...dataListeners]) {
        try {
          listener(chunk);
        } catch {
          // A failing listener keeps the others.
        }
      }
    } else if (isObject(message) && message.type === "close") {
      close(message.code, message.reason, message.exit);
    } else {
      close(null, "protocol_error");
    }
  }

  Object.defineProperty(window, "__quorvaneBridge", {
    value: Object.freeze({
      // biome-ignore format: setup replaces this text, its single quotes included
      deviceName: '__QUORVANE_DEVICE_NAME__',
      write,
      onData,
      onClose,
      reconcileOrder,
      armBound,
      reportBound,
      applyUpdate,
      copySend,
    }),
    writable: false,
    configurable: false,
    enumerable: true,
  });
  window.addEventListener("pagehide", () => close(null, "parent_shutdown"), { once: true });
  startupTimer = setTimeout(() => close(null, queue.length > 0 ? "budget_expired" : "startup_failed"), OPEN_WAIT_MS);

  try {
    const channel = new host.Channel();
    channel.onmessage = onMessage;
    invoke("bridge_open", { onEvent: channel }).then(
      (answer) => {
        if (!isObject(answer) || typeof answer.sessionId !== "string" || answer.sessionId === "") {
          return close(null, "startup_failed");
        }
        sessionId = answer.sessionId;
        if (closed) {
          invoke("bridge_close", { sessionId }).catch(() => {});
          return;
        }
        clearTimeout(startupTimer);
        opening = false;
        const waiting = queue;
        queue = [];
        for (const item of waiting) send(item);
      },
      () => close(null, "startup_failed"),
    );
  } catch {
    close(null, "startup_failed");
  }
})();
