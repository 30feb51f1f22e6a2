// The overlay page: wires the selection to the pointer, the keyboard, the core and the shell.
import { captureRegion } from "../shared/commands";
import { closeWindow, emit, hideWindowOffScreen, setVisibleOnAllWorkspaces } from "../shared/shell";
import { HIDE_BEFORE_CAPTURE_MS, OverlayPage } from "./overlay_page";

function element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The overlay page has no #${id}`);
  return found as T;
}

const canvas = element<HTMLCanvasElement>("overlay-canvas");

const page = new OverlayPage(
  window.location.search,
  { canvas, tooltip: element("dimensions-tooltip"), hint: element("mode-label") },
  {
    captureRegion,
    emit,
    hideOffScreen: () => hideWindowOffScreen(HIDE_BEFORE_CAPTURE_MS),
    closeWindow: () => closeWindow(),
    setVisibleOnAllWorkspaces: () => setVisibleOnAllWorkspaces(true),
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

declare global {
  interface Window {
    quorvixOverlay?: OverlayPage;
  }
}
// The tests of the real window read the selection's state through this.
window.quorvixOverlay = page;
