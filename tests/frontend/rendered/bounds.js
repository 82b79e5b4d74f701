// Inside a window: takes the desktop's steps, and measures what the player would see cut or
// crossing.
"use strict";
(() => {
  const slack = 0.5;
  const rectOf = (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  };
  const inside = (inner, outer) =>
    inner.left >= outer.left - slack &&
    inner.top >= outer.top - slack &&
    inner.right <= outer.right + slack &&
    inner.bottom <= outer.bottom + slack;
  const meet = (one, other) => ({
    left: Math.max(one.left, other.left),
    top: Math.max(one.top, other.top),
    right: Math.min(one.right, other.right),
    bottom: Math.min(one.bottom, other.bottom),
  });
  const shown = (rect) => `${Math.round(rect.left)},${Math.round(rect.top)} to ${Math.round(rect.right)},${Math.round(rect.bottom)}`;
  const describe = (element) => {
    const kind = element.getAttribute("class") ?? "";
    return `${element.tagName.toLowerCase()}${kind ? `.${kind.split(" ").join(".")}` : ""} "${element.textContent.trim().slice(0, 40)}"`;
  };

  /** What of it is left after the window's edges and every ancestor that clips. */
  function visibleRect(element) {
    let rect = meet(rectOf(element), { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
    for (let ancestor = element.parentElement; ancestor; ancestor = ancestor.parentElement) {
      const { overflowX, overflowY } = getComputedStyle(ancestor);
      if (overflowX !== "visible" || overflowY !== "visible") {
        rect = meet(rect, rectOf(ancestor));
      }
    }
    return rect;
  }

  function headerProblems(problems) {
    const bar = document.querySelector(".title-bar");
    const whole = (element) => {
      const rect = rectOf(element);
      if (element.tagName !== "BUTTON" && element.textContent.trim() === "") {
        return;
      } else if (rect.right - rect.left < 1) {
        problems.push(`${describe(element)} is not shown`);
      } else if (!inside(rect, visibleRect(element)) || !inside(rect, rectOf(bar))) {
        problems.push(`${describe(element)} at ${shown(rect)} is cut to ${shown(visibleRect(element))}`);
      } else if (element.clientWidth > 0 && element.scrollWidth > element.clientWidth + 1) {
        problems.push(`${describe(element)} is cut inside: ${element.scrollWidth} > ${element.clientWidth}`);
      }
    };
    bar.querySelectorAll("h1, .badge, kbd, button, .hint").forEach(whole);
    // A long title may end in an ellipsis, but enough of it shows to tell which it is.
    for (const title of bar.querySelectorAll(".grow")) {
      const visible = visibleRect(title);
      const wanted = Math.min(title.scrollWidth, 60);
      if (visible.right - visible.left < wanted - slack) {
        problems.push(`${describe(title)} shows ${Math.round(visible.right - visible.left)} of ${wanted} px`);
      }
    }
  }

  // What the player reads must not be the program's own words: codes, paths or details.
  function noticeProblems(problems) {
    for (const notice of document.querySelectorAll(".notice")) {
      const internal = /\b[a-z0-9]+(?:_[a-z0-9]+)+\b|\/[\w.-]+\/|:\s/.exec(notice.innerText);
      if (internal) {
        problems.push(`the notice shows "${internal[0]}" in ${JSON.stringify(notice.innerText)}`);
      }
    }
  }

  function marksProblems(problems) {
    for (const marks of document.querySelectorAll("svg.marks")) {
      const screenRect = rectOf(marks.querySelector(".screen"));
      if (!inside(screenRect, visibleRect(marks.querySelector(".screen")))) {
        problems.push(`the phone's screen at ${shown(screenRect)} is cut to ${shown(visibleRect(marks))}`);
      }
      for (const label of marks.querySelectorAll(".cap, .caption")) {
        const rect = rectOf(label);
        if (!inside(rect, screenRect)) {
          problems.push(`${describe(label)} at ${shown(rect)} crosses the screen's frame ${shown(screenRect)}`);
        } else if (!inside(rect, visibleRect(label))) {
          problems.push(`${describe(label)} at ${shown(rect)} is cut to ${shown(visibleRect(label))}`);
        }
      }
      for (const cap of marks.querySelectorAll(".cap")) {
        if (!inside(rectOf(cap.querySelector("text")), rectOf(cap.querySelector("rect")))) {
          problems.push(`${describe(cap)}: its text is wider than its key`);
        }
      }
      const shownCaptions = [...marks.querySelectorAll(".caption")].filter(
        (caption) => getComputedStyle(caption).display !== "none",
      );
      for (const caption of shownCaptions) {
        for (const cap of marks.querySelectorAll(".cap")) {
          const common = meet(rectOf(caption), rectOf(cap));
          const [width, height] = [common.right - common.left, common.bottom - common.top];
          if (width > slack && height > slack) {
            problems.push(`${describe(caption)} crosses the key ${describe(cap)} over ${width.toFixed(1)} x ${height.toFixed(1)} px`);
          }
        }
      }
      for (const area of marks.querySelectorAll(".area, polyline")) {
        const clipped = getComputedStyle(area.closest("g")).clipPath !== "none";
        if (!clipped && !inside(rectOf(area), screenRect)) {
          problems.push(`${describe(area.parentElement)}: its area crosses the screen's frame`);
        }
      }
    }
  }

  const chosenTexts = new Map();
  const readText = File.prototype.text;
  File.prototype.text = function () {
    return chosenTexts.has(this.name) ? Promise.resolve(chosenTexts.get(this.name)) : readText.call(this);
  };

  // Animation frames do not come to a window that headless Chromium holds in a frame.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
  async function until(selector) {
    while (!document.querySelector(selector)) {
      await settle();
    }
  }

  const steps = {
    async wait({ selector }) {
      await until(selector);
      await document.fonts.ready;
    },
    async click({ selector, detail }) {
      await until(selector);
      const target = document.querySelector(selector);
      if (detail === undefined) {
        target.click();
      } else {
        // As the system counts the clicks of a double click.
        const options = { bubbles: true, cancelable: true, detail, view: window };
        for (const type of ["mousedown", "mouseup", "click"]) {
          target.dispatchEvent(new MouseEvent(type, options));
        }
      }
    },
    async focus({ selector }) {
      await until(selector);
      document.querySelector(selector).focus();
      return document.activeElement === document.querySelector(selector);
    },
    key({ code }) {
      for (const type of ["keydown", "keyup"]) {
        window.dispatchEvent(new KeyboardEvent(type, { code, key: code, bubbles: true, cancelable: true }));
      }
    },
    async text({ selector }) {
      await until(selector);
      return document.querySelector(selector).textContent;
    },
    texts({ selector }) {
      return [...document.querySelectorAll(selector)].map((element) => element.textContent);
    },
    async attribute({ selector, name }) {
      await until(selector);
      return document.querySelector(selector).getAttribute(name);
    },
    async openFile({ name, text }) {
      await until("input[type=file]");
      const input = document.querySelector("input[type=file]");
      const chosen = new DataTransfer();
      chosen.items.add(new File([text], name, { type: "application/json" }));
      // A blob is read on another thread, which virtual time does not wait for: on a busy machine
      // the waits after this one would run their time out while the file is read.
      chosenTexts.set(name, text);
      input.files = chosen.files;
      input.dispatchEvent(new Event("change"));
    },
    async type({ selector, text }) {
      await until(selector);
      const field = document.querySelector(selector);
      field.value = text;
      field.dispatchEvent(new Event("input"));
    },
    async value({ selector }) {
      await until(selector);
      return document.querySelector(selector).value;
    },
    whole({ selector }) {
      const element = document.querySelector(selector);
      return element.scrollWidth <= element.clientWidth;
    },
    count({ selector }) {
      return document.querySelectorAll(selector).length;
    },
    calls() {
      return window.murelCalls.map(({ cmd }) => cmd);
    },
    trail({ fingers }) {
      window.murelTrailStream.onmessage({ data: JSON.stringify({ fingers, timestampMs: 0 }) });
    },
    /** One after another, each in a slot of its own and at a place of its own. */
    async fingers({ count }) {
      for (let finger = 0; finger < count; ++finger) {
        steps.trail({ fingers: [[finger % 10, 1, (finger * 37) % 90 + 5, (finger * 53) % 90 + 5]] });
        await settle();
        steps.trail({ fingers: [] });
        await settle();
      }
    },
    /** The canvas's draws while the page is left alone. */
    async idle({ ms }) {
      const before = window.murelDraws;
      await new Promise((resolve) => setTimeout(resolve, ms));
      return window.murelDraws - before;
    },
    /** Whether the point, in percent of the phone's screen, is drawn on, and how much is. */
    canvas({ x, y }) {
      const canvas = document.querySelector(".stage canvas");
      const { width, height } = canvas;
      const pixels = canvas.getContext("2d").getImageData(0, 0, width, height).data;
      const alphaAt = (column, row) => pixels[(row * width + column) * 4 + 3];
      let lit = 0;
      for (let at = 3; at < pixels.length; at += 4) {
        lit += pixels[at] > 0 ? 1 : 0;
      }
      return { drawn: alphaAt(Math.round((x * width) / 100), Math.round((y * height) / 100)) > 0, lit };
    },
    frameRequests() {
      return window.murelFrameRequests;
    },
    async measure() {
      await settle();
      const problems = [];
      headerProblems(problems);
      noticeProblems(problems);
      marksProblems(problems);
      return problems;
    },
  };

  window.addEventListener("message", async ({ data }) => {
    if (data.step) {
      const result = await steps[data.step](data);
      await settle();
      parent.postMessage({ from: window.murelHost.label, done: data.ticket, result }, "*");
    }
  });
})();
