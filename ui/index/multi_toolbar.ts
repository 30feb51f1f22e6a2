// The multi-image canvas's fixed bar: no history, no save, and a delete button that is always there.
import { EditorDefaults, MULTI_DEFAULT_COLOR, type ToolId } from "./defaults";
import { DELETE_ICON } from "./icons";
import { colorInput, iconButton, separator, strokeSelect, toolButtons } from "./toolbar_parts";

interface MultiToolbarCallbacks {
  onToolChange(tool: ToolId): void;
  onColorChange(color: string): void;
  onStrokeWidthChange(width: number): void;
  onDelete(): void;
}

export class MultiImageToolbar {
  private readonly root: HTMLElement;
  private readonly tools: HTMLButtonElement[];

  constructor(container: HTMLElement, callbacks: MultiToolbarCallbacks) {
    this.root = document.createElement("div");
    this.root.className = "annotation-toolbar multi-toolbar";
    this.tools = toolButtons(
      "select",
      (tool) => {
        this.setActiveTool(tool);
        callbacks.onToolChange(tool);
      },
      (tool) => tool.onCanvas,
    );
    const del = iconButton("Delete selected", DELETE_ICON, ["delete-btn"]);
    del.id = "mc-delete";
    del.addEventListener("click", () => callbacks.onDelete());
    this.root.append(
      ...this.tools,
      separator(),
      colorInput(MULTI_DEFAULT_COLOR, (color) => callbacks.onColorChange(color)),
      strokeSelect(EditorDefaults.defaultStrokeWidth, (width) => callbacks.onStrokeWidthChange(width)),
      separator(),
      del,
    );
    container.replaceChildren(this.root);
  }

  /** Moves the "active" mark without telling the canvas (it made the change itself). */
  setActiveTool(tool: ToolId): void {
    for (const button of this.tools) button.classList.toggle("active", button.dataset.tool === tool);
  }
}
