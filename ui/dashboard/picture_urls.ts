// The addresses the cards' pictures are shown from. A thumbnail of a few kilobytes goes in as a data
// URL, which the web process decodes itself: an object URL's bytes are fetched through the network
// process first, and a card's picture took about three times as long that way (1.3 against 3.3 ms
// a picture). Anything larger (the whole capture files a card shows with QUORVIX_THUMBNAILS=off)
// stays an object URL, so no megabytes are copied into base64 text.
import { bytesToDataUrl } from "../shared/commands";
import type { Bytes } from "../shared/commands";

/** The largest picture shown through a data URL; a 256-pixel thumbnail of a screenshot is far below. */
export const DATA_URL_MAX_BYTES = 256 * 1024;

const CHUNK = 0x8000;

export function pictureUrl(bytes: Bytes): string {
  if (bytes.length > DATA_URL_MAX_BYTES) return bytesToDataUrl(bytes);
  let text = "";
  // In chunks: one call with every byte as an argument would overflow the stack.
  for (let i = 0; i < bytes.length; i += CHUNK) text += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return `data:image/png;base64,${btoa(text)}`;
}

/** Gives back what `pictureUrl` took: an object URL is revoked, a data URL holds nothing beyond its text. */
export function releasePictureUrl(url: string): void {
  if (url.startsWith("blob:")) URL.revokeObjectURL(url);
}
