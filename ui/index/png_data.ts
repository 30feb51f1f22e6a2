// PNG data as the scenes hand it out (data URLs) turned into what the core's commands take (bytes),
// and the size of PNG bytes.
import { type ImageSize, pngHeaderSize } from "../shared/image_size";

export type { ImageSize };

/** The bytes of a base64 data URL; throws on anything else, so a broken export is never stored. */
export function dataUrlToBytes(dataUrl: string): Uint8Array {
  const match = /^data:[^,]*;base64,(.*)$/s.exec(dataUrl);
  if (!match) throw new Error("Could not read capture");
  const binary = atob(match[1]);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Width and height of the PNG (from its header: nothing is decoded), or 0 × 0 when it is none. */
export async function pngSize(bytes: Uint8Array): Promise<ImageSize> {
  return pngHeaderSize(bytes) ?? { width: 0, height: 0 };
}
