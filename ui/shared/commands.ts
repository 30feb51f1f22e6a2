// One wrapper per command of the native core. Each sends exactly the argument keys the core reads
// (optional ones as null when not given) and passes the core's result or error string through.
import { type ByteArrayLike, type Bytes, toUint8Array } from "./bytes";
import { invoke, invokeByteLists, invokeBytes } from "./ipc";

export type { ByteArrayLike, Bytes } from "./bytes";

/** The three shortcut texts shown in the settings window. */
interface HotkeySettings {
  region: string;
  fullscreen: string;
  active_window: string;
}

/** The preferences record, as stored in settings.json. */
export interface AppSettings {
  save_folder: string | null;
  auto_copy_clipboard: boolean;
  start_on_login: boolean;
  show_toolbar_on_start: boolean;
  hotkeys: HotkeySettings;
  quorvix_url: string;
}

/** One capture of the history. */
export interface CaptureRecord {
  id: string;
  filepath: string;
  thumbnail_path: string | null;
  width: number;
  height: number;
  created_at: string;
  uploaded_media_id: string | null;
  annotations_json: string | null;
}

export type SyncStatus = "local" | "pending" | "failed" | "synced";

/** A capture of the history with its upload state. */
export interface CaptureWithSync extends CaptureRecord {
  sync_status: SyncStatus;
  sync_error: string | null;
}

/** One entry of the upload queue. */
export interface PendingUpload {
  id: string;
  filepath: string;
  filename: string;
  status: "pending" | "failed";
  attempts: number;
  last_error: string | null;
  created_at: string;
  /** The media the service made of the file; it is never sent again for this entry. */
  media_id: string | null;
  /** Set when the entry also wants a collection of this title with the capture's annotations. */
  collection_title: string | null;
  collection_id: string | null;
  /** Sends that ended without an answer: the service may hold the file already. */
  unconfirmed_sends: number;
  /** When the next attempt may start (SQLite's UTC datetime text); null: at once. */
  next_attempt_at: string | null;
  /** Whether the next attempt is due now. */
  due: boolean;
}

/** What a pass achieved for an entry; only the members given are recorded. */
interface UploadProgress {
  mediaId?: string;
  collectionId?: string;
  unconfirmedSends?: number;
}

/** One image found by a folder scan. */
interface ScannedImage {
  filepath: string;
  filename: string;
  width: number;
  height: number;
}

/** The members of an update; the ones left out keep their stored value. */
interface CaptureUpdate {
  id: string;
  pngBytes?: ByteArrayLike | null;
  annotationsJson?: string | null;
  uploadedMediaId?: string | null;
}

const DEFAULT_RECENT_LIMIT = 20;
const DEFAULT_SYNC_LIMIT = 50;

// Commands documented to answer a byte array never answer null; if one does, the caller gets a
// rejection like any other failure instead of a null it does not expect.
async function requiredBytes(command: string, args?: Record<string, unknown>): Promise<Bytes> {
  const bytes = await invokeBytes(command, args);
  if (bytes === null) throw `command ${command} answered null instead of a byte array`;
  return bytes;
}

// ---- Screen capture

export function captureFullscreen(): Promise<Bytes> {
  return requiredBytes("capture_fullscreen");
}

export function captureRegion(x: number, y: number, width: number, height: number): Promise<Bytes> {
  return requiredBytes("capture_region", { x, y, width, height });
}

export function captureActiveWindow(): Promise<Bytes> {
  return requiredBytes("capture_active_window");
}

export function openScreenRecordingSettings(): Promise<null> {
  return invoke("open_screen_recording_settings");
}

// ---- Capture hand-off between the opener and the editor window

export function setPendingCapture(data: ByteArrayLike): Promise<null> {
  return invoke("set_pending_capture", { data });
}

export function getPendingCapture(): Promise<Bytes | null> {
  return invokeBytes("get_pending_capture");
}

/** Whether the single slot still holds a capture no editor has taken yet. */
export function pendingCaptureWaiting(): Promise<boolean> {
  return invoke("pending_capture_waiting");
}

export function setMultiPending(images: readonly ByteArrayLike[]): Promise<null> {
  return invoke("set_multi_pending", { images });
}

export function getMultiPending(): Promise<Bytes[]> {
  return invokeByteLists("get_multi_pending");
}

// ---- Settings and data locations

export function getSettings(): Promise<AppSettings> {
  return invoke("get_settings");
}

export function saveSettings(settings: AppSettings): Promise<null> {
  return invoke("save_settings", { settings });
}

export function getDeviceId(): Promise<string> {
  return invoke("get_device_id");
}

export function getCapturesDir(): Promise<string> {
  return invoke("get_captures_dir");
}

/** Where the user left the floating toolbar (logical points) and whether it was collapsed. */
export interface ToolbarState {
  x: number;
  y: number;
  collapsed: boolean;
}

/** The state last saved, or null when none was. */
export function getToolbarState(): Promise<ToolbarState | null> {
  return invoke("get_toolbar_state");
}

export function saveToolbarState(state: ToolbarState): Promise<null> {
  return invoke("save_toolbar_state", { state });
}

// ---- Capture history

export function createCaptureFromBytes(pngBytes: ByteArrayLike, width: number, height: number, annotationsJson?: string | null): Promise<CaptureRecord> {
  return invoke("create_capture_from_bytes", {
    pngBytes,
    width,
    height,
    annotationsJson: annotationsJson ?? null,
  });
}

export function addCaptureRecord(record: CaptureRecord): Promise<null> {
  return invoke("add_capture_record", { record });
}

export function getCapture(id: string): Promise<CaptureRecord | null> {
  return invoke("get_capture", { id });
}

export function getRecentCaptures(limit?: number | null): Promise<CaptureRecord[]> {
  return invoke("get_recent_captures", { limit: limit ?? DEFAULT_RECENT_LIMIT });
}

export function getCapturesWithSync(limit?: number | null): Promise<CaptureWithSync[]> {
  return invoke("get_captures_with_sync", { limit: limit ?? DEFAULT_SYNC_LIMIT });
}

export function updateCapture(update: CaptureUpdate): Promise<CaptureRecord> {
  return invoke("update_capture", {
    id: update.id,
    pngBytes: update.pngBytes ?? null,
    annotationsJson: update.annotationsJson ?? null,
    uploadedMediaId: update.uploadedMediaId ?? null,
  });
}

export function deleteCaptureRecord(id: string): Promise<null> {
  return invoke("delete_capture_record", { id });
}

// ---- Upload queue

/**
 * Queues a file for the upload worker. With `collectionTitle` the worker also makes a collection of
 * that title holding the media and the capture's annotations (what the editor's upload does).
 */
export function queueUpload(id: string, filepath: string, filename: string, collectionTitle?: string): Promise<null> {
  return invoke("queue_upload", collectionTitle === undefined ? { id, filepath, filename } : { id, filepath, filename, collectionTitle });
}

export function getPendingUploads(): Promise<PendingUpload[]> {
  return invoke("get_pending_uploads");
}

export function markUploadDone(id: string): Promise<null> {
  return invoke("mark_upload_done", { id });
}

/** Counts a failed attempt; with `retryAfterSeconds` the entry is not due again before then. */
export function markUploadFailed(id: string, error: string, retryAfterSeconds?: number): Promise<null> {
  return invoke("mark_upload_failed", retryAfterSeconds === undefined ? { id, error } : { id, error, retryAfterSeconds });
}

export function recordUploadProgress(id: string, progress: UploadProgress): Promise<null> {
  return invoke("record_upload_progress", { id, ...progress });
}

// ---- Files, folder scan and clipboard

export function readFileBytes(filepath: string): Promise<Bytes> {
  return requiredBytes("read_file_bytes", { filepath });
}

/** Sizes of the desktop's shared thumbnails: "normal" fits 128 × 128 pixels, "large" 256 × 256. */
type ThumbnailSize = "normal" | "large";

/**
 * The PNG bytes of the file's thumbnail, a few kilobytes taken from the desktop's shared cache (the
 * core makes it when the cache has none), so a card never reads or decodes the whole capture.
 */
export function getThumbnail(filepath: string, size: ThumbnailSize = "large"): Promise<Bytes> {
  return requiredBytes("get_thumbnail", { filepath, size });
}

export function saveCaptureToFile(pngBytes: ByteArrayLike, path: string): Promise<null> {
  return invoke("save_capture_to_file", { pngBytes, path });
}

export function scanFolder(folderPath: string): Promise<ScannedImage[]> {
  return invoke("scan_folder", { folderPath });
}

/** Stops the folder scans running now; each fails with "Scan of {folderPath} cancelled". */
export function cancelFolderScan(): Promise<null> {
  return invoke("cancel_folder_scan");
}

export function copyImageToClipboard(pngBytes: ByteArrayLike): Promise<null> {
  return invoke("copy_image_to_clipboard", { pngBytes });
}

// ---- Credential store

export function storeToken(token: string): Promise<null> {
  return invoke("store_token", { token });
}

export function getToken(): Promise<string | null> {
  return invoke("get_token");
}

export function clearToken(): Promise<null> {
  return invoke("clear_token");
}

export function isAuthenticated(): Promise<boolean> {
  return invoke("is_authenticated");
}

// ---- Local helpers (no command)

/** A file object of type image/png holding the bytes. */
export function bytesToBlob(bytes: ByteArrayLike): Blob {
  return new Blob([toUint8Array(bytes)], { type: "image/png" });
}

/**
 * A temporary object URL (not a data URL) for the bytes as image/png; the caller revokes it with
 * URL.revokeObjectURL when done.
 */
export function bytesToDataUrl(bytes: ByteArrayLike): string {
  return URL.createObjectURL(bytesToBlob(bytes));
}
