// The action bar's pill telling whether the loaded capture also lives on the web, kept current when
// the upload worker, in whatever window, links the capture to its media.
import { CAPTURE_SYNCED_EVENT } from "../shared/sync_events";

interface SyncState {
  uploaded_media_id: string | null;
}

const SYNCED_TITLE = "This capture is stored on the web. Saving here will prompt to keep the web version or upload a new copy.";
const LOCAL_TITLE = "This capture only exists on this device. Saves stay local until uploaded.";

/** Shown only while a capture record is loaded. */
export function refreshSyncPill(record: SyncState | null, pill: HTMLElement | null = document.getElementById("sync-pill")): void {
  if (!pill) return;
  if (!record) {
    pill.hidden = true;
    return;
  }
  const synced = !!record.uploaded_media_id;
  pill.dataset.state = synced ? "synced" : "local";
  pill.title = synced ? SYNCED_TITLE : LOCAL_TITLE;
  const label = pill.querySelector(".sync-pill-label");
  if (label) label.textContent = synced ? "Synced" : "Local only";
  pill.hidden = false;
}

interface SyncFollower<R extends SyncState & { id: string }> {
  listen(event: string, handler: (payload: unknown) => void): () => void;
  getCapture(id: string): Promise<R | null>;
  refreshSyncPill(record: R | null): void;
}

/**
 * Reads the page's record again whenever the worker reports that capture synced, so that the pill
 * shows it and the next save knows the capture is on the web.
 */
export function followSyncedCaptures<R extends SyncState & { id: string }>(page: { record: R | null }, deps: SyncFollower<R>): () => void {
  return deps.listen(CAPTURE_SYNCED_EVENT, (payload) => {
    const captureId = (payload as { captureId?: unknown } | null)?.captureId;
    if (typeof captureId !== "string" || page.record?.id !== captureId) return;
    deps
      .getCapture(captureId)
      .then((stored) => {
        if (!stored || page.record?.id !== captureId) return;
        page.record = stored;
        deps.refreshSyncPill(stored);
      })
      .catch((error: unknown) => console.error("Failed to read the synced capture:", error));
  });
}
