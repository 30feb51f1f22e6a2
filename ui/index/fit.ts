// Fitting a capture into the editor area, and rendering it back out at the capture's own size.

import type { Size } from "../shared/geometry";

export type { Size };

/**
 * The scale at which the whole capture fits the editor area. Capped at 1: a capture smaller than the
 * area is shown at its own size, not blown up (the user may zoom in).
 */
export function fitScale(container: Size, image: Size): number {
  const s = Math.min(container.width / image.width, container.height / image.height, 1);
  // A hidden or collapsed editor area reports no size; show the capture 1:1 rather than nothing.
  return Number.isFinite(s) && s > 0 ? s : 1;
}

/** Each zoom step multiplies or divides the scale by this. */
const ZOOM_STEP = 1.25;
const MAX_SCALE = 8;
const MIN_SCALE = 0.05;

/** The scale one zoom step in (`direction` 1) or out (-1) from `scale`, within the limits. */
export function zoomedScale(scale: number, direction: 1 | -1, fit: number): number {
  const next = direction > 0 ? scale * ZOOM_STEP : scale / ZOOM_STEP;
  return Math.min(MAX_SCALE, Math.max(Math.min(MIN_SCALE, fit), next));
}

/**
 * How many capture pixels make one "point" of a new annotation: large captures (a HiDPI screen, a
 * 4K monitor) get thicker lines and larger text, so that they read as they would on a normal screen.
 */
export function captureUnit(image: Size): number {
  return Math.max(1, Math.max(image.width, image.height) / 1440);
}

export function stageSize(image: Size, scale: number): Size {
  return { width: Math.round(image.width * scale), height: Math.round(image.height * scale) };
}

interface ExportArea {
  x: number;
  y: number;
  width: number;
  height: number;
  pixelRatio: number;
}

/**
 * The area of the stage to render so that the image comes out at exactly the capture's pixel size.
 * The stage itself is rounded to whole points, and the renderer truncates width × ratio to whole
 * pixels, so rendering the stage would give 2880 × 1801 for a 2880 × 1800 capture at fit scale
 * 0.3125. The area is the capture's own size plus half a pixel: the truncation then always lands on
 * the capture's size, whatever the rounding error of the division.
 */
export function exportArea(image: Size, scale: number, crop?: { x: number; y: number; width: number; height: number }): ExportArea {
  const box = crop ?? { x: 0, y: 0, ...image };
  return {
    x: box.x * scale,
    y: box.y * scale,
    width: (box.width + 0.5) * scale,
    height: (box.height + 0.5) * scale,
    pixelRatio: 1 / scale,
  };
}
