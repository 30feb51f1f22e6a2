// Arithmetic of the multi-image canvas: the initial grid, stage growth and the layout read back
// for an upload. All sizes are stage points.
import type { Annotation } from "./annotation";
import type { Size } from "./fit";
import { kindOf } from "./shapes/registry";

const GRID_GAP = 20;
const CELL_HEIGHT = 300;
/** Room under each image for its caption. */
const CAPTION_SPACE = 40;
const GROWTH_MARGIN = 40;
const FALLBACK_STAGE: Size = { width: 1000, height: 700 };

interface GridPlacement {
  x: number;
  y: number;
  scale: number;
  width: number;
  height: number;
}

export function initialStageSize(container: Size): Size {
  return {
    width: container.width || FALLBACK_STAGE.width,
    height: container.height || FALLBACK_STAGE.height,
  };
}

/** Where image `index` of `count` goes on a stage `stageWidth` wide; images are never enlarged. */
export function gridPlacement(index: number, count: number, stageWidth: number, natural: Size): GridPlacement {
  const columns = Math.ceil(Math.sqrt(count));
  const cellWidth = (stageWidth - GRID_GAP * (columns + 1)) / columns;
  const scale = Math.min(cellWidth / natural.width, CELL_HEIGHT / natural.height, 1);
  const width = natural.width * scale;
  const height = natural.height * scale;
  const column = index % columns;
  const row = Math.floor(index / columns);
  return {
    x: GRID_GAP + column * (cellWidth + GRID_GAP) + (cellWidth - width) / 2,
    y: GRID_GAP + row * (CELL_HEIGHT + GRID_GAP + CAPTION_SPACE),
    scale,
    width,
    height,
  };
}

/** An image group as the growth and layout steps see it: position, drawn image size and scale. */
export interface GroupBox {
  x: number;
  y: number;
  imageWidth: number;
  imageHeight: number;
  scaleX: number;
  scaleY: number;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The stage always covers the container and keeps a margin beyond the furthest item. */
export function grownStageSize(container: Size, groups: readonly GroupBox[], shapes: readonly Box[]): Size {
  let right = 0;
  let bottom = 0;
  for (const g of groups) {
    right = Math.max(right, g.x + g.imageWidth * g.scaleX);
    bottom = Math.max(bottom, g.y + g.imageHeight * g.scaleY);
  }
  for (const b of shapes) {
    right = Math.max(right, b.x + b.width);
    bottom = Math.max(bottom, b.y + b.height);
  }
  return {
    width: Math.max(container.width, right + GROWTH_MARGIN),
    height: Math.max(container.height, bottom + GROWTH_MARGIN),
  };
}

interface CanvasPosition {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface CanvasLayout {
  imagePositions: CanvasPosition[];
  canvasAnnotations: Annotation[];
}

/** Reported for an image whose group was deleted or never loaded. */
const FALLBACK_POSITION: CanvasPosition = { x: 0, y: 0, w: 200, h: 150 };

export function canvasPosition(group: GroupBox | null): CanvasPosition {
  if (!group) return { ...FALLBACK_POSITION };
  return {
    x: Math.round(group.x),
    y: Math.round(group.y),
    w: Math.round(group.imageWidth * group.scaleX),
    h: Math.round(group.imageHeight * group.scaleY),
  };
}

const ID_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

/** "ann-{ms}-{four characters}": shapes drawn on the canvas carry no id of their own. */
export function canvasAnnotationId(now: number = Date.now(), random: () => number = Math.random): string {
  let suffix = "";
  for (let i = 0; i < 4; i++) suffix += ID_ALPHABET[Math.floor(random() * ID_ALPHABET.length)];
  return `ann-${now}-${suffix}`;
}

/** A drawn shape's current attributes, in stage points, and the kind of record it is. */
export type CanvasShape = { kind: string; id?: string } & Record<string, unknown>;

/** Keys are written in the order the service expects, whatever order the shape was read in. */
function canvasProps(shape: CanvasShape): Record<string, unknown> {
  const props: Record<string, unknown> = {};
  for (const key of kindOf(shape.kind)?.canvasKeys ?? []) props[key] = shape[key];
  return props;
}

export function canvasAnnotation(shape: CanvasShape, now: number = Date.now()): Annotation {
  return {
    id: typeof shape.id === "string" && shape.id !== "" ? shape.id : canvasAnnotationId(now),
    type: shape.kind,
    props: canvasProps(shape),
    createdAt: new Date(now).toISOString(),
  };
}
