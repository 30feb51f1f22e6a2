// The window is exactly as large as what it shows: the bar, and the delay menu while that is open.
import type { Size } from "./snap";

const MIN_BAR_WINDOW: Size = { width: 200, height: 40 };

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * The window size that holds every box (in page coordinates from the window's top-left corner),
 * rounded up to whole points and never below the minimum bar window.
 */
export function fittedSize(boxes: readonly Box[]): Size {
  let width = 0;
  let height = 0;
  for (const box of boxes) {
    width = Math.max(width, box.right);
    height = Math.max(height, box.bottom);
  }
  return {
    width: Math.max(MIN_BAR_WINDOW.width, Math.ceil(width)),
    height: Math.max(MIN_BAR_WINDOW.height, Math.ceil(height)),
  };
}

/** The bar's box as it is when expanded, also while it shows as the bubble. */
export function expandedBarBox(bar: HTMLElement): Box {
  const collapsed = bar.classList.contains("collapsed");
  if (collapsed) bar.classList.remove("collapsed");
  const rect = bar.getBoundingClientRect();
  if (collapsed) bar.classList.add("collapsed");
  return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom };
}
