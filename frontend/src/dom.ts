// Builds elements. Texts always become text nodes, so nothing from a profile is ever markup.

export type Child = Node | string | null | false | undefined;

function present(children: Child[]): (Node | string)[] {
  return children.filter((child): child is Node | string => Boolean(child));
}

export function html<Tag extends keyof HTMLElementTagNameMap>(
  tag: Tag,
  properties: Partial<HTMLElementTagNameMap[Tag]> = {},
  ...children: Child[]
): HTMLElementTagNameMap[Tag] {
  const element = Object.assign(document.createElement(tag), properties);
  element.append(...present(children));
  return element;
}

export function box(className: string, ...children: Child[]): HTMLDivElement {
  return html("div", { className }, ...children);
}

export function svg(
  tag: string,
  attributes: Record<string, string | number>,
  ...children: Child[]
): SVGElement {
  const element = document.createElementNS("http://www.w3.org/2000/svg", tag);
  for (const [name, value] of Object.entries(attributes)) {
    element.setAttribute(name, String(value));
  }
  element.append(...present(children));
  return element;
}

/** A line drawing on a grid of 16 × 16. */
export function icon(path: string): SVGElement {
  return svg("svg", { class: "icon", viewBox: "0 0 16 16" }, svg("path", { d: path }));
}

/** Replaces the children. The focus returns to the element that has the focused one's id. */
export function fill(parent: Element, ...children: Child[]): void {
  const focused = parent.contains(document.activeElement) ? document.activeElement?.id : "";
  parent.replaceChildren(...present(children));
  if (focused) {
    document.getElementById(focused)?.focus();
  }
}
