// Profiles name keys as Android does. Keys are told by their place, so W is W on every layout.
import { texts } from "./texts";

/** By the number that both the browser and the native capture give a button. */
export const buttonNames = [
  "BUTTON_PRIMARY",
  "BUTTON_TERTIARY",
  "BUTTON_SECONDARY",
  "BUTTON_BACK",
  "BUTTON_FORWARD",
];

/** Any other is the browser's name in capitals: "ShiftLeft" is SHIFT_LEFT. */
const irregular: Record<string, string> = {
  ArrowUp: "DPAD_UP",
  ArrowDown: "DPAD_DOWN",
  ArrowLeft: "DPAD_LEFT",
  ArrowRight: "DPAD_RIGHT",
  Backquote: "GRAVE",
  Backspace: "DEL",
  BracketLeft: "LEFT_BRACKET",
  BracketRight: "RIGHT_BRACKET",
  ContextMenu: "MENU",
  ControlLeft: "CTRL_LEFT",
  ControlRight: "CTRL_RIGHT",
  Delete: "FORWARD_DEL",
  End: "MOVE_END",
  Equal: "EQUALS",
  Home: "MOVE_HOME",
  NumpadDecimal: "NUMPAD_DOT",
  NumpadEqual: "NUMPAD_EQUALS",
  OSLeft: "META_LEFT",
  OSRight: "META_RIGHT",
  Pause: "BREAK",
  PrintScreen: "SYSRQ",
  Quote: "APOSTROPHE",
};

/** From a keyboard event's `code`. */
export function keyName(code: string): string {
  const words = code.replace(/^(Key|Digit)/, "").replace(/([a-z])([A-Z0-9])/g, "$1_$2");
  return `KEYCODE_${irregular[code] ?? words.toUpperCase()}`;
}

const printed = new Map([
  ["DPAD_UP", "↑"],
  ["DPAD_DOWN", "↓"],
  ["DPAD_LEFT", "←"],
  ["DPAD_RIGHT", "→"],
  ["GRAVE", "`"],
  ["ESCAPE", "Esc"],
  ["DEL", "Backspace"],
  ["FORWARD_DEL", "Delete"],
  ["SHIFT_LEFT", "Shift"],
  ["CTRL_LEFT", "Ctrl"],
  ["ALT_LEFT", "Alt"],
]);

/** What the player would call the key. */
export function keyLabel(name: string): string {
  const bare = name.replace(/^KEYCODE_/, "");
  const known = texts.keys[name] ?? printed.get(bare);
  return typeof known === "string"
    ? known
    : bare.charAt(0) + bare.slice(1).toLowerCase().replace(/_/g, " ");
}
