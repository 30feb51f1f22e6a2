// Uploading to the cloud service. A single capture is saved on this device first, then sent bare
// and linked to its media at once, then put with its annotations on a collection item; a cloud step
// that fails leaves it queued for the upload worker, with what already reached the service. The
// multi-image canvas sends every source image and the canvas layout, and keeps nothing when a step
// fails.
import { fileNameOfPath, shortUsDate } from "../shared/format";
import { errorObjectMessage } from "../shared/failure";
import { type ActionContext, EMPTY_LAYOUT, documentToStore, signedIn } from "./action_context";
import type { EditorRecord } from "./page";
import { storeDocument } from "./save_actions";
import { UploadInterrupted } from "../shared/upload_request";

const NO_CAPTURE_TO_UPLOAD = "No capture to upload. Take a screenshot first.";
const UPLOADING = "Uploading...";
const SINGLE_COLLECTION_TITLE = "Vidirir Capture";

type Context<R extends EditorRecord> = ActionContext<R>;

/** Opens the collection's web page; the upload is done, so a browser that will not open is only logged. */
async function openCollection<R extends EditorRecord>(ctx: Context<R>, collectionId: string): Promise<void> {
  try {
    const baseUrl = await ctx.deps.readBaseUrl();
    await ctx.deps.openExternalUrl(`${baseUrl}/collection/${collectionId}`);
  } catch (error) {
    console.error("Failed to open collection page:", error);
  }
}

/** The upload button's action, and the step that follows a sign-in from the connect dialog. */
export async function uploadCapture<R extends EditorRecord>(ctx: Context<R>): Promise<void> {
  const { page, deps } = ctx;
  if (page.isMulti && page.sources.length > 0) return uploadCanvas(ctx);
  const scene = page.scene;
  if (!scene) {
    deps.toast(NO_CAPTURE_TO_UPLOAD, "error");
    return;
  }
  const document = documentToStore(page);
  if (!(await signedIn(deps))) {
    ctx.connect.open();
    return;
  }
  ctx.uploadButton.busy(UPLOADING);
  try {
    let record: EditorRecord;
    let filename: string;
    let image: Uint8Array;
    let layers: readonly object[];
    try {
      const stored = await storeDocument(ctx, document);
      if (!stored) throw new Error("Could not read capture");
      record = stored;
      filename = fileNameOfPath(record.filepath, `quorvix-capture-${deps.now()}.png`);
      const bare = (await scene.exportBackground()) ?? (await deps.readFileBytes(record.filepath));
      // Redactions and the other kinds the service does not draw go out burned into the picture.
      ({ png: image, layers } = await deps.pictureForService(bare, document));
    } catch (error) {
      deps.toast(`Failed to save capture: ${errorObjectMessage(error) ?? "Unknown error"}`, "error");
      return;
    }

    // What reached the service is kept, so that a later step that fails is all the worker retries.
    const reached: { mediaId?: string; collectionId?: string } = {};
    try {
      await deps.withCaptureLock(record.id, async () => {
        const media = await deps.uploadMedia(deps.pngBlob(image), filename);
        reached.mediaId = media.id;
        page.record = await deps.linkCapture(record.id, media.id);
      });
      deps.refreshSyncPill(page.record);
      const collectionId = (await deps.createCollection(SINGLE_COLLECTION_TITLE)).id;
      reached.collectionId = collectionId;
      await deps.addCollectionItem(collectionId, reached.mediaId as string, 0, layers.length > 0 ? { layers } : null);
    } catch (error) {
      await queueAfterFailure(ctx, record, filename, reached, error);
      return;
    }
    // A save may have queued this capture earlier; it is on the service now.
    await deps.markUploadDone(record.id).catch((error: unknown) => console.error("Failed to remove the queued upload:", error));
    deps.toast("Uploaded! Opening editor...", "success");
    await openCollection(ctx, reached.collectionId);
  } finally {
    ctx.uploadButton.idle();
  }
}

/**
 * The capture stays saved and goes to the upload worker with what already reached the service: the
 * worker then finishes only the steps that are missing (the media, the link, the collection with the
 * annotations). The toast promises a later sync only once the capture is queued.
 */
async function queueAfterFailure<R extends EditorRecord>(
  ctx: Context<R>,
  record: EditorRecord,
  filename: string,
  reached: { mediaId?: string; collectionId?: string },
  error: unknown,
): Promise<void> {
  const { deps } = ctx;
  // The core's own failures (a plain string) are not worded for this toast.
  const message = `Upload failed: ${errorObjectMessage(error) ?? "Unknown error"}`;
  try {
    await deps.queueUpload(record.id, record.filepath, filename, SINGLE_COLLECTION_TITLE);
    // A send given up after the file went out may have arrived: the worker asks before sending again.
    const mayHaveArrived = error instanceof UploadInterrupted && error.bodySent && reached.mediaId === undefined;
    if (reached.mediaId !== undefined || mayHaveArrived) {
      await deps.recordUploadProgress(record.id, mayHaveArrived ? { unconfirmedSends: 1 } : reached);
    }
  } catch (queueError) {
    console.error("Failed to queue upload:", queueError);
    deps.toast(message, "error");
    return;
  }
  void deps.triggerUploadSync();
  deps.toast(`${message}. Saved locally — will sync later.`, "error");
}

/** Sends the canvas: each source image, a dated collection, the items with their places, the shapes. */
async function uploadCanvas<R extends EditorRecord>(ctx: Context<R>): Promise<void> {
  const { page, deps } = ctx;
  if (!(await signedIn(deps))) {
    ctx.connect.open();
    return;
  }
  ctx.uploadButton.busy(UPLOADING);
  try {
    const layout = page.canvas?.getCanvasLayout() ?? EMPTY_LAYOUT;
    const sources = page.sources;
    const mediaIds: string[] = [];
    for (const [i, source] of sources.entries()) {
      ctx.uploadButton.busy(`Uploading ${i + 1}/${sources.length}...`);
      const media = await deps.uploadMedia(deps.pngBlob(source.bytes), `capture-${deps.now()}-${i}.png`);
      mediaIds.push(media.id);
    }
    const collectionId = (await deps.createCollection(`Screenshots - ${shortUsDate(new Date(deps.now()))}`)).id;
    for (const [i, mediaId] of mediaIds.entries()) {
      const canvasPos = layout.imagePositions[i];
      await deps.addCollectionItem(collectionId, mediaId, i, canvasPos ? { layers: [], canvasPos } : null);
    }
    if (layout.canvasAnnotations.length > 0) await deps.saveCanvasAnnotations(collectionId, layout.canvasAnnotations);
    deps.toast("Uploaded! Opening canvas editor...", "success");
    await openCollection(ctx, collectionId);
  } catch (error) {
    deps.toast(`Upload failed: ${errorObjectMessage(error) ?? "Upload failed"}`, "error");
  } finally {
    ctx.uploadButton.idle();
  }
}
