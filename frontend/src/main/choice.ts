import { Child, html } from "../dom";

/** One of a group of radio buttons, with all of its row to click on. */
export function choice(
  group: string,
  key: string,
  checked: boolean,
  onchange: () => void,
  ...content: Child[]
): HTMLElement {
  return html(
    "label",
    { className: "choice" },
    html("input", { type: "radio", name: group, id: `${group}-${key}`, checked, onchange }),
    html("span", {}, ...content),
  );
}

export function titled(title: string, detail: string): HTMLElement[] {
  return [html("b", { title }, title), html("small", {}, detail)];
}
