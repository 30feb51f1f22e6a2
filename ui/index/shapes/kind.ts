// What the editor knows about one kind of annotation: how its record is drawn on a stage, made by
// the pointer, read back after a resize, and read out of the multi-image canvas. Each kind lives in
// a file of its own and is listed once in the registry; the scenes only ever ask the registry.
import type Konva from "konva";
import type { AnnotationProps, Point, ShapeState } from "../annotation";
import { num } from "./props";

/** Shape attributes for the scene graph. */
export type ShapeAttrs = Konva.ShapeConfig & Record<string, unknown>;

/** What a new record is made with. Lengths are in capture pixels (stage points on the canvas). */
export interface MakeStyle {
  color: string;
  strokeWidth: number;
  fontSize: number;
  /** Capture pixels per point of a new annotation's own sizes (badges); 1 on the canvas. */
  unit: number;
  /** The choice made in the tool's own option list, if it has one. */
  option?: string;
}

/** Where a record is drawn: its place among the records of its type, and the capture under it. */
export interface ViewPlace {
  /** 1-based, in document order. */
  ordinal: number;
  /** The capture's own pixels, for kinds painted from them; absent on the multi-image canvas. */
  source?: CanvasImageSource;
  image?: { width: number; height: number };
}

export interface ShapeKind {
  /** The record's `type`. */
  readonly type: string;
  /** Attributes of the record's shape at stage scale `scale` (position, size, colours, hit band). */
  view(props: AnnotationProps, scale: number, place?: ViewPlace): ShapeAttrs;
  /** A scene-graph shape showing those attributes. */
  create(attrs: ShapeAttrs): Konva.Shape;
  /** Props of a record made by a drag from `start` to `end` (stage points). */
  fromDrag?(start: Point, end: Point, scale: number, style: MakeStyle): AnnotationProps;
  /** Props of a record made by a click at `at` (stage points). */
  fromClick?(at: Point, scale: number, style: MakeStyle): AnnotationProps;
  /** What of the shape, beyond position and scale, a resize is read back from. */
  measure(shape: Konva.Shape): Partial<ShapeState>;
  /** Writes a resize (the shape's scale) into `props`, in capture pixels. */
  readResize(props: AnnotationProps, shape: ShapeState, scale: number): void;
  /** After a resize: the stored size goes back on the shape and its scale returns to 1. */
  settle(shape: Konva.Shape, attrs: ShapeAttrs): void;
  /**
   * Whether a record of this kind is painted from the capture's own pixels (the place's `source`),
   * which the editor then keeps decoded at the capture's size. Absent: never.
   */
  readsPixels?(props: AnnotationProps): boolean;
  /** Keys of a canvas annotation record of this kind, in the order the service expects. */
  readonly canvasKeys: readonly string[];
  /** A double-click edits the shape's text in place. */
  readonly editsText?: boolean;
  /**
   * A frame over the whole picture (the crop): one per document (a new one replaces the old), drawn
   * above every other record, and never part of a rendered picture.
   */
  readonly frame?: boolean;
}

/** Position and rotation every kind shares. */
export function placed(props: AnnotationProps, scale: number) {
  return { x: num(props.x, 0) * scale, y: num(props.y, 0) * scale, rotation: num(props.rotation, 0), draggable: true };
}
