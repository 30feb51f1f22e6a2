// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { bindDragRegions } from "./drag_regions";

let unbind = () => {};
afterEach(() => unbind());

function page(): ReturnType<typeof vi.fn> {
  document.body.innerHTML = `
    <header data-drag-region id="region"><h1 id="title">Quorvix</h1><button id="inside">B</button><span data-no-drag id="marked">x</span></header>
    <main id="outside">content</main>`;
  const starts = vi.fn(async () => true);
  unbind = bindDragRegions(document, starts);
  return starts;
}

function press(id: string, init: PointerEventInit = {}): PointerEvent {
  const event = new PointerEvent("pointerdown", { bubbles: true, cancelable: true, button: 0, isPrimary: true, ...init });
  document.getElementById(id)!.dispatchEvent(event);
  return event;
}

describe("drag regions", () => {
  it.each([
    ["the region itself", "region", {}, true],
    ["a heading inside it", "title", {}, true],
    ["a button inside it", "inside", {}, false],
    ["an element marked data-no-drag", "marked", {}, false],
    ["outside any region", "outside", {}, false],
    ["the secondary button", "region", { button: 2 }, false],
    ["a second touch", "region", { isPrimary: false }, false],
  ])("a press on %s (#%s) starts a move: %s", (_case, id, init, starts) => {
    const startDrag = page();
    const event = press(id, init);
    expect(startDrag).toHaveBeenCalledTimes(starts ? 1 : 0);
    expect(event.defaultPrevented).toBe(starts);
  });

  it("a move the shell refuses is logged, not thrown", async () => {
    document.body.innerHTML = `<header data-drag-region id="region"></header>`;
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    unbind = bindDragRegions(document, async () => {
      throw "window not found: dashboard";
    });
    press("region");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(errors).toHaveBeenCalledWith("Failed to move the window:", "window not found: dashboard");
    errors.mockRestore();
  });
});
