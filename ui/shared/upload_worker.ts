// The upload worker: sends the captures waiting in the upload queue to the cloud service, one after
// the other, links each new media id to its capture in the history, and, for an upload the editor
// could not finish, makes its collection. The toolbar page runs it every 30 s for the life of the
// program; the editor asks for a pass right after queueing.
//
// Every window of the program may start a pass, and two passes that overlap would both send the
// entries they read. A Web Lock held for the whole pass keeps to one pass at a time across all our
// windows (they share one origin); a pass that asks while another window's pass runs waits for it
// and then reads the queue afresh, so nothing is sent twice and nothing just queued waits 30 s.
// Uploads the user starts in the editor or the dashboard take the lock of their capture, which the
// worker takes for each entry too.
//
// A capture's file is sent at most once. What reached the service is written down at once: the
// queue entry counts a send before it starts and records the media id when it is answered, the
// capture is linked before its entry is removed. A pass cut short anywhere (a crash, a time-out)
// thus repeats only harmless work, and a send that got no answer is first looked up on the service
// by the file's checksum; where the service cannot be asked, it is sent once more at most.
import { readBaseUrl, mediaForm } from "./api";
import { pictureForService } from "./burn_in";
import {
  type CaptureRecord,
  type PendingUpload,
  bytesToBlob,
  getCapture,
  getPendingUploads,
  getToken,
  markUploadDone,
  markUploadFailed,
  queueUpload,
  readFileBytes,
  recordUploadProgress,
  updateCapture,
} from "./commands";
import { ENDPOINTS, REQUEST_TIMEOUT_MS, type TimedAnswer, failureBody, stringMember, successBody, timedFetch } from "./cloud_http";
import { errorObjectMessage } from "./failure";
import { emit } from "./shell";
import { CAPTURE_SYNCED_EVENT } from "./sync_events";
import { UploadInterrupted, sendUpload } from "./upload_request";

const SYNC_INTERVAL_MS = 30_000;
const UPLOAD_SYNC_LOCK = "quorvix-upload-sync";

/** Seconds before the next attempt after the 1st, 2nd, … failure; hourly after the last. */
const RETRY_DELAYS_S: readonly number[] = [30, 60, 120, 300, 900, 1800];
const LATEST_RETRY_DELAY_S = 3600;

/** Sends without an answer after which a service that cannot be asked gets no further blind send. */
const BLIND_SEND_LIMIT = 2;
export const UNCONFIRMED_SENDS = "No answer to the last uploads, and Quorvix cannot tell whether they arrived. Retry to send it again.";

function retryDelaySeconds(failures: number): number {
  return RETRY_DELAYS_S[failures - 1] ?? LATEST_RETRY_DELAY_S;
}

/** The lock an upload of one capture holds, in any window. */
export function captureUploadLock(captureId: string): string {
  return `quorvix-upload-${captureId}`;
}

let timer: ReturnType<typeof setInterval> | undefined;
let running = false;

/** Runs `work` while holding the named lock of the program, waiting for another window's hold to end. */
export async function holdingLock<T>(name: string, work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  if (!locks) return work();
  return locks.request(name, { mode: "exclusive" }, work);
}

interface Pass {
  baseUrl: string;
  token: string;
}

/** A failed attempt: its text, and whether it counts (a network failure while offline does not). */
class AttemptFailed extends Error {
  constructor(
    message: string,
    readonly counts = true,
  ) {
    super(message);
  }
}

function isOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

/** Only the token: the worker's requests carry no client identification, and a 426 shows no gate. */
function authorised(pass: Pass, extra: Record<string, string> = {}): Headers {
  return new Headers({ Authorization: `Bearer ${pass.token}`, ...extra });
}

function answerError(answer: TimedAnswer): AttemptFailed {
  return new AttemptFailed(stringMember(failureBody(answer), "error") ?? `HTTP ${answer.status}`);
}

async function jsonRequest(pass: Pass, method: string, path: string, body?: unknown): Promise<unknown> {
  const answer = await timedFetch(
    pass.baseUrl + path,
    {
      method,
      headers: authorised(pass, body === undefined ? {} : { "Content-Type": "application/json" }),
      body: body === undefined ? null : JSON.stringify(body),
    },
    REQUEST_TIMEOUT_MS,
  );
  if (!answer.ok) throw answerError(answer);
  return successBody(answer);
}

async function sha256Hex(bytes: Uint8Array): Promise<string | null> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) return null;
  const digest = new Uint8Array(await subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

type Lookup = { found: string } | "absent" | "unknown";

/**
 * Asks the service for media of this file by its checksum. A service that knows checksums lists the
 * matching media with their `sha256`; one that lists nothing holds nothing; any other answer (a
 * service that ignores the question, an error) tells nothing.
 */
async function lookUpByChecksum(pass: Pass, bytes: Uint8Array): Promise<Lookup> {
  const checksum = await sha256Hex(bytes);
  if (checksum === null) return "unknown";
  let listed: unknown;
  try {
    listed = await jsonRequest(pass, "GET", `${ENDPOINTS.media}?sha256=${checksum}&limit=1`);
  } catch {
    return "unknown";
  }
  const items = (listed as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return "unknown";
  for (const item of items) {
    const id = stringMember(item, "id");
    if (id !== undefined && stringMember(item, "sha256") === checksum) return { found: id };
  }
  return items.length === 0 ? "absent" : "unknown";
}

/**
 * The picture sent for an entry and the layers the service draws over it: the capture file with what
 * the user redacted, highlighted or numbered burned in (never the bare pixels under a redaction), cut
 * to its crop.
 */
async function outgoingPicture(entry: PendingUpload, capture: CaptureRecord | null): Promise<{ png: Uint8Array; layers: object[] }> {
  return pictureForService(await readFileBytes(entry.filepath), capture?.annotations_json ?? null);
}

/**
 * Sends the entry's picture unless the service holds it already; answers the media id, or null when
 * the service answered success without naming one.
 */
async function sendFile(pass: Pass, entry: PendingUpload, capture: CaptureRecord | null): Promise<string | null> {
  const bytes = (await outgoingPicture(entry, capture)).png;
  let unconfirmed = entry.unconfirmed_sends ?? 0;
  if (unconfirmed > 0) {
    const lookup = await lookUpByChecksum(pass, bytes);
    if (typeof lookup === "object") {
      await recordUploadProgress(entry.id, { mediaId: lookup.found, unconfirmedSends: 0 });
      return lookup.found;
    }
    if (lookup === "absent") unconfirmed = 0;
    else if (unconfirmed >= BLIND_SEND_LIMIT) throw new AttemptFailed(UNCONFIRMED_SENDS);
  }

  // Counted before it starts: if the program ends during the send, the next pass asks first.
  await recordUploadProgress(entry.id, { unconfirmedSends: unconfirmed + 1 });
  let answer: TimedAnswer;
  try {
    answer = await sendUpload({
      url: pass.baseUrl + ENDPOINTS.mediaUpload,
      headers: authorised(pass),
      body: mediaForm(bytesToBlob(bytes), entry.filename),
      size: bytes.length,
    });
  } catch (error) {
    if (error instanceof UploadInterrupted) {
      // A file that never left whole cannot have arrived.
      if (!error.bodySent) await recordUploadProgress(entry.id, { unconfirmedSends: unconfirmed });
      throw new AttemptFailed(error.message, !(error.kind === "network" && isOffline()));
    }
    throw error;
  }
  if (!answer.ok) {
    await recordUploadProgress(entry.id, { unconfirmedSends: unconfirmed });
    throw answerError(answer);
  }
  let mediaId: string | undefined;
  try {
    mediaId = stringMember(successBody(answer), "id");
  } catch {
    mediaId = undefined;
  }
  await recordUploadProgress(entry.id, mediaId === undefined ? { unconfirmedSends: 0 } : { mediaId, unconfirmedSends: 0 });
  return mediaId ?? null;
}

/** The collection an editor upload wanted, made once, with the media and the capture's annotations. */
async function completeCollection(pass: Pass, entry: PendingUpload, title: string, mediaId: string, capture: CaptureRecord | null): Promise<void> {
  let collectionId = entry.collection_id;
  if (!collectionId) {
    const created = await jsonRequest(pass, "POST", ENDPOINTS.collections, { title, layout: "freeform" });
    collectionId = stringMember(created, "id") ?? null;
    if (collectionId === null) throw new AttemptFailed("The service named no collection");
    await recordUploadProgress(entry.id, { collectionId });
  }
  // The layers the service draws, as the editor's own upload sends them (or null when there are none).
  const { layers } = await outgoingPicture(entry, capture);
  const annotationData = layers.length > 0 ? { layers } : null;
  await jsonRequest(pass, "POST", ENDPOINTS.collectionItems(collectionId), { mediaId, sortOrder: 0, annotationData });
}

/** Links the capture to its media and tells every window, whose editor may show that capture. */
export async function linkCapture(captureId: string, mediaId: string): Promise<CaptureRecord> {
  const linked = await updateCapture({ id: captureId, pngBytes: null, annotationsJson: null, uploadedMediaId: mediaId });
  emit(CAPTURE_SYNCED_EVENT, { captureId, mediaId }).catch((error: unknown) => console.error("Failed to announce a synced capture:", error));
  return linked;
}

/** Takes one entry as far as it goes; every step is recorded before the next, so any step may repeat. */
async function syncEntry(pass: Pass, entry: PendingUpload): Promise<void> {
  const capture = await getCapture(entry.id);
  let mediaId = entry.media_id ?? null;
  if (mediaId === null && capture?.uploaded_media_id) {
    // The capture reached the service another way (an upload from the editor or the dashboard):
    // the entry is done, unless it still wants its collection.
    if (!entry.collection_title) {
      await markUploadDone(entry.id);
      return;
    }
    mediaId = capture.uploaded_media_id;
  }
  if (mediaId === null) {
    mediaId = await sendFile(pass, entry, capture);
    if (mediaId === null) {
      if (entry.collection_title) throw new AttemptFailed("The service named no media");
      await markUploadDone(entry.id);
      return;
    }
  }
  if (capture !== null && !capture.uploaded_media_id) await linkCapture(entry.id, mediaId);
  if (entry.collection_title) await completeCollection(pass, entry, entry.collection_title, mediaId, capture);
  await markUploadDone(entry.id);
}

/** Runs one entry; answers undefined when it is done, else the failure. */
async function attempt(pass: Pass, entry: PendingUpload): Promise<AttemptFailed | undefined> {
  try {
    await holdingLock(captureUploadLock(entry.id), () => syncEntry(pass, entry));
    return undefined;
  } catch (error) {
    if (error instanceof AttemptFailed) return error;
    if (error instanceof TypeError) return new AttemptFailed(error.message, !isOffline());
    // A command fails with a plain string, which tells the queue nothing it could show.
    return new AttemptFailed(errorObjectMessage(error) ?? "Unknown error");
  }
}

async function onePass(): Promise<void> {
  if (isOffline()) return;
  const token = await getToken();
  if (typeof token !== "string" || token === "") return;
  const pass: Pass = { baseUrl: await readBaseUrl(), token };
  const entries = await getPendingUploads();
  for (const entry of entries) {
    if (entry.due === false) continue;
    const failure = await attempt(pass, entry);
    if (failure === undefined) continue;
    // Offline, every request fails alike and none of it is the entry's fault: nothing is counted,
    // and the pass ends until the machine is back online.
    if (!failure.counts) return;
    await markUploadFailed(entry.id, failure.message, retryDelaySeconds(entry.attempts + 1));
  }
}

/**
 * Queues a capture whose sync failed for an attempt now (the user's Retry), keeping what already
 * reached the service. A capture held back after sends without an answer gets one more send.
 * Answers false when the capture is not in the queue.
 */
export async function requeueUpload(captureId: string): Promise<boolean> {
  const entry = (await getPendingUploads()).find((queued) => queued.id === captureId);
  if (!entry) return false;
  await queueUpload(entry.id, entry.filepath, entry.filename);
  if ((entry.unconfirmed_sends ?? 0) >= BLIND_SEND_LIMIT) await recordUploadProgress(entry.id, { unconfirmedSends: BLIND_SEND_LIMIT - 1 });
  void triggerUploadSync();
  return true;
}

/** Runs one pass now; does nothing when a pass of this page is already running. */
export async function triggerUploadSync(): Promise<void> {
  if (running) return;
  running = true;
  try {
    await holdingLock(UPLOAD_SYNC_LOCK, onePass);
  } catch {
    // A failing token or queue command, or a failure that could not be recorded, ends the pass;
    // the entries not reached wait for the next one.
  } finally {
    running = false;
  }
}

/** Starts the periodic worker of this page: a pass now, then one every 30 s and whenever the machine comes online. */
export function startUploadSync(): void {
  if (timer !== undefined) return;
  void triggerUploadSync();
  timer = setInterval(() => void triggerUploadSync(), SYNC_INTERVAL_MS);
  if (typeof window !== "undefined") window.addEventListener("online", () => void triggerUploadSync());
}
