// The choice of a profile: the example, a file, or one from the player's cloud library.
import { box, fill, html } from "../dom";
import { Failure, failureOf } from "../failure";
import { invoke } from "../host";
import { checkedProfile, exampleProfile, Fields, Profile, profileOfFile } from "../profile";
import { language, texts } from "../texts";
import { choice, titled } from "./choice";

interface Entry {
  key: string;
  name: string;
  origin: "fromFile" | "fromCloud";
  load(): Promise<Profile>;
}

export interface ProfileListener {
  chosen(): void;
  failed(failure: Failure): void;
}

async function fetchCloudProfile(profileId: string): Promise<Profile> {
  const { configData } = await invoke<{ configData: Fields | null }>("profile_get", {
    args: { profileId, language },
  });
  return checkedProfile({ config: configData, globalSettings: configData?.globalSettings });
}

export class ProfilePicker {
  readonly element = box("picker");
  private file: Entry | null = null;
  private cloud: Entry[] = [];
  /** None stands for the example, whose texts follow the language. */
  private chosen: { entry: Entry; profile: Profile } | null = null;
  /** The entry that is marked, which may still be loading. */
  private wanted: Entry | null = null;
  private loading = Promise.resolve();

  constructor(private readonly listener: ProfileListener) {}

  get name(): string {
    return this.chosen?.entry.name ?? texts.example;
  }

  get profile(): Profile {
    return this.chosen?.profile ?? exampleProfile();
  }

  /** Waits for the marked profile; false when it could not be loaded. */
  async settled(): Promise<boolean> {
    const { wanted } = this;
    await this.loading;
    return this.wanted === wanted;
  }

  /** The cloud is optional: when it does not answer, there is simply nothing more to choose from. */
  async offerCloudProfiles(): Promise<void> {
    const args = { language };
    try {
      // It only tells the client which further requests to sign.
      await invoke("session_bootstrap", { args }).catch(() => null);
      await invoke("session_ensure", { args });
      const listed = await invoke<{ id: string; name: string }[]>("profiles_list", { args });
      this.cloud = listed.map(({ id, name }) => ({
        key: `cloud-${id}`,
        name: name || id,
        origin: "fromCloud",
        load: () => fetchCloudProfile(id),
      }));
    } catch {
      return;
    }
    this.render();
  }

  render(): void {
    const row = (entry: Entry | null) =>
      choice(
        "profile",
        entry?.key ?? "example",
        entry === this.wanted,
        () => (this.loading = this.choose(entry)),
        ...titled(entry?.name ?? texts.example, texts[entry?.origin ?? "fromExample"]),
      );
    const input = html("input", { type: "file", accept: ".json,application/json", hidden: true });
    input.onchange = () => input.files?.[0] && this.openFile(input.files[0]);
    fill(
      this.element,
      box("choices scrolling", row(null), this.file && row(this.file), ...this.cloud.map(row)),
      html(
        "button",
        { type: "button", id: "open-file", className: "link", onclick: () => input.click() },
        texts.openFile,
      ),
      input,
    );
  }

  private async openFile(file: File): Promise<void> {
    try {
      const profile = profileOfFile(JSON.parse(await file.text()));
      this.file = { key: "file", name: file.name, origin: "fromFile", load: async () => profile };
      await this.choose(this.file);
    } catch (error) {
      // The browser's own errors have codes too, but numbers.
      const native = error instanceof Error || error instanceof DOMException;
      this.listener.failed(failureOf(native ? error.message : error, "profile_unreadable"));
    }
    this.render();
  }

  private async choose(entry: Entry | null): Promise<void> {
    this.wanted = entry;
    try {
      const chosen = entry && { entry, profile: await entry.load() };
      if (this.wanted === entry) {
        this.chosen = chosen;
        this.listener.chosen();
      }
    } catch (error) {
      if (this.wanted === entry) {
        this.wanted = this.chosen?.entry ?? null;
        this.listener.failed(failureOf(error));
        this.render();
      }
    }
  }
}
