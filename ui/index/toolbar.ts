// The single-capture tool bar. It keeps its own copy of the state and redraws itself whole from it,
// so the scene only ever has to say what changed.
import { EditorDefaults, type ToolId } from "./defaults";
import { DELETE_ICON, REDO_ICON, SAVE_ICON, UNDO_ICON } from "./icons";
import { toolById } from "./shapes/registry";
import { colorInput, iconButton, optionSelect, palette, separator, strokeSelect, toolButtons } from "./toolbar_parts";

export interface ToolbarState {
  activeTool: ToolId;
  /** The colour of the current tool. */
  color: string;
  strokeWidth: number;
  /** The current tool's choice in its own option list. */
  option: string;
  canUndo: boolean;
  canRedo: boolean;
  hasSelection: boolean;
}

export interface ToolbarCallbacks {
  onToolChange(tool: ToolId): void;
  onColorChange(color: string): void;
  onStrokeWidthChange(width: number): void;
  onOptionChange(value: string): void;
  onUndo(): void;
  onRedo(): void;
  onDelete(): void;
  onSave?: () => void;
}

export class AnnotationToolbar {
  private readonly root: HTMLElement;
  private state: ToolbarState = {
    activeTool: "select",
    color: EditorDefaults.annotationColor,
    strokeWidth: EditorDefaults.defaultStrokeWidth,
    option: "",
    canUndo: false,
    canRedo: false,
    hasSelection: false,
  };

  constructor(
    container: HTMLElement,
    private readonly callbacks: ToolbarCallbacks,
  ) {
    this.root = document.createElement("div");
    this.root.className = "annotation-toolbar";
    container.append(this.root);
    this.render();
  }

  updateState(changes: Partial<ToolbarState>): void {
    this.state = { ...this.state, ...changes };
    this.render();
  }

  destroy(): void {
    this.root.remove();
  }

  private render(): void {
    const s = this.state;
    const cb = this.callbacks;
    const items: HTMLElement[] = [
      ...toolButtons(s.activeTool, (tool) => cb.onToolChange(tool)),
      separator(),
      // The picked colour and width are kept here too, so a later redraw does not reset the controls.
      palette(s.color, (color) => this.pickColor(color)),
      colorInput(s.color, (color) => this.pickColor(color, false)),
      strokeSelect(s.strokeWidth, (width) => {
        this.state.strokeWidth = width;
        cb.onStrokeWidthChange(width);
      }),
    ];
    const options = toolById(s.activeTool).options;
    if (options) {
      items.push(
        optionSelect(options, s.option || options[0].value, (value) => {
          this.state.option = value;
          cb.onOptionChange(value);
        }),
      );
    }
    items.push(
      separator(),
      this.historyButton("Undo (Ctrl+Z)", UNDO_ICON, s.canUndo, () => cb.onUndo()),
      this.historyButton("Redo (Ctrl+Shift+Z)", REDO_ICON, s.canRedo, () => cb.onRedo()),
    );
    if (s.hasSelection) {
      const del = iconButton("Delete (Del)", DELETE_ICON, ["delete-btn"]);
      del.addEventListener("click", () => cb.onDelete());
      items.push(separator(), del);
    }
    if (cb.onSave) {
      const onSave = cb.onSave;
      const save = iconButton("Save locally (Ctrl+S)", SAVE_ICON, ["save-btn"]);
      save.addEventListener("click", () => onSave());
      items.push(separator(), save);
    }
    this.root.replaceChildren(...items);
  }

  /** A swatch redraws the bar to move its mark; the colour field keeps its own state while dragged. */
  private pickColor(color: string, redraw = true): void {
    this.state.color = color;
    this.callbacks.onColorChange(color);
    if (redraw) this.render();
  }

  private historyButton(title: string, iconSvg: string, enabled: boolean, action: () => void): HTMLButtonElement {
    const button = iconButton(title, iconSvg, enabled ? [] : ["disabled"]);
    button.addEventListener("click", () => {
      if (enabled) action();
    });
    return button;
  }
}
