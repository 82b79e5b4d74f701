// The play window: the phone's screen, with the mappings marked and the fingers drawn.
//
//   paused ──click, F8──▶ pointing ◀──the engine's aiming mode──▶ aiming
//      ▲──────── F8, the focus lost, the page hung ─────────────────┘
//   any ──the session lost──▶ ended: nothing to resume, only what went and what to do
import { box, fill, html } from "../dom";
import {
  endsSession,
  Failure,
  failureNotice,
  failureOf,
  portFailure,
  portOf,
  sessionFailure,
} from "../failure";
import { emitTo, invoke, listen } from "../host";
import { keepLabelsInside, marks } from "../marks";
import type { Profile } from "../profile";
import {
  configEvent,
  languageEvent,
  LanguageSwitch,
  playBarHeight,
  PlayConfig,
  readyEvent,
} from "../play-config";
import { texts, useLanguage } from "../texts";
import { resizeBorders, titleBar } from "../window-frame";
import { InputForwarder, InputMode, isStale } from "./input";
import { Trails } from "./trails";
import "./play-page.css";

interface RecoilState {
  index: number;
  size: number;
}

/** Never passed on to the engine, so that no profile can take it. */
const freeMouseKey = "F8";
const flushHz = 1000;
const resizeSettleMs = 300;
// Enough of the profile's and the phone's names to tell them apart.
const leastTitleWidth = 60;

/** How much the header leaves out, so that what it shows is whole in a narrow window. */
const headerForms = ["whole", "keyOnly", "shortest"] as const;
type HeaderForm = (typeof headerForms)[number];

class PlayPage {
  private readonly trails = new Trails();
  private readonly stage = box("stage");
  private readonly title = html("span", { className: "muted grow" });
  private header: HTMLElement | null = null;
  private readonly status = box("status");
  private readonly hint = box("hint");
  private readonly overlay = box("overlay");
  private readonly input: InputForwarder;

  private loaded = false;
  private paused = true;
  private aiming = false;
  /** The phone, or the board, went during play: touches reach nobody until the player plays anew. */
  private sessionLost = false;
  private recoil: RecoilState | null = null;
  private failure: Failure | null = null;
  private resizeTimer = 0;
  /** The least width at which the header says everything, the title whole. */
  private wholeHeaderWidth = 0;
  private profileName: string;
  /** As drawn: the built-in profile's descriptions follow the language. */
  private drawnProfile: Profile;

  constructor(private readonly config: PlayConfig) {
    this.profileName = config.profileName;
    this.drawnProfile = config.profile;
    // Before the forwarder's own listener, which passes over a key that was taken.
    addEventListener("keydown", (event) => {
      if (event.code === freeMouseKey) {
        event.preventDefault();
        // One that waited out a hang was meant for the play that the application let go of then.
        if (!event.repeat && !isStale(event)) {
          this.setPaused(!this.paused);
        }
      }
    });
    this.input = new InputForwarder(this.stage, (command, payload) =>
      this.call(`runtime_engine_${command}`, payload),
    );
  }

  private get mode(): InputMode {
    return this.paused ? "paused" : this.aiming ? "aiming" : "pointing";
  }

  async start(): Promise<void> {
    this.build();
    this.listenToApplication();
    this.overlay.onclick = () => this.setPaused(false);
    addEventListener("blur", () => this.setPaused(true));
    addEventListener("resize", () => this.followResize());
    await this.loadEngine().catch((error) => this.fail(failureOf(error)));
    // Which also fits the window's width to the header.
    this.render();
    await invoke("plugin:window|show");
    await invoke("plugin:window|set_focus");
    if (document.hasFocus()) {
      this.setPaused(false);
    } else {
      addEventListener("focus", () => this.setPaused(false), { once: true });
    }
  }

  private async loadEngine(): Promise<void> {
    const { profile, screen, orientation } = this.config;
    await invoke("runtime_engine_start");
    await invoke("runtime_engine_set_orientation", { orientation });
    await invoke("runtime_engine_load", {
      payload: { ...profile, deviceWidth: screen.width, deviceHeight: screen.height },
    });
    this.loaded = true;
    // Play goes on without them.
    const lost = (error?: unknown) => {
      this.failure ??= { code: "trail_stream_failed", message: error ? String(error) : undefined };
      this.render();
    };
    await this.trails.connect(lost).catch(lost);
  }

  private listenToApplication(): void {
    listen<boolean>("murel://engine-aiming", (on) => {
      this.aiming = on;
      if (!this.paused) {
        this.applyMode();
      }
      this.render();
    });
    listen<RecoilState | null>("murel://engine-recoil", (recoil) => {
      this.recoil = recoil;
      this.render();
    });
    listen<Failure>("murel://hid-session", (failure) => {
      if (!endsSession(failure)) {
        return;
      }
      this.sessionLost = true;
      this.fail(sessionFailure(failure, this.config.session));
    });
    // While this page hung, the application let go of its keys and the mouse, as a lost focus does.
    listen("murel://input-released", () => this.setPaused(true));
  }

  private call(command: string, payload: object = {}): void {
    invoke(command, payload).catch((error) => this.fail(failureOf(error)));
  }

  private fail(failure: Failure): void {
    this.failure = failure;
    this.setPaused(true);
    this.render();
  }

  private setPaused(paused: boolean): void {
    if (paused === this.paused || !this.loaded || (!paused && this.sessionLost)) {
      return;
    }
    this.paused = paused;
    if (!paused) {
      this.reattach();
    }
    this.applyMode();
    this.render();
  }

  /** The closing of any other window has detached the engine and ended the session. */
  private reattach(): void {
    const { session } = this.config;
    this.call("runtime_engine_start");
    if (session) {
      invoke("hid_session_start", { args: session }).catch(async (error) => {
        if (error !== "session_already_running") {
          this.fail(await portFailure(error, portOf(session)));
        }
      });
    }
  }

  private applyMode(): void {
    this.input.setMode(this.mode);
    if (this.paused) {
      this.call("mapping_native_capture_stop");
      return;
    }
    const area = this.stage.getBoundingClientRect();
    const clip = [area.x, area.y, area.width, area.height].map((side) => side * devicePixelRatio);
    const mode = this.aiming ? "state2" : "state1";
    this.call("mapping_native_capture_start", { args: { mode, clip, flushHz } });
  }

  private followResize(): void {
    this.fitStage();
    this.fitHeader();
    this.trails.redraw();
    if (!this.paused) {
      this.applyMode();
    }
    clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => this.fitWidth(), resizeSettleMs);
  }

  /**
   * The phone's aspect, but never narrower than the header whole: an upright phone's would cut the
   * profile's name and leave out the hint's words.
   */
  private fitWidth(): void {
    const stageHeight = innerHeight - playBarHeight;
    const phoneWidth = (this.config.screen.width / this.config.screen.height) * stageHeight;
    const width = Math.max(phoneWidth, this.wholeHeaderWidth);
    if (Math.abs(width - innerWidth) > 2 && width <= screen.availWidth && stageHeight > 0) {
      this.call("mapping_window_resize", { args: { aspect: width / stageHeight } });
    }
  }

  private fitStage(): void {
    const { width, height } = this.config.screen;
    const scale = Math.min(innerWidth / width, (innerHeight - playBarHeight) / height);
    this.stage.style.width = `${Math.round(width * scale)}px`;
    this.stage.style.height = `${Math.round(height * scale)}px`;
  }

  /** The main window's choice, while this one plays. */
  followLanguage({ language, profileName, profile }: LanguageSwitch): void {
    useLanguage(language);
    this.profileName = profileName;
    this.drawnProfile = profile;
    this.renderTitle();
    this.drawMarks();
    this.render();
    this.fitWidth();
  }

  private renderTitle(): void {
    const { profileName } = this;
    const { phoneName, session } = this.config;
    // Without a phone, its name is only the choice's, in the language of the moment.
    const phone = session ? phoneName : texts.noPhone;
    this.title.textContent = this.title.title = `${profileName} · ${phone}`;
  }

  private build(): void {
    const { title } = this;
    this.renderTitle();
    this.header = titleBar(["minimize", "close"], title, this.status, this.hint);
    fill(
      document.body,
      this.header,
      html("main", {}, this.stage, this.overlay),
      resizeBorders(),
    );
    this.drawMarks();
    this.fitStage();
  }

  private drawMarks(): void {
    const drawing = marks(this.drawnProfile, this.config.screen);
    fill(this.stage, drawing, this.trails.canvas);
    keepLabelsInside(drawing);
  }

  private render(): void {
    const { sessionLost } = this;
    document.body.className = `play-page ${this.mode}${sessionLost ? " ended" : ""}`;
    this.fitHeader();
    const resumable = this.paused && this.loaded && !sessionLost;
    fill(
      this.overlay,
      sessionLost && html("h2", {}, texts.playEnded),
      resumable && html("h2", {}, texts.paused),
      resumable && html("p", {}, texts.resume(freeMouseKey)),
      this.failure && failureNotice(this.failure),
      // Where the player looks before play and while paused; in play it would cover the marks. Moot
      // once no session is left.
      resumable && this.noteNotice(),
    );
  }

  private noteNotice(): HTMLElement | null {
    const { note } = this.config;
    const notice = note && failureNotice(note);
    notice?.classList.add("note");
    return notice;
  }

  /** The first form that leaves the title room, or else the shortest. */
  private fitHeader(): void {
    const wholeWidth = this.measureWholeHeader();
    // A header that grew once the window had its width, such as by a status that came later,
    // needs a wider window too.
    const grew = wholeWidth > this.wholeHeaderWidth;
    this.wholeHeaderWidth = wholeWidth;
    for (const form of headerForms) {
      this.renderHeader(form);
      if (this.title.clientWidth >= Math.min(this.title.scrollWidth, leastTitleWidth)) {
        break;
      }
    }
    if (grew) {
      this.fitWidth();
    }
  }

  private measureWholeHeader(): number {
    const { header, title } = this;
    const last = header?.lastElementChild;
    if (!header || !last) {
      return 0;
    }
    this.renderHeader("whole");
    // At its own width, neither grown nor shrunk, the others beside it as they are.
    title.style.flex = "none";
    const width = Math.ceil(last.getBoundingClientRect().right - header.getBoundingClientRect().left);
    title.style.flex = "";
    return width;
  }

  private renderHeader(form: HeaderForm): void {
    const { recoil } = this;
    const badge = (text: string, on: boolean, shortText = text) =>
      html(
        "span",
        { className: on ? "badge on" : "badge", title: text },
        form === "shortest" ? shortText : text,
      );
    // The last level is "off".
    const recoilOn = recoil !== null && recoil.index < recoil.size - 1;
    const recoilBadge =
      recoil &&
      (recoilOn
        ? badge(
            texts.recoilLevel(recoil.index + 1, recoil.size - 1),
            true,
            `${recoil.index + 1}/${recoil.size - 1}`,
          )
        : badge(texts.recoilOff, false, texts.recoilOffShort));
    this.header?.classList.toggle("shortest", form === "shortest");
    fill(
      this.status,
      recoilBadge,
      // The engine may still be in its aiming mode, but no mouse aims while play is paused or over.
      badge(this.mode === "aiming" ? texts.aimingMode : texts.cursorMode, this.mode === "aiming"),
    );
    const words = this.paused ? texts.mouseIsFree : texts.freesMouse;
    fill(
      this.hint,
      !this.paused && html("kbd", { title: words }, freeMouseKey),
      form === "whole" && words,
    );
  }
}

export function startPlayPage(): void {
  let page: PlayPage | null = null;
  listen<PlayConfig>(configEvent, (config) => {
    if (!page) {
      useLanguage(config.language);
      page = new PlayPage(config);
      void page.start();
    }
  });
  listen<LanguageSwitch>(languageEvent, (chosen) => page?.followLanguage(chosen));
  void emitTo("main", readyEvent);
}
