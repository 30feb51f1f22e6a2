// The action bar's pill telling whether the loaded capture also lives on the web.

export interface SyncState {
  uploaded_media_id: string | null;
}

const SYNCED_TITLE =
  "This capture is stored on the web. Saving here will prompt to keep the web version or upload a new copy.";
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
