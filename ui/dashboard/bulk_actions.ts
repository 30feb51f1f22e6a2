// What the bulk bar does with the selected items, one item after the other in the order of selection:
// delete, upload, add to a collection, and send to the service's canvas.
import { pictureForService } from "../shared/burn_in";
import { bytesToBlob, deleteCaptureRecord, getCapture, markUploadDone, queueUpload, readFileBytes, recordUploadProgress } from "../shared/commands";
import { type Collection, addCollectionItem, createCollection, openExternalUrl, readBaseUrl, uploadMedia } from "../shared/api";
import { failureMessage } from "../shared/failure";
import { shortUsDate } from "../shared/format";
import { showToast } from "../shared/toast";
import { collectionUrl } from "./links";
import { type LibraryItem, plural, uploadFileName } from "./media_items";
import type { MediaLibrary } from "./media_page";
import { endProgress, reportProgress } from "./progress";
import { signedIn } from "./signed_in";
import { captureUploadLock, holdingLock, linkCapture } from "../shared/upload_worker";

/**
 * Uploads a local capture under its file's name and, as the upload worker does, links it to the new
 * media and removes its queue entry, so that nothing sends it again; answers the media id. What the
 * user redacted, highlighted or numbered in the editor goes out burned into the picture, never the
 * bare pixels. A link that fails leaves the capture queued with its media, for the worker to link.
 */
async function uploadCapture(item: LibraryItem): Promise<string> {
  const captureId = item.captureId as string;
  const filepath = item.filepath as string;
  return holdingLock(captureUploadLock(captureId), async () => {
    const record = await getCapture(captureId);
    const { png } = await pictureForService(await readFileBytes(filepath), record?.annotations_json ?? null);
    const filename = uploadFileName(filepath);
    const mediaId = (await uploadMedia(bytesToBlob(png), filename)).id;
    try {
      await linkCapture(captureId, mediaId);
      await markUploadDone(captureId);
    } catch (error) {
      console.error("Failed to link the uploaded capture:", error);
      await queueUpload(captureId, filepath, filename);
      await recordUploadProgress(captureId, { mediaId });
    }
    return mediaId;
  });
}

const isLocal = (item: LibraryItem): boolean => item.source === "local" && item.captureId !== null && item.filepath !== null;

/** The text of a failure as the user should read it; "Failed" when it has none. */
function failureText(error: unknown): string {
  return failureMessage(error) || "Failed";
}

/**
 * Deletes the selected local captures. The service offers no way to delete its media from here, so
 * selected cloud items are left where they are: taken out of the selection, and the user is told.
 */
export async function deleteSelected(library: MediaLibrary): Promise<void> {
  const selected = library.selectedItems();
  const local = selected.filter(isLocal);
  const cloud = selected.filter((item) => !isLocal(item));
  let removed = 0;
  for (const item of local) {
    try {
      await deleteCaptureRecord(item.captureId as string);
    } catch (error) {
      console.error("Failed to delete:", error);
      continue;
    }
    library.forgetLocal(item);
    removed++;
  }
  library.unselect(cloud.map((item) => item.id));
  library.updateBulkBar();
  if (local.length > 0) showToast(`Deleted ${plural(removed, "item")}`);
  if (cloud.length > 0) showToast(`Kept ${plural(cloud.length, "cloud item")}: cloud media can't be deleted from here`);
  library.showEmptyWhenBare();
}

/** Uploads the selected local captures; cloud items are already on the service. */
export async function uploadSelected(library: MediaLibrary): Promise<void> {
  const local = library.selectedItems().filter(isLocal);
  if (local.length === 0) {
    showToast("No local captures selected for upload");
    return;
  }
  if (!(await signedIn())) {
    showToast("Connect to Quorvix first to upload", "error");
    return;
  }
  showToast(`Uploading ${plural(local.length, "file")}...`);
  let uploaded = 0;
  try {
    for (const [index, item] of local.entries()) {
      reportProgress("Uploading", index + 1, local.length);
      try {
        await uploadCapture(item);
        uploaded++;
      } catch (error) {
        console.error("Failed to upload:", error);
      }
    }
  } finally {
    endProgress();
  }
  showToast(`Uploaded ${plural(uploaded, "file")}`);
  library.clearSelection();
}

/** Adds the selection to `collection`, uploading local captures first; positions count successes. */
export async function addSelectedToCollection(library: MediaLibrary, collection: Collection): Promise<void> {
  const selected = library.selectedItems();
  const title = typeof collection.title === "string" ? collection.title : "";
  showToast(`Adding ${plural(selected.length, "item")} to "${title}"...`);
  let position = 0;
  try {
    for (const [index, item] of selected.entries()) {
      reportProgress("Adding", index + 1, selected.length);
      try {
        const mediaId = isLocal(item) ? await uploadCapture(item) : (item.mediaId as string);
        await addCollectionItem(collection.id, mediaId, position);
        position++;
      } catch (error) {
        console.error("Failed to add item to collection:", error);
      }
    }
  } finally {
    endProgress();
  }
  showToast(`Added ${plural(position, "item")} to "${title}"`);
  library.clearSelection();
}

const ANNOTATE_LABEL = "Annotate in Canvas";

/**
 * Puts the selection on a new collection and opens it in the browser, where the service's canvas
 * editor takes over. Local captures are uploaded first; any failure stops the whole action.
 */
export async function annotateSelected(library: MediaLibrary, button: HTMLButtonElement): Promise<void> {
  const selected = library.selectedItems();
  if (selected.length === 0) return;
  if (!(await signedIn())) {
    showToast("Connect to Quorvix first to use canvas annotation", "error");
    return;
  }
  button.disabled = true;
  button.textContent = "Uploading...";
  try {
    const mediaIds: string[] = [];
    let uploads = 0;
    for (const item of selected) {
      if (isLocal(item)) {
        button.textContent = `Uploading ${++uploads} of ${selected.length}...`;
        mediaIds.push(await uploadCapture(item));
      } else if (item.mediaId !== null) {
        mediaIds.push(item.mediaId);
      }
    }
    if (mediaIds.length === 0) {
      showToast("No images to annotate", "error");
      return;
    }
    button.textContent = "Creating collection...";
    const collection = await createCollection(`Canvas - ${shortUsDate()}`);
    for (const [sortOrder, mediaId] of mediaIds.entries()) await addCollectionItem(collection.id, mediaId, sortOrder);
    showToast("Opening canvas editor...");
    await openExternalUrl(collectionUrl(await readBaseUrl(), collection.id));
    library.clearSelection();
  } catch (error) {
    showToast(`Annotation failed: ${failureText(error)}`, "error");
  } finally {
    button.disabled = false;
    button.textContent = ANNOTATE_LABEL;
  }
}
