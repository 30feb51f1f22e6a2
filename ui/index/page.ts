// The editor page around the scene: which capture it shows and how it gets it. The openers store
// the capture in the core's hand-off slot, open this page, and announce it with "capture-ready".
import { type AnnotationDocument, parseAnnotationDocument } from "./annotation";
import type { ExportResult } from "./capture_scene";
import type { CanvasLayout } from "./grid";

/** The fields of a capture record the editor uses. */
export interface EditorRecord {
  id: string;
  filepath: string;
  annotations_json: string | null;
  uploaded_media_id: string | null;
}

export interface SceneHandle {
  /** Settles once the capture is decoded and shown (true), or could not be read (false). */
  readonly ready: Promise<boolean>;
  exportComposite(): Promise<ExportResult | null>;
  exportBackground(): Promise<Uint8Array | null>;
  /** A rendering is about to be asked for: what it needs is made ready now. */
  prepareRendering(): void;
  currentDocument(): AnnotationDocument;
  destroy(): void;
}

export interface CanvasHandle {
  /** Settles once every source image has been read. */
  readonly ready: Promise<void>;
  exportComposite(): Promise<Uint8Array>;
  getCanvasLayout(): CanvasLayout;
  destroy(): void;
}

export interface SourceImageState {
  bytes: Uint8Array;
  url: string;
  annotations: AnnotationDocument;
}

export interface EditorPageDeps<R extends EditorRecord = EditorRecord> {
  getCapture(id: string): Promise<R | null>;
  getPendingCapture(): Promise<Uint8Array | null>;
  getMultiPending(): Promise<Uint8Array[]>;
  bytesToDataUrl(bytes: Uint8Array): string;
  revokeUrl(url: string): void;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** A scene on the capture's PNG bytes, which it keeps for as long as it shows them. */
  createScene(png: Uint8Array, initialDocument: AnnotationDocument, onSaveRequest: () => void): SceneHandle;
  createCanvas(sources: readonly SourceImageState[]): CanvasHandle;
  refreshSyncPill(record: R | null): void;
  saveCaptureLocally(): void;
  wait(ms: number): Promise<void>;
}

const PENDING_POLLS = 5;
const PENDING_POLL_INTERVAL_MS = 200;

export class EditorPage<R extends EditorRecord = EditorRecord> {
  captureId: string | null = null;
  isMulti = false;
  record: R | null = null;
  scene: SceneHandle | null = null;
  sources: SourceImageState[] = [];
  canvas: CanvasHandle | null = null;
  private released = false;

  constructor(
    search: string,
    private readonly deps: EditorPageDeps<R>,
  ) {
    this.readAddress(search);
  }

  private readAddress(search: string): void {
    const params = new URLSearchParams(search);
    this.captureId = params.get("captureId") || null;
    this.isMulti = params.get("mode") === "multi";
  }

  /**
   * Starts the page's work. A page prepared ahead of use learns its address only when its window is
   * put to use, and passes it here.
   */
  start(search?: string): void {
    if (search !== undefined) this.readAddress(search);
    this.deps.listen("capture-ready", (payload) => {
      if (this.isAnnouncedHere(payload)) void (this.isMulti ? this.loadCanvas() : this.loadCapture());
    });
    void (this.isMulti ? this.loadCanvas() : this.loadCapture());
  }

  /**
   * Every editor window hears every announcement, while only the window being opened should take
   * the capture waiting in the slot. An editor that already shows its capture keeps it, and an
   * empty one answers only an announcement that names its own capture (or, on a multi page, a multi
   * announcement); otherwise a window left empty would take the next window's capture.
   */
  private isAnnouncedHere(payload: unknown): boolean {
    if (this.scene || this.canvas) return false;
    const announced = typeof payload === "object" && payload !== null ? (payload as { multi?: unknown; captureId?: unknown }) : {};
    const multi = announced.multi === true;
    if (multi || this.isMulti) return multi && this.isMulti;
    const id = typeof announced.captureId === "string" && announced.captureId !== "" ? announced.captureId : null;
    return id === this.captureId;
  }

  async loadCapture(): Promise<void> {
    if (this.captureId && !this.record) {
      try {
        this.record = await this.deps.getCapture(this.captureId);
      } catch (error) {
        console.error("Failed to load capture record:", error);
      }
    }
    this.deps.refreshSyncPill(this.record);
    for (let attempt = 0; attempt < PENDING_POLLS; attempt++) {
      if (attempt > 0) await this.deps.wait(PENDING_POLL_INTERVAL_MS);
      // A load running beside this one may have shown the capture meanwhile; asking again could
      // only take a capture meant for another window.
      if (this.scene || this.released) return;
      const bytes = await this.takePending();
      if (bytes && bytes.length > 0) {
        this.showCapture(bytes);
        return;
      }
    }
  }

  async loadCanvas(): Promise<void> {
    let images: Uint8Array[];
    try {
      images = await this.deps.getMultiPending();
    } catch (error) {
      console.error("Failed to load pending images:", error);
      return;
    }
    if (images.length === 0 || this.released) return;
    this.sources = images.map((bytes) => ({ bytes, url: this.deps.bytesToDataUrl(bytes), annotations: [] }));
    const canvas = this.deps.createCanvas(this.sources);
    this.canvas = canvas;
    // The page keeps each source's bytes for saves and uploads; once the images are read, the
    // copies behind their addresses are not needed.
    void canvas.ready.then(() => {
      if (this.canvas === canvas) this.sources.forEach((source) => this.deps.revokeUrl(source.url));
    });
  }

  /**
   * Renders what the page shows with its annotations. The canvas keeps no document, so its export
   * carries an empty one. Null before anything is shown. The page keeps nothing of it: the picture
   * is the caller's to send and let go.
   */
  async exportComposite(): Promise<ExportResult | null> {
    if (this.canvas) return { png: await this.canvas.exportComposite(), document: [] };
    return (await this.scene?.exportComposite()) ?? null;
  }

  /** The document a save stores, without rendering anything; null while no capture is shown. */
  currentDocument(): AnnotationDocument | null {
    if (this.canvas) return [];
    return this.scene?.currentDocument() ?? null;
  }

  /**
   * The window is closing: the scene or canvas (with their listeners, layers and pictures) and the
   * addresses of the images go, and a capture that arrives later is not shown.
   */
  release(): void {
    this.released = true;
    this.scene?.destroy();
    this.scene = null;
    this.canvas?.destroy();
    this.canvas = null;
    for (const source of this.sources) this.deps.revokeUrl(source.url);
    this.sources = [];
  }

  private async takePending(): Promise<Uint8Array | null> {
    // With the scene's "capture-shown" mark this times a capture from the slot to the screen.
    performance.mark("pending-capture-asked");
    try {
      return await this.deps.getPendingCapture();
    } catch (error) {
      console.error("Failed to read pending capture:", error);
      return null;
    }
  }

  private showCapture(bytes: Uint8Array): void {
    if (this.released) return;
    performance.mark("pending-capture-received");
    this.scene?.destroy();
    const initial = parseAnnotationDocument(this.record?.annotations_json);
    this.scene = this.deps.createScene(bytes, initial, () => this.deps.saveCaptureLocally());
  }
}
