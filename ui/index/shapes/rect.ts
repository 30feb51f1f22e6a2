// Rectangles: an outline (`x`, `y`, `width`, `height`); a stored `fill` is drawn, the editor never writes one.
import Konva from "konva";
import type { AnnotationProps, Point, ShapeState } from "../annotation";
import { EditorDefaults } from "../defaults";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind } from "./kind";
import { num, str } from "./props";
import { toolIcon, type ToolDef } from "./tool";

const MIN_RECT_SIDE = 5;
const DEFAULT_SIDE = 50;
const MIN_HIT_BAND = 15;

/** `x`, `y`, `width`, `height` of the box a drag spans, in capture pixels. */
export function boxFromDrag(start: Point, end: Point, scale: number): AnnotationProps {
  const dx = (end.x - start.x) / scale;
  const dy = (end.y - start.y) / scale;
  const x0 = start.x / scale;
  const y0 = start.y / scale;
  return { x: dx < 0 ? x0 + dx : x0, y: dy < 0 ? y0 + dy : y0, width: Math.abs(dx), height: Math.abs(dy) };
}

/** A resize of a box-shaped record: the new size, never below the smallest side. */
export function readBoxResize(props: AnnotationProps, shape: ShapeState, scale: number): void {
  props.width = Math.max(MIN_RECT_SIDE, ((shape.width ?? 0) * shape.scaleX) / scale);
  props.height = Math.max(MIN_RECT_SIDE, ((shape.height ?? 0) * shape.scaleY) / scale);
}

export function settleBox(shape: Konva.Shape, attrs: ShapeAttrs): void {
  shape.scale({ x: 1, y: 1 });
  // Attributes read back from a saved document are whatever it held, numbers or not.
  // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-conversion
  shape.size({ width: Number(attrs.width ?? 0), height: Number(attrs.height ?? 0) });
}

const rectKind: ShapeKind = {
  type: "rect",
  view(p: AnnotationProps, scale: number): ShapeAttrs {
    const strokeWidth = num(p.strokeWidth, EditorDefaults.defaultStrokeWidth);
    return {
      ...placed(p, scale),
      width: num(p.width, DEFAULT_SIDE) * scale,
      height: num(p.height, DEFAULT_SIDE) * scale,
      stroke: str(p.stroke, EditorDefaults.annotationColor),
      fill: str(p.fill, "transparent"),
      strokeWidth: strokeWidth * scale,
      hitStrokeWidth: Math.max(MIN_HIT_BAND, strokeWidth * scale * 3),
    };
  },
  create: (attrs) => new Konva.Rect(attrs),
  fromDrag(start: Point, end: Point, scale: number, style: MakeStyle): AnnotationProps {
    return { ...boxFromDrag(start, end, scale), stroke: style.color, strokeWidth: style.strokeWidth };
  },
  measure: () => ({}),
  readResize: readBoxResize,
  settle: settleBox,
  canvasKeys: ["x", "y", "width", "height", "stroke", "strokeWidth"],
};

export const rectTool: ToolDef = {
  id: "rect",
  title: "Rectangle",
  icon: toolIcon('<rect x="4" y="4" width="16" height="16" rx="3"/>'),
  makes: rectKind,
  key: "r",
  onCanvas: true,
};
