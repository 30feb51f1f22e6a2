// Konva glue for the kinds painted from the capture's pixels (ui/shared/annotation_paint): the
// shape's scene function runs the same painter the burn-in uses, in capture pixels, at the shape's
// live place, so a drag or a resize shows the result before it is stored.
import type Konva from "konva";
import type { Painter, Props } from "../../shared/annotation_paint/paint";
import type { ViewPlace } from "./kind";

export function paintedScene(paint: Painter, scale: number, place: ViewPlace | undefined, live: (shape: Konva.Shape) => Props) {
  return (ctx: Konva.Context, shape: Konva.Shape): void => {
    if (!place?.image) return;
    const native = ctx._context;
    native.save();
    // From the shape's own coordinates back to capture pixels with the origin at the capture's corner.
    native.scale(scale / shape.scaleX(), scale / shape.scaleY());
    native.translate(-shape.x() / scale, -shape.y() / scale);
    paint(native, live(shape), { source: place.source, image: place.image, ordinal: place.ordinal });
    native.restore();
  };
}

/** Hits anywhere inside the shape's box. */
export function boxHit(ctx: Konva.Context, shape: Konva.Shape): void {
  ctx.beginPath();
  ctx.rect(0, 0, shape.width(), shape.height());
  ctx.closePath();
  ctx.fillStrokeShape(shape);
}

/** The box of a rectangle-shaped kind where it is now, in capture pixels. */
export function liveBox(shape: Konva.Shape, scale: number): Props {
  return { x: shape.x() / scale, y: shape.y() / scale, width: (shape.width() * shape.scaleX()) / scale, height: (shape.height() * shape.scaleY()) / scale };
}
