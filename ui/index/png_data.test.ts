import { describe, expect, it } from "vitest";
import { canvasToPng } from "./png_data";

/** A canvas of a capture's size whose encoder answers `blob`. */
function canvasAnswering(blob: Blob | null) {
  const canvas = {
    width: 2880,
    height: 1800,
    asked: [] as (string | undefined)[],
    toBlob(callback: (blob: Blob | null) => void, type?: string) {
      canvas.asked.push(type);
      setTimeout(() => callback(blob));
    },
  };
  return canvas;
}

describe("a rendered canvas as PNG bytes", () => {
  it("gives the encoded bytes and empties the canvas, so its pixels go at once", async () => {
    const canvas = canvasAnswering(new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" }));
    const bytes = await canvasToPng(canvas as unknown as HTMLCanvasElement);
    expect(Array.from(bytes)).toEqual([137, 80, 78, 71]);
    expect(canvas.asked).toEqual(["image/png"]);
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
  });

  it("refuses a canvas the encoder cannot read, so nothing unreadable is stored, and still empties it", async () => {
    const canvas = canvasAnswering(null);
    await expect(canvasToPng(canvas as unknown as HTMLCanvasElement)).rejects.toThrow("Could not read capture");
    expect([canvas.width, canvas.height]).toEqual([0, 0]);
  });
});
