// The single-capture scene: the capture fitted into the editor area, the annotation document drawn
// over it, and the tools that change the document. The document in the history is the truth; the
// annotation layer is rebuilt from it whenever a change is not already on screen.
import Konva from "konva";
import type { KonvaEventObject } from "konva/lib/Node";
import {
  type Annotation,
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
import { cropArea } from "../shared/annotation_paint/crop";
import { PAINTERS } from "../shared/annotation_paint/painters";
import { dialogOpen } from "./dialog_keys";
import { captureUnit, exportArea, fitScale, type Size, stageSize, zoomedScale } from "./fit";
import { renderWithoutHandles } from "./handles";
import { AnnotationHistory } from "./history";
import { editorKeyCommand, toolKey } from "./keyboard";
import { viewOfRecord } from "./record_view";
import { propsOf } from "./shapes/props";
import type { MakeStyle, ViewPlace } from "./shapes/kind";
import { kindOf, toolById, toolForKey, TOOLS } from "./shapes/registry";
import { CapturePicture, type PictureDeps } from "./capture_picture";
import { canvasToPng } from "./png_data";
import { loadStyle, type RememberedStyle, saveStyle } from "./style_memory";
import type { TextEditSession } from "./text_editor";
import { editTextShape } from "./text_shape_edit";
import { AnnotationToolbar } from "./toolbar";

export interface ExportResult {
  png: Uint8Array;
  document: AnnotationDocument;
}

interface CaptureSceneOptions {
  initialDocument?: AnnotationDocument;
  /** When given, the tool bar shows a save button and Ctrl/Cmd+S asks for a save. */
  onSaveRequest?: () => void;
}

const ALL_ANCHORS = ["top-left", "top-center", "top-right", "middle-right", "middle-left", "bottom-left", "bottom-center", "bottom-right"];

type AnnotationShape = Konva.Shape;

/** Shapes remember the type of the record they show. */
const TYPE_ATTR = "annotationType";

interface Built {
  stage: Konva.Stage;
  holder: HTMLElement;
  annotations: Konva.Layer;
  background: Konva.Layer;
  picture: Konva.Image;
  handles: Konva.Transformer;
  toolbar: AnnotationToolbar;
  /** Stage points per capture pixel: the fit scale, or the user's zoom. */
  scale: number;
  image: Size;
}

export class CaptureScene {
  /** Settles once the capture has loaded and the scene is built (true), or failed to load (false). */
  readonly ready: Promise<boolean>;

  private built: Built | null = null;
  private readonly picture: CapturePicture;
  private destroyed = false;
  private readonly history: AnnotationHistory;
  private tool: ToolId = "select";
  private readonly style: RememberedStyle = loadStyle();
  private selectedId: string | null = null;
  private gesture: DrawGesture | null = null;
  private textEdit: TextEditSession | null = null;
  /** Whether the user zoomed; until then the capture follows the size of the editor area. */
  private zoomed = false;
  private resizeWatch: ResizeObserver | null = null;
  private pan: { x: number; y: number } | null = null;

  constructor(
    private readonly container: HTMLElement,
    private readonly toolbarContainer: HTMLElement,
    png: Blob,
    pictureDeps: PictureDeps,
    private readonly options: CaptureSceneOptions = {},
  ) {
    this.history = new AnnotationHistory(options.initialDocument ?? []);
    this.picture = new CapturePicture(png, pictureDeps, () => this.pictureChanged());
    this.ready = this.loadAndBuild();
  }

  private async loadAndBuild(): Promise<boolean> {
    // Decoded ahead of the first draw, so a multi-megapixel capture is not decoded in the middle of it.
    if (!(await this.picture.open()) || this.destroyed) return false;
    performance.mark("capture-image-loaded");
    this.build(this.picture.size);
    return true;
  }

  /** The capture's size and the scale it is shown at, or null before it has loaded (for the tests of the real window). */
  shownCapture(): (Size & { scale: number }) | null {
    const b = this.built;
    return b ? { ...b.image, scale: b.scale } : null;
  }

  /**
   * The picture with its annotations at the capture's own size, cut to the crop when there is one,
   * and the document it shows; null before the capture has loaded.
   */
  async exportComposite(): Promise<ExportResult | null> {
    const b = this.built;
    if (!b) return null;
    const rendered = await this.renderAtCaptureSize(() => {
      const document = this.history.current();
      const crop = cropArea(document, b.image) ?? undefined;
      const frames = this.annotationShapes().filter((shape) => shape.visible() && kindOf(String(shape.getAttr(TYPE_ATTR)))?.frame);
      frames.forEach((frame) => frame.visible(false));
      try {
        return { canvas: renderWithoutHandles(b.handles, () => b.stage.toCanvas(exportArea(b.image, b.scale, crop))), document };
      } finally {
        frames.forEach((frame) => frame.visible(true));
      }
    });
    return rendered ? { png: await canvasToPng(rendered.canvas), document: rendered.document } : null;
  }

  /**
   * A rendering at the capture's size is about to be asked for (the pointer came onto an action
   * that renders): the capture is decoded at its own size now, so the click does not wait for it.
   */
  prepareRendering(): void {
    if (this.built) this.picture.prepare();
  }

  /** The capture alone at its own size as PNG bytes, or null before it has loaded. */
  async exportBackground(): Promise<Uint8Array | null> {
    const b = this.built;
    const rendered = b ? await this.renderAtCaptureSize(() => b.background.toCanvas(exportArea(b.image, b.scale))) : null;
    return rendered ? canvasToPng(rendered) : null;
  }

  /**
   * Runs `render` with the stage's picture drawn from the full picture, decoded for it when it is
   * not held, so every capture pixel of the rendering is the capture's own.
   */
  private renderAtCaptureSize<T>(render: () => T): Promise<T | null> {
    return this.picture.render((full) => {
      const b = this.built;
      if (!b) return null;
      b.picture.setAttrs({ image: full, width: b.image.width * b.scale, height: b.image.height * b.scale });
      try {
        return render();
      } finally {
        this.showPicture();
      }
    });
  }

  /** The annotation document as it stands: the record's own until the user changes it. */
  currentDocument(): AnnotationDocument {
    return this.history.current();
  }

  destroy(): void {
    this.destroyed = true;
    this.textEdit?.discard();
    window.removeEventListener("keydown", this.onKeyDown, true);
    window.removeEventListener("mousemove", this.onPanMove);
    window.removeEventListener("mouseup", this.onPanEnd);
    this.container.removeEventListener("wheel", this.onWheel);
    this.container.removeEventListener("mousedown", this.onPanStart);
    this.resizeWatch?.disconnect();
    window.removeEventListener("mouseup", this.onRelease);
    window.removeEventListener("touchend", this.onRelease);
    if (this.built) {
      this.built.stage.destroy();
      this.built.toolbar.destroy();
      this.built = null;
    }
    this.picture.close();
    this.container.replaceChildren();
    this.container.classList.remove("capture-scene", "zoomed");
  }

  private build(natural: Size): void {
    // The bar goes first: the editor area is measured as it will stay.
    const toolbar = new AnnotationToolbar(this.toolbarContainer, {
      onToolChange: (tool) => this.setTool(tool),
      onColorChange: (color) => this.remember((style) => (style.colors[this.colorGroup()] = color)),
      onStrokeWidthChange: (width) => this.remember((style) => (style.strokeWidth = width)),
      onOptionChange: (value) => this.remember((style) => (style.options[this.tool] = value)),
      onUndo: () => this.showSnapshot(this.history.undo()),
      onRedo: () => this.showSnapshot(this.history.redo()),
      onDelete: () => this.deleteSelected(),
      ...(this.options.onSaveRequest ? { onSave: this.options.onSaveRequest } : {}),
    });
    this.container.classList.add("capture-scene");
    const scale = this.fitNow(natural);
    const size = stageSize(natural, scale);
    const holder = document.createElement("div");
    holder.className = "stage-holder";
    holder.style.width = `${size.width}px`;
    holder.style.height = `${size.height}px`;
    this.container.replaceChildren(holder);

    const stage = new Konva.Stage({ container: holder, ...size });
    const background = new Konva.Layer({ listening: false });
    // The picture's source and size are set by `showPicture` once the copy is made.
    const picture = new Konva.Image({ image: undefined, x: 0, y: 0 });
    background.add(picture);
    const annotations = new Konva.Layer();
    stage.add(background, annotations);

    this.built = { stage, holder, annotations, background, picture, handles: new Konva.Transformer(), toolbar, scale, image: natural };

    stage.on("mousedown touchstart", (e) => this.onPress(e));
    stage.on("mousemove touchmove", () => this.onMove());
    stage.on("click tap", (e) => this.onClick(e));
    // Releases are taken from the window so that one outside the stage still ends the drawing.
    window.addEventListener("mouseup", this.onRelease);
    window.addEventListener("touchend", this.onRelease);
    window.addEventListener("keydown", this.onKeyDown, true);
    this.container.addEventListener("wheel", this.onWheel, { passive: false });
    this.container.addEventListener("mousedown", this.onPanStart);
    // A window made larger or smaller fits the capture again, unless the user chose a zoom.
    this.resizeWatch = new ResizeObserver(() => {
      if (!this.zoomed && this.built) this.setScale(this.fitNow(this.built.image));
    });
    this.resizeWatch.observe(this.container);

    this.rebuild(this.history.current());
    this.sync();
    background.draw();
    // Lets the benchmarks measure how long a capture takes to appear.
    performance.mark("capture-shown");
  }

  private fitNow(image: Size): number {
    return fitScale({ width: this.container.clientWidth, height: this.container.clientHeight }, image);
  }

  /**
   * Shows the capture at another scale. The records are in capture pixels, so annotations stay where
   * they are on the image; the point under `anchor` (client coordinates; the middle of the editor
   * area by default) stays where it is on screen.
   */
  private setScale(scale: number, anchor?: { x: number; y: number }): void {
    const b = this.built;
    if (!b || scale === b.scale) return;
    // A text being typed is kept, a drawing under way is dropped: both were laid out for the old scale.
    this.textEdit?.commit();
    this.gesture?.finish(null);
    this.gesture = null;
    const area = this.container.getBoundingClientRect();
    const at = anchor ?? { x: area.left + area.width / 2, y: area.top + area.height / 2 };
    const before = b.holder.getBoundingClientRect();
    const onImage = { x: (at.x - before.left) / b.scale, y: (at.y - before.top) / b.scale };

    b.scale = scale;
    const size = stageSize(b.image, scale);
    b.holder.style.width = `${size.width}px`;
    b.holder.style.height = `${size.height}px`;
    b.stage.size(size);
    this.container.classList.toggle("zoomed", this.zoomed);
    this.rebuild(this.history.current());
    b.background.batchDraw();

    const after = b.holder.getBoundingClientRect();
    this.container.scrollLeft += after.left + onImage.x * scale - at.x;
    this.container.scrollTop += after.top + onImage.y * scale - at.y;
  }

  private zoomBy(direction: 1 | -1, anchor?: { x: number; y: number }): void {
    const b = this.built;
    if (!b) return;
    this.zoomed = true;
    this.setScale(zoomedScale(b.scale, direction, this.fitNow(b.image)), anchor);
  }

  private zoomToFit(): void {
    if (!this.built) return;
    this.zoomed = false;
    this.container.classList.remove("zoomed");
    this.setScale(this.fitNow(this.built.image));
  }

  private readonly onWheel = (e: WheelEvent): void => {
    if (!(e.ctrlKey || e.metaKey) || e.deltaY === 0) return;
    e.preventDefault();
    this.zoomBy(e.deltaY < 0 ? 1 : -1, { x: e.clientX, y: e.clientY });
  };

  /** The middle button drags the zoomed capture around (the wheel and the scroll bars also pan). */
  private readonly onPanStart = (e: MouseEvent): void => {
    if (e.button !== 1) return;
    e.preventDefault();
    this.pan = { x: e.clientX, y: e.clientY };
    window.addEventListener("mousemove", this.onPanMove);
    window.addEventListener("mouseup", this.onPanEnd);
  };

  private readonly onPanMove = (e: MouseEvent): void => {
    if (!this.pan) return;
    this.container.scrollLeft -= e.clientX - this.pan.x;
    this.container.scrollTop -= e.clientY - this.pan.y;
    this.pan = { x: e.clientX, y: e.clientY };
  };

  private readonly onPanEnd = (): void => {
    this.pan = null;
    window.removeEventListener("mousemove", this.onPanMove);
    window.removeEventListener("mouseup", this.onPanEnd);
  };

  /** Draws the document afresh. A selection whose record is gone is dropped; one still there keeps its handles. */
  private rebuild(doc: AnnotationDocument): void {
    const b = this.built!;
    b.annotations.destroyChildren();
    // The handles frame the shape itself, not its outline, so pulling a side to twice the width
    // gives twice the stored width.
    b.handles = new Konva.Transformer({ rotateEnabled: false, enabledAnchors: ALL_ANCHORS, keepRatio: true, ignoreStroke: true });
    const ordinals = new Map<string, number>();
    // Kinds burned into the pixels (redactions, highlights, steps) lie under the lines and texts, as
    // in the picture the service shows, which draws those over the burned-in image; a highlight drawn
    // later never covers an arrow. Frames (the crop) go above everything they frame.
    const depth = (r: Annotation): number => (kindOf(r.type)?.frame ? 2 : PAINTERS[r.type] ? 0 : 1);
    const inOrder = [0, 1, 2].flatMap((level) => doc.filter((r) => depth(r) === level));
    for (const record of inOrder) {
      const kind = kindOf(record.type);
      const ordinal = (ordinals.get(record.type) ?? 0) + 1;
      ordinals.set(record.type, ordinal);
      const view = viewOfRecord(record, b.scale, this.place(ordinal));
      if (!kind || !view) continue;
      const shape = kind.create({ ...view.attrs, [TYPE_ATTR]: record.type });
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
    this.refreshPicture();
  }

  /** Tells the picture what the scene does now and draws the screen from what it answers. */
  private refreshPicture(): void {
    const b = this.built;
    if (!b) return;
    // The copy is made for the background layer's own pixels, whose ratio to points is set when it is made.
    const shown = b.scale * b.background.getCanvas().getPixelRatio();
    this.picture.update({ shown, zoomed: this.zoomed, paintsFromPixels: this.paintsFromPixels() });
    this.showPicture();
  }

  /**
   * Whether the document holds a kind painted from the capture's own pixels, or the chosen tool
   * makes one: the full picture is decoded as the tool is chosen, before the first drag.
   */
  private paintsFromPixels(): boolean {
    if (toolById(this.tool).makes?.readsPixels) return true;
    return this.history.current().some((record) => kindOf(record.type)?.readsPixels?.(propsOf(record)) ?? false);
  }

  /**
   * The stage's picture from the source the picture answers: the copy 1:1 on the device's pixels
   * at the fitted scale, or the full picture drawn at the exact scaled size (not the rounded stage
   * size), so an export at 1 ÷ scale maps every capture pixel onto itself.
   */
  private showPicture(): void {
    const b = this.built;
    const source = this.picture.screen();
    if (!b || !source) return;
    const attrs = { image: source.image, width: source.width * b.scale, height: source.height * b.scale };
    if (b.picture.image() === attrs.image && b.picture.width() === attrs.width && b.picture.height() === attrs.height) return;
    b.picture.setAttrs(attrs);
    b.background.batchDraw();
  }

  /** A decode finished or the full picture went: the screen and the painted kinds draw from what is held now. */
  private pictureChanged(): void {
    const b = this.built;
    if (!b) return;
    this.showPicture();
    b.annotations.batchDraw();
  }

  /** A tool with a colour of its own keeps it apart; the others share one. */
  private colorGroup(): string {
    return toolById(this.tool).ownColor ? this.tool : "shared";
  }

  private currentColor(): string {
    return this.style.colors[this.colorGroup()] ?? toolById(this.tool).ownColor ?? EditorDefaults.annotationColor;
  }

  private remember(change: (style: RememberedStyle) => void): void {
    change(this.style);
    saveStyle(this.style);
    this.sync();
  }

  private sync(): void {
    this.built?.toolbar.updateState({
      activeTool: this.tool,
      color: this.currentColor(),
      strokeWidth: this.style.strokeWidth,
      option: this.style.options[this.tool] ?? toolById(this.tool).options?.[0]?.value ?? "",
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
    this.refreshPicture();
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
    this.gesture = new DrawGesture({ ...kind, fromDrag: kind.fromDrag }, start, b.annotations, b.scale, this.makeStyle(), this.place(0));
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
    // A new frame (a crop) replaces the one the document had.
    const kept = gesture.kind.frame ? this.history.current().filter((r) => r.type !== record.type) : this.history.current();
    this.commit([...kept, record], "rebuild");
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

  /** Lines and text of new records grow with large captures, so they read as on a normal screen. */
  private makeStyle(): MakeStyle {
    const unit = this.built ? captureUnit(this.built.image) : 1;
    const option = this.style.options[this.tool] ?? toolById(this.tool).options?.[0]?.value;
    return {
      color: this.currentColor(),
      strokeWidth: this.style.strokeWidth * unit,
      fontSize: EditorDefaults.defaultFontSize * unit,
      unit,
      ...(option !== undefined ? { option } : {}),
    };
  }

  /**
   * Where records are drawn: the capture under them, and each record's place among its type. The
   * capture's pixels are read when a shape is drawn, so a shape drawn before the full picture is
   * decoded is drawn from it once it is.
   */
  private place(ordinal: number): ViewPlace {
    const b = this.built;
    if (!b) return { ordinal };
    const picture = this.picture;
    return {
      ordinal,
      image: b.image,
      get source() {
        return picture.pixels() ?? undefined;
      },
    };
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
    const view = viewOfRecord(resized, b.scale, this.place(0));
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
    const blocked = dialogOpen();
    const letter = toolKey(
      e,
      { dialogOpen: blocked },
      TOOLS.map((tool) => tool.key),
    );
    if (letter) {
      e.preventDefault();
      this.setTool(toolForKey(letter)!.id);
      return;
    }
    const command = editorKeyCommand(e, { hasSelection: this.selectedId !== null, canSave: !!this.options.onSaveRequest, dialogOpen: blocked });
    if (!command) return;
    e.preventDefault();
    if (command === "undo") this.showSnapshot(this.history.undo());
    else if (command === "redo") this.showSnapshot(this.history.redo());
    else if (command === "save") {
      // The text being typed is part of what the user saves.
      this.textEdit?.commit();
      this.options.onSaveRequest?.();
    } else if (command === "zoom-in") this.zoomBy(1);
    else if (command === "zoom-out") this.zoomBy(-1);
    else if (command === "zoom-reset") this.zoomToFit();
    else this.deleteSelected();
  };
}
