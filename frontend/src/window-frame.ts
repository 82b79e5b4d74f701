// The title bar and the borders of a window that has none from the system.
import { box, Child, html, icon } from "./dom";
import { invoke } from "./host";
import { texts } from "./texts";

const controls = {
  minimize: { command: "minimize", path: "M3 8.5h10" },
  maximize: { command: "toggle_maximize", path: "M3.5 3.5h9v9h-9z" },
  close: { command: "close", path: "M3.5 3.5l9 9M12.5 3.5l-9 9" },
};
type Control = keyof typeof controls;

const edges = ["North", "South", "West", "East", "NorthWest", "NorthEast", "SouthWest", "SouthEast"];

function controlButton(name: Control): HTMLElement {
  const { command, path } = controls[name];
  const onclick = () => invoke(`plugin:window|${command}`);
  return html(
    "button",
    { className: `control ${name}`, title: texts[name], tabIndex: -1, onclick },
    icon(path),
  );
}

export function titleBar(buttons: Control[], ...content: Child[]): HTMLElement {
  const bar = html("header", { className: "title-bar" }, ...content, ...buttons.map(controlButton));
  bar.onmousedown = (event) => {
    if (event.button === 0 && !(event.target as Element).closest("button")) {
      const maximize = event.detail === 2 && buttons.includes("maximize");
      void invoke(maximize ? "plugin:window|toggle_maximize" : "plugin:window|start_dragging");
    }
  };
  return bar;
}

export function resizeBorders(): HTMLElement {
  const border = (edge: string) =>
    html("div", {
      className: edge,
      onmousedown: () => invoke("plugin:window|start_resize_dragging", { value: edge }),
    });
  return box("borders", ...edges.map(border));
}
