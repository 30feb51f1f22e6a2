// Moving the toolbar window by dragging its handle (or, as the bubble, anything but a control). A
// press only arms the drag; the window starts to follow once the pointer has travelled a few points,
// so that a plain click on the bubble still expands it. The click that ends a real drag is dropped.
import type { Point } from "./snap";
import type { ToolbarWindow } from "./toolbar_window";

/** Pointer travel, in points, before an armed drag moves the window. */
const DRAG_THRESHOLD = 4;
/** How long after a drag its closing click is swallowed. */
const CLICK_SWALLOW_MS = 50;

/** Presses here never start a drag of the bubble. */
const NOT_DRAGGABLE = "button, input, a, select, textarea, [data-no-drag]";

interface DragHooks {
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
  /** The pointer's screen position at the press. */
  start: Point;
  /** The window's position at the press, once the shell has answered. */
  windowStart: Point | null;
  known: Promise<void>;
  /** The pointer's travel from `start` at its latest move. */
  travel: Point;
  moved: boolean;
}

export class BarDrag {
  private armed: Armed | null = null;
  private swallowUntil = -Infinity;
  private target: Point | null = null;
  /** The last place the window was sent to in this drag. */
  private sent: Point | null = null;
  private moving = false;
  /** Set where the compositor alone may move windows (Wayland): a drag is handed to it. */
  private compositorMove: (() => Promise<unknown>) | null = null;

  constructor(
    private readonly bar: HTMLElement,
    private readonly handle: HTMLElement,
    private readonly window: ToolbarWindow,
    private readonly hooks: DragHooks,
  ) {}

  attach(): void {
    const document = this.bar.ownerDocument;
    this.bar.addEventListener("pointerdown", (event) => this.press(event));
    // On the document: a quick hand may leave the bar before the pointer is captured, and the
    // release must end the drag wherever it happens.
    document.addEventListener("pointermove", (event) => this.move(event));
    document.addEventListener("pointerup", (event) => this.release(event));
    document.addEventListener("pointercancel", (event) => this.release(event));
    // Capturing on the document sees the click before any control of the bar does.
    document.addEventListener("click", (event) => this.swallowClick(event), true);
  }

  /**
   * On desktops where a program cannot place its windows (Wayland), a press that travels past the
   * threshold hands the move to the compositor (`startDrag` while the button is still down) instead
   * of following the pointer; the bar is not snapped afterwards, since its place cannot be read.
   */
  moveThroughCompositor(startDrag: () => Promise<unknown>): void {
    this.compositorMove = startDrag;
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
    const armed: Armed = {
      pointerId: event.pointerId,
      start: { x: event.screenX, y: event.screenY },
      windowStart: null,
      known: Promise.resolve(),
      travel: { x: 0, y: 0 },
      moved: false,
    };
    this.armed = armed;
    this.sent = null;
    // Moves that come before the answer are caught up with as soon as it is there.
    armed.known = this.window.position().then(
      (position) => {
        armed.windowStart = position;
        if (armed.moved && this.armed === armed) this.followPointer(armed);
      },
      (error: unknown) => console.error("Failed to read the window position:", error),
    );
  }

  private move(event: PointerEvent): void {
    const armed = this.armed;
    if (!armed || event.pointerId !== armed.pointerId) return;
    // When the window moves, the engine sends moves of its own at the pointer's last place in the
    // page, reported on the screen where the window was: following those would pull the window back.
    // They carry no movement; a real move that carries none changes nothing either.
    if (event.movementX === 0 && event.movementY === 0) return;
    armed.travel = { x: event.screenX - armed.start.x, y: event.screenY - armed.start.y };
    if (!armed.moved) {
      if (Math.hypot(armed.travel.x, armed.travel.y) <= DRAG_THRESHOLD) return;
      if (this.compositorMove) {
        // The compositor keeps the release: the drag ends here, and no click follows it.
        this.armed = null;
        this.hooks.started();
        this.compositorMove().catch((error: unknown) => console.error("Failed to move the window:", error));
        return;
      }
      armed.moved = true;
      try {
        this.bar.setPointerCapture(armed.pointerId);
      } catch {
        // The pointer is no longer down (its release is on the way): the move is followed all the same.
      }
      this.bar.ownerDocument.documentElement.classList.add("grabbing");
      this.hooks.started();
    }
    this.followPointer(armed);
  }

  private release(event: PointerEvent): void {
    const armed = this.armed;
    if (!armed || event.pointerId !== armed.pointerId) return;
    this.armed = null;
    if (!armed.moved) return;
    if (this.bar.hasPointerCapture(armed.pointerId)) this.bar.releasePointerCapture(armed.pointerId);
    this.bar.ownerDocument.documentElement.classList.remove("grabbing");
    this.swallowUntil = this.hooks.now() + CLICK_SWALLOW_MS;
    // The window goes where the pointer was let go before it is snapped from there.
    void armed.known.then(() => {
      this.followPointer(armed);
      this.hooks.dropped();
    });
  }

  private swallowClick(event: MouseEvent): void {
    if (this.hooks.now() > this.swallowUntil) return;
    this.swallowUntil = -Infinity;
    event.stopPropagation();
    event.preventDefault();
  }

  private followPointer(armed: Armed): void {
    if (!armed.windowStart) return;
    this.follow({ x: armed.windowStart.x + armed.travel.x, y: armed.windowStart.y + armed.travel.y });
  }

  /**
   * Moves the window to the latest pointer position. Moves are not queued one per pointer event:
   * while one is under way only the newest target is kept, so the window never lags behind.
   */
  private follow(target: Point): void {
    if (this.sent && this.sent.x === target.x && this.sent.y === target.y) return;
    this.sent = target;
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
