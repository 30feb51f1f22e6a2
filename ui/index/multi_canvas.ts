// The multi-image canvas: several captures laid out on one free, growing canvas with free shapes.
// There is no document here; the shapes are the state and are read out only for an upload.
import Konva from "konva";
import type { KonvaEventObject } from "konva/lib/Node";
import { MULTI_DEFAULT_COLOR, MULTI_FONT_SIZE, type ToolId } from "./defaults";
import { DrawGesture } from "./draw_gesture";
import { canvasAnnotation, type CanvasLayout, canvasPosition, type CanvasShape, type GroupBox, gridPlacement, grownStageSize, initialStageSize } from "./grid";
import { renderWithoutHandles } from "./handles";
import { MultiImageToolbar } from "./multi_toolbar";
import { canvasToPng } from "./png_data";
import { dialogOpen } from "./dialog_keys";
import { isTextField, toolKey } from "./keyboard";
import type { MakeStyle, ShapeKind } from "./shapes/kind";
import { kindOf, toolById, toolForKey, TOOLS } from "./shapes/registry";
import { editTextShape } from "./text_shape_edit";

interface SourceImage {
  /** Displayable URL of the PNG. */
  url: string;
}

const CANVAS_BACKGROUND = "#0d1117";
const EXPORT_PIXEL_RATIO = 2;
const CORNER_RADIUS = 4;
const CAPTION_OFFSET = 6;
const CAPTION_SIZE = 11;
const CAPTION_COLOR = "#9e9e9e";
const CORNER_ANCHORS = ["top-left", "top-right", "bottom-left", "bottom-right"];

type DrawnShape = Konva.Shape;

/** The letters of the tools the canvas offers. */
const CANVAS_TOOL_KEYS = TOOLS.filter((tool) => tool.onCanvas).map((tool) => tool.key);

/** Shapes on the canvas remember the kind of record they are read out as. */
const KIND_ATTR = "annotationType";

export class MultiImageCanvas {
  /** Settles once every source image has loaded or failed. */
  readonly ready: Promise<void>;

  private readonly stage: Konva.Stage;
  private readonly background: Konva.Rect;
  private readonly images: Konva.Layer;
  private readonly annotations: Konva.Layer;
  private readonly handles: Konva.Transformer;
  private readonly toolbar: MultiImageToolbar;
  private tool: ToolId = "select";
  private color = MULTI_DEFAULT_COLOR;
  private strokeWidth = 2;
  private gesture: DrawGesture | null = null;
  private readonly resizeObserver: ResizeObserver;

  constructor(
    private readonly container: HTMLDivElement,
    toolbarContainer: HTMLElement,
    private readonly sources: readonly SourceImage[],
  ) {
    container.replaceChildren();
    container.classList.add("multi-canvas");
    const size = initialStageSize({ width: container.clientWidth, height: container.clientHeight });
    this.stage = new Konva.Stage({ container, ...size });
    const backgroundLayer = new Konva.Layer();
    this.background = new Konva.Rect({ x: 0, y: 0, ...size, fill: CANVAS_BACKGROUND });
    backgroundLayer.add(this.background);
    this.images = new Konva.Layer();
    this.annotations = new Konva.Layer();
    this.handles = new Konva.Transformer({ rotateEnabled: true, enabledAnchors: CORNER_ANCHORS, keepRatio: true });
    this.annotations.add(this.handles);
    this.stage.add(backgroundLayer, this.images, this.annotations);

    this.toolbar = new MultiImageToolbar(toolbarContainer, {
      onToolChange: (tool) => this.setTool(tool),
      onColorChange: (color) => (this.color = color),
      onStrokeWidthChange: (width) => (this.strokeWidth = width),
      onDelete: () => this.deleteSelected(),
    });

    this.stage.on("mousedown touchstart", () => this.onPress());
    this.stage.on("mousemove touchmove", () => {
      const at = this.stage.getPointerPosition();
      if (this.gesture && at) this.gesture.move(at);
    });
    this.stage.on("click tap", (e) => this.onClick(e));
    window.addEventListener("mouseup", this.onRelease);
    window.addEventListener("touchend", this.onRelease);
    window.addEventListener("keydown", this.onKeyDown);
    this.resizeObserver = new ResizeObserver(() => this.grow());
    this.resizeObserver.observe(container);

    this.ready = Promise.all(sources.map((source, i) => this.loadImage(source, i, size.width))).then(() => this.grow());
  }

  /** Takes the canvas and its listeners off the page, with every layer and image it held. */
  destroy(): void {
    window.removeEventListener("mouseup", this.onRelease);
    window.removeEventListener("touchend", this.onRelease);
    window.removeEventListener("keydown", this.onKeyDown);
    this.resizeObserver.disconnect();
    this.stage.destroy();
  }

  /** The whole canvas at twice its size, shapes included; a selection stays selected. */
  exportComposite(): Promise<Uint8Array> {
    return canvasToPng(renderWithoutHandles(this.handles, () => this.stage.toCanvas({ pixelRatio: EXPORT_PIXEL_RATIO })));
  }

  getCanvasLayout(): CanvasLayout {
    const imagePositions = this.sources.map((_, i) => {
      const group = this.images.findOne<Konva.Group>(`.image-group-${i}`);
      return canvasPosition(group ? this.groupBox(group) : null);
    });
    const canvasAnnotations = this.drawnShapes().map((shape) => canvasAnnotation(this.canvasShape(shape)));
    return { imagePositions, canvasAnnotations };
  }

  private loadImage(source: SourceImage, index: number, stageWidth: number): Promise<void> {
    return new Promise((resolve) => {
      const image = new Image();
      image.onload = () => {
        this.addImageGroup(image, index, stageWidth);
        resolve();
      };
      // An image that cannot be shown gets no group; the layout reports the fallback for it.
      image.onerror = () => resolve();
      image.src = source.url;
    });
  }

  private addImageGroup(image: HTMLImageElement, index: number, stageWidth: number): void {
    const place = gridPlacement(index, this.sources.length, stageWidth, { width: image.naturalWidth, height: image.naturalHeight });
    const { width, height } = place;
    const group = new Konva.Group({ x: place.x, y: place.y, name: `image-group-${index}`, draggable: this.tool === "select" || this.tool === "text" });
    group.add(
      // The shadow needs something opaque to fall from; the image covers it completely.
      new Konva.Rect({
        width,
        height,
        fill: CANVAS_BACKGROUND,
        cornerRadius: CORNER_RADIUS,
        shadowColor: "black",
        shadowBlur: 12,
        shadowOffset: { x: 0, y: 4 },
        shadowOpacity: 0.4,
      }),
      new Konva.Image({ image, x: 0, y: 0, width, height, cornerRadius: CORNER_RADIUS }),
      new Konva.Text({ text: `Image ${index + 1}`, x: 0, y: height + CAPTION_OFFSET, width, align: "center", fontSize: CAPTION_SIZE, fill: CAPTION_COLOR }),
    );
    group.on("click tap", () => this.select(group));
    group.on("dragend transformend", () => this.grow());
    this.images.add(group);
    this.images.batchDraw();
  }

  private groupBox(group: Konva.Group): GroupBox {
    const image = group.findOne<Konva.Image>("Image");
    return {
      x: group.x(),
      y: group.y(),
      imageWidth: image?.width() ?? 0,
      imageHeight: image?.height() ?? 0,
      scaleX: group.scaleX(),
      scaleY: group.scaleY(),
    };
  }

  private drawnShapes(): DrawnShape[] {
    return this.annotations.getChildren((node) => node !== this.handles) as DrawnShape[];
  }

  /** The shape's current attributes under the keys its kind is read out with. */
  private canvasShape(shape: DrawnShape): CanvasShape {
    const type = String(shape.getAttr(KIND_ATTR));
    const read: CanvasShape = { kind: type, id: shape.id() };
    const getters = shape as unknown as Record<string, unknown>;
    for (const key of kindOf(type)?.canvasKeys ?? []) {
      const getter = getters[key];
      read[key] = typeof getter === "function" ? (getter as () => unknown).call(shape) : shape.getAttr(key);
    }
    return read;
  }

  /** Keeps every item reachable: the stage covers the container and grows past the furthest item. */
  private grow(): void {
    const groups = this.images.getChildren().map((g) => this.groupBox(g as Konva.Group));
    const shapes = this.drawnShapes().map((s) => s.getClientRect({ relativeTo: this.stage }));
    const size = grownStageSize({ width: this.container.clientWidth, height: this.container.clientHeight }, groups, shapes);
    if (size.width === this.stage.width() && size.height === this.stage.height()) return;
    this.stage.size(size);
    this.background.size(size);
  }

  private select(node: Konva.Node): void {
    this.handles.nodes([node]);
    this.annotations.batchDraw();
  }

  private setTool(tool: ToolId): void {
    this.tool = tool;
    if (tool !== "select") {
      this.handles.nodes([]);
      this.annotations.batchDraw();
    }
    // With a tool that draws by dragging, a press on an image or a shape draws instead of dragging it.
    const draggable = this.dragsToMove();
    for (const node of [...this.images.getChildren(), ...this.drawnShapes()]) node.draggable(draggable);
  }

  private dragsToMove(): boolean {
    return !toolById(this.tool).makes?.fromDrag;
  }

  private style(): MakeStyle {
    return { color: this.color, strokeWidth: this.strokeWidth, fontSize: MULTI_FONT_SIZE, unit: 1 };
  }

  private onPress(): void {
    const start = this.stage.getPointerPosition();
    const kind = toolById(this.tool).makes;
    if (!start || !kind?.fromDrag) return;
    this.gesture = new DrawGesture({ ...kind, fromDrag: kind.fromDrag }, start, this.annotations, 1, this.style());
  }

  private readonly onRelease = (): void => {
    const gesture = this.gesture;
    if (!gesture) return;
    this.gesture = null;
    const end = gesture.finish(this.stage.getPointerPosition());
    if (!end) return;
    this.addShape(gesture.kind, gesture.kind.fromDrag(gesture.start, end, 1, this.style()));
    this.grow();
    this.setTool("select");
    this.toolbar.setActiveTool("select");
  };

  /** Adds a shape of `kind` drawn from `props` (stage points); shapes on the canvas carry no id. */
  private addShape(kind: ShapeKind, props: Record<string, unknown>): void {
    const shape = kind.create({ ...kind.view(props, 1), [KIND_ATTR]: kind.type, draggable: this.dragsToMove() });
    shape.on("click tap", () => this.select(shape));
    shape.on("dragend transformend", () => this.grow());
    if (kind.editsText) shape.on("dblclick dbltap", () => this.editText(shape as Konva.Text));
    this.annotations.add(shape);
    this.handles.moveToTop();
    this.annotations.batchDraw();
  }

  private onClick(e: KonvaEventObject<MouseEvent | TouchEvent>): void {
    const onEmpty = e.target === this.stage || e.target === this.background;
    if (!onEmpty) return;
    const makes = toolById(this.tool).makes;
    if (makes?.fromClick) {
      const at = this.stage.getPointerPosition();
      if (at) this.addShape(makes, makes.fromClick(at, 1, this.style()));
    } else if (this.tool === "select") {
      this.handles.nodes([]);
      this.annotations.batchDraw();
    }
  }

  private editText(shape: Konva.Text): void {
    // Only the shape changes here: the canvas keeps no document.
    editTextShape(shape, "canvas", { onCommit: () => {}, onSettled: () => {} });
  }

  private deleteSelected(): boolean {
    const held = this.handles.nodes();
    if (held.length === 0) return false;
    this.handles.nodes([]);
    for (const node of held) node.destroy();
    this.images.batchDraw();
    this.annotations.batchDraw();
    this.grow();
    return true;
  }

  private readonly onKeyDown = (e: KeyboardEvent): void => {
    const letter = toolKey(e, { dialogOpen: dialogOpen() }, CANVAS_TOOL_KEYS);
    if (letter) {
      const tool = toolForKey(letter)!.id;
      e.preventDefault();
      this.setTool(tool);
      this.toolbar.setActiveTool(tool);
      return;
    }
    if ((e.key !== "Delete" && e.key !== "Backspace") || isTextField(e.target) || dialogOpen()) return;
    if (this.deleteSelected()) e.preventDefault();
  };
}
