// The host as the page sees it, for one window inside desktop.html. Commands are answered from the
// table below or by the desktop; events arrive as the real host sends them.
"use strict";
(() => {
  const query = new URLSearchParams(location.search);
  const label = query.get("label");
  const language = query.get("language");
  Object.defineProperty(navigator, "language", { value: language === "zh-CN" ? "zh-CN" : "en-GB" });
  // As the web view of each system names it.
  const agents = {
    windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0",
    linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15",
  };
  Object.defineProperty(navigator, "userAgent", { value: agents[query.get("platform") ?? "windows"] });
  Object.defineProperty(screen, "availWidth", { value: Number(query.get("availWidth")) });
  Object.defineProperty(screen, "availHeight", { value: Number(query.get("availHeight")) });
  // The trail stream stays open, and says only what the desktop's steps give it.
  window.WebSocket = class {
    constructor() {
      window.murelTrailStream = this;
    }
    send() {}
    close() {}
  };
  // Linux's web view keeps memory for each animation frame that is asked for.
  window.murelFrameRequests = 0;
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.murelFrameRequests += 1;
    return requestFrame(callback);
  };
  window.murelDraws = 0;
  const clear = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (...area) {
    window.murelDraws += 1;
    return clear.apply(this, area);
  };

  const deliver = (message) =>
    window.dispatchEvent(new CustomEvent("murel-message", { detail: JSON.stringify(message) }));
  const probe = JSON.parse(query.get("probe") ?? "null");
  // A check that takes its time, as one on a busy disk does.
  const slowly = (answer) =>
    query.get("slowChecks") ? new Promise((resolve) => setTimeout(() => resolve(answer), 50)) : answer;
  // The mouse test's figures: which window is in front is known once a run named its window, and
  // until a run the counters are those of a run in an earlier window. Only a run confines the
  // cursor to the area, and has a rate.
  let probeRunning = false;
  let probeWindow = 0;
  const probeStats = () => ({
    active: probeRunning,
    flushTicks: probeWindow ? 12 : 1298,
    achievedHz: probeRunning ? 998 : 0,
    clipActual: probeRunning ? [40, 180, 860, 560] : [0, 0, 1600, 1000],
    foreground: probeRunning,
    hwnd: probeWindow,
  });
  const answers = {
    device_snapshot: () => ({ phones: JSON.parse(query.get("phones") ?? "[]") }),
    hid_serial_ports_detail: () => [{ port: "COM5", vid: 6790, pid: 29987 }],
    session_bootstrap: () => Promise.reject("network_error"),
    session_ensure: () => Promise.reject("network_error"),
    esp32_probe: () => (probe ? probe : Promise.reject(query.get("probeError") ?? "serial_open_failed")),
    firmware_available: () => slowly(query.get("firmware") !== null),
    firmware_flash: () => {
      const flash = (kind, progress, success = false) =>
        deliver({
          event: "murel://firmware-flash",
          payload: { kind, line: "", success, phase: "", progress, etaMs: 0 },
        });
      setTimeout(() => flash("progress", 0.5), 10);
      setTimeout(() => flash("done", 1, query.get("firmware") === "writes"), 60);
      return null;
    },
    mapping_window_open: () => query.get("windowFails") ? Promise.reject("mapping_window_open_failed: no room") : null,
    native_probe_start: () => {
      probeRunning = true;
      probeWindow = 42;
      return probeStats();
    },
    native_probe_stop: () => {
      probeRunning = false;
      return probeStats();
    },
    native_probe_stats: probeStats,
    runtime_engine_trail_stream: () => ({ url: "ws://127.0.0.1:9", token: "token" }),
  };
  const calls = [];
  window.murelHost = {
    label,
    post(text) {
      const { id, cmd, payload } = JSON.parse(text);
      calls.push({ cmd, payload });
      if (["mapping_window_open", "mapping_window_resize", "plugin:event|emit_to"].includes(cmd)) {
        parent.postMessage({ from: label, cmd, payload }, "*");
      }
      Promise.resolve()
        .then(() => (answers[cmd] ?? (() => null))(payload))
        .then(
          (ok) => deliver({ id, ok: ok ?? null }),
          (error) => deliver({ id, error }),
        );
    },
  };
  window.murelCalls = calls;
  const tell = (text) => parent.postMessage({ from: label, pageError: String(text) }, "*");
  window.addEventListener("error", ({ message }) => tell(message));
  window.addEventListener("unhandledrejection", ({ reason }) => tell(reason?.stack ?? reason));
  window.addEventListener("message", ({ data }) => {
    if (data.event) {
      deliver({ event: data.event, payload: data.payload });
    }
  });
})();
