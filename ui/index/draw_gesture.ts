// One press-drag-release of a drawing tool: a faint preview that follows the pointer and is removed
// on release. The preview is the record the drag would make, drawn by its kind, so it looks like
// the result; both scenes turn the finished drag into their own kind of result.
import type Konva from "konva";
import { isLongEnoughDrag, type Point } from "./annotation";
import type { MakeStyle, ShapeKind, ViewPlace } from "./shapes/kind";

const PREVIEW_OPACITY = 0.7;

export class DrawGesture {
  private readonly preview: Konva.Shape;

  /** `scale` turns stage points into the record's units (the fit scale, or 1 on the canvas). */
  constructor(
    readonly kind: ShapeKind & Required<Pick<ShapeKind, "fromDrag">>,
    readonly start: Point,
    private readonly layer: Konva.Layer,
    private readonly scale: number,
    private readonly style: MakeStyle,
    private readonly place?: ViewPlace,
  ) {
    this.preview = kind.create(this.attrsTo(start));
    layer.add(this.preview);
    layer.batchDraw();
  }

  private attrsTo(pointer: Point): Konva.ShapeConfig {
    const attrs = this.kind.view(this.kind.fromDrag(this.start, pointer, this.scale, this.style), this.scale, this.place);
    return { ...attrs, opacity: PREVIEW_OPACITY, listening: false, draggable: false };
  }

  move(pointer: Point): void {
    this.preview.setAttrs(this.attrsTo(pointer));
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
