// Plays one scenario, given in the query, and writes what it saw go wrong or happen into #report.
"use strict";
const query = new URLSearchParams(location.search);
const orientations = ["landscapeLeft", "landscapeRight", "portrait", "portraitInverted"];
// As the host keeps them.
const minimumSizes = {
  main: { width: 1200, height: 680 },
  mapping: { width: 280, height: 280 },
  "native-probe": { width: 900, height: 640 },
};
const frames = {};
const waiting = new Map();
let tickets = 0;
const report = [];
let lastStep = "";

function openWindow(label, { width, height }) {
  const frame = document.createElement("iframe");
  const passed = new URLSearchParams(query);
  passed.set("label", label);
  frame.src = `window.html?${passed}`;
  const least = minimumSizes[label];
  Object.assign(frame.style, {
    width: `${Math.max(width, least.width)}px`,
    height: `${Math.max(height, least.height)}px`,
  });
  document.body.append(frame);
  frames[label] = frame;
  return new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
}

function ask(label, step, details = {}) {
  const ticket = ++tickets;
  lastStep = `${label}: ${step} ${JSON.stringify(details)}`;
  frames[label].contentWindow.postMessage({ step, ticket, ...details }, "*");
  return new Promise((resolve) => waiting.set(ticket, resolve));
}

function send(label, event, payload) {
  frames[label].contentWindow.postMessage({ event, payload }, "*");
}

let playWindowOpened;
const playWindowOpen = new Promise((resolve) => (playWindowOpened = resolve));

window.addEventListener("message", ({ data }) => {
  if (data.pageError) {
    report.push(`${data.from} window: ${data.pageError}`);
  } else if (data.done) {
    waiting.get(data.done)(data.result);
    waiting.delete(data.done);
  } else if (data.cmd === "mapping_window_open") {
    playWindowOpened(data.payload.args);
  } else if (data.cmd === "mapping_window_resize" && frames.mapping) {
    // As the host does: the height stays, and the width follows the aspect.
    const frame = frames.mapping;
    const height = parseFloat(frame.style.height);
    frame.style.width = `${Math.max(data.payload.args.aspect * (height - 28), minimumSizes.mapping.width)}px`;
  } else if (data.cmd === "plugin:event|emit_to") {
    const { target, event, payload } = data.payload;
    if (event === "murel://mapping-config" && query.get("scenario") === "bridge") {
      report.push(`the play window plays ${payload.session ? "to a phone" : "on screen alone"}`);
    }
    if (frames[target]) {
      send(target, event, payload);
    }
  }
});

async function play(orientation) {
  const measure = async (window, state) => {
    for (const problem of await ask(window, "measure")) {
      report.push(`${window} window, ${state}: ${problem}`);
    }
  };
  await openWindow("main", {
    width: Number(query.get("mainWidth") ?? 1280),
    height: Number(query.get("mainHeight") ?? 820),
  });
  await ask("main", "wait", { selector: "#play" });
  const file = query.get("profileFile");
  if (file) {
    await ask("main", "openFile", { name: "example-profile.json", text: file });
    await ask("main", "wait", { selector: "#profile-file:checked" });
  }
  for (const shown of orientations) {
    await ask("main", "click", { selector: `#orientation-${shown}` });
    await measure("main", shown);
  }
  await ask("main", "click", { selector: `#orientation-${orientation}` });
  await ask("main", "click", { selector: "#play" });
  const size = await playWindowOpen;
  await openWindow("mapping", size);
  await ask("mapping", "wait", { selector: ".overlay h2" });
  await measure("mapping", "paused");
  send("mapping", "murel://engine-recoil", { index: 0, size: 4 });
  await measure("mapping", "paused with recoil");
  await ask("mapping", "click", { selector: ".overlay" });
  await ask("mapping", "wait", { selector: ".hint kbd" });
  await measure("mapping", "pointing");
  send("mapping", "murel://engine-aiming", true);
  await measure("mapping", "aiming");
}

/** What the main window's notice says, by its code, and what it offers to do about it. */
async function reportNotice(when) {
  report.push(`${when}the main window says ${await ask("main", "attribute", { selector: ".notice", name: "data-code" })}`);
  const remedies = await ask("main", "texts", { selector: ".notice .remedy" });
  if (remedies.length > 0) {
    report.push(`it offers ${remedies.join(", ")}`);
  }
  for (const problem of await ask("main", "measure")) {
    report.push(`main window: ${problem}`);
  }
}

/** Plays on the bridge board's port, and tells what the player then sees and can do. */
async function playOnBridge() {
  await openWindow("main", { width: 1280, height: 820 });
  const typed = query.get("typedPort");
  if (typed) {
    await ask("main", "type", { selector: "#typed-port", text: typed });
  } else {
    await ask("main", "click", { selector: "#phone-COM5" });
  }
  await ask("main", "click", { selector: "#play" });
  const notice = ask("main", "wait", { selector: ".notice" });
  const opened = await Promise.race([playWindowOpen, notice.then(() => null)]);
  const reportCalls = async () => {
    const asked = await ask("main", "calls");
    report.push(`asked ${asked.filter((cmd) => /^(esp32|hid_session|firmware|mapping_window_close)/.test(cmd)).join(", ")}`);
  };
  if (opened) {
    await ask("main", "wait", { selector: "#play.playing" });
  }
  await reportCalls();
  if (await ask("main", "count", { selector: ".notice" })) {
    await reportNotice("");
  }
  const language = query.get("switchLanguage");
  if (language) {
    await ask("main", "click", { selector: `#language-${language}` });
    report.push(`in ${language} it says ${await ask("main", "text", { selector: ".notice p" })}`);
    report.push(`and offers ${(await ask("main", "texts", { selector: ".notice .remedy" })).join(", ")}`);
    return;
  }
  if (!opened || query.get("update")) {
    if (query.get("firmware")) {
      // The update comes first, playing on screen last.
      await ask("main", "click", { selector: ".notice .remedy:first-child" });
      await ask("main", "wait", { selector: "#play:enabled" });
      await reportCalls();
      const after = await ask("main", "count", { selector: ".notice" });
      if (after) {
        await reportNotice("after the update ");
      } else {
        report.push(`after the update the main window says ${await ask("main", "text", { selector: ".flash" })}`);
      }
      const other = query.get("thenChoose");
      if (other) {
        await ask("main", "click", { selector: other });
        report.push(`after a click on ${other} it says ${(await ask("main", "texts", { selector: ".flash, .notice" })).join(" | ") || "nothing"}`);
      }
      return;
    }
    await ask("main", "click", { selector: ".notice .remedy:last-child" });
  }
  await openWindow("mapping", await playWindowOpen);
  await ask("mapping", "wait", { selector: ".overlay h2" });
}

/** Presses Play with a double click, the second click coming once the play window is open. */
async function doubleClickPlay() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "click", { selector: "#play", detail: 1 });
  await playWindowOpen;
  await ask("main", "wait", { selector: "#play.playing" });
  await ask("main", "click", { selector: "#play", detail: 2 });
  const asked = await ask("main", "calls");
  const times = (cmd) => asked.filter((one) => one === cmd).length;
  report.push(`${times("mapping_window_open")} opened, ${times("mapping_window_close")} closed`);
  report.push(`the button says ${await ask("main", "text", { selector: "#play" })}`);
}

/** Starts the mouse test, and tells what each key that should end it did. */
async function testTheMouse() {
  await openWindow("native-probe", { width: 900, height: 640 });
  for (const key of ["F8", "Escape"]) {
    await ask("native-probe", "click", { selector: ".primary" });
    await ask("native-probe", "wait", { selector: ".area.running" });
    report.push(`running, it says ${await ask("native-probe", "text", { selector: ".area" })}`);
    await ask("native-probe", "key", { code: key });
    const stopped = await ask("native-probe", "count", { selector: ".area.running" });
    const asked = await ask("native-probe", "calls");
    const stops = asked.filter((cmd) => cmd === "native_probe_stop").length;
    report.push(`${key} ${stopped ? "left it running" : "stopped it"}, ${stops} stops asked`);
  }
}

/** Opens the mouse test, and the player switches the language in the main window. */
async function switchLanguageWhileTheMouseTestIsOpen() {
  await openWindow("main", { width: 1280, height: 820 });
  await openWindow("native-probe", { width: 900, height: 640 });
  await ask("native-probe", "wait", { selector: ".primary" });
  await ask("main", "click", { selector: `#language-${query.get("switchLanguage")}` });
  const said = await ask("native-probe", "texts", { selector: "h1, .primary, .settings > select option, .area, dt" });
  report.push(`the mouse test says ${said.slice(0, 6).join(" | ")}`);
}

/** Plays on the board, and the play window goes before the main window has finished connecting. */
async function playWindowGoesWhileConnecting() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "click", { selector: "#phone-COM5" });
  await ask("main", "click", { selector: "#play" });
  await playWindowOpen;
  send("main", "murel://mapping-window", { event: "destroyed" });
  await ask("main", "wait", { selector: "#play:not(.connecting)" });
  report.push(`then the button says ${await ask("main", "text", { selector: "#play" })}`);
  await ask("main", "click", { selector: "#play" });
  await ask("main", "wait", { selector: "#play:not(.connecting)" });
  const asked = await ask("main", "calls");
  report.push(`asked ${asked.filter((cmd) => /^(mapping_window|hid_session)/.test(cmd)).join(", ")}`);
}

/** Takes the query's steps in the main window, opens it again as after a restart, and tells what it chose. */
async function rememberThePhone() {
  for (const [name, value] of Object.entries(JSON.parse(query.get("kept") ?? "{}"))) {
    localStorage.setItem(name, value);
  }
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "wait", { selector: "#phone-COM5" });
  for (const step of JSON.parse(query.get("steps") ?? "[]")) {
    await ask("main", step.step, step);
  }
  frames.main.remove();
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "wait", { selector: "#phone-COM5" });
  const chosen = () => ask("main", "attribute", { selector: "input[name=phone]:checked", name: "id" });
  const port = await ask("main", "value", { selector: "#typed-port" });
  report.push(`after a restart ${await chosen()} is chosen, the port box holds "${port}"`);
  await ask("main", "click", { selector: "#phone-none" });
  await ask("main", "click", { selector: "#typed-port" });
  report.push(`a click into the port box chooses ${await chosen()}`);
  await ask("main", "click", { selector: "#phone-none" });
  await ask("main", "type", { selector: "#typed-port", text: "COM7" });
  report.push(`a keystroke there chooses ${await chosen()}`);
}

/** Plays on the board until the main window says why not, then changes the choices one by one. */
async function changeTheChoicesAfterANotice() {
  await openWindow("main", { width: 1280, height: 820 });
  const typed = query.get("typedPort");
  await (typed
    ? ask("main", "type", { selector: "#typed-port", text: typed })
    : ask("main", "click", { selector: "#phone-COM5" }));
  await ask("main", "click", { selector: "#play" });
  const said = () => ask("main", "attribute", { selector: ".notice", name: "data-code" });
  report.push(`the main window says ${await said()}`);
  for (const change of JSON.parse(query.get("changes"))) {
    await ask("main", change.step, change);
    const still = await ask("main", "count", { selector: ".notice" });
    report.push(`after a ${change.step} on ${change.selector} ${still ? `it says ${await said()}` : "it says nothing"}`);
  }
}

/** What the mouse test shows before a run, while one runs, and once its button stopped it. */
async function stopTheMouseTest() {
  await openWindow("native-probe", { width: 900, height: 640 });
  const figures = async () => {
    const rows = await ask("native-probe", "texts", { selector: "dl div" });
    const shown = ["Ticks", "Ticks a second", "Actual confinement", "Window in front"];
    return rows.filter((row) => shown.some((name) => row.startsWith(name) && !row.startsWith(`${name} `)));
  };
  const shows = async () =>
    `the button says ${await ask("native-probe", "text", { selector: ".primary" })} ` +
    `${(await ask("native-probe", "count", { selector: ".area .primary" })) ? "in" : "above"} the area, ` +
    `the area says ${await ask("native-probe", "text", { selector: ".area" })}, ${(await figures()).join(", ")}`;
  await ask("native-probe", "wait", { selector: "dl div" });
  report.push(`before a run ${await shows()}`);
  await ask("native-probe", "click", { selector: ".primary" });
  await ask("native-probe", "wait", { selector: ".area.running" });
  report.push(`while it runs ${await shows()}`);
  await ask("native-probe", "click", { selector: ".primary" });
  const stopped = !(await ask("native-probe", "count", { selector: ".area.running" }));
  const stops = (await ask("native-probe", "calls")).filter((cmd) => cmd === "native_probe_stop").length;
  report.push(`its button ${stopped ? "stopped it" : "left it running"}, ${stops} stops asked`);
  report.push(`after the run ${await shows()}`);
}

/** What the main window says of a file that it cannot play, and which profile it then plays. */
async function openAFileThatItCannotPlay() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "wait", { selector: "#play" });
  await ask("main", "openFile", { name: "chosen.json", text: query.get("profileFile") });
  const code = await ask("main", "attribute", { selector: ".notice", name: "data-code" });
  const kept = await ask("main", "count", { selector: "#profile-example:checked" });
  report.push(`${code}: ${await ask("main", "text", { selector: ".notice p" })}`);
  report.push(`the example is ${kept ? "still" : "no longer"} chosen`);
}

/** Tells which phones the main window offers, and whether it says how to connect one. */
async function offerPhones() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "wait", { selector: "#phone-COM5" });
  report.push(`${await ask("main", "count", { selector: "input[name=phone]" })} ways to the phone`);
  const lines = await ask("main", "count", { selector: ".cable" });
  report.push(lines > 0 ? `it says: ${await ask("main", "text", { selector: ".cable" })}` : "no word of a cable");
  report.push(`the port box says: ${await ask("main", "attribute", { selector: "#typed-port", name: "placeholder" })}`);
}

/**
 * Plays, on screen alone, to a phone or to the board, and tells what the play window says: while
 * playing, after a switch of language, and once the session went.
 */
async function playAndListen() {
  await openWindow("main", { width: 1280, height: 820 });
  const orientation = query.get("orientation");
  if (orientation) {
    await ask("main", "click", { selector: `#orientation-${orientation}` });
  }
  const way = { board: "#phone-COM5", phone: "#phone-bus-001" }[query.get("way")];
  if (way) {
    await ask("main", "click", { selector: way });
  }
  await ask("main", "click", { selector: "#play" });
  await openWindow("mapping", await playWindowOpen);
  await ask("mapping", "wait", { selector: ".overlay h2" });
  await ask("mapping", "click", { selector: ".overlay" });
  await ask("mapping", "wait", { selector: ".hint kbd" });
  const tell = async (when) => {
    const said = await ask("mapping", "texts", { selector: ".overlay h2, .overlay p" });
    report.push(`${when} the play window says ${said.join(" | ") || "nothing"}`);
    for (const problem of await ask("mapping", "measure")) {
      report.push(`play window, ${when} ${problem}`);
    }
  };
  await tell("playing,");
  if (query.get("header")) {
    // Once the play window has fitted its width.
    await ask("mapping", "idle", { ms: 500 });
    report.push(`its header says ${await ask("mapping", "text", { selector: ".title-bar" })}`);
    const whole = await ask("mapping", "whole", { selector: ".title-bar .grow" });
    report.push(`its title is ${whole ? "whole" : "cut"}`);
  }
  const language = query.get("switchLanguage");
  if (language) {
    await ask("main", "click", { selector: `#language-${language}` });
    await tell(`in ${language}, playing,`);
    report.push(`its header says ${await ask("mapping", "text", { selector: ".title-bar" })}`);
    const labels = await ask("mapping", "texts", { selector: ".marks .caption" });
    report.push(`its marks say ${labels.slice(0, 3).join(", ")}`);
    await ask("mapping", "key", { code: "F8" });
    await tell("after F8");
  }
  if (query.get("aim")) {
    const lit = async () => (await ask("mapping", "texts", { selector: ".badge.on" })).join(", ") || "nothing";
    send("mapping", "murel://engine-aiming", true);
    report.push(`aiming, its header lights ${await lit()}`);
    await ask("mapping", "key", { code: "F8" });
    report.push(`after F8 it lights ${await lit()}`);
    await ask("mapping", "click", { selector: ".overlay" });
    report.push(`playing again it lights ${await lit()}`);
  }
  if (query.get("pause")) {
    await ask("mapping", "key", { code: "F8" });
    await tell("after F8");
  }
  if (query.get("streamClientGoes")) {
    for (const window of ["main", "mapping"]) {
      send(window, "murel://hid-session", { code: "hid_stream_disconnected", message: "HID stream disconnected" });
    }
    await tell("after a HID stream client went,");
    report.push(`the main window shows ${await ask("main", "count", { selector: ".notice" })} notices`);
  }
  const lost = query.get("lose");
  if (lost) {
    for (const window of ["main", "mapping"]) {
      send(window, "murel://hid-session", { code: lost, message: "gone" });
    }
    await ask("mapping", "wait", { selector: "body.ended" });
    await tell("once the session went,");
    const starts = async () =>
      (await ask("mapping", "calls")).filter((cmd) => cmd === "mapping_native_capture_start").length;
    const before = await starts();
    await ask("mapping", "click", { selector: ".overlay" });
    await ask("mapping", "key", { code: "F8" });
    const resumed = (await starts()) > before || (await ask("mapping", "count", { selector: ".hint kbd" })) > 0;
    report.push(`a click and F8 resume ${resumed ? "play" : "nothing"}`);
    report.push(`the main window says ${await ask("main", "text", { selector: ".notice p" })}`);
    report.push(`its button says ${await ask("main", "text", { selector: "#play" })}`);
    send("main", "murel://mapping-window", { event: "destroyed" });
    await ask("main", "wait", { selector: "#play:not(.playing)" });
    report.push(`once the play window went it shows ${await ask("main", "count", { selector: ".notice" })} notices`);
    report.push(`its button says ${await ask("main", "text", { selector: "#play" })}`);
  }
  if (query.get("pageEnds")) {
    // As the host tells it: the play window's page's process ended, and its window goes.
    send("main", "murel://page-ended", "mapping");
    send("main", "murel://mapping-window", { event: "destroyed" });
    await ask("main", "wait", { selector: "#play:not(.playing)" });
    report.push(`once its page ended the main window says ${await ask("main", "text", { selector: ".notice p" })}`);
    report.push(`its button says ${await ask("main", "text", { selector: "#play" })}`);
  }
}

/** Fingers come and go in the play window: what it draws, and what it asks of the browser for that. */
async function drawTrails() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "click", { selector: "#play" });
  await openWindow("mapping", await playWindowOpen);
  await ask("mapping", "wait", { selector: ".overlay h2" });
  await ask("mapping", "click", { selector: ".overlay" });
  await ask("mapping", "wait", { selector: ".hint kbd" });
  await ask("mapping", "trail", { fingers: [[0, 1, 25, 50]] });
  await ask("mapping", "idle", { ms: 50 });
  const held = await ask("mapping", "canvas", { x: 25, y: 50 });
  report.push(`a held finger is ${held.drawn ? "drawn" : "not drawn"} at its place`);
  await ask("mapping", "trail", { fingers: [] });
  await ask("mapping", "fingers", { count: 100 });
  // Longer than a tail.
  await ask("mapping", "idle", { ms: 600 });
  report.push(`once they faded, ${(await ask("mapping", "canvas", { x: 25, y: 50 })).lit} pixels are drawn on`);
  report.push(`${await ask("mapping", "idle", { ms: 1000 })} draws in the second after`);
  report.push(`${await ask("mapping", "frameRequests")} animation frames were asked for`);
}

/**
 * The main window plays with its Stop button focused, and waits for the test's keys, which only a
 * browser's own input can give: the test asks `murelStops()` how often the button stopped play.
 */
async function awaitKeys() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "click", { selector: "#play" });
  await ask("main", "wait", { selector: "#play.playing" });
  frames.main.focus();
  if (!(await ask("main", "focus", { selector: "#play" }))) {
    report.push("the Stop button took no focus");
  }
  window.murelStops = async () =>
    (await ask("main", "calls")).filter((cmd) => cmd === "mapping_window_close").length;
  window.murelReady = true;
}

function finish() {
  if (!document.getElementById("report")) {
    const output = document.createElement("pre");
    output.id = "report";
    output.textContent = JSON.stringify(report);
    document.body.append(output);
  }
}

// Well within the time that the browser is given. Keys come from the test, in its own time.
setTimeout(() => {
  if (query.get("scenario") === "keys") {
    return;
  }
  report.push(`no answer to ${lastStep}`);
  finish();
}, 8000);
const scenarios = {
  bridge: playOnBridge,
  phones: offerPhones,
  doubleClick: doubleClickPlay,
  probe: testTheMouse,
  probeLanguage: switchLanguageWhileTheMouseTestIsOpen,
  playing: playAndListen,
  trails: drawTrails,
  probeButton: stopTheMouseTest,
  playWindowGoes: playWindowGoesWhileConnecting,
  remember: rememberThePhone,
  notices: changeTheChoicesAfterANotice,
  refusedFile: openAFileThatItCannotPlay,
  keys: awaitKeys,
};
(scenarios[query.get("scenario")] ?? (() => play(query.get("orientation"))))()
  .catch((error) => report.push(`failed: ${error}`))
  .then(finish);
