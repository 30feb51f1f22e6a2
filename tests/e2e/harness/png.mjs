// Small PNG files written by the tests themselves, so no fixture image has to be kept in the tree.
import { crc32, deflateSync } from "node:zlib";

/** One chunk of a PNG file: its length, type, data and checksum. */
export function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, sum]);
}

/**
 * A PNG file of `width` × `height` at 8 bits a channel in `colourType` (2 RGB, 6 RGBA) from its
 * scanlines, each with its filter byte first; `extra` chunks go between the header and the pixels.
 */
export function pngFile(width, height, colourType, scanlines, extra = []) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, colourType, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    pngChunk("IHDR", header),
    ...extra,
    pngChunk("IDAT", deflateSync(scanlines)),
    pngChunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A small RGBA PNG of `width` × `height`, its pixels taken from `seed`; `padding` filler bytes make it bigger. */
export function png(width, height, seed = 1, padding = 0) {
  const row = Buffer.alloc(1 + width * 4);
  for (let x = 0; x < width; x++) row.set([(seed * 53 + x) & 255, (seed * 97) & 255, (x * 7) & 255, 255], 1 + x * 4);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  // The filler goes into a private ancillary chunk, which every decoder skips.
  const noise = padding > 0 ? [pngChunk("quOr", Buffer.alloc(padding, seed & 255))] : [];
  return pngFile(width, height, 6, pixels, noise);
}
