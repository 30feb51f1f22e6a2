// PNG data as the scenes hand it out: a rendered canvas encoded to bytes, with the canvas's pixels
// given back at once; and the size of PNG bytes.
import { type ImageSize, pngHeaderSize } from "../shared/image_size";

export type { ImageSize };

/**
 * The canvas encoded as PNG bytes. A render at a capture's own size holds tens of megabytes of
 * pixels, and the collector may take until the window closes to free a canvas that is merely
 * dropped, so the canvas is emptied as soon as the encoder is done with it. The bytes come from a
 * blob rather than a data URL: a data URL would leave its text and a decoded copy to the collector
 * as well. Rejects when the canvas cannot be encoded, so a broken export is never stored.
 */
export async function canvasToPng(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  try {
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!blob) throw new Error("Could not read capture");
    return new Uint8Array(await blob.arrayBuffer());
  } finally {
    canvas.width = 0;
    canvas.height = 0;
  }
}

/** Width and height of the PNG (from its header: nothing is decoded), or 0 × 0 when it is none. */
export async function pngSize(bytes: Uint8Array): Promise<ImageSize> {
  return pngHeaderSize(bytes) ?? { width: 0, height: 0 };
}
