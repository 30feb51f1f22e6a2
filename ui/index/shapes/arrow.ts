// Arrows: a line from (`x`, `y`) along `points`, the head at the end.
import Konva from "konva";
import type { AnnotationProps, Point, ShapeState } from "../annotation";
import { EditorDefaults } from "../defaults";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind } from "./kind";
import { num, str } from "./props";
import { toolIcon, type ToolDef } from "./tool";

/** Arrow heads are this long and wide, in points on the multi canvas and in capture pixels otherwise. */
const ARROW_HEAD = 10;
const HIT_TOLERANCE = 20;
const DEFAULT_POINTS = [0, 0, 50, 50];

function pointList(value: unknown): number[] {
  const ok = Array.isArray(value) && value.length >= 4 && value.length % 2 === 0 && value.every((p) => typeof p === "number" && Number.isFinite(p));
  return ok ? (value as number[]) : DEFAULT_POINTS;
}

const arrowKind: ShapeKind = {
  type: "arrow",
  view(p: AnnotationProps, scale: number): ShapeAttrs {
    const stroke = str(p.stroke, EditorDefaults.annotationColor);
    return {
      ...placed(p, scale),
      points: pointList(p.points).map((v) => v * scale),
      stroke,
      fill: stroke,
      strokeWidth: num(p.strokeWidth, EditorDefaults.defaultStrokeWidth) * scale,
      pointerLength: ARROW_HEAD * scale,
      pointerWidth: ARROW_HEAD * scale,
      hitStrokeWidth: HIT_TOLERANCE,
    };
  },
  create: (attrs) => new Konva.Arrow(attrs),
  fromDrag(start: Point, end: Point, scale: number, style: MakeStyle): AnnotationProps {
    return {
      x: start.x / scale,
      y: start.y / scale,
      points: [0, 0, (end.x - start.x) / scale, (end.y - start.y) / scale],
      stroke: style.color,
      strokeWidth: style.strokeWidth,
    };
  },
  measure: (shape) => ({ points: (shape as Konva.Arrow).points() }),
  // The points follow a resize, so an arrow keeps the length the user gave it instead of springing back.
  readResize(props: AnnotationProps, shape: ShapeState, scale: number): void {
    if (shape.points) props.points = shape.points.map((p, i) => (p * (i % 2 === 0 ? shape.scaleX : shape.scaleY)) / scale);
  },
  settle(shape, attrs) {
    shape.scale({ x: 1, y: 1 });
    (shape as Konva.Arrow).points(attrs.points as number[]);
  },
  canvasKeys: ["x", "y", "points", "stroke", "fill", "strokeWidth"],
};

export const arrowTool: ToolDef = {
  id: "arrow",
  title: "Arrow",
  icon: toolIcon('<path d="M4 12h16"/><path d="M14 6l6 6-6 6"/>'),
  makes: arrowKind,
  key: "a",
  onCanvas: true,
};
