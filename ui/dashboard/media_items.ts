// What the media library shows: local captures and cloud media as one kind of item, the filters and
// search over them, the sync badges, and the small texts that count things.
import type { CaptureRecord, CaptureWithSync, SyncStatus } from "../shared/commands";
import type { MediaItem } from "../shared/api";
import { fileNameOfPath } from "../shared/format";

type Source = "local" | "cloud";
export type Filter = "all" | Source;

export interface LibraryItem {
  /** "local-{capture id}" or "cloud-{media id}". */
  id: string;
  source: Source;
  fileName: string;
  width: number;
  height: number;
  createdAt: string;
  /** Local items: the capture file, read only when the card comes into view. */
  filepath: string | null;
  /** Cloud items: the address of the picture. */
  thumbnailUrl: string | null;
  syncStatus: SyncStatus | null;
  /** Local items whose last sync attempt failed: why. */
  syncError: string | null;
  /** The capture record or the cloud media item the card stands for. */
  captureId: string | null;
  mediaId: string | null;
}

const LOCAL_PREFIX = "local-";
const CLOUD_PREFIX = "cloud-";

/** The local list and the sync maps of one load of the library. */
interface LocalListing {
  records: CaptureRecord[];
  syncMap: Map<string, SyncStatus>;
  /** Capture id → the error of its last failed sync attempt. */
  syncErrors: Map<string, string>;
}

/** Splits the listing with sync state into the records and the capture id → state and error maps. */
export function splitSyncListing(listing: readonly CaptureWithSync[]): LocalListing {
  const syncMap = new Map<string, SyncStatus>();
  const syncErrors = new Map<string, string>();
  const records = listing.map(({ sync_status, sync_error, ...record }) => {
    syncMap.set(record.id, sync_status);
    if (sync_status === "failed" && sync_error) syncErrors.set(record.id, sync_error);
    return record;
  });
  return { records, syncMap, syncErrors };
}

export function localItem(record: CaptureRecord, syncMap: ReadonlyMap<string, SyncStatus>, syncErrors: ReadonlyMap<string, string> = new Map()): LibraryItem {
  const syncStatus = syncMap.get(record.id) ?? (record.uploaded_media_id ? "synced" : "local");
  return {
    id: LOCAL_PREFIX + record.id,
    source: "local",
    fileName: fileNameOfPath(record.filepath, "capture"),
    width: record.width,
    height: record.height,
    createdAt: record.created_at,
    filepath: record.filepath,
    thumbnailUrl: null,
    syncStatus,
    syncError: syncStatus === "failed" ? (syncErrors.get(record.id) ?? null) : null,
    captureId: record.id,
    mediaId: null,
  };
}

/** The last segment of the media's source address (its query and fragment left out). */
function sourceFileName(sourceUrl: string | undefined): string {
  if (!sourceUrl) return "";
  const path = sourceUrl.split(/[?#]/, 1)[0] ?? "";
  return path.split("/").pop() ?? "";
}

export function cloudItem(media: MediaItem): LibraryItem {
  const name = sourceFileName(media.sourceUrl);
  return {
    id: CLOUD_PREFIX + media.id,
    source: "cloud",
    fileName: name === "" ? `cloud-${media.id}` : name,
    width: media.width || 0,
    height: media.height || 0,
    createdAt: media.createdAt,
    filepath: null,
    thumbnailUrl: media.thumbnailUrl || media.storageUrl || null,
    syncStatus: null,
    syncError: null,
    captureId: null,
    mediaId: media.id,
  };
}

/** Every local capture in the order loaded, then every cloud item in the service's order. */
export function buildItems(
  records: readonly CaptureRecord[],
  syncMap: ReadonlyMap<string, SyncStatus>,
  cloud: readonly MediaItem[],
  syncErrors: ReadonlyMap<string, string> = new Map(),
): LibraryItem[] {
  return [...records.map((record) => localItem(record, syncMap, syncErrors)), ...cloud.map(cloudItem)];
}

/** The items the grid shows for a filter and a search text (matched anywhere in the name, any case). */
export function visibleItems(items: readonly LibraryItem[], filter: Filter, search: string): LibraryItem[] {
  const needle = search.toLowerCase();
  return items.filter((item) => (filter === "all" || item.source === filter) && (needle === "" || item.fileName.toLowerCase().includes(needle)));
}

interface SyncBadge {
  text: string;
  title: string;
  background: string;
  color: string;
  dot: string;
  pulse: boolean;
}

export const SYNC_BADGES: Readonly<Record<SyncStatus, SyncBadge>> = {
  synced: { text: "Synced", title: "Uploaded to Quorvix", background: "#22c55e40", color: "#86efac", dot: "#22c55e", pulse: false },
  pending: { text: "Syncing", title: "Waiting to sync to Quorvix", background: "#3b82f647", color: "#bfdbfe", dot: "#3b82f6", pulse: true },
  failed: {
    text: "Sync failed",
    title: "Last sync attempt failed — will retry",
    background: "#ef444440",
    color: "#fca5a5",
    dot: "#ef4444",
    pulse: false,
  },
  local: { text: "Local only", title: "Only on this device", background: "#f59e0b38", color: "#fcd34d", dot: "#f59e0b", pulse: false },
};

/** A state the table does not know (a newer core) reads as local rather than breaking the card. */
export function syncBadge(status: string | null): SyncBadge {
  return Object.hasOwn(SYNC_BADGES, status ?? "") ? SYNC_BADGES[status as SyncStatus] : SYNC_BADGES.local;
}

/** "{n} {word}" with an "s" unless n is 1: plural(2, "file") is "2 files". */
export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

/** "{width}x{height}", or nothing when either is unknown (zero). */
export function sizeText(width: number, height: number): string {
  return width > 0 && height > 0 ? `${width}x${height}` : "";
}

/** The file name a capture is uploaded under. */
export function uploadFileName(filepath: string): string {
  return fileNameOfPath(filepath, "capture.png");
}
