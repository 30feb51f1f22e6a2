// Highlights: a marker box over text, the capture multiplied by its colour (yellow unless chosen).
import Konva from "konva";
import type { AnnotationProps, Point } from "../annotation";
import { HIGHLIGHT_COLOR, paintHighlight } from "../../shared/annotation_paint/highlight";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind, type ViewPlace } from "./kind";
import { boxHit, liveBox, paintedScene } from "./painted";
import { num, str } from "./props";
import { boxFromDrag, readBoxResize, settleBox } from "./rect";
import { toolIcon, type ToolDef } from "./tool";

const DEFAULT_SIDE = 50;

const highlightKind: ShapeKind = {
  type: "highlight",
  view(p: AnnotationProps, scale: number, place?: ViewPlace): ShapeAttrs {
    const fill = str(p.fill, HIGHLIGHT_COLOR);
    return {
      ...placed(p, scale),
      width: num(p.width, DEFAULT_SIDE) * scale,
      height: num(p.height, DEFAULT_SIDE) * scale,
      fill,
      sceneFunc: paintedScene(paintHighlight, scale, place, (shape) => ({ ...liveBox(shape, scale), fill })),
      hitFunc: boxHit,
    };
  },
  create: (attrs) => new Konva.Rect(attrs),
  fromDrag(start: Point, end: Point, scale: number, style: MakeStyle): AnnotationProps {
    return { ...boxFromDrag(start, end, scale), fill: style.color };
  },
  // The marker multiplies the capture under it.
  readsPixels: () => true,
  measure: () => ({}),
  readResize: readBoxResize,
  settle: settleBox,
  canvasKeys: [],
};

export const highlightTool: ToolDef = {
  id: "highlight",
  title: "Highlight",
  icon: toolIcon('<path d="M9 11l-5 5v4h4l5-5"/><path d="M9 11l4-4 4 4-4 4z"/><path d="M13 7l3-3 4 4-3 3"/>'),
  makes: highlightKind,
  key: "h",
  onCanvas: false,
  ownColor: HIGHLIGHT_COLOR,
};
