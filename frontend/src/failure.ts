// A failure as the player sees it: a plain sentence. The code and its detail, which support would
// ask for, stay in the log and on the element, out of the player's sight.
import { box, html } from "./dom";
import { invoke } from "./host";
import type { Session } from "./play-config";
import { texts } from "./texts";

export interface Failure {
  code: string;
  /** Untranslated. */
  message?: string;
}

/**
 * From what a command rejected with: "code", "code: detail" or an object with a code. `fallback` is
 * the code of an error that has none.
 */
export function failureOf(error: unknown, fallback = "internal_error"): Failure {
  if (typeof error === "object" && error !== null && "code" in error) {
    return error as Failure;
  }
  const coded = /^([a-z0-9]+(?:_[a-z0-9]+)+)(?:: (.*))?$/s.exec(String(error));
  return coded ? { code: coded[1], message: coded[2] } : { code: fallback, message: String(error) };
}

/**
 * Of a command on a bridge board's port. A port that cannot be opened may not exist at all,
 * mistyped or unplugged, or the player may lack the right to it, and then the player needs to hear
 * that rather than what else keeps a port closed.
 */
export async function portFailure(error: unknown, port: string | null): Promise<Failure> {
  const failure = failureOf(error);
  if (failure.code !== "serial_open_failed" || port === null) {
    return failure;
  }
  if (failure.message === "permission_denied") {
    return { code: "port_not_permitted", message: port };
  }
  const ports = await invoke<{ port: string }[]>("hid_serial_ports_detail").catch(() => null);
  // Windows ignores the case of a port's name.
  const named = (listed: { port: string }) => listed.port.toUpperCase() === port.toUpperCase();
  return ports && !ports.some(named) ? { code: "port_not_found", message: port } : failure;
}

/**
 * Whether an event of the HID session says that the session itself ended. The others tell of one of
 * the HID stream's clients, which goes while the player's session goes on.
 */
export function endsSession(failure: Failure): boolean {
  return failure.code === "runtime_device_lost" || failure.code === "hid_send_failed";
}

/**
 * Of a session that ended during play. On a bridge board's port the phone stays on the board: the
 * board is what went, or what no longer takes the touches.
 */
export function sessionFailure(failure: Failure, session: Session | null): Failure {
  const onBoard: Record<string, string> = {
    runtime_device_lost: "bridge_lost",
    hid_send_failed: "bridge_send_failed",
  };
  const code = session && portOf(session) !== null ? onBoard[failure.code] : undefined;
  if (!code) {
    return failure;
  }
  const { message } = failure;
  return { code, message: message ? `${failure.code}: ${message}` : failure.code };
}

/** The bridge board's port of a session, if it has one. */
export function portOf(session: Session): string | null {
  return session.transport.kind === "serial" ? session.transport.port : null;
}

/** What the player can do about it at once. Its label is in the language of the moment. */
export interface Remedy {
  label(): string;
  run(): void;
}

/** The code and its detail, for whoever looks into the page; the player reads only the sentence. */
export const codeAttribute = "data-code";

export function failureNotice(failure: Failure, remedies: Remedy[] = []): HTMLElement {
  const notice = box(
    "notice",
    html("p", {}, texts.failures[failure.code] ?? texts.unknownFailure),
    remedies.length > 0 &&
      box(
        "remedies",
        ...remedies.map(({ label, run }) =>
          html("button", { type: "button", className: "remedy", onclick: run }, label()),
        ),
      ),
  );
  notice.setAttribute("role", "alert");
  const { code, message } = failure;
  notice.setAttribute(codeAttribute, message ? `${code}: ${message}` : code);
  return notice;
}
