// Numbered steps: a click places a round badge; its number is its place among the steps, so the
// numbers close up when one is deleted and come back with an undo.
import Konva from "konva";
import type { AnnotationProps, Point, ShapeState } from "../annotation";
import { DEFAULT_STEP_RADIUS, paintStepBadge, STEP_COLOR } from "../../shared/annotation_paint/step_badge";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind, type ViewPlace } from "./kind";
import { paintedScene } from "./painted";
import { num, str } from "./props";
import { toolIcon, type ToolDef } from "./tool";

const MIN_RADIUS = 6;

function circleHit(ctx: Konva.Context, shape: Konva.Shape): void {
  ctx.beginPath();
  ctx.arc(0, 0, (shape as Konva.Circle).radius(), 0, Math.PI * 2, false);
  ctx.closePath();
  ctx.fillStrokeShape(shape);
}

const stepKind: ShapeKind = {
  type: "step",
  view(p: AnnotationProps, scale: number, place?: ViewPlace): ShapeAttrs {
    const fill = str(p.fill, STEP_COLOR);
    return {
      ...placed(p, scale),
      radius: num(p.radius, DEFAULT_STEP_RADIUS) * scale,
      fill,
      sceneFunc: paintedScene(paintStepBadge, scale, place, (shape) => ({
        x: shape.x() / scale,
        y: shape.y() / scale,
        radius: ((shape as Konva.Circle).radius() * shape.scaleX()) / scale,
        fill,
      })),
      hitFunc: circleHit,
    };
  },
  create: (attrs) => new Konva.Circle(attrs),
  fromClick(at: Point, scale: number, style: MakeStyle): AnnotationProps {
    return { x: at.x / scale, y: at.y / scale, radius: DEFAULT_STEP_RADIUS * style.unit, fill: style.color };
  },
  measure: (shape) => ({ width: (shape as Konva.Circle).radius() * 2 }),
  readResize(props: AnnotationProps, shape: ShapeState, scale: number): void {
    props.radius = Math.max(MIN_RADIUS, (((shape.width ?? 0) / 2) * Math.max(shape.scaleX, shape.scaleY)) / scale);
  },
  settle(shape, attrs) {
    shape.scale({ x: 1, y: 1 });
    (shape as Konva.Circle).radius(Number(attrs.radius ?? 0));
  },
  canvasKeys: [],
};

export const stepTool: ToolDef = {
  id: "step",
  title: "Numbered step",
  icon: toolIcon('<circle cx="12" cy="12" r="9"/><path d="M11 9l2-1v8"/>'),
  makes: stepKind,
  key: "n",
  onCanvas: false,
};
