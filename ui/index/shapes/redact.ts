// Redactions: a box whose pixels are pixelated (or filled black, the tool's option). The service does
// not know them: they are burned into every picture that leaves the program.
import Konva from "konva";
import type { AnnotationProps, Point } from "../annotation";
import { paintRedaction, redactionMode } from "../../shared/annotation_paint/redaction";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind, type ViewPlace } from "./kind";
import { boxHit, liveBox, paintedScene } from "./painted";
import { num } from "./props";
import { boxFromDrag, readBoxResize, settleBox } from "./rect";
import { toolIcon, type ToolDef } from "./tool";

const DEFAULT_SIDE = 50;

const redactKind: ShapeKind = {
  type: "redact",
  view(p: AnnotationProps, scale: number, place?: ViewPlace): ShapeAttrs {
    const mode = redactionMode(p);
    return {
      ...placed(p, scale),
      width: num(p.width, DEFAULT_SIDE) * scale,
      height: num(p.height, DEFAULT_SIDE) * scale,
      // Only the hit area uses the fill; the scene function paints the redaction itself.
      fill: "#000000",
      sceneFunc: paintedScene(paintRedaction, scale, place, (shape) => ({ ...liveBox(shape, scale), mode })),
      hitFunc: boxHit,
    };
  },
  create: (attrs) => new Konva.Rect(attrs),
  fromDrag(start: Point, end: Point, scale: number, style: MakeStyle): AnnotationProps {
    return { ...boxFromDrag(start, end, scale), mode: style.option === "black" ? "black" : "pixelate" };
  },
  // Pixelation averages the capture's pixels; a black box covers them without reading them.
  readsPixels: (p: AnnotationProps) => redactionMode(p) !== "black",
  measure: () => ({}),
  readResize: readBoxResize,
  settle: settleBox,
  canvasKeys: [],
};

export const redactTool: ToolDef = {
  id: "redact",
  title: "Redact",
  icon: toolIcon('<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M7 10h2v2H7zM11 12h2v2h-2zM15 10h2v2h-2z"/>'),
  makes: redactKind,
  key: "x",
  onCanvas: false,
  options: [
    { value: "pixelate", label: "Pixelate" },
    { value: "black", label: "Black" },
  ],
};
