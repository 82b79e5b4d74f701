// Plays one scenario, given in the query, and writes what it saw go wrong or happen into #report.
"use strict";
const query = new URLSearchParams(location.search);
const orientations = ["landscapeLeft", "landscapeRight", "portrait", "portraitInverted"];
// As the host keeps them.
const minimumSizes = { main: { width: 1200, height: 680 }, mapping: { width: 280, height: 280 } };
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
  const notice = ask("main", "text", { selector: ".notice code" });
  const opened = await Promise.race([playWindowOpen, notice.then(() => null)]);
  const reportCalls = async () => {
    const asked = await ask("main", "calls");
    report.push(`asked ${asked.filter((cmd) => /^(esp32|hid_session|firmware)/.test(cmd)).join(", ")}`);
  };
  await reportCalls();
  if (!opened) {
    report.push(`the main window says ${await notice}`);
    for (const problem of await ask("main", "measure")) {
      report.push(`main window: ${problem}`);
    }
    if (query.get("firmware")) {
      // The update comes first, playing on screen last.
      await ask("main", "click", { selector: ".notice .remedy:first-child" });
      await ask("main", "wait", { selector: "#play:enabled" });
      await reportCalls();
      const failure = await ask("main", "text", { selector: ".notice code, .flash" });
      report.push(`after the update the main window says ${failure}`);
      return;
    }
    await ask("main", "click", { selector: ".notice .remedy:last-child" });
  }
  await openWindow("mapping", await playWindowOpen);
  await ask("mapping", "wait", { selector: ".overlay h2" });
}

/** Tells which phones the main window offers, and whether it says how to connect one. */
async function offerPhones() {
  await openWindow("main", { width: 1280, height: 820 });
  await ask("main", "wait", { selector: "#phone-COM5" });
  report.push(`${await ask("main", "count", { selector: "input[name=phone]" })} ways to the phone`);
  const lines = await ask("main", "count", { selector: ".cable" });
  report.push(lines > 0 ? `it says: ${await ask("main", "text", { selector: ".cable" })}` : "no word of a cable");
}

function finish() {
  if (!document.getElementById("report")) {
    const output = document.createElement("pre");
    output.id = "report";
    output.textContent = JSON.stringify(report);
    document.body.append(output);
  }
}

// Well within the time that the browser is given.
setTimeout(() => {
  report.push(`no answer to ${lastStep}`);
  finish();
}, 8000);
const scenarios = { bridge: playOnBridge, phones: offerPhones };
(scenarios[query.get("scenario")] ?? (() => play(query.get("orientation"))))()
  .catch((error) => report.push(`failed: ${error}`))
  .then(finish);
