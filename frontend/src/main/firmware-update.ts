// Writes the bundled firmware to a bridge board whose firmware is too old, and follows the flash
// until the board has rebooted.
import { html } from "../dom";
import { Failure, failureOf } from "../failure";
import { invoke, listen } from "../host";
import { texts } from "../texts";

interface FlashEvent {
  kind: "log" | "progress" | "done";
  success: boolean;
  progress: number;
}

export type FlashState =
  | { kind: "none" }
  | { kind: "running"; progress: number }
  | { kind: "done" }
  | { kind: "failed"; failure: Failure };

export class FirmwareUpdate {
  private state: FlashState = { kind: "none" };

  constructor(private readonly changed: () => void) {
    listen<FlashEvent>("murel://firmware-flash", (event) => this.follow(event));
  }

  get running(): boolean {
    return this.state.kind === "running";
  }

  get done(): boolean {
    return this.state.kind === "done";
  }

  /** Whether this installation carries a firmware image and the tool to write it. */
  available(): Promise<boolean> {
    return invoke<boolean>("firmware_available").catch(() => false);
  }

  async start(port: string): Promise<void> {
    this.set({ kind: "running", progress: 0 });
    try {
      await invoke("firmware_flash", { port });
    } catch (error) {
      this.set({ kind: "failed", failure: failureOf(error) });
    }
  }

  forget(): void {
    this.state = { kind: "none" };
  }

  /** What the player sees of it, if anything. */
  element(): HTMLElement | null {
    const { state } = this;
    switch (state.kind) {
      case "running":
        return html(
          "p",
          { className: "flash" },
          texts.flashing(Math.round(state.progress * 100)),
          html("progress", { max: 1, value: state.progress }),
        );
      case "done":
        return html("p", { className: "flash" }, texts.flashed);
      default:
        return null;
    }
  }

  /** A flash that failed, for the page's notice. */
  get failure(): Failure | null {
    return this.state.kind === "failed" ? this.state.failure : null;
  }

  private follow(event: FlashEvent): void {
    if (!this.running) {
      return;
    }
    if (event.kind === "progress") {
      this.set({ kind: "running", progress: event.progress });
    } else if (event.kind === "done") {
      this.set(
        event.success ? { kind: "done" } : { kind: "failed", failure: { code: "firmware_flash_failed" } },
      );
    }
  }

  private set(state: FlashState): void {
    this.state = state;
    this.changed();
  }
}
