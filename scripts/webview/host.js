// The page interface of the desktop host. The layer installs it in every frame of every window, before the document's
// own scripts, and answers through `__quorvaneHostReceive`. Which window and origin a call comes from is known to the
// layer without asking the page, so nothing here has to be trusted.
(() => {
  const binding = globalThis.__quorvaneInvoke;
  if (typeof binding !== "function" || Object.hasOwn(globalThis, "__quorvaneHost")) return;
  delete globalThis.__quorvaneInvoke;

  const calls = new Map();
  const channels = new Map();
  let lastCall = 0;
  let lastChannel = 0;

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const call = ++lastCall;
      let payload;
      try {
        payload = JSON.stringify({ call, command: String(command), args });
      } catch (error) {
        reject(String(error));
        return;
      }
      calls.set(call, { resolve, reject });
      binding(payload);
    });
  }

  class Channel {
    #id = ++lastChannel;
    onmessage = () => {};

    constructor() {
      channels.set(this.#id, this);
    }

    toJSON() {
      return { __quorvaneChannel: this.#id };
    }
  }

  function receive(message) {
    if (message === null || typeof message !== "object") return;
    if (Object.hasOwn(message, "channel")) {
      const channel = channels.get(message.channel);
      if (channel === undefined) return;
      try {
        channel.onmessage(message.message);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
      return;
    }
    const waiting = calls.get(message.call);
    if (waiting === undefined) return;
    calls.delete(message.call);
    if (message.ok) waiting.resolve(message.value);
    else waiting.reject(message.error);
  }

  const done = () => undefined;
  // An element marked `data-drag-region` needs nothing here: the system's title bar moves the window.
  const hostWindow = Object.freeze({
    minimize: () => invoke("window_minimize").then(done),
    toggleMaximize: () => invoke("window_toggle_maximize").then(done),
    isMaximized: () => invoke("window_is_maximized"),
    setFocus: () => invoke("window_set_focus").then(done),
    close: () => invoke("window_close").then(done),
  });

  Object.defineProperty(globalThis, "__quorvaneHostReceive", { value: receive });
  Object.defineProperty(globalThis, "__quorvaneHost", {
    value: Object.freeze({ invoke, Channel, window: hostWindow }),
    enumerable: true,
  });
})();
