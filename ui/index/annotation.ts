// The annotation document: plain records in capture pixels. The Konva shapes on screen are only a
// view of it, so everything here is free of the scene graph and testable on its own.
import { EditorDefaults, PLACEHOLDER_TEXT } from "./defaults";

export type AnnotationType = "arrow" | "rect" | "text";

export type AnnotationProps = Record<string, unknown>;

export interface Annotation {
  id: string;
  /** Records of an unknown type are kept in the document but not drawn. */
  type: string;
  props: AnnotationProps;
  createdAt: string;
}

export type AnnotationDocument = Annotation[];

export interface Point {
  x: number;
  y: number;
}

let idCounter = 0;

/** "ann_{ms}_{n}": the page-wide counter keeps two records made in the same millisecond apart. */
export function makeAnnotationId(now: number = Date.now()): string {
  return `ann_${now}_${idCounter++}`;
}

function timestamp(now: number): string {
  return new Date(now).toISOString();
}

/** Absent, unreadable or non-array text all mean "no annotations yet". */
export function parseAnnotationDocument(json: string | null | undefined): AnnotationDocument {
  if (typeof json !== "string") return [];
  try {
    const value: unknown = JSON.parse(json);
    if (!Array.isArray(value)) return [];
    return value.filter((item): item is Annotation => typeof item === "object" && item !== null && !Array.isArray(item));
  } catch {
    return [];
  }
}

export function serializeDocument(doc: AnnotationDocument): string {
  return JSON.stringify(doc);
}

/** A drag counts only once it leaves the dead zone on at least one axis. */
export function isLongEnoughDrag(start: Point, end: Point, minDistance: number = EditorDefaults.minDragDistance): boolean {
  return Math.abs(end.x - start.x) >= minDistance || Math.abs(end.y - start.y) >= minDistance;
}

/** The box a rectangle drag spans, whichever way the pointer went. */
export function spannedBox(start: Point, end: Point): { x: number; y: number; width: number; height: number } {
  return {
    x: Math.min(start.x, end.x),
    y: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  };
}

export interface DrawStyle {
  color: string;
  /** In capture pixels, as chosen in the tool bar. */
  strokeWidth: number;
}

/** Turns a drag in stage points at fit scale `scale` into a record in capture pixels. */
export function recordFromDrag(
  tool: "arrow" | "rect",
  start: Point,
  end: Point,
  scale: number,
  style: DrawStyle,
  now: number = Date.now(),
): Annotation {
  const dx = (end.x - start.x) / scale;
  const dy = (end.y - start.y) / scale;
  const x0 = start.x / scale;
  const y0 = start.y / scale;
  const props: AnnotationProps =
    tool === "arrow"
      ? { x: x0, y: y0, points: [0, 0, dx, dy], stroke: style.color, strokeWidth: style.strokeWidth }
      : {
          x: dx < 0 ? x0 + dx : x0,
          y: dy < 0 ? y0 + dy : y0,
          width: Math.abs(dx),
          height: Math.abs(dy),
          stroke: style.color,
          strokeWidth: style.strokeWidth,
        };
  return { id: makeAnnotationId(now), type: tool, props, createdAt: timestamp(now) };
}

export function textRecordAt(at: Point, scale: number, color: string, now: number = Date.now()): Annotation {
  return {
    id: makeAnnotationId(now),
    type: "text",
    props: { x: at.x / scale, y: at.y / scale, text: PLACEHOLDER_TEXT, fill: color, fontSize: EditorDefaults.defaultFontSize },
    createdAt: timestamp(now),
  };
}

/** What the scene can tell about a shape after the user moved or resized it (stage points). */
export interface ShapeState {
  x: number;
  y: number;
  rotation: number;
  scaleX: number;
  scaleY: number;
  width?: number;
  height?: number;
  fontSize?: number;
  points?: number[];
}

export const MIN_RECT_SIDE = 5;
export const MIN_FONT_SIZE = 8;

function withPosition(record: Annotation, shape: ShapeState, scale: number): AnnotationProps {
  // Existing keys keep their place in the record; a first rotation goes at the end.
  const props: AnnotationProps = { ...propsOf(record) };
  props.x = shape.x / scale;
  props.y = shape.y / scale;
  props.rotation = shape.rotation;
  return props;
}

/**
 * A drag only moves a shape: its size stays as recorded, so a thin rectangle that is moved does not
 * silently grow to the minimum size a resize would give it.
 */
export function readMoveBack(record: Annotation, shape: ShapeState, scale: number): Annotation {
  return { ...record, props: withPosition(record, shape, scale) };
}

/**
 * Reads a shape resized through the handles back into its record. Arrow points follow the resize,
 * so an arrow keeps the length the user gave it instead of springing back.
 */
export function readResizeBack(record: Annotation, shape: ShapeState, scale: number): Annotation {
  const props = withPosition(record, shape, scale);
  if (record.type === "rect") {
    props.width = Math.max(MIN_RECT_SIDE, ((shape.width ?? 0) * shape.scaleX) / scale);
    props.height = Math.max(MIN_RECT_SIDE, ((shape.height ?? 0) * shape.scaleY) / scale);
  } else if (record.type === "text") {
    props.fontSize = Math.max(MIN_FONT_SIZE, ((shape.fontSize ?? 0) * shape.scaleY) / scale);
  } else if (record.type === "arrow" && shape.points) {
    props.points = shape.points.map((p, i) => (p * (i % 2 === 0 ? shape.scaleX : shape.scaleY)) / scale);
  }
  return { ...record, props };
}

export function propsOf(record: Annotation): AnnotationProps {
  const props: unknown = record.props;
  return typeof props === "object" && props !== null && !Array.isArray(props) ? (props as AnnotationProps) : {};
}

export function replaceRecord(doc: AnnotationDocument, updated: Annotation): AnnotationDocument {
  return doc.map((r) => (r.id === updated.id ? updated : r));
}

export function withText(doc: AnnotationDocument, id: string, text: string): AnnotationDocument {
  return doc.map((r) => (r.id === id ? { ...r, props: { ...propsOf(r), text } } : r));
}

export function withoutRecord(doc: AnnotationDocument, id: string): AnnotationDocument {
  return doc.filter((r) => r.id !== id);
}
