// The region overlay: a transparent window over the primary display where the user drags out the
// rectangle to capture. It hides itself before asking the core for the pixels, so the capture
// shows the screen as it was, not the dimming.
import { type Point, type Rect, dimensionsText, isLargeEnough, spannedRect, toDevicePixels, tooltipPosition } from "./selection";
import { HIDE_BEFORE_CAPTURE_MS } from "../shared/capture_timing";
import type { OverlayMode } from "../shared/overlay_mode";

export type { OverlayMode };

export { HIDE_BEFORE_CAPTURE_MS };
const DIM_COLOUR = "rgba(0, 0, 0, 0.4)";
const OUTLINE_COLOUR = "#3b82f6";
const OUTLINE_WIDTH = 2;
const REGION_HINT = "Click and drag to select region. Press ESC to cancel.";
const FREEFORM_HINT = "Draw a shape to capture. Press ESC to cancel.";

interface OverlayElements {
  canvas: HTMLCanvasElement;
  tooltip: HTMLElement;
  hint: HTMLElement;
}

export interface OverlayDeps {
  captureRegion(x: number, y: number, width: number, height: number): Promise<Uint8Array>;
  emit(event: string, payload: unknown): Promise<void>;
  /** Hides the window; settles once it is off the screen, HIDE_BEFORE_CAPTURE_MS at the latest. */
  hideOffScreen(): Promise<void>;
  closeWindow(): Promise<void>;
  setVisibleOnAllWorkspaces(): Promise<void>;
  /** Shows the window: a window kept drawn ahead waits, invisible, until its page has drawn its use. */
  reveal(): Promise<void>;
  /** The display's device pixel ratio as the page sees it. */
  devicePixelRatio(): number;
  /** The window's inner size in points. */
  viewportSize(): { width: number; height: number };
  wait(ms: number): Promise<void>;
  requestFrame(callback: () => void): void;
}

/** The mode named by the page address; anything but "freeform" is a region selection. */
export function overlayModeOf(search: string): OverlayMode {
  return new URLSearchParams(search).get("mode") === "freeform" ? "freeform" : "region";
}

/** Puts up the hint of `mode`; answers whether the hint changed. */
export function showHint(hint: HTMLElement, mode: OverlayMode): boolean {
  const text = mode === "freeform" ? FREEFORM_HINT : REGION_HINT;
  if (hint.textContent === text) return false;
  hint.textContent = text;
  return true;
}

/**
 * Gives the canvas one unit per point of a window of `size`; answers whether that changed it. A
 * canvas keeps its pixels, and costs no memory until drawn on, while its size stays.
 */
export function fitCanvasTo(canvas: HTMLCanvasElement, size: { width: number; height: number }): boolean {
  if (canvas.width === size.width && canvas.height === size.height) return false;
  canvas.width = size.width;
  canvas.height = size.height;
  return true;
}

type Phase = "idle" | "dragging" | "capturing" | "closed";

export class OverlayPage {
  readonly mode: OverlayMode;
  private phase: Phase = "idle";
  private pressPoint: Point = { x: 0, y: 0 };
  private current: Point = { x: 0, y: 0 };
  private dirty = true;
  /** Whether the canvas holds anything drawn since it was last cleared. */
  private painted = false;

  constructor(
    search: string,
    private readonly elements: OverlayElements,
    private readonly deps: OverlayDeps,
  ) {
    this.mode = overlayModeOf(search);
  }

  get dragging(): boolean {
    return this.phase === "dragging";
  }

  start(): void {
    this.deps.setVisibleOnAllWorkspaces().catch(() => {
      // Some window managers have no notion of workspaces; the overlay works without it.
    });
    // A window kept drawn ahead shows the look of the address it was prepared with: what changes for
    // this use is drawn before the window shows, so the first frame on the screen is already this
    // use's (the frame's rendering is done once the task after its callbacks runs).
    let revealAfterFrame = showHint(this.elements.hint, this.mode);
    this.fitCanvas();
    const frame = (): void => {
      this.drawFrame();
      if (revealAfterFrame) {
        revealAfterFrame = false;
        void this.deps.wait(0).then(() => this.reveal());
      }
      this.deps.requestFrame(frame);
    };
    this.deps.requestFrame(frame);
    if (!revealAfterFrame) void this.reveal();
  }

  /** One canvas unit per point of the window; called again whenever the window is resized. */
  fitCanvas(): void {
    if (!fitCanvasTo(this.elements.canvas, this.deps.viewportSize())) return;
    this.painted = false;
    this.dirty = true;
  }

  press(point: Point): void {
    if (this.phase !== "idle") return;
    this.phase = "dragging";
    this.pressPoint = point;
    this.current = point;
    this.elements.hint.classList.add("hidden");
    this.dirty = true;
  }

  move(point: Point): void {
    if (this.phase !== "dragging") return;
    this.current = point;
    this.dirty = true;
  }

  /** Ends a drag; answers once a capture it started has finished and the window is closing. */
  async release(point: Point): Promise<void> {
    if (this.phase !== "dragging") return;
    this.current = point;
    this.dirty = true;
    const rect = spannedRect(this.pressPoint, point);
    if (!isLargeEnough(rect)) {
      this.phase = "idle";
      return;
    }
    this.phase = "capturing";
    await this.capture(rect);
  }

  cancel(): void {
    if (this.phase === "capturing" || this.phase === "closed") return;
    this.close();
  }

  private async capture(rect: Rect): Promise<void> {
    try {
      await this.deps.hideOffScreen();
    } catch (error) {
      // Without word of when the window left the screen, give it the longest wait.
      console.error("Failed to hide the overlay:", error);
      await this.deps.wait(HIDE_BEFORE_CAPTURE_MS);
    }
    performance.mark("overlay-off-screen");
    const pixels = toDevicePixels(rect, this.deps.devicePixelRatio());
    try {
      const bytes = await this.deps.captureRegion(pixels.x, pixels.y, pixels.width, pixels.height);
      performance.mark("overlay-captured");
      await this.deps.emit("capture-complete", { bytes });
    } catch (error) {
      console.error("Region capture failed:", error);
    }
    this.close();
  }

  private async reveal(): Promise<void> {
    try {
      await this.deps.reveal();
    } catch (error) {
      console.error("Failed to show the overlay:", error);
    }
  }

  private close(): void {
    this.phase = "closed";
    this.deps.closeWindow().catch((error: unknown) => console.error("Failed to close the overlay:", error));
  }

  /** Paints the current state when it changed since the last frame. */
  drawFrame(): void {
    if (!this.dirty) return;
    this.dirty = false;
    const { canvas, tooltip } = this.elements;
    const drawing = this.mode === "region" && this.phase === "dragging";
    // An untouched canvas is left alone: the first frames of a screen-sized window stay cheap.
    if (!drawing && !this.painted) return;
    const context = canvas.getContext("2d");
    if (!context) return;
    context.clearRect(0, 0, canvas.width, canvas.height);
    this.painted = drawing;
    if (!drawing) return;

    const rect = spannedRect(this.pressPoint, this.current);
    context.fillStyle = DIM_COLOUR;
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.clearRect(rect.x, rect.y, rect.width, rect.height);
    context.strokeStyle = OUTLINE_COLOUR;
    context.lineWidth = OUTLINE_WIDTH;
    context.strokeRect(rect.x, rect.y, rect.width, rect.height);

    const at = tooltipPosition(rect);
    tooltip.textContent = dimensionsText(rect);
    tooltip.style.left = `${at.x}px`;
    tooltip.style.top = `${at.y}px`;
    tooltip.classList.remove("hidden");
  }
}
