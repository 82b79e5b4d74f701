// The main window: the player chooses a profile, an orientation and a phone, and presses Play.
import { box, fill, html, icon } from "../dom";
import { endsSession, Failure, failureNotice, failureOf, Remedy, sessionFailure } from "../failure";
import { emitTo, invoke, listen } from "../host";
import { keepLabelsInside, legend, marks } from "../marks";
import { configEvent, languageEvent, playBarHeight, PlayConfig, readyEvent } from "../play-config";
import { isLandscape, Orientation, screenSize, Size, statedSize } from "../profile";
import { recall, remember } from "../settings";
import { chooseLanguage, Language, language, languages, texts } from "../texts";
import { resizeBorders, titleBar } from "../window-frame";
import { choice } from "./choice";
import { FirmwareUpdate } from "./firmware-update";
import { PhonePicker } from "./phone-picker";
import { ProfilePicker } from "./profile-picker";
import "./main-page.css";

// The short stroke is the phone's earpiece.
const orientationIcons: Record<Orientation, string> = {
  landscapeLeft: "M1 4.5h14v7H1zM3 7v2",
  landscapeRight: "M1 4.5h14v7H1zM13 7v2",
  portrait: "M4.5 1h7v14h-7zM7 3h2",
  portraitInverted: "M4.5 1h7v14h-7zM7 13h2",
};
const orientations = Object.keys(orientationIcons) as Orientation[];

/**
 * What a failure was about: it goes when the player changes one, or, for the end of a session,
 * whose remedy is to close the play window, once that window has gone.
 */
type Cause = "phone" | "orientation" | "playWindow";

/** In the phone's aspect, as large as leaves some of the desktop around it. */
function playWindowSize(phone: Size): Size {
  const scale = Math.min(
    Math.min(screen.availWidth * 0.85, 1280) / phone.width,
    (screen.availHeight * 0.85 - playBarHeight) / phone.height,
  );
  return {
    width: Math.max(Math.round(phone.width * scale), 1),
    height: Math.round(phone.height * scale) + playBarHeight,
  };
}

class MainPage {
  private readonly profiles = new ProfilePicker({
    chosen: () => this.adoptProfile(),
    failed: (failure) => this.setFailure(failure),
  });
  private readonly phones = new PhonePicker(() => this.changed("phone"));
  private readonly firmware = new FirmwareUpdate(() => this.followFlash());
  private orientation = orientations.find((one) => one === recall("orientation")) ?? orientations[0];
  private state: "idle" | "connecting" | "playing" | "flashing" = "idle";
  private config: PlayConfig | null = null;
  // Set when the play window goes, also while the page still connects.
  private playWindowGone = false;
  // The phone or the board went during play: the play window is left only to say so.
  private sessionEnded = false;
  private failure: Failure | null = null;
  // What the player can do about the failure at once.
  private remedies: Remedy[] = [];
  // The failure is only what the player should hear while play goes on.
  private failureIsNote = false;
  private failureAbout: Cause[] = [];

  private readonly choices = html("fieldset");
  private readonly orientationChoices = box("choices tiles");
  private readonly actions = box("actions");
  private readonly preview = html("section", { className: "preview" });

  async start(): Promise<void> {
    listen(readyEvent, () => this.config && void emitTo("mapping", configEvent, this.config));
    listen("murel://mapping-window", () => {
      this.playWindowGone = true;
      this.changed("playWindow");
      // Not while a flash that closed the play window runs.
      if (this.state === "playing") {
        this.setState("idle");
      }
    });
    // Before the play window goes: the player hears why, and that Play starts again.
    listen<string>("murel://page-ended", (label) => {
      if (label === "mapping") {
        this.setFailure({ code: "play_page_ended" });
      }
    });
    listen<Failure>("murel://hid-session", (failure) => {
      if (endsSession(failure)) {
        this.sessionEnded = true;
        this.setFailure(sessionFailure(failure, this.config?.session ?? null), [
          "phone",
          "playWindow",
        ]);
      }
    });
    this.render();
    this.adoptProfile();
    document.getElementById("play")?.focus();
    await invoke("plugin:window|show");
    void this.profiles.offerCloudProfiles();
    await this.phones.watchDevices();
  }

  private adoptProfile(): void {
    const size = statedSize(this.profiles.profile);
    if (size && size.width > size.height !== isLandscape(this.orientation)) {
      this.orientation = isLandscape(this.orientation) ? "portrait" : "landscapeLeft";
    }
    this.setFailure(null);
    this.renderOrientations();
    this.renderPreview();
  }

  /** With `screenOnly`, the touches are only drawn, whichever phone is chosen. */
  private async play(screenOnly = false): Promise<void> {
    this.failure = null;
    this.failureIsNote = false;
    this.failureAbout = [];
    this.remedies = [];
    this.firmware.forget();
    this.sessionEnded = false;
    this.setState("connecting");
    if (!(await this.profiles.settled())) {
      this.setState("idle");
      return;
    }
    const { profile, name: profileName } = this.profiles;
    const { orientation } = this;
    const size = screenSize(profile, orientation);
    let session = null;
    const about: Cause[] = screenOnly ? [] : ["phone"];
    try {
      const connected = screenOnly ? { session: null, notice: null } : await this.phones.connect();
      session = connected.session;
      const phoneName = screenOnly ? texts.noPhone : this.phones.name;
      this.config = {
        language,
        profileName,
        profile,
        orientation,
        screen: size,
        phoneName,
        session,
        note: connected.notice,
      };
      this.playWindowGone = false;
      // The play window's size comes from the orientation.
      about.push("orientation");
      await invoke("mapping_window_open", { args: playWindowSize(size) });
      const { notice } = connected;
      const port = this.phones.bridgePort;
      this.failure = notice;
      this.failureIsNote = true;
      this.failureAbout = ["phone"];
      this.remedies = notice && port ? await this.updateRemedies(notice, port) : [];
      // The window may have gone meanwhile, and the session with it.
      this.setState(this.playWindowGone ? "idle" : "playing");
    } catch (error) {
      // Otherwise it is the play window's closing that ends the session.
      if (session) {
        await invoke("hid_session_stop");
      }
      this.failure = failureOf(error);
      this.failureIsNote = false;
      this.failureAbout = about;
      const port = session || screenOnly ? null : this.phones.bridgePort;
      this.remedies = port ? await this.bridgeRemedies(this.failure, port) : [];
      this.setState("idle");
    }
  }

  /** When the bridge board cannot serve, the touches can still be watched on screen. */
  private async bridgeRemedies(failure: Failure, port: string): Promise<Remedy[]> {
    const playOnScreen = {
      label: () => texts.playOnScreen,
      run: () => this.state === "idle" && void this.play(true),
    };
    return [...(await this.updateRemedies(failure, port)), playOnScreen];
  }

  /** The update, for firmware that is too old, where this installation carries newer firmware. */
  private async updateRemedies(failure: Failure, port: string): Promise<Remedy[]> {
    const tooOld = ["bridge_firmware_too_old", "bridge_app_link_too_old"].includes(failure.code);
    if (!tooOld || !(await this.firmware.available())) {
      return [];
    }
    const update = async () => {
      // Flashing ends the session: the play window would be left playing to nobody.
      if (this.state === "playing") {
        await invoke("mapping_window_close").catch(() => null);
      }
      void this.firmware.start(port);
    };
    return [{ label: () => texts.updateFirmware, run: () => void update() }];
  }

  private followFlash(): void {
    if (this.firmware.running) {
      this.failure = null;
      this.failureIsNote = false;
      this.remedies = [];
      this.setState("flashing");
    } else if (this.state === "flashing") {
      this.failure = this.firmware.failure;
      this.failureIsNote = false;
      this.failureAbout = ["phone"];
      this.setState("idle");
    }
  }

  private submit(event: Event): void {
    event.preventDefault();
    if (this.state === "playing") {
      invoke("mapping_window_close").catch((error) => this.setFailure(failureOf(error)));
    } else if (this.state === "idle") {
      void this.play();
    }
  }

  private setState(state: MainPage["state"]): void {
    this.state = state;
    this.choices.disabled = state !== "idle";
    this.renderActions();
  }

  private setFailure(failure: Failure | null, about: Cause[] = []): void {
    this.failure = failure;
    this.failureIsNote = false;
    this.failureAbout = about;
    this.remedies = [];
    this.renderActions();
  }

  /** The player chose another phone or orientation: what was said of the old one is old. */
  private changed(cause: Cause): void {
    if (cause === "phone" && this.firmware.done) {
      // Of the board that was flashed.
      this.firmware.forget();
      this.renderActions();
    }
    if (this.failureAbout.includes(cause)) {
      this.setFailure(null);
    }
  }

  private render(): void {
    const languageButton = (chosen: Language) =>
      html(
        "button",
        {
          id: `language-${chosen}`,
          className: chosen === language ? "language current" : "language",
          onclick: () => {
            chooseLanguage(chosen);
            this.render();
            // The play window follows, and one that opens anew starts in it. While one is open,
            // the profile cannot be changed.
            const { name: profileName, profile } = this.profiles;
            if (this.config) {
              this.config = { ...this.config, language: chosen, profileName, profile };
            }
            for (const window of ["mapping", "native-probe"]) {
              void emitTo(window, languageEvent, { language: chosen, profileName, profile });
            }
          },
        },
        languages[chosen].languageName,
      );
    const step = (title: string, content: HTMLElement) =>
      html("section", {}, html("h2", {}, title), content);
    fill(
      this.choices,
      step(texts.profile, this.profiles.element),
      step(texts.orientation, this.orientationChoices),
      step(texts.phone, this.phones.element),
    );
    fill(
      document.body,
      titleBar(
        ["minimize", "maximize", "close"],
        html("h1", {}, "Murel"),
        html("span", { className: "muted grow" }, texts.tagline),
        ...(Object.keys(languages) as Language[]).map(languageButton),
      ),
      html(
        "main",
        {},
        html(
          "form",
          { onsubmit: (event) => this.submit(event) },
          box("steps", this.choices),
          this.actions,
        ),
        this.preview,
      ),
      resizeBorders(),
    );
    this.profiles.render();
    this.phones.render();
    this.renderOrientations();
    this.renderActions();
    this.renderPreview();
  }

  private renderOrientations(): void {
    const tile = (orientation: Orientation) => {
      const choose = () => {
        this.orientation = orientation;
        remember("orientation", orientation);
        this.changed("orientation");
        this.renderPreview();
      };
      const content = [icon(orientationIcons[orientation]), texts.orientations[orientation]];
      return choice("orientation", orientation, orientation === this.orientation, choose, ...content);
    };
    fill(this.orientationChoices, ...orientations.map(tile));
  }

  private renderActions(): void {
    const label = {
      idle: texts.play,
      connecting: texts.connecting,
      playing: this.sessionEnded ? texts.closePlayWindow : texts.stop,
      flashing: texts.play,
    };
    const openProbe = () =>
      invoke("native_probe_window_open").catch((error) => this.setFailure(failureOf(error)));
    this.actions.classList.toggle("note", this.failureIsNote);
    fill(
      this.actions,
      this.failure && failureNotice(this.failure, this.remedies),
      this.firmware.element(),
      html(
        "button",
        {
          id: "play",
          className: `primary ${this.state}`,
          disabled: this.state === "flashing",
          // The second click of a double click is the same press: it must not stop what the first
          // started, however quickly the play window came.
          onclick: (event) => {
            if (event.detail > 1) {
              event.preventDefault();
            }
          },
        },
        label[this.state],
      ),
      html(
        "button",
        {
          type: "button",
          id: "open-probe",
          className: "link",
          disabled: this.state !== "idle",
          onclick: openProbe,
        },
        texts.openProbe,
      ),
    );
  }

  private renderPreview(): void {
    const { profile, name } = this.profiles;
    const size = screenSize(profile, this.orientation);
    this.preview.classList.toggle("upright", !isLandscape(this.orientation));
    const drawing = marks(profile, size);
    fill(
      this.preview,
      html("h2", {}, name, html("small", {}, `${size.width} × ${size.height}`)),
      box("phone", drawing),
      legend(profile),
    );
    keepLabelsInside(drawing);
  }
}

export function startMainPage(): void {
  document.body.className = "main-page";
  void new MainPage().start();
}
