// Passes the player's keys, buttons, wheel steps and cursor on to the engine.
import { listen } from "../host";
import { buttonNames, keyName } from "../keys";

/** Sends a `runtime_engine_` command. */
export type Send = (command: string, payload: object) => void;

/** As the capture has it: the page sees the mouse while pointing, and the capture while aiming. */
export type InputMode = "paused" | "pointing" | "aiming";

const cursorIntervalMs = 8;
/**
 * Far longer than a busy page keeps an input waiting, and shorter than a page must hang before
 * the application lets go for it: an older press was made while this page hung.
 */
const staleInputMs = 1000;

/**
 * Once a hung page runs again, it takes the inputs that waited, the capture's buttons among them,
 * before it hears that everything was let go: a late press would touch the phone for a player who
 * had given up on it. A release always passes.
 */
export function isStale(event: Event): boolean {
  return event.timeStamp > 0 && performance.now() - event.timeStamp > staleInputMs;
}

export class InputForwarder {
  private mode: InputMode = "paused";
  private readonly held = new Set<string>();
  /** The buttons among them that the capture reported. */
  private readonly heldRaw = new Set<number>();
  private touching = false;
  private unsentCursor: { x: number; y: number } | null = null;
  private cursorTimer: number | null = null;

  constructor(private readonly stage: HTMLElement, private readonly send: Send) {
    addEventListener("keydown", (event) => this.key(event, true));
    addEventListener("keyup", (event) => this.key(event, false));
    stage.addEventListener("mousedown", (event) => this.mouseDown(event));
    addEventListener("mouseup", (event) => this.mouseUp(event));
    addEventListener("mousemove", (event) => this.mouseMove(event));
    addEventListener("wheel", (event) => this.pageWheel(event), { passive: false });
    addEventListener("contextmenu", (event) => event.preventDefault());
    type RawButton = { type: string; button: number; timestampMs: number };
    listen<RawButton>("murel://mapping-native-button", ({ type, button, timestampMs }) => {
      const down = type === "down";
      // Stamped in Unix milliseconds when the capture read it.
      if (!down || Date.now() - timestampMs <= staleInputMs) {
        this.rawButton(button, down);
      }
    });
    listen<{ deltaY: number }>("murel://mapping-native-wheel", ({ deltaY }) => this.wheel(deltaY));
  }

  setMode(mode: InputMode): void {
    this.mode = mode;
    if (mode !== "pointing") {
      this.unsentCursor = null;
      this.endTouch();
    }
    if (mode === "paused") {
      this.held.clear();
      this.heldRaw.clear();
      this.send("release", { scope: "all" });
    }
  }

  /** Only changes pass, so neither auto-repeat nor an edge that is reported twice does. */
  private edge(name: string | undefined, source: string, down: boolean): void {
    if (!name || this.mode === "paused" || this.held.has(name) === down) {
      return;
    }
    if (down) {
      this.held.add(name);
    } else {
      this.held.delete(name);
    }
    // A swipe may begin at the cursor.
    this.flushCursor();
    this.send("key", { keyName: name, source, down });
  }

  private key(event: KeyboardEvent, down: boolean): void {
    const closesWindow = event.altKey && event.code === "F4";
    if (this.mode === "paused" || event.defaultPrevented || closesWindow) {
      return;
    }
    event.preventDefault();
    if (!event.repeat && !(down && isStale(event))) {
      this.edge(keyName(event.code), "keyboard", down);
    }
  }

  private rawButton(button: number, down: boolean): void {
    if (down) {
      this.heldRaw.add(button);
    } else {
      this.heldRaw.delete(button);
    }
    this.edge(buttonNames[button], "mouse", down);
  }

  private mouseDown(event: MouseEvent): void {
    event.preventDefault();
    if (this.mode !== "pointing" || isStale(event)) {
      return;
    }
    this.unsentCursor = this.pointOf(event);
    this.flushCursor();
    if (event.button === 0 && !this.touching) {
      this.touching = true;
      this.send("cursor_tap", { kind: "down", ...this.pointOf(event) });
    }
    this.edge(buttonNames[event.button], "mouse", true);
  }

  private mouseUp(event: MouseEvent): void {
    // The back and forward buttons would otherwise navigate.
    event.preventDefault();
    // A web view in a process of its own also sees, later, the clicks that the capture reports.
    if (this.mode !== "aiming" || !this.heldRaw.has(event.button)) {
      this.releaseButton(event.button);
    }
  }

  private releaseButton(button: number): void {
    this.heldRaw.delete(button);
    if (button === 0) {
      this.endTouch();
    }
    this.edge(buttonNames[button], "mouse", false);
  }

  private mouseMove(event: MouseEvent): void {
    if (this.mode !== "pointing") {
      return;
    }
    // A release can get lost while the capture changes its mode.
    if (event.buttons === 0) {
      [...this.heldRaw].forEach((button) => this.releaseButton(button));
    }
    this.unsentCursor = this.pointOf(event);
    if (this.cursorTimer === null) {
      this.paceCursor();
    }
  }

  private paceCursor(): void {
    this.cursorTimer = this.unsentCursor && setTimeout(() => this.paceCursor(), cursorIntervalMs);
    this.flushCursor();
  }

  private flushCursor(): void {
    if (this.unsentCursor) {
      this.send("cursor_pos", this.unsentCursor);
      if (this.touching) {
        this.send("cursor_tap", { kind: "move", ...this.unsentCursor });
      }
      this.unsentCursor = null;
    }
  }

  private endTouch(): void {
    if (this.touching) {
      this.flushCursor();
      this.touching = false;
      this.send("cursor_tap", { kind: "up", x: 0, y: 0 });
    }
  }

  private pageWheel(event: WheelEvent): void {
    event.preventDefault();
    // While Shift is held, the web view reports the wheel as turning sideways.
    const delta = event.deltaY || (event.shiftKey ? event.deltaX : 0);
    if (this.mode === "pointing" && delta !== 0 && !isStale(event)) {
      this.wheel(delta);
    }
  }

  private wheel(deltaY: number): void {
    if (this.mode !== "paused") {
      this.send("wheel", { deltaY });
    }
  }

  /** In percent of the phone's screen. */
  private pointOf(event: MouseEvent): { x: number; y: number } {
    const { left, top, width, height } = this.stage.getBoundingClientRect();
    const percent = (part: number) => Math.min(Math.max(part * 100, 0), 100);
    return { x: percent((event.clientX - left) / width), y: percent((event.clientY - top) / height) };
  }
}
