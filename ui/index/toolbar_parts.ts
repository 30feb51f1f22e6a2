// Pieces both tool bars are built from: tool buttons, separators, the colour picker, the width list.
import { EditorDefaults, PALETTE, STROKE_WIDTH_NAMES, type ToolId } from "./defaults";
import { TOOLS } from "./shapes/registry";
import { toolTitle, type ToolDef } from "./shapes/tool";

export function iconButton(title: string, iconSvg: string, extraClasses: string[] = []): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = ["toolbar-btn", ...extraClasses].join(" ");
  button.title = title;
  button.innerHTML = iconSvg;
  return button;
}

/** The buttons of the tools `offered` (all by default), each titled with the letter that picks it. */
export function toolButtons(active: ToolId, onPick: (tool: ToolId) => void, offered: (tool: ToolDef) => boolean = () => true): HTMLButtonElement[] {
  return TOOLS.filter(offered).map((tool) => {
    const button = iconButton(toolTitle(tool), tool.icon, tool.id === active ? ["active"] : []);
    button.dataset.tool = tool.id;
    button.addEventListener("click", () => onPick(tool.id));
    return button;
  });
}

/** The eight colours as swatches; the current one is marked. */
export function palette(current: string, onPick: (color: string) => void): HTMLElement {
  const row = document.createElement("div");
  row.className = "palette";
  for (const { color, name } of PALETTE) {
    const swatch = document.createElement("button");
    swatch.type = "button";
    swatch.className = color === current.toLowerCase() ? "swatch active" : "swatch";
    swatch.title = name;
    swatch.dataset.color = color;
    swatch.style.background = color;
    swatch.addEventListener("click", () => onPick(color));
    row.append(swatch);
  }
  return row;
}

/** The current tool's own choices (how a redaction hides). */
export function optionSelect(options: readonly { value: string; label: string }[], value: string, onChange: (value: string) => void): HTMLSelectElement {
  const select = document.createElement("select");
  select.className = "tool-option";
  for (const option of options) {
    const entry = document.createElement("option");
    entry.value = option.value;
    entry.textContent = option.label;
    select.append(entry);
  }
  select.value = value;
  select.addEventListener("change", () => onChange(select.value));
  return select;
}

export function separator(): HTMLElement {
  const sep = document.createElement("div");
  sep.className = "toolbar-sep";
  return sep;
}

export function colorInput(value: string, onChange: (color: string) => void): HTMLInputElement {
  const input = document.createElement("input");
  input.type = "color";
  input.className = "color-input";
  input.value = value;
  input.addEventListener("input", () => onChange(input.value));
  return input;
}

export function strokeSelect(value: number, onChange: (width: number) => void): HTMLSelectElement {
  const select = document.createElement("select");
  select.className = "stroke-select";
  for (const [i, width] of EditorDefaults.strokeWidthOptions.entries()) {
    const option = document.createElement("option");
    option.value = String(width);
    option.textContent = STROKE_WIDTH_NAMES[i] ?? `${width}px`;
    select.append(option);
  }
  select.value = String(value);
  select.addEventListener("change", () => onChange(Number(select.value)));
  return select;
}
