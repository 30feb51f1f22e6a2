// When the editor needs its capture decoded at the capture's own size. The screen is drawn from a
// copy made at the scale the capture is shown at (a 2880 × 1800 capture is 20 MiB of pixels, its copy
// in a 900 × 700 window 2), so the full picture is decoded only for what the copy cannot give, and
// let go again once nothing needs it.

/** What the scene is doing with its capture, in device pixels per capture pixel. */
export interface PictureUse {
  /** The scale the stage shows the capture at, times the device pixel ratio. */
  shown: number;
  /** The scale of the copy the screen is drawn from; 0 while there is none. */
  copy: number;
  /** Whether the user chose a zoom; until then the capture is fitted and the copy follows the fit. */
  zoomed: boolean;
  /** A rendering at the capture's own size (export, copy, upload) is under way or about to start. */
  rendering: boolean;
  /** The document holds, or the chosen tool makes, a kind painted from the capture's own pixels. */
  paintsFromPixels: boolean;
}

/** Scales closer than this are the same: they come from the same divisions. */
const SAME_SCALE = 1e-9;

/** The scale a copy for a capture shown at `shown` is made at: never above the capture's own. */
export function copyScaleFor(shown: number): number {
  return Math.min(1, shown);
}

/** Whether the stage shows more detail than the copy holds (a zoom above it): the full picture is drawn then. */
export function showsMoreThanCopy(use: Pick<PictureUse, "shown" | "copy">): boolean {
  return copyScaleFor(use.shown) > use.copy + SAME_SCALE;
}

/**
 * Whether the copy is to be made again: a fitted capture whose fit changed (the window was resized)
 * is drawn from a copy at the new fit, as it would have been drawn from the full picture, rather
 * than from the old copy stretched. A zoomed capture keeps its copy.
 */
export function copyOutdated(use: Pick<PictureUse, "shown" | "copy" | "zoomed">): boolean {
  return !use.zoomed && Math.abs(copyScaleFor(use.shown) - use.copy) > SAME_SCALE;
}

/**
 * Whether the full picture is needed now: for a rendering at the capture's size, for kinds painted
 * from its pixels (redactions average them, highlights multiply them), for a zoom above the copy,
 * and to make the copy again.
 */
export function fullPictureNeeded(use: PictureUse): boolean {
  return use.rendering || use.paintsFromPixels || showsMoreThanCopy(use) || copyOutdated(use);
}
