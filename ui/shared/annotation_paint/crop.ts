// The crop: the part of the capture that export, copy and upload keep. The capture's file keeps all
// of its pixels; the crop is a record of its annotation document and can be changed later. A document
// has at most one; when it holds several (written by another program), the last one counts.
import { coveredPixels, type ImageSize, type PixelBox, type Props } from "./paint";

export const CROP_TYPE = "crop";

/** The whole capture pixels the document's crop keeps, or null when it keeps everything. */
export function cropArea(records: readonly { type: string; props?: unknown }[], image: ImageSize): PixelBox | null {
  const crop = records.filter((r) => r.type === CROP_TYPE).pop();
  if (!crop) return null;
  const props = typeof crop.props === "object" && crop.props !== null ? (crop.props as Props) : {};
  const area = coveredPixels(props, image);
  if (!area || (area.width === image.width && area.height === image.height)) return null;
  return area;
}

/** A layer moved into the cropped picture: its position is relative to the crop's corner. */
export function shiftedInto<R extends { props?: unknown }>(record: R, area: PixelBox): R {
  const props = typeof record.props === "object" && record.props !== null ? (record.props as Props) : {};
  const x = typeof props.x === "number" ? props.x - area.x : props.x;
  const y = typeof props.y === "number" ? props.y - area.y : props.y;
  return { ...record, props: { ...props, x, y } };
}

/** On screen only: the parts of the capture outside the crop are dimmed, the crop's edge dashed. */
export function paintCropFrame(ctx: CanvasRenderingContext2D, box: PixelBox, image: ImageSize, lineWidth: number): void {
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, image.width, image.height);
  ctx.rect(box.x, box.y, box.width, box.height);
  ctx.fillStyle = "rgba(0, 0, 0, 0.55)";
  ctx.fill("evenodd");
  ctx.setLineDash([lineWidth * 4, lineWidth * 3]);
  ctx.lineWidth = lineWidth;
  ctx.strokeStyle = "#ffffff";
  ctx.strokeRect(box.x, box.y, box.width, box.height);
  ctx.restore();
}
