// The annotation document: plain records in capture pixels. The Konva shapes on screen are only a
// view of it, so everything here is free of the scene graph and testable on its own.
import { EditorDefaults } from "./defaults";
import { parseRecords } from "../shared/burn_in";
import type { Point } from "../shared/geometry";
import { propsOf } from "./shapes/props";
import type { MakeStyle } from "./shapes/kind";
import { kindOf } from "./shapes/registry";

export type AnnotationProps = Record<string, unknown>;

export interface Annotation {
  id: string;
  /** Records of an unknown type are kept in the document but not drawn. */
  type: string;
  props: AnnotationProps;
  createdAt: string;
}

export type AnnotationDocument = Annotation[];

export type { Point };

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
  return parseRecords(json) as unknown as AnnotationDocument;
}

export function serializeDocument(doc: AnnotationDocument): string {
  return JSON.stringify(doc);
}

/** A drag counts only once it leaves the dead zone on at least one axis. */
export function isLongEnoughDrag(start: Point, end: Point, minDistance: number = EditorDefaults.minDragDistance): boolean {
  return Math.abs(end.x - start.x) >= minDistance || Math.abs(end.y - start.y) >= minDistance;
}

interface DrawStyle {
  color: string;
  /** In capture pixels, as chosen in the tool bar. */
  strokeWidth: number;
  /** Font size of a new text; the default size when not given. */
  fontSize?: number;
  /** Capture pixels per point of a badge's size; 1 when not given. */
  unit?: number;
  /** The choice in the tool's own option list. */
  option?: string;
}

function makeStyle(style: DrawStyle): MakeStyle {
  return { ...style, fontSize: style.fontSize ?? EditorDefaults.defaultFontSize, unit: style.unit ?? 1 };
}

function made(type: string, props: AnnotationProps, now: number): Annotation {
  return { id: makeAnnotationId(now), type, props, createdAt: timestamp(now) };
}

/** Turns a drag in stage points at fit scale `scale` into a record in capture pixels. */
export function recordFromDrag(tool: string, start: Point, end: Point, scale: number, style: DrawStyle, now: number = Date.now()): Annotation {
  const kind = kindOf(tool);
  if (!kind?.fromDrag) throw new Error(`No drawing by dragging for ${tool}`);
  return made(tool, kind.fromDrag(start, end, scale, makeStyle(style)), now);
}

/** Turns a click in stage points into a record of the tool's kind (a text, a step). */
export function recordFromClick(tool: string, at: Point, scale: number, style: DrawStyle, now: number = Date.now()): Annotation {
  const kind = kindOf(tool);
  if (!kind?.fromClick) throw new Error(`No drawing by clicking for ${tool}`);
  return made(tool, kind.fromClick(at, scale, makeStyle(style)), now);
}

export function textRecordAt(at: Point, scale: number, color: string, now: number = Date.now()): Annotation {
  return recordFromClick("text", at, scale, { color, strokeWidth: EditorDefaults.defaultStrokeWidth }, now);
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
  kindOf(record.type)?.readResize(props, shape, scale);
  return { ...record, props };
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
