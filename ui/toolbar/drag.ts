// Moving the toolbar window by dragging its handle (or, as the bubble, anything but a control). A
// press only arms the drag; the window starts to follow once the pointer has travelled a few points,
// so that a plain click on the bubble still expands it. The click that ends a real drag is dropped.
import type { Point } from "./snap";
import type { ToolbarWindow } from "./toolbar_window";

/** Pointer travel, in points, before an armed drag moves the window. */
export const DRAG_THRESHOLD = 4;
/** How long after a drag its closing click is swallowed. */
export const CLICK_SWALLOW_MS = 50;

/** Presses here never start a drag of the bubble. */
const NOT_DRAGGABLE = "button, input, a, select, textarea, [data-no-drag]";

export interface DragHooks {
  /** True while the bar shows as the bubble. */
  collapsed(): boolean;
  /** Runs when the window starts to follow the pointer. */
  started(): void;
  /** Runs after the window has been let go. */
  dropped(): void;
  now(): number;
}

interface Armed {
  pointerId: number;
  start: Point;
  windowStart: Point | null;
  moved: boolean;
}

export class BarDrag {
  private armed: Armed | null = null;
  private swallowUntil = -Infinity;
  private target: Point | null = null;
  private moving = false;

  constructor(
    private readonly bar: HTMLElement,
    private readonly handle: HTMLElement,
    private readonly window: ToolbarWindow,
    private readonly hooks: DragHooks,
  ) {}

  attach(): void {
    this.bar.addEventListener("pointerdown", (event) => this.press(event));
    this.bar.addEventListener("pointermove", (event) => this.move(event));
    this.bar.addEventListener("pointerup", (event) => this.release(event));
    this.bar.addEventListener("pointercancel", (event) => this.release(event));
    // Capturing on the document sees the click before any control of the bar does.
    this.bar.ownerDocument.addEventListener("click", (event) => this.swallowClick(event), true);
  }

  /** True between a press that armed a drag and its release. */
  get active(): boolean {
    return this.armed !== null;
  }

  private canArm(target: EventTarget | null): boolean {
    if (!(target instanceof Element)) return false;
    if (this.handle.contains(target)) return true;
    return this.hooks.collapsed() && target.closest(NOT_DRAGGABLE) === null;
  }

  private press(event: PointerEvent): void {
    if (event.button !== 0 || this.armed || !this.canArm(event.target)) return;
    const armed: Armed = { pointerId: event.pointerId, start: { x: event.screenX, y: event.screenY }, windowStart: null, moved: false };
    this.armed = armed;
    this.window
      .position()
      .then((position) => {
        armed.windowStart = position;
      })
      .catch((error: unknown) => console.error("Failed to read the window position:", error));
  }

  private move(event: PointerEvent): void {
    const armed = this.armed;
    if (!armed || event.pointerId !== armed.pointerId) return;
    const travel = { x: event.screenX - armed.start.x, y: event.screenY - armed.start.y };
    if (!armed.moved) {
      if (Math.hypot(travel.x, travel.y) <= DRAG_THRESHOLD) return;
      armed.moved = true;
      this.bar.setPointerCapture(armed.pointerId);
      this.bar.ownerDocument.documentElement.classList.add("grabbing");
      this.hooks.started();
    }
    if (!armed.windowStart) return;
    this.follow({ x: armed.windowStart.x + travel.x, y: armed.windowStart.y + travel.y });
  }

  private release(event: PointerEvent): void {
    const armed = this.armed;
    if (!armed || event.pointerId !== armed.pointerId) return;
    this.armed = null;
    if (!armed.moved) return;
    if (this.bar.hasPointerCapture(armed.pointerId)) this.bar.releasePointerCapture(armed.pointerId);
    this.bar.ownerDocument.documentElement.classList.remove("grabbing");
    this.swallowUntil = this.hooks.now() + CLICK_SWALLOW_MS;
    this.hooks.dropped();
  }

  private swallowClick(event: MouseEvent): void {
    if (this.hooks.now() > this.swallowUntil) return;
    this.swallowUntil = -Infinity;
    event.stopPropagation();
    event.preventDefault();
  }

  /**
   * Moves the window to the latest pointer position. Moves are not queued one per pointer event:
   * while one is under way only the newest target is kept, so the window never lags behind.
   */
  private follow(target: Point): void {
    this.target = target;
    if (this.moving) return;
    this.moving = true;
    void this.window.run("Failed to move the window:", async () => {
      try {
        while (this.target) {
          const next = this.target;
          this.target = null;
          await this.window.moveTo(next);
        }
      } finally {
        this.moving = false;
      }
    });
  }
}
