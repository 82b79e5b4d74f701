// A failure as the player sees it: a plain sentence, with the code that support would ask for.
import { box, html } from "./dom";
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

export function failureNotice(failure: Failure): HTMLElement {
  const notice = box(
    "notice",
    html("p", {}, texts.failures[failure.code] ?? texts.unknownFailure),
    html("code", {}, failure.message ? `${failure.code}: ${failure.message}` : failure.code),
  );
  notice.setAttribute("role", "alert");
  return notice;
}
