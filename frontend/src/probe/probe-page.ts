// The probe's window: runs the raw-input probe and shows its figures.
import { box, fill, html } from "../dom";
import { failureNotice, failureOf } from "../failure";
import { invoke, listen } from "../host";
import { languageEvent, LanguageSwitch } from "../play-config";
import { texts, useLanguage } from "../texts";
import "./probe-page.css";

type Figure = keyof typeof texts.probeFigures;
type Stats = Record<Figure, number | boolean | number[] | null> & { active: boolean; hwnd: number };

const rates = [125, 250, 500, 1000, 2000, 4000, 8000];
// F8 frees the mouse in every window that takes it; Esc too, here, where no game needs it.
const freeMouseKeys = ["Escape", "F8"];
const refreshMs = 250;

function shown(value: Stats[Figure]): string {
  if (typeof value === "boolean") {
    return value ? texts.yes : texts.no;
  }
  return typeof value === "number" ? value.toFixed(0) : value?.join(", ") ?? "–";
}

function select(options: [string | number, string][], chosen: string | number): HTMLSelectElement {
  const option = ([value, label]: [string | number, string]) =>
    html("option", { value: String(value), selected: value === chosen }, label);
  return html("select", {}, ...options.map(option));
}

class ProbePage {
  private readonly mode = select(Object.entries(texts.probeModes), "state2");
  private readonly rate = select(
    rates.map((rate) => [rate, `${rate} Hz`]),
    1000,
  );
  private readonly countOnly = html("input", { type: "checkbox" });
  private readonly startButton = html("button", { className: "primary" }, texts.probeStart);
  private readonly settings = box("settings");
  private readonly area = box("area");
  private readonly figures = html("dl");
  private motion = [0, 0];
  private refreshTimer: number | null = null;
  // The rate that the last run reached: the host reads 0 once a run has stopped.
  private lastRate: number | null = null;
  // Replies may come out of order: a poll sent before Stop must not show the run again after it.
  private asked = 0;
  private latestShown = 0;

  start(): void {
    listen<{ dx: number; dy: number }>("murel://native-probe-motion", ({ dx, dy }) => {
      this.motion = [this.motion[0] + dx, this.motion[1] + dy];
    });
    addEventListener("keydown", (event) => {
      if (freeMouseKeys.includes(event.code)) {
        event.preventDefault();
        this.stop();
      }
    });
    // A captured mouse's clicks reach no element: the application says where the cursor was let go.
    listen<{ x: number; y: number }>("murel://native-probe-click", ({ x, y }) => {
      const target = document.elementFromPoint(x / devicePixelRatio, y / devicePixelRatio);
      if (target && this.startButton.contains(target)) {
        this.stop();
      }
    });
    addEventListener("blur", () => this.stop());
    // While this page hung, the application freed the mouse in its place.
    listen("murel://input-released", () => this.stop());
    this.startButton.onclick = () => (this.running ? this.stop() : this.run());
    // The main window's choice, while this one is open.
    listen<LanguageSwitch>(languageEvent, ({ language }) => {
      useLanguage(language);
      this.render();
    });
    this.render();
    this.startButton.focus();
  }

  private render(): void {
    for (const option of this.mode.options) {
      option.textContent = texts.probeModes[option.value as keyof typeof texts.probeModes];
    }
    fill(
      this.settings,
      this.mode,
      html("label", {}, texts.probeRate, this.rate),
      html("label", {}, this.countOnly, texts.probeCountOnly),
      this.startButton,
    );
    fill(
      document.body,
      html("h1", {}, texts.probeTitle),
      html("p", { className: "muted" }, texts.probeIntro),
      this.settings,
      this.area,
      this.figures,
    );
    this.showArea();
    this.show("native_probe_stats");
  }

  private run(): void {
    this.motion = [0, 0];
    this.refreshTimer ??= setInterval(() => this.show("native_probe_stats"), refreshMs);
    // First, since Stop moves into the area and the rows above it change.
    this.showArea();
    const { x, y, width, height } = this.area.getBoundingClientRect();
    const args = {
      mode: this.mode.value,
      clip: [x, y, width, height].map((side) => side * devicePixelRatio),
      flushHz: Number(this.rate.value),
      countOnly: this.countOnly.checked,
    };
    this.show("native_probe_start", { args });
  }

  private get running(): boolean {
    return this.refreshTimer !== null;
  }

  private stop(): void {
    if (this.refreshTimer !== null) {
      clearInterval(this.refreshTimer);
      this.refreshTimer = null;
      this.showArea();
      // The run's counters stay, and the confinement and the window in front are shown as they
      // are once it has stopped.
      this.show("native_probe_stop");
    }
  }

  private showArea(): void {
    const { running } = this;
    this.startButton.textContent = running ? texts.probeStop : texts.probeStart;
    this.area.classList.toggle("running", running);
    const keys = running ? [html("kbd", {}, "Esc"), html("kbd", {}, "F8")] : [];
    const focused = document.activeElement === this.startButton;
    fill(this.area, ...keys, running ? texts.freesMouse : texts.probeArea);
    // While it runs, Stop is where a cursor kept in the area can reach it.
    (running ? this.area : this.settings).append(this.startButton);
    if (focused) {
      this.startButton.focus();
    }
  }

  private show(command: string, payload: object = {}): void {
    const asked = ++this.asked;
    invoke<Stats>(command, payload).then(
      (stats) => {
        if (asked > this.latestShown) {
          this.latestShown = asked;
          this.showFigures({ ...stats, motion: this.motion });
        }
      },
      (error) => {
        this.stop();
        fill(this.area, failureNotice(failureOf(error)));
      },
    );
  }

  private showFigures(stats: Stats): void {
    // Until a run names this window the counters are an earlier window's, and nothing is compared
    // with this window; only the system's confinement is what holds now.
    const ran = stats.hwnd !== 0;
    if (stats.active) {
      this.lastRate = Number(stats.achievedHz);
    }
    const lastRun = !stats.active && this.lastRate !== null;
    const value = (figure: Figure) => {
      if (figure === "achievedHz" && lastRun) {
        return this.lastRate;
      }
      return ran || figure === "clipActual" ? stats[figure] : null;
    };
    const label = (figure: Figure) =>
      figure === "achievedHz" && lastRun ? texts.probeLastRunRate : texts.probeFigures[figure];
    const row = (figure: Figure) =>
      box("", html("dt", {}, label(figure)), html("dd", {}, shown(value(figure))));
    fill(this.figures, ...(Object.keys(texts.probeFigures) as Figure[]).map(row));
  }
}

export function startProbePage(): void {
  document.body.className = "probe-page";
  new ProbePage().start();
}
