// Where the bar goes when it is let go: into the nearest corner of the screen when it is close to
// one, otherwise kept whole on the screen with a margin. Logical points throughout.
import type { Point, Rect, Size } from "../shared/geometry";
import type { Monitor } from "../shared/shell";

export type { Point, Rect, Size };

/** A window whose top-left corner is this close to a corner position goes into that corner. */
const SNAP_DISTANCE = 120;
/** Space kept between the window and the edges of the screen. */
const SCREEN_MARGIN = 12;

/** The monitor in logical points: the shell reports it in device pixels. */
export function logicalScreen(monitor: Monitor): Rect {
  const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  return { x: monitor.x / scale, y: monitor.y / scale, width: monitor.width / scale, height: monitor.height / scale };
}

/** The window's top-left corner in each corner of the screen: top-left, top-right, bottom-left, bottom-right. */
function cornerPositions(size: Size, screen: Rect): Point[] {
  const left = screen.x + SCREEN_MARGIN;
  const top = screen.y + SCREEN_MARGIN;
  const right = screen.x + screen.width - size.width - SCREEN_MARGIN;
  const bottom = screen.y + screen.height - size.height - SCREEN_MARGIN;
  return [
    { x: left, y: top },
    { x: right, y: top },
    { x: left, y: bottom },
    { x: right, y: bottom },
  ];
}

/**
 * Where a window at `position` of `size` belongs on `screen`, or null when it stays where it is.
 * The nearest corner wins (the earlier one on a tie) when it is within the snap distance.
 */
export function snapPosition(position: Point, size: Size, screen: Rect): Point | null {
  const corners = cornerPositions(size, screen);
  let nearest = corners[0];
  let nearestDistance = Infinity;
  for (const corner of corners) {
    const distance = Math.hypot(corner.x - position.x, corner.y - position.y);
    if (distance < nearestDistance) {
      nearest = corner;
      nearestDistance = distance;
    }
  }
  if (nearestDistance <= SNAP_DISTANCE) return same(nearest, position) ? null : nearest;
  const clamped = keptOnScreen(position, size, screen);
  return same(clamped, position) ? null : clamped;
}

/** The nearest place to `position` where a window of `size` lies whole on `screen`, with the margin. */
export function keptOnScreen(position: Point, size: Size, screen: Rect): Point {
  const [topLeft, , , bottomRight] = cornerPositions(size, screen);
  return {
    x: clamp(position.x, topLeft.x, bottomRight.x),
    y: clamp(position.y, topLeft.y, bottomRight.y),
  };
}

// A window wider than the screen cannot keep both margins: the left and top edges win.
function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

function same(a: Point, b: Point): boolean {
  return a.x === b.x && a.y === b.y;
}
