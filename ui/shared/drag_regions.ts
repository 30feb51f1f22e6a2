// Parts of a page that move their window when dragged, like a title bar: elements marked
// `data-drag-region`. The web view has no such regions of its own, so a press of the primary button
// there asks the shell to hand the move to the window manager. Presses on controls inside a region
// stay with the controls.

const CONTROLS = "button, input, select, textarea, a, label, [data-no-drag]";

/** Starts a window move for primary-button presses on the drag regions of `root`; answers the unbinding. */
export function bindDragRegions(root: Document, startDrag: () => Promise<unknown>): () => void {
  const pressed = (event: PointerEvent) => {
    if (event.button !== 0 || !event.isPrimary) return;
    const target = event.target instanceof Element ? event.target : null;
    if (!target?.closest("[data-drag-region]") || target.closest(CONTROLS)) return;
    // No text selection starts under the pointer while the window manager moves the window.
    event.preventDefault();
    startDrag().catch((error: unknown) => console.error("Failed to move the window:", error));
  };
  root.addEventListener("pointerdown", pressed);
  return () => root.removeEventListener("pointerdown", pressed);
}
