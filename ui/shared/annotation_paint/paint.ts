// Painting an annotation straight into the pixels of a capture, for the kinds the cloud service does
// not draw itself (redactions, highlights, numbered steps). The editor draws these kinds on screen
// with the same functions, so what the user sees is what leaves the program.

/** A record's `props`, as stored. */
export type Props = Record<string, unknown>;

export interface ImageSize {
  width: number;
  height: number;
}

export interface PaintEnv {
  /**
   * The capture's own pixels; redactions and highlights are made from these. Absent where the
   * caller does not hold them at the moment (the editor decodes them only while it needs them): a
   * redaction then covers its area in black, never leaving it unpainted, and a highlight waits.
   */
  source?: CanvasImageSource;
  image: ImageSize;
  /** 1-based place of the record among the records of its type, in document order. */
  ordinal: number;
}

/** Paints one record; the context's units are capture pixels with the origin at the capture's top-left. */
export type Painter = (ctx: CanvasRenderingContext2D, props: Props, env: PaintEnv) => void;

/** The types the service draws from the layers it is sent; every other type is burned into the image. */
export const SERVICE_LAYER_TYPES: readonly string[] = ["arrow", "rect", "text"];

export function num(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function str(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

export interface PixelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The whole capture pixels a box covers: every pixel it touches at all, clipped to the capture, so
 * no pixel at the box's edge is left half covered. Null when nothing of the capture is covered.
 */
export function coveredPixels(props: Props, image: ImageSize): PixelBox | null {
  const x0 = Math.max(0, Math.floor(num(props.x, 0)));
  const y0 = Math.max(0, Math.floor(num(props.y, 0)));
  const x1 = Math.min(image.width, Math.ceil(num(props.x, 0) + Math.max(0, num(props.width, 0))));
  const y1 = Math.min(image.height, Math.ceil(num(props.y, 0) + Math.max(0, num(props.height, 0))));
  if (x1 <= x0 || y1 <= y0) return null;
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}
