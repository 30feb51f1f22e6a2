// The toolbar's own window as the bar sees it: sizes and positions in logical points, and every
// operation of one flow (resize, move, always on top) run in order after those of earlier flows, so
// that a collapse started while the window is still being moved simply follows the move.
import type { Monitor, PhysicalPosition } from "../shared/shell";
import { type Point, type Rect, type Size, logicalScreen } from "./snap";

export interface WindowShell {
  hideWindow(): Promise<void>;
  /** Hides the window and settles once it is off the screen, `withinMs` at the latest. */
  hideWindowOffScreen(withinMs: number): Promise<void>;
  showWindow(): Promise<void>;
  setWindowSize(width: number, height: number): Promise<void>;
  setWindowPosition(x: number, y: number): Promise<void>;
  centerWindow(): Promise<void>;
  setAlwaysOnTop(value: boolean): Promise<void>;
  /** Device pixels. */
  outerPosition(): Promise<PhysicalPosition>;
  primaryMonitor(): Promise<Monitor | null>;
}

export class ToolbarWindow {
  private tail: Promise<unknown> = Promise.resolve();
  private currentSize: Size;
  /**
   * Where this page last put the window. The window manager applies a move a moment after it is
   * asked for, so reading the position straight after a move could answer the old one.
   */
  private placed: Point | null = null;
  /** Where the window was when it was hidden. */
  private hiddenAt: Point | null = null;

  constructor(
    private readonly shell: WindowShell,
    initialSize: Size,
  ) {
    this.currentSize = initialSize;
  }

  /** The size this page last gave the window. */
  get size(): Size {
    return this.currentSize;
  }

  /**
   * Runs `flow` once every flow queued before it has ended. A failing flow is logged with `failure`
   * and does not hold up the ones after it.
   */
  run(failure: string, flow: () => Promise<void>): Promise<void> {
    const next = this.tail.then(flow).catch((error: unknown) => console.error(failure, error));
    this.tail = next;
    return next;
  }

  /**
   * Takes the window off the screen, remembering where it was. Given `offScreenWithinMs`, settles only
   * once the screen no longer shows it (that long at the latest), for a capture that must not hold it.
   */
  async hide(offScreenWithinMs?: number): Promise<void> {
    this.hiddenAt = await this.position().catch(() => null);
    if (offScreenWithinMs === undefined) await this.shell.hideWindow();
    else await this.shell.hideWindowOffScreen(offScreenWithinMs);
  }

  /**
   * Shows the window where it was hidden: a window mapped again is placed afresh by the window
   * manager, which would make the bar jump somewhere else after every capture.
   */
  async show(): Promise<void> {
    const at = this.hiddenAt;
    if (at) await this.moveTo(at).catch((error: unknown) => console.error("Failed to put the toolbar back in its place:", error));
    await this.shell.showWindow();
  }

  async resize(size: Size): Promise<void> {
    await this.shell.setWindowSize(size.width, size.height);
    this.currentSize = size;
  }

  async moveTo(position: Point): Promise<void> {
    await this.shell.setWindowPosition(position.x, position.y);
    this.placed = position;
  }

  async center(): Promise<void> {
    await this.shell.centerWindow();
    this.placed = null;
  }

  setOnTop(value: boolean): Promise<void> {
    return this.shell.setAlwaysOnTop(value);
  }

  /** The primary monitor in logical points, or null when it cannot be read. */
  async screen(): Promise<Rect | null> {
    const monitor = await this.shell.primaryMonitor().catch(() => null);
    return monitor ? logicalScreen(monitor) : null;
  }

  /** The window's top-left corner in logical points (by the primary monitor's scale factor). */
  async position(): Promise<Point> {
    if (this.placed) return this.placed;
    const [outer, monitor] = await Promise.all([this.shell.outerPosition(), this.shell.primaryMonitor().catch(() => null)]);
    const scale = monitor && monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
    return { x: outer.x / scale, y: outer.y / scale };
  }

  /** The window went off the screen, hidden by this page or by the core (the tray's toggle). */
  noteHidden(): void {
    this.hiddenAt ??= this.placed;
  }

  /**
   * The window is on the screen again, perhaps where the window manager put it: answers where it
   * was before, if known, and forgets where this page had put it.
   */
  takeHiddenAt(): Point | null {
    const at = this.hiddenAt;
    this.hiddenAt = null;
    this.placed = null;
    return at;
  }
}
