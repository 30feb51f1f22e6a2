// One press-drag-release of the arrow or rectangle tool: a faint preview that follows the pointer
// and is removed on release. Both scenes turn the finished drag into their own kind of result.
import Konva from "konva";
import { isLongEnoughDrag, type Point, spannedBox } from "./annotation";

export interface GestureStyle {
  color: string;
  /** Line width and arrow head size in stage points. */
  strokeWidth: number;
  head: number;
}

const PREVIEW_OPACITY = 0.7;

export class DrawGesture {
  private readonly preview: Konva.Arrow | Konva.Rect;

  constructor(
    readonly tool: "arrow" | "rect",
    readonly start: Point,
    private readonly layer: Konva.Layer,
    style: GestureStyle,
  ) {
    const common = { x: start.x, y: start.y, stroke: style.color, strokeWidth: style.strokeWidth, opacity: PREVIEW_OPACITY, listening: false };
    this.preview =
      tool === "arrow"
        ? new Konva.Arrow({ ...common, points: [0, 0, 0, 0], fill: style.color, pointerLength: style.head, pointerWidth: style.head })
        : new Konva.Rect({ ...common, width: 0, height: 0, fill: "transparent" });
    layer.add(this.preview);
    layer.batchDraw();
  }

  move(pointer: Point): void {
    if (this.preview instanceof Konva.Arrow) {
      this.preview.points([0, 0, pointer.x - this.start.x, pointer.y - this.start.y]);
    } else {
      this.preview.setAttrs(spannedBox(this.start, pointer));
    }
    // Only the annotation layer redraws, and at most once per frame however fast the pointer moves.
    this.layer.batchDraw();
  }

  /** Removes the preview; answers the release point when the drag was long enough to keep. */
  finish(pointer: Point | null, minDistance?: number): Point | null {
    this.preview.destroy();
    this.layer.batchDraw();
    if (!pointer || !isLongEnoughDrag(this.start, pointer, minDistance)) return null;
    return pointer;
  }
}
