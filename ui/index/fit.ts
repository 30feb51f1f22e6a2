// Fitting a capture into the editor area, and rendering it back out at the capture's own size.

export interface Size {
  width: number;
  height: number;
}

/** Not capped at 1: a capture smaller than the editor area is enlarged to fill it. */
export function fitScale(container: Size, image: Size): number {
  const s = Math.min(container.width / image.width, container.height / image.height);
  // A hidden or collapsed editor area reports no size; show the capture 1:1 rather than nothing.
  return Number.isFinite(s) && s > 0 ? s : 1;
}

export function stageSize(image: Size, scale: number): Size {
  return { width: Math.round(image.width * scale), height: Math.round(image.height * scale) };
}

export interface ExportArea {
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
export function exportArea(image: Size, scale: number): ExportArea {
  return {
    x: 0,
    y: 0,
    width: (image.width + 0.5) * scale,
    height: (image.height + 0.5) * scale,
    pixelRatio: 1 / scale,
  };
}
