import { describe, expect, it } from "vitest";
import { pngHeaderSize } from "./image_size";

/** The first 24 bytes of a PNG: signature, IHDR length and type, width and height. */
function header(width: number, height: number, type = "IHDR"): Uint8Array {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
  bytes.set(
    Array.from(type, (c) => c.charCodeAt(0)),
    12,
  );
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  return bytes;
}

describe("the size of a PNG from its header", () => {
  it.each([
    ["a capture of a large screen", header(2880, 1800), { width: 2880, height: 1800 }],
    ["sizes past 16 bits", header(70000, 3), { width: 70000, height: 3 }],
    ["a first chunk that is not IHDR", header(10, 10, "IDAT"), null],
    ["a zero width", header(0, 10), null],
    ["a JPEG", new Uint8Array([0xff, 0xd8, 0xff, 0xe0, ...new Array(30).fill(0)]), null],
    ["bytes cut before the height", header(10, 10).subarray(0, 22), null],
  ])("%s", (_name, bytes, expected) => {
    expect(pngHeaderSize(bytes)).toEqual(expected);
  });

  it("reads a header that starts inside a larger buffer", () => {
    const buffer = new Uint8Array(50);
    buffer.set(header(640, 480), 7);
    expect(pngHeaderSize(buffer.subarray(7))).toEqual({ width: 640, height: 480 });
  });
});
