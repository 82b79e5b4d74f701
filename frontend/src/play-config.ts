// What the main window hands to the play window, once that says it is ready.
import type { Failure } from "./failure";
import type { Orientation, Profile, Size } from "./profile";
import type { Language } from "./texts";

export const readyEvent = "murel://mapping-ready";
export const configEvent = "murel://mapping-config";
/** The main window's choice of language, which the play window and the mouse test follow. */
export const languageEvent = "murel://mapping-language";

/** With the names that are the application's own, such as the built-in profile's, in it. */
export interface LanguageSwitch {
  language: Language;
  profileName: string;
  profile: Profile;
}

/** The application has the same figure, for `mapping_window_resize`. */
export const playBarHeight = 28;

/** The arguments of `hid_session_start`. */
export interface Session {
  deviceSelector: string;
  devices: string[];
  transport: { kind: "aoa" } | { kind: "serial"; port: string };
}

export interface PlayConfig {
  language: Language;
  profileName: string;
  profile: Profile;
  orientation: Orientation;
  screen: Size;
  phoneName: string;
  /** Already started; none when there is no phone. */
  session: Session | null;
  /** What the player should hear while playing, such as what the board's firmware lacks. */
  note: Failure | null;
}
