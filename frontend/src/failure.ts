// A failure as the player sees it: a plain sentence, with the code that support would ask for.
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
 * Of a command on a bridge board's port. A port that cannot be opened may not exist at all, mistyped
 * or unplugged, and then the player needs to hear that rather than what else keeps a port closed.
 */
export async function portFailure(error: unknown, port: string | null): Promise<Failure> {
  const failure = failureOf(error);
  if (failure.code !== "serial_open_failed" || port === null) {
    return failure;
  }
  const ports = await invoke<{ port: string }[]>("hid_serial_ports_detail").catch(() => null);
  // Windows ignores the case of a port's name.
  const named = (listed: { port: string }) => listed.port.toUpperCase() === port.toUpperCase();
  return ports && !ports.some(named) ? { code: "port_not_found", message: port } : failure;
}

/** The bridge board's port of a session, if it has one. */
export function portOf(session: Session): string | null {
  return session.transport.kind === "serial" ? session.transport.port : null;
}

/** What the player can do about it at once. */
export interface Remedy {
  label: string;
  run(): void;
}

export function failureNotice(failure: Failure, remedies: Remedy[] = []): HTMLElement {
  const notice = box(
    "notice",
    html("p", {}, texts.failures[failure.code] ?? texts.unknownFailure),
    html("code", {}, failure.message ? `${failure.code}: ${failure.message}` : failure.code),
    remedies.length > 0 &&
      box(
        "remedies",
        ...remedies.map(({ label, run }) =>
          html("button", { type: "button", className: "remedy", onclick: run }, label),
        ),
      ),
  );
  notice.setAttribute("role", "alert");
  return notice;
}
