// The shell's script object, injected at document start into the top frame of the program's own
// pages. Commands travel as one JSON text through the "vantor" message handler and come back as a
// JSON envelope {ok, value | error}; events arrive through __deliver(name, payloadText).
(function () {
  "use strict";
  if (window.__VANTOR__ || location.origin !== "vantor://localhost") return;
  const LABEL = __VANTOR_LABEL__;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantor;
  if (!handler) return;

  // JSON drops a function or a symbol without a word: a call that holds one is refused instead of
  // reaching the command without that value. (A key left undefined is a key left out.)
  function plainJson(key, value) {
    const kind = typeof value;
    if (kind === "function" || kind === "symbol") {
      throw new TypeError("arguments are not JSON: `" + key + "` is a " + kind);
    }
    return value;
  }

  function invoke(command, args) {
    let text;
    try {
      // JSON-normalise: a value JSON cannot carry fails here instead of never answering.
      text = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args }, plainJson);
      if (text === undefined) throw new TypeError("arguments are not JSON");
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return handler.postMessage(text).then(
      (reply) => {
        const envelope = JSON.parse(reply);
        if (envelope.ok) return envelope.value;
        throw envelope.error;
      },
      (error) => {
        throw String(error && error.message ? error.message : error);
      },
    );
  }

  const listeners = new Map(); // event name -> Set of handlers
  function deliver(name, payloadText) {
    const set = listeners.get(name);
    if (!set) return;
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (_) {
      return;
    }
    for (const h of Array.from(set)) {
      try {
        h(payload);
      } catch (error) {
        console.error("[shell] event handler failed", name, error);
      }
    }
  }

  // The shell counts one listener per event name and page: it is told when an event gets its first
  // handler here and when its last one goes.
  const registrations = new Map(); // event name -> promise of the shell's listen
  async function listen(event, handler) {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      listeners.set(name, (set = new Set()));
      registrations.set(name, invoke("plugin:event|listen", { event: name }));
    }
    const h = (p) => handler(p);
    set.add(h);
    const stop = () => {
      if (!set.delete(h) || set.size > 0 || listeners.get(name) !== set) return;
      listeners.delete(name);
      registrations.delete(name);
      invoke("plugin:event|unlisten", { event: name }).catch(() => {});
    };
    try {
      await registrations.get(name);
    } catch (error) {
      stop();
      throw error;
    }
    return stop;
  }

  const win = (command, args) => invoke("plugin:window|" + command, args);
  const windows = {
    create: (label, options) => invoke("plugin:webview|create_webview_window", { label, options }),
    close: (label) => win("close", { label }),
    destroy: (label) => win("destroy", { label }),
    setFocus: (label) => win("set_focus", { label }),
    setPosition: (label, x, y) => win("set_position", { label, x, y }),
    setSize: (label, width, height) => win("set_size", { label, width, height }),
    setFullscreen: (label, value) => win("set_fullscreen", { label, value }),
    setAlwaysOnTop: (label, value) => win("set_always_on_top", { label, value }),
    setDecorations: (label, value) => win("set_decorations", { label, value }),
    labels: () => win("get_all_windows", {}),
    exists: async (label) => (await win("get_all_windows", {})).includes(label),
    availableMonitors: () => win("available_monitors", {}),
    currentMonitor: (label) => win("current_monitor", { label: label === undefined ? LABEL : label }),
    onMoved: (handler) => listen("vantor://moved", handler),
    onCloseRequested: (handler) =>
      listen("vantor://close-requested", async () => {
        let held = false;
        try {
          await handler({ preventDefault: () => (held = true) });
        } catch (error) {
          console.error("[shell] close handler failed", error);
        }
        if (!held) await win("destroy", { label: LABEL });
      }),
    onCreated: async (label, handler, onError) => {
      const a = await listen("vantor://created/" + label, () => handler());
      const b = await listen("vantor://create-failed/" + label, (e) => onError && onError(e));
      return () => (a(), b());
    },
    onDestroyed: (label, handler) => listen("vantor://destroyed/" + label, () => handler()),
  };

  const dialog = {
    open: (options) => invoke("plugin:dialog|open", { options: options || {} }),
    save: (options) => invoke("plugin:dialog|save", { options: options || {} }),
    message: (message, options) => invoke("plugin:dialog|message", { message, options: options || {} }),
    ask: (message, options) => invoke("plugin:dialog|ask", { message, options: options || {} }),
    confirm: (message, options) => invoke("plugin:dialog|confirm", { message, options: options || {} }),
  };

  const fs = {
    exists: (path) => invoke("plugin:fs|exists", { path }),
    existsMany: (paths) => invoke("plugin:fs|exists_many", { paths }),
    readTextFile: (path) => invoke("plugin:fs|read_text_file", { path }),
    writeTextFile: (path, contents) => invoke("plugin:fs|write_text_file", { path, contents }),
  };

  const updater = {
    check: () => invoke("plugin:updater|check", {}),
    downloadAndInstall: async (onEvent) => {
      const channel = "vantor://download/" + Math.random().toString(36).slice(2);
      const stop = await listen(channel, (e) => onEvent && onEvent(e));
      try {
        await invoke("plugin:updater|download_and_install", { channel });
      } finally {
        stop();
      }
    },
  };

  const shell = {
    label: LABEL,
    // The media server's secret for this run, which every media URL carries.
    mediaKey: __VANTOR_MEDIA_KEY__,
    invoke,
    listen,
    emit: (event, payload) => invoke("plugin:event|emit", { event, payload: payload === undefined ? {} : payload }),
    emitTo: (target, event, payload) =>
      invoke("plugin:event|emit_to", { target, event, payload: payload === undefined ? {} : payload }),
    windows,
    dialog,
    fs,
    opener: {
      openUrl: (url) => invoke("plugin:opener|open_url", { url }),
      revealItemInDir: (path) => invoke("plugin:opener|reveal_item_in_dir", { path }),
    },
    process: {
      exit: (code) => invoke("plugin:process|exit", { code: code === undefined ? 0 : code }),
      restart: () => invoke("plugin:process|restart", {}),
    },
    updater,
    onFileDrop: (handler) => listen("vantor://file-drop", handler),
    __deliver: deliver,
  };
  Object.defineProperty(window, "__VANTOR__", { value: Object.freeze(shell), enumerable: false });

  // The opener's click rule: http(s), mailto and tel links that ask for a new context open outside.
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!link) return;
    const url = new URL(link.href, location.href);
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    shell.opener.openUrl(url.href).catch((error) => console.error("[shell] open_url failed", error));
  });
})();
