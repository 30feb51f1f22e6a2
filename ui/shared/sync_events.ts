// Events between windows about sync. The upload worker runs in one window while editors and the
// dashboard show the same captures in others.

/** Broadcast when the worker has linked a capture to its media: { captureId, mediaId }. */
export const CAPTURE_SYNCED_EVENT = "capture-synced";
