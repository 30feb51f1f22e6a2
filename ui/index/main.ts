// The editor page: wires the page logic to the core's commands, the shell's events, the scenes and
// the action bar. Loading the cloud client starts the client's version check.
import { addCollectionItem, createCollection, openExternalUrl, readBaseUrl, saveCanvasAnnotations, saveFileDialog, uploadMedia } from "../shared/api";
import {
  bytesToBlob,
  bytesToDataUrl,
  copyImageToClipboard,
  createCaptureFromBytes,
  getCapture,
  getMultiPending,
  getPendingCapture,
  isAuthenticated,
  markUploadDone,
  queueUpload,
  readFileBytes,
  recordUploadProgress,
  saveCaptureToFile,
  updateCapture,
  type CaptureRecord,
} from "../shared/commands";
import { pictureForService } from "../shared/burn_in";
import { openDashboardWindow } from "../shared/companion_windows";
import { listen } from "../shared/shell";
import { pageUse } from "../shared/spare_page";
import { showToast } from "../shared/toast";
import { captureUploadLock, holdingLock, linkCapture, triggerUploadSync } from "../shared/upload_worker";
import type { ActionContext } from "./action_context";
import type { PictureDeps } from "./capture_picture";
import { CaptureScene } from "./capture_scene";
import { ConflictDialog } from "./conflict_dialog";
import { ConnectDialog } from "./connect_dialog";
import { closeDialogOnEscape } from "./dialog_keys";
import { copyToClipboard, exportToFile } from "./export_actions";
import { MultiImageCanvas } from "./multi_canvas";
import { EditorPage } from "./page";
import { type LiveResources, PageResources } from "./page_resources";
import { pngSize } from "./png_data";
import { saveCaptureLocally } from "./save_actions";
import { followSyncedCaptures, refreshSyncPill } from "./sync_pill";
import { UploadButton } from "./upload_button";
import { uploadCapture } from "./upload_actions";

function element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The editor page has no #${id}`);
  return found as T;
}

const editorRoot = element<HTMLDivElement>("editor-root");
const toolbarContainer = element<HTMLDivElement>("toolbar-container");

// Everything the page subscribes to, waits for or addresses by URL goes when the window closes.
const resources = new PageResources({
  listen,
  createObjectUrl: bytesToDataUrl,
  revokeObjectUrl: (url) => URL.revokeObjectURL(url),
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (id) => window.clearTimeout(id),
});

// The scene decodes its capture at its own size only while it needs to, and holds it through the page's resources.
const pictureDeps: PictureDeps = {
  decode: (png) => createImageBitmap(png),
  hold: resources.holdPicture,
  createCanvas: () => document.createElement("canvas"),
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (id) => window.clearTimeout(id),
};

const page = new EditorPage<CaptureRecord>(window.location.search, {
  getCapture,
  getPendingCapture,
  getMultiPending,
  bytesToDataUrl: resources.objectUrl,
  revokeUrl: resources.revoke,
  listen: resources.listen,
  createScene: (png, initialDocument, onSaveRequest) => new CaptureScene(editorRoot, toolbarContainer, bytesToBlob(png), pictureDeps, { initialDocument, onSaveRequest }),
  createCanvas: (sources) => new MultiImageCanvas(editorRoot, toolbarContainer, sources),
  refreshSyncPill: (record) => refreshSyncPill(record),
  saveCaptureLocally: () => void saveCaptureLocally(actions),
  wait: resources.wait,
});

const conflictDialog = new ConflictDialog();
const connectDialog = new ConnectDialog({ toast: showToast, upload: () => void uploadCapture(actions) });

const actions: ActionContext<CaptureRecord> = {
  page,
  deps: {
    getCapture,
    updateCapture,
    linkCapture,
    createCaptureFromBytes,
    isAuthenticated,
    queueUpload,
    markUploadDone,
    recordUploadProgress,
    withCaptureLock: (id, work) => holdingLock(captureUploadLock(id), work),
    readFileBytes,
    saveCaptureToFile,
    copyImageToClipboard,
    triggerUploadSync,
    uploadMedia,
    createCollection,
    addCollectionItem,
    saveCanvasAnnotations,
    readBaseUrl,
    openExternalUrl,
    saveFileDialog,
    pngSize,
    pngBlob: bytesToBlob,
    pictureForService,
    refreshSyncPill: (record) => refreshSyncPill(record),
    toast: showToast,
    now: () => Date.now(),
  },
  conflict: conflictDialog,
  connect: connectDialog,
  uploadButton: new UploadButton(element<HTMLButtonElement>("btn-upload")),
};

element("btn-dashboard").addEventListener("click", () => {
  openDashboardWindow().catch((error: unknown) => console.error("Failed to open dashboard:", error));
});
// Each of these renders the capture at its own size (a new record's bare capture, the export, the
// copy, the upload), which the scene decodes for it: the pointer coming onto one starts the decode.
for (const id of ["btn-save-local", "btn-save", "btn-copy", "btn-upload"]) element(id).addEventListener("pointerenter", () => page.scene?.prepareRendering());
element("btn-save-local").addEventListener("click", () => void saveCaptureLocally(actions));
element("btn-save").addEventListener("click", () => void exportToFile(actions));
element("btn-copy").addEventListener("click", () => void copyToClipboard(actions));
element("btn-upload").addEventListener("click", () => void uploadCapture(actions));

closeDialogOnEscape(() => {
  conflictDialog.close();
  connectDialog.hide();
});

// A window prepared ahead of use has its page loaded already and starts only when it is used.
pageUse()
  .then((search) => page.start(search))
  .catch((error: unknown) => console.error("Failed to wait for the editor's use:", error));
followSyncedCaptures(page, { listen: resources.listen, getCapture, refreshSyncPill: (record) => refreshSyncPill(record) });

// Closing the window hides the page for good: the capture, its scene and the subscriptions go
// before the web process does.
window.addEventListener("pagehide", () => {
  page.release();
  resources.release();
});

declare global {
  interface Window {
    quorvixEditor?: EditorPage<CaptureRecord>;
    quorvixEditorHeld?: () => LiveResources & { scenes: number };
  }
}
// The tests of the real window read the page's state (scene, last export) and what it holds through these.
window.quorvixEditor = page;
window.quorvixEditorHeld = () => ({ ...resources.live(), scenes: page.scene || page.canvas ? 1 : 0 });
