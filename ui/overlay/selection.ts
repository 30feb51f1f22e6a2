// The rectangle the user drags out on the overlay, in the window's points, and its conversion to
// the device pixels the capture command reads.

import type { Point, Rect } from "../shared/geometry";

export type { Point, Rect };

/** Below this many points on either side a drag is taken for a slip of the hand, not a selection. */
const MIN_SELECTION_POINTS = 10;

/** The rectangle spanned by two corners, whichever way the drag went. */
export function spannedRect(from: Point, to: Point): Rect {
  return {
    x: Math.min(from.x, to.x),
    y: Math.min(from.y, to.y),
    width: Math.abs(to.x - from.x),
    height: Math.abs(to.y - from.y),
  };
}

export function isLargeEnough(rect: Rect): boolean {
  return rect.width >= MIN_SELECTION_POINTS && rect.height >= MIN_SELECTION_POINTS;
}

/** Whole device pixels; a ratio the page cannot tell (0, NaN) counts as 1. */
export function toDevicePixels(rect: Rect, ratio: number): Rect {
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  return {
    x: Math.round(rect.x * r),
    y: Math.round(rect.y * r),
    width: Math.round(rect.width * r),
    height: Math.round(rect.height * r),
  };
}

export function dimensionsText(rect: Rect): string {
  return `${Math.round(rect.width)} x ${Math.round(rect.height)}`;
}

/** Where the dimensions label goes: centred-ish under the selection. */
export function tooltipPosition(rect: Rect): Point {
  return { x: rect.x + rect.width / 2 - 30, y: rect.y + rect.height + 10 };
}
