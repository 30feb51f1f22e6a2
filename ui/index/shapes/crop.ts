// The crop: a box the export, the copy and the upload cut the picture down to. On screen the rest of
// the capture is dimmed; the frame itself never appears in a picture, and a document has one crop.
import Konva from "konva";
import type { AnnotationProps, Point } from "../annotation";
import { CROP_TYPE, paintCropFrame } from "../../shared/annotation_paint/crop";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind, type ViewPlace } from "./kind";
import { liveBox, paintedScene } from "./painted";
import { num } from "./props";
import { boxFromDrag, readBoxResize, settleBox } from "./rect";
import { toolIcon, type ToolDef } from "./tool";

/** On screen, in points, whatever the scale. */
const FRAME_LINE = 2;
const HIT_BAND = 16;

/** Only the frame's edge takes the pointer, so what lies inside the crop can still be picked. */
function edgeHit(ctx: Konva.Context, shape: Konva.Shape): void {
  ctx.beginPath();
  ctx.rect(0, 0, shape.width(), shape.height());
  ctx.closePath();
  ctx.fillStrokeShape(shape);
}

const cropKind: ShapeKind = {
  type: CROP_TYPE,
  view(p: AnnotationProps, scale: number, place?: ViewPlace): ShapeAttrs {
    return {
      ...placed(p, scale),
      width: num(p.width, 0) * scale,
      height: num(p.height, 0) * scale,
      stroke: "#ffffff",
      fillEnabled: false,
      hitStrokeWidth: HIT_BAND,
      sceneFunc: paintedScene(
        (ctx, props, env) =>
          paintCropFrame(ctx, { x: num(props.x, 0), y: num(props.y, 0), width: num(props.width, 0), height: num(props.height, 0) }, env.image, FRAME_LINE / scale),
        scale,
        place,
        (shape) => liveBox(shape, scale),
      ),
      hitFunc: edgeHit,
    };
  },
  create: (attrs) => new Konva.Rect(attrs),
  fromDrag(start: Point, end: Point, scale: number, _style: MakeStyle): AnnotationProps {
    // Whole capture pixels: the picture is cut on pixel edges.
    const box = boxFromDrag(start, end, scale);
    const x = Math.round(Number(box.x));
    const y = Math.round(Number(box.y));
    return { x, y, width: Math.round(Number(box.x) + Number(box.width)) - x, height: Math.round(Number(box.y) + Number(box.height)) - y };
  },
  measure: () => ({}),
  readResize: readBoxResize,
  settle: settleBox,
  canvasKeys: [],
  frame: true,
};

export const cropTool: ToolDef = {
  id: "crop",
  title: "Crop",
  icon: toolIcon('<path d="M6 2v14a2 2 0 0 0 2 2h14"/><path d="M18 22V8a2 2 0 0 0-2-2H2"/>'),
  makes: cropKind,
  key: "c",
  onCanvas: false,
};
