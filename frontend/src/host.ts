// The page's side of the command channel: calls that are answered once, and events.

declare global {
  interface Window {
    /** Put there by the host before this script runs. */
    readonly murelHost: { readonly label: string; post(text: string): void };
  }
}

type Message =
  | { id: string; ok: unknown }
  | { id: string; error: unknown }
  | { event: string; payload: unknown };

interface Call {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

const calls = new Map<string, Call>();
const listeners = new EventTarget();
// A reply that was meant for this window's previous page must match no call of this one.
const pageId = Math.random().toString(36).slice(2);
let callCount = 0;

window.addEventListener("murel-message", (delivery) => {
  const message: Message = JSON.parse((delivery as CustomEvent<string>).detail);
  if ("event" in message) {
    listeners.dispatchEvent(new CustomEvent(message.event, { detail: message.payload }));
    return;
  }
  const call = calls.get(message.id);
  calls.delete(message.id);
  if ("ok" in message) {
    call?.resolve(message.ok);
  } else {
    call?.reject(message.error);
  }
});

/** "main", "mapping" or "native-probe". */
export const windowLabel = window.murelHost.label;

/** The host's web view names its system: every view on Windows says so, and none elsewhere does. */
export const onWindows = /\bWindows\b/.test(navigator.userAgent);

/** Commands reach the application in the order of the calls. Rejects with the command's error. */
export function invoke<T = null>(cmd: string, payload: object = {}): Promise<T> {
  return new Promise((resolve, reject) => {
    const id = `${pageId}-${++callCount}`;
    calls.set(id, { resolve: resolve as Call["resolve"], reject });
    window.murelHost.post(JSON.stringify({ id, cmd, payload }));
  });
}

export function listen<T>(event: string, handler: (payload: T) => void): void {
  listeners.addEventListener(event, (heard) => handler((heard as CustomEvent<T>).detail));
}

/** Sends an event to the page of another window. */
export function emitTo(target: string, event: string, payload: unknown = null): Promise<null> {
  return invoke("plugin:event|emit_to", { target, event, payload });
}
