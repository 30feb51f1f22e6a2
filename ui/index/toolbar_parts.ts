// Pieces both tool bars are built from: tool buttons, separators, the colour picker, the width list.
import { EditorDefaults, type ToolId } from "./defaults";
import { TOOLS } from "./shapes/registry";

export function iconButton(title: string, iconSvg: string, extraClasses: string[] = []): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = ["toolbar-btn", ...extraClasses].join(" ");
  button.title = title;
  button.innerHTML = iconSvg;
  return button;
}

export function toolButtons(active: ToolId, onPick: (tool: ToolId) => void): HTMLButtonElement[] {
  return TOOLS.map(({ id, title, icon }) => {
    const button = iconButton(title, icon, id === active ? ["active"] : []);
    button.dataset.tool = id;
    button.addEventListener("click", () => onPick(id));
    return button;
  });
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
  for (const width of EditorDefaults.strokeWidthOptions) {
    const option = document.createElement("option");
    option.value = String(width);
    option.textContent = `${width}px`;
    select.append(option);
  }
  select.value = String(value);
  select.addEventListener("change", () => onChange(Number(select.value)));
  return select;
}
