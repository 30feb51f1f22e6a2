// What the action bar's operations work on: the page's state, the core's commands and cloud calls
// they use (injected, so the logic runs in tests without a core or a service), and the parts of the
// page they drive (toasts, the two dialogs, the upload button).
import { type AnnotationDocument, parseAnnotationDocument } from "./annotation";
import type { ExportResult } from "./capture_scene";
import type { CanvasLayout } from "./grid";
import type { CanvasHandle, EditorRecord, SceneHandle, SourceImageState } from "./page";
import type { ImageSize } from "./png_data";
import type { ToastKind } from "../shared/toast";
import type { SaveDialogOptions } from "../shared/shell";

interface ActionPage<R extends EditorRecord> {
  readonly isMulti: boolean;
  record: R | null;
  readonly scene: SceneHandle | null;
  readonly canvas: CanvasHandle | null;
  readonly sources: readonly SourceImageState[];
  /** Renders the picture with its annotations; null while there is nothing to render. */
  exportComposite(): Promise<ExportResult | null>;
  /** The document shown, read without rendering; null while no capture is shown. */
  currentDocument(): AnnotationDocument | null;
}

interface CreatedId {
  id: string;
}

export interface EditorActionDeps<R extends EditorRecord> {
  getCapture(id: string): Promise<R | null>;
  updateCapture(update: { id: string; annotationsJson?: string; uploadedMediaId?: string }): Promise<R>;
  /** Sets the capture's media id and tells every window that it is synced. */
  linkCapture(id: string, mediaId: string): Promise<R>;
  createCaptureFromBytes(pngBytes: Uint8Array, width: number, height: number, annotationsJson: string | null): Promise<R>;
  isAuthenticated(): Promise<boolean>;
  queueUpload(id: string, filepath: string, filename: string, collectionTitle?: string): Promise<unknown>;
  markUploadDone(id: string): Promise<unknown>;
  recordUploadProgress(id: string, progress: { mediaId?: string; collectionId?: string; unconfirmedSends?: number }): Promise<unknown>;
  /** Runs `work` holding the capture's upload lock, which the upload worker takes for its entry too. */
  withCaptureLock<T>(id: string, work: () => Promise<T>): Promise<T>;
  readFileBytes(filepath: string): Promise<Uint8Array>;
  saveCaptureToFile(pngBytes: Uint8Array, path: string): Promise<unknown>;
  copyImageToClipboard(pngBytes: Uint8Array): Promise<unknown>;
  triggerUploadSync(): Promise<void>;

  uploadMedia(file: Blob, filename: string): Promise<CreatedId>;
  createCollection(title: string): Promise<CreatedId>;
  addCollectionItem(collectionId: string, mediaId: string, sortOrder: number, annotationData: object | null): Promise<unknown>;
  saveCanvasAnnotations(collectionId: string, canvasAnnotations: readonly object[]): Promise<unknown>;
  readBaseUrl(): Promise<string>;
  openExternalUrl(url: string): Promise<unknown>;
  saveFileDialog(options: SaveDialogOptions): Promise<string | null>;

  pngSize(bytes: Uint8Array): Promise<ImageSize>;
  pngBlob(bytes: Uint8Array): Blob;
  /** The picture and layers sent for a capture: what the service does not draw is burned in. */
  pictureForService(png: Uint8Array, document: AnnotationDocument): Promise<{ png: Uint8Array; layers: readonly object[] }>;
  refreshSyncPill(record: R | null): void;
  toast(message: string, kind: ToastKind): void;
  /** Milliseconds since 1970, for the names made from the clock. */
  now(): number;
}

/** The three ways out of the dialog shown when a capture that is on the web is saved. */
export interface ConflictChoices {
  saveAsNew(): void;
  keepWeb(): void;
}

export interface ActionContext<R extends EditorRecord = EditorRecord> {
  page: ActionPage<R>;
  deps: EditorActionDeps<R>;
  conflict: { show(choices: ConflictChoices): void };
  connect: { open(): void };
  uploadButton: { busy(text: string): void; idle(): void };
}

export const EMPTY_LAYOUT: CanvasLayout = { imagePositions: [], canvasAnnotations: [] };

/** Whether a token is stored; a failing check counts as signed out. */
export async function signedIn(deps: { isAuthenticated(): Promise<boolean> }): Promise<boolean> {
  try {
    return (await deps.isAuthenticated()) === true;
  } catch {
    return false;
  }
}

/**
 * The document a save or upload stores: the scene's, read without rendering the picture. Before a
 * capture is shown nothing can have been edited, and it is the record's own document, so a save at
 * that moment never empties it.
 */
export function documentToStore<R extends EditorRecord>(page: ActionPage<R>): AnnotationDocument {
  return page.currentDocument() ?? parseAnnotationDocument(page.record?.annotations_json);
}
