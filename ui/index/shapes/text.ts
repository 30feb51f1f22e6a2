// Texts: a string (`text`) with its top-left at (`x`, `y`), edited in place by a double-click.
import Konva from "konva";
import type { AnnotationProps, Point, ShapeState } from "../annotation";
import { EditorDefaults, PLACEHOLDER_TEXT } from "../defaults";
import { placed, type MakeStyle, type ShapeAttrs, type ShapeKind } from "./kind";
import { num, str } from "./props";
import { toolIcon, type ToolDef } from "./tool";

const MIN_FONT_SIZE = 8;

const textKind: ShapeKind = {
  type: "text",
  view(p: AnnotationProps, scale: number): ShapeAttrs {
    return {
      ...placed(p, scale),
      text: str(p.text, PLACEHOLDER_TEXT),
      fontSize: num(p.fontSize, EditorDefaults.defaultFontSize) * scale,
      fill: str(p.fill, EditorDefaults.annotationColor),
    };
  },
  create: (attrs) => new Konva.Text(attrs),
  fromClick(at: Point, scale: number, style: MakeStyle): AnnotationProps {
    return { x: at.x / scale, y: at.y / scale, text: PLACEHOLDER_TEXT, fill: style.color, fontSize: style.fontSize };
  },
  measure: (shape) => ({ fontSize: (shape as Konva.Text).fontSize() }),
  readResize(props: AnnotationProps, shape: ShapeState, scale: number): void {
    props.fontSize = Math.max(MIN_FONT_SIZE, ((shape.fontSize ?? 0) * shape.scaleY) / scale);
  },
  settle(shape, attrs) {
    shape.scale({ x: 1, y: 1 });
    (shape as Konva.Text).fontSize(Number(attrs.fontSize ?? 0));
  },
  canvasKeys: ["x", "y", "text", "fill", "fontSize"],
  editsText: true,
};

export const textTool: ToolDef = {
  id: "text",
  title: "Text",
  icon: toolIcon('<path d="M5 7V5h14v2"/><path d="M12 5v14"/><path d="M9 19h6"/>'),
  makes: textKind,
  key: "t",
  onCanvas: true,
};
