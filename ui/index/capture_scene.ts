// The single-capture scene: the capture fitted into the editor area, the annotation document drawn
// over it, and the tools that change the document. The document in the history is the truth; the
// annotation layer is rebuilt from it whenever a change is not already on screen.
import Konva from "konva";
import type { KonvaEventObject } from "konva/lib/Node";
import {
  type AnnotationDocument,
  type Point,
  readMoveBack,
  readResizeBack,
  recordFromClick,
  recordFromDrag,
  replaceRecord,
  type ShapeState,
  withoutRecord,
  withText,
} from "./annotation";
import { EditorDefaults, type ToolId } from "./defaults";
import { DrawGesture } from "./draw_gesture";
import { exportArea, fitScale, type Size, stageSize } from "./fit";
import { renderWithoutHandles } from "./handles";
import { AnnotationHistory } from "./history";
import { editorKeyCommand } from "./keyboard";
import { viewOfRecord } from "./record_view";
import { kindOf, toolById } from "./shapes/registry";
import type { TextEditSession } from "./text_editor";
import { editTextShape } from "./text_shape_edit";
import { AnnotationToolbar } from "./toolbar";

export interface ExportResult {
  /** PNG data URL. */
  dataUrl: string;
  document: AnnotationDocument;
}

export interface CaptureSceneOptions {
  initialDocument?: AnnotationDocument;
  /** When given, the tool bar shows a save button and Ctrl/Cmd+S asks for a save. */
  onSaveRequest?: () => void;
}

const ALL_ANCHORS = ["top-left", "top-center", "top-right", "middle-right", "middle-left", "bottom-left", "bottom-center", "bottom-right"];

type AnnotationShape = Konva.Shape;

interface Built {
  stage: Konva.Stage;
  annotations: Konva.Layer;
  background: Konva.Layer;
  handles: Konva.Transformer;
  toolbar: AnnotationToolbar;
  scale: number;
  image: Size;
}

export class CaptureScene {
  /** Settles once the capture has loaded and the scene is built (true), or failed to load (false). */
  readonly ready: Promise<boolean>;

  private built: Built | null = null;
  private destroyed = false;
  private readonly history: AnnotationHistory;
  private tool: ToolId = "select";
  private color: string = EditorDefaults.annotationColor;
  private strokeWidth: number = EditorDefaults.defaultStrokeWidth;
  private selectedId: string | null = null;
  private gesture: DrawGesture | null = null;
  private textEdit: TextEditSession | null = null;

  constructor(
    private readonly container: HTMLElement,
    private readonly toolbarContainer: HTMLElement,
    imageUrl: string,
    private readonly onExport: (result: ExportResult) => void,
    private readonly options: CaptureSceneOptions = {},
  ) {
    this.history = new AnnotationHistory(options.initialDocument ?? []);
    this.ready = this.loadAndBuild(imageUrl);
  }

  private async loadAndBuild(imageUrl: string): Promise<boolean> {
    const image = new Image();
    image.src = imageUrl;
    try {
      // Decoding ahead, off the page's thread, keeps a multi-megapixel capture from being decoded
      // in the middle of the first draw.
      await image.decode();
    } catch {
      return false;
    }
    performance.mark("capture-image-loaded");
    if (this.destroyed) return false;
    this.build(image);
    return true;
  }

  exportComposite(): void {
    const b = this.built;
    if (!b) return;
    const dataUrl = renderWithoutHandles(b.handles, () => b.stage.toDataURL(exportArea(b.image, b.scale)));
    this.onExport({ dataUrl, document: this.history.current() });
  }

  /** The capture alone at its own size, or null before it has loaded. */
  exportBackground(): string | null {
    const b = this.built;
    return b ? b.background.toDataURL(exportArea(b.image, b.scale)) : null;
  }

  destroy(): void {
    this.destroyed = true;
    this.textEdit?.discard();
    window.removeEventListener("keydown", this.onKeyDown, true);
    window.removeEventListener("mouseup", this.onRelease);
    window.removeEventListener("touchend", this.onRelease);
    if (this.built) {
      this.built.stage.destroy();
      this.built.toolbar.destroy();
      this.built = null;
    }
    this.container.replaceChildren();
    this.container.classList.remove("capture-scene");
  }

  private build(image: HTMLImageElement): void {
    const natural = { width: image.naturalWidth, height: image.naturalHeight };
    // The bar goes first: the editor area is measured as it will stay.
    const toolbar = new AnnotationToolbar(this.toolbarContainer, {
      onToolChange: (tool) => this.setTool(tool),
      onColorChange: (color) => (this.color = color),
      onStrokeWidthChange: (width) => (this.strokeWidth = width),
      onUndo: () => this.showSnapshot(this.history.undo()),
      onRedo: () => this.showSnapshot(this.history.redo()),
      onDelete: () => this.deleteSelected(),
      ...(this.options.onSaveRequest ? { onSave: this.options.onSaveRequest } : {}),
    });
    this.container.classList.add("capture-scene");
    const scale = fitScale({ width: this.container.clientWidth, height: this.container.clientHeight }, natural);
    const size = stageSize(natural, scale);
    const holder = document.createElement("div");
    holder.className = "stage-holder";
    holder.style.width = `${size.width}px`;
    holder.style.height = `${size.height}px`;
    this.container.replaceChildren(holder);

    const stage = new Konva.Stage({ container: holder, ...size });
    const background = new Konva.Layer({ listening: false });
    // Drawn at the exact fitted size, not the rounded stage size, so an export at 1 ÷ scale maps
    // every capture pixel onto itself.
    background.add(new Konva.Image({ image, x: 0, y: 0, width: natural.width * scale, height: natural.height * scale }));
    const annotations = new Konva.Layer();
    stage.add(background, annotations);

    this.built = { stage, annotations, background, handles: new Konva.Transformer(), toolbar, scale, image: natural };

    stage.on("mousedown touchstart", (e) => this.onPress(e));
    stage.on("mousemove touchmove", () => this.onMove());
    stage.on("click tap", (e) => this.onClick(e));
    // Releases are taken from the window so that one outside the stage still ends the drawing.
    window.addEventListener("mouseup", this.onRelease);
    window.addEventListener("touchend", this.onRelease);
    window.addEventListener("keydown", this.onKeyDown, true);

    this.rebuild(this.history.current());
    this.sync();
    // Lets the benchmarks measure how long a capture takes to appear.
    performance.mark("capture-shown");
  }

  /** Draws the document afresh. A selection whose record is gone is dropped; one still there keeps its handles. */
  private rebuild(doc: AnnotationDocument): void {
    const b = this.built!;
    b.annotations.destroyChildren();
    // The handles frame the shape itself, not its outline, so pulling a side to twice the width
    // gives twice the stored width.
    b.handles = new Konva.Transformer({ rotateEnabled: false, enabledAnchors: ALL_ANCHORS, keepRatio: true, ignoreStroke: true });
    for (const record of doc) {
      const kind = kindOf(record.type);
      const view = viewOfRecord(record, b.scale);
      if (!kind || !view) continue;
      const shape = kind.create(view.attrs);
      shape.on("dragend", () => this.onShapeMoved(shape));
      shape.on("transformend", () => this.onShapeResized(shape));
      if (kind.editsText) shape.on("dblclick dbltap", () => this.editText(shape as Konva.Text));
      b.annotations.add(shape);
    }
    b.annotations.add(b.handles);
    const selected = this.selectedId ? this.shapeById(this.selectedId) : null;
    if (selected) b.handles.nodes([selected]);
    else this.selectedId = null;
    this.applyDraggability();
    b.annotations.batchDraw();
  }

  private sync(): void {
    this.built?.toolbar.updateState({
      activeTool: this.tool,
      canUndo: this.history.canUndo(),
      canRedo: this.history.canRedo(),
      hasSelection: this.selectedId !== null,
    });
  }

  private shapeById(id: string): AnnotationShape | null {
    const found = this.built?.annotations.findOne((node: Konva.Node) => node.id() === id && node !== this.built?.handles);
    return (found as AnnotationShape | undefined) ?? null;
  }

  private annotationShapes(): AnnotationShape[] {
    const b = this.built!;
    return b.annotations.getChildren((node) => node !== b.handles) as AnnotationShape[];
  }

  /** With a tool that draws by dragging, a press on a shape starts a new drawing rather than dragging the shape. */
  private applyDraggability(): void {
    const draggable = !toolById(this.tool).makes?.fromDrag;
    for (const shape of this.annotationShapes()) shape.draggable(draggable);
  }

  private setTool(tool: ToolId): void {
    this.tool = tool;
    this.clearSelection();
    this.applyDraggability();
    this.sync();
  }

  private clearSelection(): void {
    this.selectedId = null;
    this.built?.handles.nodes([]);
    this.built?.annotations.batchDraw();
  }

  private showSnapshot(doc: AnnotationDocument): void {
    this.rebuild(doc);
    this.sync();
  }

  private commit(doc: AnnotationDocument, redraw: "rebuild" | "keep-shapes"): void {
    this.history.push(doc);
    if (redraw === "rebuild") this.rebuild(doc);
    this.sync();
  }

  private deleteSelected(): void {
    if (!this.selectedId) return;
    const doc = withoutRecord(this.history.current(), this.selectedId);
    this.selectedId = null;
    this.commit(doc, "rebuild");
  }

  private pointer(): Point | null {
    return this.built?.stage.getPointerPosition() ?? null;
  }

  private onPress(_e: KonvaEventObject<MouseEvent | TouchEvent>): void {
    const b = this.built;
    const start = this.pointer();
    const kind = toolById(this.tool).makes;
    if (!b || !start || !kind?.fromDrag) return;
    this.gesture = new DrawGesture({ ...kind, fromDrag: kind.fromDrag }, start, b.annotations, b.scale, this.makeStyle());
  }

  private onMove(): void {
    const at = this.pointer();
    if (this.gesture && at) this.gesture.move(at);
  }

  private readonly onRelease = (): void => {
    const gesture = this.gesture;
    const b = this.built;
    if (!gesture || !b) return;
    this.gesture = null;
    const end = gesture.finish(this.pointer());
    if (!end) return;
    const record = recordFromDrag(gesture.kind.type, gesture.start, end, b.scale, this.makeStyle());
    this.tool = "select";
    this.commit([...this.history.current(), record], "rebuild");
  };

  private onClick(e: KonvaEventObject<MouseEvent | TouchEvent>): void {
    const b = this.built;
    if (!b) return;
    const onStage = e.target === b.stage;
    const makes = toolById(this.tool).makes;
    if (makes?.fromClick && onStage) {
      const at = this.pointer();
      if (at) this.commit([...this.history.current(), recordFromClick(makes.type, at, b.scale, this.makeStyle())], "rebuild");
    } else if (this.tool === "select" && onStage) {
      this.clearSelection();
      this.sync();
    } else if (this.tool === "select" && e.target.id() && e.target.getParent() === b.annotations) {
      this.selectedId = e.target.id();
      b.handles.nodes([e.target]);
      b.annotations.batchDraw();
      this.sync();
    }
  }

  private makeStyle() {
    return { color: this.color, strokeWidth: this.strokeWidth, fontSize: EditorDefaults.defaultFontSize };
  }

  private shapeState(shape: AnnotationShape, type: string): ShapeState {
    return {
      x: shape.x(),
      y: shape.y(),
      rotation: shape.rotation(),
      scaleX: shape.scaleX(),
      scaleY: shape.scaleY(),
      width: shape.width(),
      height: shape.height(),
      ...kindOf(type)?.measure(shape),
    };
  }

  private recordOf(shape: AnnotationShape) {
    return this.history.current().find((r) => r.id === shape.id());
  }

  private onShapeMoved(shape: AnnotationShape): void {
    const record = this.recordOf(shape);
    if (!record || !this.built) return;
    const moved = readMoveBack(record, this.shapeState(shape, record.type), this.built.scale);
    this.commit(replaceRecord(this.history.current(), moved), "keep-shapes");
  }

  private onShapeResized(shape: AnnotationShape): void {
    const record = this.recordOf(shape);
    const b = this.built;
    if (!record || !b) return;
    const resized = readResizeBack(record, this.shapeState(shape, record.type), b.scale);
    // Put the stored size back on the shape so what is on screen and what is stored agree.
    const view = viewOfRecord(resized, b.scale);
    if (view) kindOf(record.type)?.settle(shape, view.attrs);
    b.handles.forceUpdate();
    b.annotations.batchDraw();
    this.commit(replaceRecord(this.history.current(), resized), "keep-shapes");
  }

  private editText(shape: Konva.Text): void {
    const b = this.built;
    if (!b || this.textEdit) return;
    const id = shape.id();
    b.handles.visible(false);
    this.textEdit = editTextShape(shape, "capture", {
      onCommit: (text) => {
        if (!this.destroyed) this.commit(withText(this.history.current(), id, text), "keep-shapes");
      },
      onSettled: () => {
        this.textEdit = null;
        b.handles.visible(true);
        b.handles.forceUpdate();
      },
    });
  }

  private readonly onKeyDown = (e: KeyboardEvent): void => {
    const command = editorKeyCommand(e, { hasSelection: this.selectedId !== null, canSave: !!this.options.onSaveRequest });
    if (!command) return;
    e.preventDefault();
    if (command === "undo") this.showSnapshot(this.history.undo());
    else if (command === "redo") this.showSnapshot(this.history.redo());
    else if (command === "save") this.options.onSaveRequest?.();
    else this.deleteSelected();
  };
}
