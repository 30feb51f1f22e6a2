// The size of an image given as bytes, found without decoding its pixels: decoding a 2880 × 1800
// capture into an ImageBitmap only to read its size left about 20 MiB behind in the web process
// each time (close() did not give it back), and the toolbar's page does this for every capture.
import { bytesToBlob } from "./commands";

export interface ImageSize {
  width: number;
  height: number;
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** Width and height from a PNG's header (its first chunk, IHDR); null when the bytes are no PNG. */
export function pngHeaderSize(bytes: Uint8Array): ImageSize | null {
  if (bytes.length < 24 || PNG_SIGNATURE.some((value, i) => bytes[i] !== value)) return null;
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== "IHDR") return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const size = { width: view.getUint32(16), height: view.getUint32(20) };
  return size.width > 0 && size.height > 0 ? size : null;
}

/**
 * Width and height of the image, 0 × 0 when it cannot be read. PNG from its header; other kinds
 * through an image element, which learns the size from the file's header and decodes no pixels
 * until it is drawn.
 */
export async function imageSize(bytes: Uint8Array): Promise<ImageSize> {
  const fromHeader = pngHeaderSize(bytes);
  if (fromHeader) return fromHeader;
  const url = URL.createObjectURL(bytesToBlob(bytes));
  try {
    const image = new Image();
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Error("not an image"));
      image.src = url;
    });
    return { width: image.naturalWidth, height: image.naturalHeight };
  } catch {
    return { width: 0, height: 0 };
  } finally {
    URL.revokeObjectURL(url);
  }
}
