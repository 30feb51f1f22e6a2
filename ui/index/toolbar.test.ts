// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { MultiImageToolbar } from "./multi_toolbar";
import { AnnotationToolbar, type ToolbarCallbacks } from "./toolbar";

function callbacks(withSave: boolean) {
  const cb = {
    onToolChange: vi.fn(),
    onColorChange: vi.fn(),
    onStrokeWidthChange: vi.fn(),
    onOptionChange: vi.fn(),
    onUndo: vi.fn(),
    onRedo: vi.fn(),
    onDelete: vi.fn(),
    ...(withSave ? { onSave: vi.fn() } : {}),
  };
  return cb as typeof cb & ToolbarCallbacks;
}

const button = (root: ParentNode, title: string) => root.querySelector<HTMLElement>(`button[title="${title}"]`);

describe("AnnotationToolbar", () => {
  let host: HTMLElement;
  beforeEach(() => {
    document.body.replaceChildren();
    host = document.createElement("div");
    document.body.append(host);
  });

  it("lays out the tools with their letters, the palette, colour, widths and history buttons, select active at first", () => {
    new AnnotationToolbar(host, callbacks(false));
    const root = host.querySelector(".annotation-toolbar")!;
    const titles = Array.from(root.querySelectorAll("button.toolbar-btn")).map((b) => (b as HTMLElement).title);
    expect(titles).toEqual([
      "Select (V)",
      "Arrow (A)",
      "Rectangle (R)",
      "Text (T)",
      "Redact (X)",
      "Highlight (H)",
      "Numbered step (N)",
      "Crop (C)",
      "Undo (Ctrl+Z)",
      "Redo (Ctrl+Shift+Z)",
    ]);
    expect(root.querySelector(".toolbar-btn.active")!.getAttribute("title")).toBe("Select (V)");
    const swatches = Array.from(root.querySelectorAll<HTMLElement>(".palette .swatch"));
    expect(swatches.map((b) => b.title)).toEqual(["Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Black", "White"]);
    expect(root.querySelectorAll(".swatch.active")).toHaveLength(1);
    expect(root.querySelector<HTMLElement>(".swatch.active")!.dataset.color).toBe("#ff0000");
    expect((root.querySelector(".color-input") as HTMLInputElement).value).toBe("#ff0000");
    const widths = root.querySelector<HTMLSelectElement>(".stroke-select")!;
    expect(Array.from(widths.options).map((o) => o.textContent)).toEqual(["Thin", "Medium", "Thick"]);
    expect(widths.value).toBe("2");
    expect(root.querySelector(".tool-option")).toBeNull();
    expect(root.querySelectorAll(".toolbar-sep")).toHaveLength(2);
    expect(root.querySelectorAll("svg")).toHaveLength(10);
  });

  it("picks a colour from the palette and shows the current tool's own choices", () => {
    const cb = callbacks(false);
    const bar = new AnnotationToolbar(host, cb);
    host.querySelector<HTMLElement>('.swatch[data-color="#3b82f6"]')!.click();
    expect(cb.onColorChange).toHaveBeenCalledWith("#3b82f6");
    expect(host.querySelector<HTMLElement>(".swatch.active")!.dataset.color).toBe("#3b82f6");
    bar.updateState({ activeTool: "redact", option: "black" });
    const option = host.querySelector<HTMLSelectElement>(".tool-option")!;
    expect(Array.from(option.options).map((o) => o.textContent)).toEqual(["Pixelate", "Black"]);
    expect(option.value).toBe("black");
    option.value = "pixelate";
    option.dispatchEvent(new Event("change"));
    expect(cb.onOptionChange).toHaveBeenCalledWith("pixelate");
  });

  it("reports tool, colour and width changes, and keeps the picked values over a redraw", () => {
    const cb = callbacks(false);
    const bar = new AnnotationToolbar(host, cb);
    button(host, "Arrow (A)")!.click();
    expect(cb.onToolChange).toHaveBeenCalledWith("arrow");
    const color = host.querySelector<HTMLInputElement>(".color-input")!;
    color.value = "#00ff00";
    color.dispatchEvent(new Event("input"));
    expect(cb.onColorChange).toHaveBeenCalledWith("#00ff00");
    const widths = host.querySelector<HTMLSelectElement>(".stroke-select")!;
    widths.value = "8";
    widths.dispatchEvent(new Event("change"));
    expect(cb.onStrokeWidthChange).toHaveBeenCalledWith(8);
    bar.updateState({ activeTool: "arrow", canUndo: true });
    expect(host.querySelector<HTMLInputElement>(".color-input")!.value).toBe("#00ff00");
    expect(host.querySelector<HTMLSelectElement>(".stroke-select")!.value).toBe("8");
    expect(host.querySelector(".toolbar-btn.active")!.getAttribute("title")).toBe("Arrow (A)");
  });

  it("marks undo and redo disabled and ignores clicks on them until they are possible", () => {
    const cb = callbacks(false);
    const bar = new AnnotationToolbar(host, cb);
    const undo = () => button(host, "Undo (Ctrl+Z)")!;
    expect(undo().classList.contains("disabled")).toBe(true);
    undo().click();
    button(host, "Redo (Ctrl+Shift+Z)")!.click();
    expect(cb.onUndo).not.toHaveBeenCalled();
    expect(cb.onRedo).not.toHaveBeenCalled();
    bar.updateState({ canUndo: true, canRedo: true });
    expect(undo().classList.contains("disabled")).toBe(false);
    undo().click();
    button(host, "Redo (Ctrl+Shift+Z)")!.click();
    expect(cb.onUndo).toHaveBeenCalledTimes(1);
    expect(cb.onRedo).toHaveBeenCalledTimes(1);
  });

  it("shows the delete button only while something is selected", () => {
    const cb = callbacks(false);
    const bar = new AnnotationToolbar(host, cb);
    expect(button(host, "Delete (Del)")).toBeNull();
    bar.updateState({ hasSelection: true });
    button(host, "Delete (Del)")!.click();
    expect(cb.onDelete).toHaveBeenCalledTimes(1);
    bar.updateState({ hasSelection: false });
    expect(button(host, "Delete (Del)")).toBeNull();
  });

  it("shows the save button only when a save callback was given", () => {
    new AnnotationToolbar(host, callbacks(false));
    expect(host.querySelector(".save-btn")).toBeNull();
    host.replaceChildren();
    const cb = callbacks(true);
    new AnnotationToolbar(host, cb);
    const save = host.querySelector<HTMLElement>(".toolbar-btn.save-btn")!;
    expect(save.title).toBe("Save locally (Ctrl+S)");
    save.click();
    expect(cb.onSave).toHaveBeenCalledTimes(1);
  });

  it("is removed by destroy", () => {
    new AnnotationToolbar(host, callbacks(true)).destroy();
    expect(host.children).toHaveLength(0);
  });
});

describe("MultiImageToolbar", () => {
  it("has the four tools, colour #ef4444, width 2 and the delete button, and moves the active mark", () => {
    const host = document.createElement("div");
    host.innerHTML = "<p>old bar</p>";
    const cb = { onToolChange: vi.fn(), onColorChange: vi.fn(), onStrokeWidthChange: vi.fn(), onDelete: vi.fn() };
    const bar = new MultiImageToolbar(host, cb);
    expect(host.querySelector("p")).toBeNull();
    expect(Array.from(host.querySelectorAll<HTMLElement>("[data-tool]")).map((b) => b.dataset.tool)).toEqual(["select", "arrow", "rect", "text"]);
    expect(host.querySelector<HTMLInputElement>(".color-input")!.value).toBe("#ef4444");
    expect(host.querySelector<HTMLSelectElement>(".stroke-select")!.value).toBe("2");
    expect(host.querySelector("button[title^='Undo']")).toBeNull();
    const del = host.querySelector<HTMLElement>("#mc-delete")!;
    expect(del.title).toBe("Delete selected");
    del.click();
    expect(cb.onDelete).toHaveBeenCalledTimes(1);

    host.querySelector<HTMLElement>('[data-tool="rect"]')!.click();
    expect(cb.onToolChange).toHaveBeenCalledWith("rect");
    expect(host.querySelector<HTMLElement>(".active")!.dataset.tool).toBe("rect");
    bar.setActiveTool("select");
    expect(host.querySelectorAll(".active")).toHaveLength(1);
    expect(host.querySelector<HTMLElement>(".active")!.dataset.tool).toBe("select");
  });
});
