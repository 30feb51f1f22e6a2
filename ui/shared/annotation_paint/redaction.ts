// Redactions: the area is pixelated in blocks large enough that text cannot be read back, or filled
// black. Either way every capture pixel the area touches is replaced, so the original pixels never
// leave with a picture that carries the redaction.
import { coveredPixels, type ImageSize, type PaintEnv, type PixelBox, type Props } from "./paint";

type RedactionMode = "pixelate" | "black";

/** Block side in capture pixels: grows with the capture, so a HiDPI capture's text is as unreadable. */
export function redactionBlock(image: ImageSize): number {
  return Math.max(12, Math.round(Math.max(image.width, image.height) / 120));
}

export function redactionMode(props: Props): RedactionMode {
  return props.mode === "black" ? "black" : "pixelate";
}

/** Block averages of the area, one pixel per block; the last row and column may cover partial blocks. */
function blockAverages(source: CanvasImageSource, area: PixelBox, block: number): HTMLCanvasElement {
  const read = document.createElement("canvas");
  read.width = area.width;
  read.height = area.height;
  const readCtx = read.getContext("2d", { willReadFrequently: true })!;
  readCtx.drawImage(source, area.x, area.y, area.width, area.height, 0, 0, area.width, area.height);
  const pixels = readCtx.getImageData(0, 0, area.width, area.height).data;
  const columns = Math.ceil(area.width / block);
  const rows = Math.ceil(area.height / block);
  const tiles = document.createElement("canvas");
  tiles.width = columns;
  tiles.height = rows;
  const tilesCtx = tiles.getContext("2d")!;
  const out = tilesCtx.createImageData(columns, rows);
  for (let row = 0; row < rows; row++) {
    const yEnd = Math.min(area.height, (row + 1) * block);
    for (let column = 0; column < columns; column++) {
      const xEnd = Math.min(area.width, (column + 1) * block);
      let r = 0;
      let g = 0;
      let b = 0;
      let count = 0;
      for (let y = row * block; y < yEnd; y++) {
        let i = (y * area.width + column * block) * 4;
        for (let x = column * block; x < xEnd; x++, i += 4) {
          r += pixels[i];
          g += pixels[i + 1];
          b += pixels[i + 2];
          count++;
        }
      }
      const o = (row * columns + column) * 4;
      out.data[o] = Math.round(r / count);
      out.data[o + 1] = Math.round(g / count);
      out.data[o + 2] = Math.round(b / count);
      out.data[o + 3] = 255;
    }
  }
  tilesCtx.putImageData(out, 0, 0);
  return tiles;
}

/**
 * The blocks of the last areas painted, per source: a redraw of an unchanged redaction (every frame
 * of a drag of another shape) does not read the capture again.
 */
const cache = new WeakMap<object, Map<string, HTMLCanvasElement>>();
const CACHE_ENTRIES = 64;

function cachedBlocks(source: CanvasImageSource, area: PixelBox, block: number): HTMLCanvasElement {
  let bySource = cache.get(source);
  if (!bySource) {
    bySource = new Map();
    cache.set(source, bySource);
  }
  const key = `${area.x},${area.y},${area.width},${area.height},${block}`;
  let tiles = bySource.get(key);
  if (!tiles) {
    tiles = blockAverages(source, area, block);
    if (bySource.size >= CACHE_ENTRIES) bySource.delete(bySource.keys().next().value!);
    bySource.set(key, tiles);
  }
  return tiles;
}

export function paintRedaction(ctx: CanvasRenderingContext2D, props: Props, env: PaintEnv): void {
  const area = coveredPixels(props, env.image);
  if (!area) return;
  ctx.save();
  if (redactionMode(props) === "black" || !env.source) {
    ctx.fillStyle = "#000000";
    ctx.fillRect(area.x, area.y, area.width, area.height);
  } else {
    const block = redactionBlock(env.image);
    const tiles = cachedBlocks(env.source, area, block);
    ctx.beginPath();
    ctx.rect(area.x, area.y, area.width, area.height);
    ctx.clip();
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(tiles, area.x, area.y, tiles.width * block, tiles.height * block);
  }
  ctx.restore();
}
