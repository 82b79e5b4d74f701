// Shows a profile's mappings: as marks on the phone's screen, and as a list.
import { box, html, svg } from "./dom";
import { keyLabel } from "./keys";
import { Fields, fieldsOf, keyRoles, mappingsOf, numberOf, Profile } from "./profile";
import { recordsOf, Size, textOf } from "./profile";
import { texts } from "./texts";

type Kind = keyof typeof texts.kinds;

interface Point {
  x: number;
  y: number;
}

// The drawing's shorter side is 100 units, so a radius in percent is one in units.
const capHeight = 6.4;
const capFontSize = 3.1;
// More could not be told apart, and would only slow the page down.
const mostShown = 200;
// Between a label and the screen's edge, clear of the frame's stroke.
const labelMargin = 1.5;
let drawings = 0;

function kindOf(mapping: Fields): Kind {
  return mapping.mappingType as Kind;
}

function shownMappings(profile: Profile): Fields[] {
  const kinds = Object.keys(texts.kinds);
  return mappingsOf(profile)
    .filter((mapping) => kinds.includes(kindOf(mapping)))
    .slice(0, mostShown);
}

function nameOf(mapping: Fields): string {
  return textOf(mapping.description) || texts.kinds[kindOf(mapping)];
}

function shortcutLabel(shortcut: unknown): string {
  const { modifier, keyName } = fieldsOf(shortcut);
  return [textOf(modifier), textOf(keyName)].filter(Boolean).map(keyLabel).join(" + ");
}

function keyLabels(mapping: Fields): string[] {
  const shortcuts = [...keyRoles.map((role) => mapping[role]), ...recordsOf(mapping.shortcuts)];
  return [...new Set(shortcuts.map(shortcutLabel).filter(Boolean))];
}

function macroTaps(macro: Fields): unknown[] {
  return [macro, ...recordsOf(macro.states)]
    .flatMap((state) => [state.keyDownCommands, state.loopCommands, state.keyUpCommands])
    .flatMap(recordsOf)
    .filter((command) => command.commandType === "TapCommand")
    .slice(0, mostShown)
    .map((command) => command.position);
}

function keyCap({ x, y }: Point, label: string): SVGElement {
  // Chinese characters are square; others are a little more than half as wide.
  const letters = [...label].reduce((sum, letter) => sum + (letter > "\u2e7f" ? 1 : 0.6), 0);
  const width = Math.max(capHeight, letters * capFontSize + 3.4);
  const corner = { x: x - width / 2, y: y - capHeight / 2 };
  return svg(
    "g",
    { class: "cap" },
    svg("rect", { ...corner, width, height: capHeight, rx: 1.7 }),
    svg("text", { x, y: y + capFontSize * 0.36, "font-size": capFontSize }, label),
  );
}

function caption({ x, y }: Point, text: string): SVGElement {
  return svg("text", { class: "caption", x, y: y + capFontSize * 0.36, "font-size": 2.6 }, text);
}

function circle({ x, y }: Point, radius: number, className = "area"): SVGElement {
  return svg("circle", { class: className, cx: x, cy: y, r: Math.max(radius, 0) });
}

function route(points: Point[]): SVGElement[] {
  const line = svg("polyline", { points: points.map(({ x, y }) => `${x},${y}`).join(" ") });
  return [line, ...points.slice(1).map((point) => circle(point, 1, "stop"))];
}

function markOf(mapping: Fields, locate: (position: unknown) => Point): SVGElement[] {
  // A key and its caption move together when they must keep clear of the screen's edge.
  const labelled = (point: Point) => [
    svg(
      "g",
      { class: "label" },
      keyCap(point, keyLabels(mapping)[0] ?? "?"),
      caption({ x: point.x, y: point.y + capHeight }, nameOf(mapping)),
    ),
  ];
  const centre = locate(mapping.position);
  const radius = numberOf(mapping.radius);
  switch (kindOf(mapping)) {
    case "Dpad": {
      const reach = Math.max(radius * 0.66, capHeight * 1.3);
      const arm = (role: string, dx: number, dy: number) =>
        keyCap({ x: centre.x + dx * reach, y: centre.y + dy * reach }, shortcutLabel(mapping[role]));
      const arms = [arm("up", 0, -1), arm("down", 0, 1), arm("left", -1, 0), arm("right", 1, 0)];
      // Under the pad, as under any other key: a name wider than the pad would cross its arms.
      const below = { x: centre.x, y: centre.y + reach + capHeight };
      return [circle(centre, radius), ...arms, caption(below, nameOf(mapping))];
    }
    case "Aiming":
    case "FreeLook":
      return [circle(centre, mapping.hasBoundary ? radius : 0), ...labelled(centre)];
    case "SimpleSwipe": {
      // The other directions depend on where the cursor is.
      const fixed = (mapping.direction ?? "FixedToFixed") === "FixedToFixed";
      const points = fixed ? [locate(mapping.start), locate(mapping.end)] : [centre];
      return [...route(points), ...labelled(points[0])];
    }
    case "Macro": {
      const points = macroTaps(mapping).map(locate);
      return points.length > 0 ? [...route(points), ...labelled(points[0])] : [];
    }
    default:
      return labelled(centre);
  }
}

export function marks(profile: Profile, screen: Size): SVGElement {
  const unit = Math.min(screen.width, screen.height) / 100;
  const [width, height] = [screen.width / unit, screen.height / unit];
  const locate = (position: unknown) => {
    const { x, y } = Array.isArray(position)
      ? { x: position[0], y: position[1] }
      : fieldsOf(position);
    return { x: (numberOf(x) * width) / 100, y: (numberOf(y) * height) / 100 };
  };
  // No finger lands beyond the screen, so neither does an area or a route.
  const clip = `marks-screen-${++drawings}`;
  return svg(
    "svg",
    { class: "marks", viewBox: `0 0 ${width} ${height}` },
    svg("clipPath", { id: clip }, svg("rect", { width, height })),
    svg("rect", { class: "screen", width, height }),
    ...shownMappings(profile).map((mapping) =>
      svg(
        "g",
        { class: kindOf(mapping), "clip-path": `url(#${clip})` },
        ...markOf(mapping, locate),
      ),
    ),
  );
}

/**
 * Moves each key and caption that would cross the screen's edge inside it, and then each caption
 * off the keys, of its own mapping or another's, and off the other captions. Their size is known
 * only once they are drawn, and again when the fonts have arrived.
 */
export function keepLabelsInside(drawing: SVGElement): void {
  const place = () => {
    for (const moved of drawing.querySelectorAll(".label, .cap, .caption")) {
      moved.removeAttribute("transform");
      moved.removeAttribute("display");
    }
    const screen = (drawing.querySelector(".screen") as SVGGraphicsElement).getBBox();
    const labels = ".label, :not(.label) > .cap, :not(.label) > .caption";
    for (const label of drawing.querySelectorAll<SVGGraphicsElement>(labels)) {
      const box = label.getBBox();
      const shift = (start: number, size: number, room: number) => {
        const [low, high] = [labelMargin - start, room - labelMargin - start - size];
        return low > high ? (low + high) / 2 : Math.min(Math.max(0, low), high);
      };
      const dx = shift(box.x, box.width, screen.width);
      const dy = shift(box.y, box.height, screen.height);
      if (dx !== 0 || dy !== 0) {
        label.setAttribute("transform", `translate(${dx} ${dy})`);
      }
    }
    keepCaptionsOffKeys(drawing, screen.height);
  };
  place();
  void document.fonts.ready.then(() => drawing.isConnected && place());
}

interface Span {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

// Between a caption and a key that it keeps clear of.
const captionGap = 0.4;

const crosses = (one: Span, other: Span) =>
  one.left < other.right &&
  other.left < one.right &&
  one.top < other.bottom &&
  other.top < one.bottom;

/**
 * Moves each caption that crosses a key, or a caption placed before it, up or down, as little as
 * clears them all, and hides it where no place in the screen does: a key matters more than a name,
 * which the legend shows as well.
 */
function keepCaptionsOffKeys(drawing: SVGElement, screenHeight: number): void {
  const toScreen = (drawing as SVGGraphicsElement).getScreenCTM();
  if (!toScreen || toScreen.a === 0 || toScreen.d === 0) {
    return;
  }
  // In the drawing's units, with every move made so far.
  const spanOf = (element: Element): Span => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    const x = (at: number) => (at - toScreen.e) / toScreen.a;
    const y = (at: number) => (at - toScreen.f) / toScreen.d;
    return { left: x(left), top: y(top), right: x(right), bottom: y(bottom) };
  };
  const taken = [...drawing.querySelectorAll(".cap")].map(spanOf);
  for (const caption of drawing.querySelectorAll<SVGGraphicsElement>(".caption")) {
    const span = spanOf(caption);
    const moved = (dy: number) => ({ ...span, top: span.top + dy, bottom: span.bottom + dy });
    const clear = (dy: number) => !taken.some((other) => crosses(moved(dy), other));
    // The nearest place that is clear lies against another's edge or the screen's.
    const edges = taken.flatMap((other) => [
      other.bottom + captionGap - span.top,
      other.top - captionGap - span.bottom,
    ]);
    edges.push(labelMargin - span.top, screenHeight - labelMargin - span.bottom);
    const inside = (dy: number) => span.top + dy >= 0 && span.bottom + dy <= screenHeight;
    const dy = clear(0)
      ? 0
      : edges
          .filter((edge) => inside(edge) && clear(edge))
          .sort((one, other) => Math.abs(one) - Math.abs(other))[0];
    if (dy === undefined) {
      caption.setAttribute("display", "none");
      continue;
    }
    if (dy !== 0) {
      // On top of the move that kept it inside the screen.
      const kept = caption.transform.baseVal.consolidate()?.matrix;
      caption.setAttribute("transform", `translate(${kept?.e ?? 0} ${(kept?.f ?? 0) + dy})`);
    }
    taken.push(moved(dy));
  }
}

export function legend(profile: Profile): HTMLElement {
  const rows = shownMappings(profile).map((mapping) => {
    const kind = texts.kinds[kindOf(mapping)];
    return html(
      "li",
      { className: kindOf(mapping) },
      html("span", {}, nameOf(mapping), nameOf(mapping) !== kind && html("small", {}, kind)),
      box("keys", ...keyLabels(mapping).map((label) => html("kbd", {}, label))),
    );
  });
  return rows.length > 0
    ? html("ul", { className: "legend" }, ...rows)
    : html("p", { className: "muted" }, texts.noMappings);
}
