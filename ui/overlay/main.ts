// The overlay page: wires the selection to the pointer, the keyboard, the core and the shell.
import { captureRegion } from "../shared/commands";
import { closeWindow, emit, hideWindowOffScreen, setVisibleOnAllWorkspaces, showWindow } from "../shared/shell";
import { pageUse } from "../shared/spare_page";
import { HIDE_BEFORE_CAPTURE_MS, OverlayPage, fitCanvasTo, overlayModeOf, showHint } from "./overlay_page";

function element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The overlay page has no #${id}`);
  return found as T;
}

const canvas = element<HTMLCanvasElement>("overlay-canvas");
const hint = element("mode-label");

declare global {
  interface Window {
    quorvixOverlay?: OverlayPage;
  }
}

function serve(search: string): void {
  const page = new OverlayPage(
    search,
    { canvas, tooltip: element("dimensions-tooltip"), hint },
    {
      captureRegion,
      emit,
      hideOffScreen: () => hideWindowOffScreen(HIDE_BEFORE_CAPTURE_MS),
      closeWindow: () => closeWindow(),
      setVisibleOnAllWorkspaces: () => setVisibleOnAllWorkspaces(true),
      reveal: () => showWindow(),
      devicePixelRatio: () => window.devicePixelRatio || 1,
      viewportSize: () => ({ width: window.innerWidth, height: window.innerHeight }),
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      requestFrame: (callback) => void requestAnimationFrame(callback),
    },
  );

  const pointOf = (event: MouseEvent) => ({ x: event.clientX, y: event.clientY });
  canvas.addEventListener("mousedown", (event) => page.press(pointOf(event)));
  canvas.addEventListener("mousemove", (event) => page.move(pointOf(event)));
  canvas.addEventListener("mouseup", (event) => void page.release(pointOf(event)));
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") page.cancel();
  });
  window.addEventListener("resize", () => page.fitCanvas());

  page.start();
  // The tests of the real window read the selection's state through this.
  window.quorvixOverlay = page;
}

// A window kept ready for the next capture has its page loaded already, and may be kept drawn
// (invisible) with the look of the address it was prepared with: its hint, and a canvas of the
// window's size, on which nothing is drawn (nor memory taken) before a drag of its use. The page
// starts only when the window is put to use.
showHint(hint, overlayModeOf(location.search));
fitCanvasTo(canvas, { width: window.innerWidth, height: window.innerHeight });
pageUse()
  .then(serve)
  .catch((error: unknown) => console.error("Failed to wait for the overlay's use:", error));
