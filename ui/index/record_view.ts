// How one annotation record looks on the stage at fit scale s: plain shape attributes, so the
// arithmetic and the defaults for missing keys are testable without a canvas.
import type { ArrowConfig } from "konva/lib/shapes/Arrow";
import type { RectConfig } from "konva/lib/shapes/Rect";
import type { TextConfig } from "konva/lib/shapes/Text";
import { type Annotation, propsOf } from "./annotation";
import { ARROW_HEAD, EditorDefaults, PLACEHOLDER_TEXT } from "./defaults";

export type RecordView =
  | { kind: "arrow"; attrs: ArrowConfig & { points: number[] } }
  | { kind: "rect"; attrs: RectConfig }
  | { kind: "text"; attrs: TextConfig };

const ARROW_HIT_TOLERANCE = 20;
const DEFAULT_ARROW_POINTS = [0, 0, 50, 50];
const DEFAULT_RECT_SIDE = 50;

function num(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

function str(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function pointList(value: unknown): number[] {
  const ok = Array.isArray(value) && value.length >= 4 && value.length % 2 === 0 && value.every((p) => typeof p === "number" && Number.isFinite(p));
  return ok ? (value as number[]) : DEFAULT_ARROW_POINTS;
}

/** Shape attributes for a record, or null for a type the editor does not draw. */
export function viewOfRecord(record: Annotation, scale: number): RecordView | null {
  const p = propsOf(record);
  const common = {
    id: record.id,
    x: num(p.x, 0) * scale,
    y: num(p.y, 0) * scale,
    rotation: num(p.rotation, 0),
    draggable: true,
  };
  const strokeWidth = num(p.strokeWidth, EditorDefaults.defaultStrokeWidth);
  switch (record.type) {
    case "arrow": {
      const stroke = str(p.stroke, EditorDefaults.annotationColor);
      return {
        kind: "arrow",
        attrs: {
          ...common,
          points: pointList(p.points).map((v) => v * scale),
          stroke,
          fill: stroke,
          strokeWidth: strokeWidth * scale,
          pointerLength: ARROW_HEAD * scale,
          pointerWidth: ARROW_HEAD * scale,
          hitStrokeWidth: ARROW_HIT_TOLERANCE,
        },
      };
    }
    case "rect":
      return {
        kind: "rect",
        attrs: {
          ...common,
          width: num(p.width, DEFAULT_RECT_SIDE) * scale,
          height: num(p.height, DEFAULT_RECT_SIDE) * scale,
          stroke: str(p.stroke, EditorDefaults.annotationColor),
          fill: str(p.fill, "transparent"),
          strokeWidth: strokeWidth * scale,
          hitStrokeWidth: Math.max(15, strokeWidth * scale * 3),
        },
      };
    case "text":
      return {
        kind: "text",
        attrs: {
          ...common,
          text: str(p.text, PLACEHOLDER_TEXT),
          fontSize: num(p.fontSize, EditorDefaults.defaultFontSize) * scale,
          fill: str(p.fill, EditorDefaults.annotationColor),
        },
      };
    default:
      return null;
  }
}
