// What the main window hands to the play window, once that says it is ready.
import type { Orientation, Profile, Size } from "./profile";
import type { Language } from "./texts";

export const readyEvent = "murel://mapping-ready";
export const configEvent = "murel://mapping-config";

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
}
