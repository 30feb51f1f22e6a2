// Saving on this device: the annotation document into the capture's record (the PNG file is never
// rewritten), a new record when there is none, the dialog for a capture that is already on the web,
// and the multi-image canvas, which adds new records on every save. Signed in, a save also queues
// the capture and starts a pass of the upload worker.
import { fileNameOfPath } from "../shared/format";
import { failureText } from "../shared/failure";
import { type ActionContext, documentToStore, signedIn } from "./action_context";
import type { AnnotationDocument } from "./annotation";
import type { EditorRecord } from "./page";

const NOTHING_TO_SAVE = "Nothing to save yet.";
const COULD_NOT_READ = "Could not read capture.";

type Context<R extends EditorRecord> = ActionContext<R>;

/** Records PNG bytes as a new capture with the size in their header. */
async function createFromPng<R extends EditorRecord>(ctx: Context<R>, bytes: Uint8Array, annotationsJson: string | null): Promise<R> {
  const { width, height } = await ctx.deps.pngSize(bytes);
  return ctx.deps.createCaptureFromBytes(bytes, width, height, annotationsJson);
}

/**
 * Stores `document` with the loaded record, or records the capture anew when none is loaded; the
 * stored record becomes the page's. Null when there is no record and the capture cannot be read.
 */
export async function storeDocument<R extends EditorRecord>(ctx: Context<R>, document: AnnotationDocument): Promise<R | null> {
  const { page, deps } = ctx;
  const annotationsJson = JSON.stringify(document);
  if (page.record) {
    page.record = await deps.updateCapture({ id: page.record.id, annotationsJson });
    return page.record;
  }
  const background = (await page.scene?.exportBackground()) ?? null;
  if (!background) return null;
  page.record = await createFromPng(ctx, background, annotationsJson);
  return page.record;
}

/** Queues a record for the upload worker under its file name, or `{prefix}{ms}.png` without one. */
function queueRecord<R extends EditorRecord>(ctx: Context<R>, record: EditorRecord, fallbackPrefix: string): Promise<unknown> {
  const filename = fileNameOfPath(record.filepath, `${fallbackPrefix}${ctx.deps.now()}.png`);
  return ctx.deps.queueUpload(record.id, record.filepath, filename);
}

/** Signed in: queue, start a worker pass and say so; signed out: only say so. */
async function syncOrAsk<R extends EditorRecord>(ctx: Context<R>, record: EditorRecord, fallbackPrefix: string, texts: { syncing: string; signIn: string }): Promise<void> {
  const { deps } = ctx;
  if (await signedIn(deps)) {
    await queueRecord(ctx, record, fallbackPrefix);
    // The pass reports into the queue; the save does not wait for the network.
    void deps.triggerUploadSync();
    deps.toast(texts.syncing, "success");
  } else {
    deps.toast(texts.signIn, "success");
  }
}

/**
 * The record as stored now: the upload worker may have linked the capture to its media since this
 * page loaded it, and a save that went by the old copy would queue the same picture again.
 */
async function rereadRecord<R extends EditorRecord>(ctx: Context<R>): Promise<void> {
  const { page, deps } = ctx;
  if (!page.record) return;
  try {
    const stored = await deps.getCapture(page.record.id);
    if (!stored) return;
    const newlySynced = stored.uploaded_media_id !== page.record.uploaded_media_id;
    page.record = stored;
    if (newlySynced) deps.refreshSyncPill(stored);
  } catch (error) {
    console.error("Failed to read the capture record again:", error);
  }
}

export async function saveCaptureLocally<R extends EditorRecord>(ctx: Context<R>): Promise<void> {
  const { page, deps } = ctx;
  if (page.isMulti) return saveCanvasLocally(ctx);
  if (!page.scene) {
    deps.toast(NOTHING_TO_SAVE, "error");
    return;
  }
  const document = documentToStore(page);
  await rereadRecord(ctx);
  if (page.record?.uploaded_media_id) {
    ctx.conflict.show({
      saveAsNew: () => void saveAsNewCapture(ctx, document),
      keepWeb: () => deps.toast("Kept web version. Your local edits were discarded.", "success"),
    });
    return;
  }
  try {
    const record = await storeDocument(ctx, document);
    if (!record) {
      deps.toast(COULD_NOT_READ, "error");
      return;
    }
    deps.refreshSyncPill(record);
    await syncOrAsk(ctx, record, "capture-", {
      syncing: "Saved locally. Syncing to Quorvix…",
      signIn: "Saved locally. Sign in to sync when you're online.",
    });
  } catch (error) {
    deps.toast(`Save failed: ${failureText(error)}`, "error");
  }
}

/** The conflict dialog's way on: the edits become a capture of their own; the uploaded one stays. */
async function saveAsNewCapture<R extends EditorRecord>(ctx: Context<R>, document: AnnotationDocument): Promise<void> {
  const { page, deps } = ctx;
  try {
    const background = (await page.scene?.exportBackground()) ?? null;
    if (!background) {
      deps.toast(COULD_NOT_READ, "error");
      return;
    }
    const record = await createFromPng(ctx, background, JSON.stringify(document));
    page.record = record;
    deps.refreshSyncPill(record);
    await syncOrAsk(ctx, record, "capture-", {
      syncing: "Saved as a new capture. Syncing…",
      signIn: "Saved as a new capture. Sign in to sync.",
    });
  } catch (error) {
    deps.toast(`Save failed: ${failureText(error)}`, "error");
  }
}

/** Every save of the canvas records the composite and each source image anew; only the composite is queued. */
async function saveCanvasLocally<R extends EditorRecord>(ctx: Context<R>): Promise<void> {
  const { page, deps } = ctx;
  const result = await page.exportComposite();
  if (!result) {
    deps.toast(NOTHING_TO_SAVE, "error");
    return;
  }
  try {
    const canvasRecord = await createFromPng(ctx, result.png, "[]");
    for (const source of page.sources) {
      try {
        const { width, height } = await deps.pngSize(source.bytes);
        await deps.createCaptureFromBytes(source.bytes, width, height, null);
      } catch (error) {
        console.error("Failed to persist source image:", error);
      }
    }
    await syncOrAsk(ctx, canvasRecord, "canvas-", {
      syncing: "Canvas saved locally. Syncing to Quorvix…",
      signIn: "Canvas saved locally. Sign in to sync.",
    });
  } catch (error) {
    deps.toast(`Save failed: ${failureText(error)}`, "error");
  }
}
