import { beforeEach, describe, expect, it, vi } from "vitest";
import { MultiImageToolbar } from "./multi_toolbar";
import { AnnotationToolbar, type ToolbarCallbacks } from "./toolbar";

function callbacks(withSave: boolean) {
  const cb = {
    onToolChange: vi.fn(),
    onColorChange: vi.fn(),
    onStrokeWidthChange: vi.fn(),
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

  it("lays out the tools, colour, widths and history buttons, select active at first", () => {
    new AnnotationToolbar(host, callbacks(false));
    const root = host.querySelector(".annotation-toolbar")!;
    const titles = Array.from(root.querySelectorAll("button")).map((b) => b.title);
    expect(titles).toEqual(["Select", "Arrow", "Rectangle", "Text", "Undo (Ctrl+Z)", "Redo (Ctrl+Shift+Z)"]);
    expect(root.querySelector(".toolbar-btn.active")!.getAttribute("title")).toBe("Select");
    expect((root.querySelector(".color-input") as HTMLInputElement).value).toBe("#ff0000");
    const widths = root.querySelector<HTMLSelectElement>(".stroke-select")!;
    expect(Array.from(widths.options).map((o) => o.textContent)).toEqual(["1px", "2px", "3px", "4px"]);
    expect(widths.value).toBe("2");
    expect(root.querySelectorAll(".toolbar-sep")).toHaveLength(2);
    expect(root.querySelectorAll("svg")).toHaveLength(6);
  });

  it("reports tool, colour and width changes, and keeps the picked values over a redraw", () => {
    const cb = callbacks(false);
    const bar = new AnnotationToolbar(host, cb);
    button(host, "Arrow")!.click();
    expect(cb.onToolChange).toHaveBeenCalledWith("arrow");
    const color = host.querySelector<HTMLInputElement>(".color-input")!;
    color.value = "#00ff00";
    color.dispatchEvent(new Event("input"));
    expect(cb.onColorChange).toHaveBeenCalledWith("#00ff00");
    const widths = host.querySelector<HTMLSelectElement>(".stroke-select")!;
    widths.value = "4";
    widths.dispatchEvent(new Event("change"));
    expect(cb.onStrokeWidthChange).toHaveBeenCalledWith(4);
    bar.updateState({ activeTool: "arrow", canUndo: true });
    expect(host.querySelector<HTMLInputElement>(".color-input")!.value).toBe("#00ff00");
    expect(host.querySelector<HTMLSelectElement>(".stroke-select")!.value).toBe("4");
    expect(host.querySelector(".active")!.getAttribute("title")).toBe("Arrow");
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
