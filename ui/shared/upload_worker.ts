// The upload worker: sends the captures waiting in the upload queue to the cloud service, one after
// the other, and links each new media id to its capture in the history. The toolbar page runs it
// every 30 s for the life of the program; the editor asks for a pass right after queueing.
//
// Every window of the program may start a pass, and two passes that overlap would both send the
// entries they read. A Web Lock held for the whole pass keeps to one pass at a time across all our
// windows (they share one origin); a pass that asks while another window's pass runs waits for it
// and then reads the queue afresh, so nothing is sent twice and nothing just queued waits 30 s.
import { pictureForService } from "./burn_in";
import { readBaseUrl, mediaForm } from "./api";
import {
  type PendingUpload,
  bytesToBlob,
  getCapture,
  getPendingUploads,
  getToken,
  markUploadDone,
  markUploadFailed,
  readFileBytes,
  updateCapture,
} from "./commands";
import { ENDPOINTS, UPLOAD_TIMEOUT_MS, type TimedAnswer, failureBody, stringMember, successBody, timedFetch } from "./cloud_http";

export const MAX_ATTEMPTS = 5;
export const SYNC_INTERVAL_MS = 30_000;
export const UPLOAD_SYNC_LOCK = "quorvix-upload-sync";

let timer: ReturnType<typeof setInterval> | undefined;
let running = false;

/** Runs `pass` while holding the program-wide lock, waiting for another window's pass to end. */
async function holdingProgramLock(pass: () => Promise<void>): Promise<void> {
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  if (!locks) {
    await pass();
    return;
  }
  await locks.request(UPLOAD_SYNC_LOCK, { mode: "exclusive" }, pass);
}

function sendFile(baseUrl: string, token: string, entry: PendingUpload, bytes: Uint8Array): Promise<TimedAnswer> {
  // Only the token: the worker's requests carry no client identification.
  return timedFetch(
    baseUrl + ENDPOINTS.mediaUpload,
    {
      method: "POST",
      headers: { Authorization: `Bearer ${token}` },
      body: mediaForm(bytesToBlob(bytes), entry.filename),
    },
    UPLOAD_TIMEOUT_MS,
  );
}

/** Links the new media id to the capture the entry was queued for; any failure here is ignored. */
async function linkMediaId(entry: PendingUpload, answer: TimedAnswer): Promise<void> {
  try {
    if ((await getCapture(entry.id)) === null) return;
    let body: unknown;
    try {
      body = successBody(answer);
    } catch {
      return;
    }
    const mediaId = stringMember(body, "id");
    if (mediaId === undefined) return;
    await updateCapture({ id: entry.id, pngBytes: null, annotationsJson: null, uploadedMediaId: mediaId });
  } catch {
    // The upload itself succeeded; the link is made by nothing else, and the entry stays done.
  }
}

/**
 * The pixels sent for an entry: the capture file with what the user redacted, highlighted or numbered
 * burned in (never the bare pixels under a redaction), cut to its crop.
 */
async function picturePixels(entry: PendingUpload): Promise<Uint8Array> {
  const bytes = await readFileBytes(entry.filepath);
  const record = await getCapture(entry.id);
  return (await pictureForService(bytes, record?.annotations_json ?? null)).png;
}

/** Sends one entry; answers the error text to record, or undefined when the entry is done. */
async function uploadEntry(baseUrl: string, token: string, entry: PendingUpload): Promise<string | undefined> {
  try {
    const bytes = await picturePixels(entry);
    const answer = await sendFile(baseUrl, token, entry, bytes);
    if (!answer.ok) return stringMember(failureBody(answer), "error") ?? `HTTP ${answer.status}`;
    await markUploadDone(entry.id);
    await linkMediaId(entry, answer);
    return undefined;
  } catch (error) {
    // A command fails with a plain string, which tells the queue nothing it could show.
    return error instanceof Error ? error.message : "Unknown error";
  }
}

async function onePass(): Promise<void> {
  const token = await getToken();
  if (typeof token !== "string" || token === "") return;
  const baseUrl = await readBaseUrl();
  const entries = await getPendingUploads();
  for (const entry of entries) {
    if (entry.attempts >= MAX_ATTEMPTS) continue;
    const failure = await uploadEntry(baseUrl, token, entry);
    if (failure !== undefined) await markUploadFailed(entry.id, failure);
  }
}

/** Runs one pass now; does nothing when a pass of this page is already running. */
export async function triggerUploadSync(): Promise<void> {
  if (running) return;
  running = true;
  try {
    await holdingProgramLock(onePass);
  } catch {
    // A failing token or queue command, or a failure that could not be recorded, ends the pass;
    // the entries not reached wait for the next one.
  } finally {
    running = false;
  }
}

/** Starts the periodic worker of this page: a pass now, then one every 30 s. */
export function startUploadSync(): void {
  if (timer !== undefined) return;
  void triggerUploadSync();
  timer = setInterval(() => void triggerUploadSync(), SYNC_INTERVAL_MS);
}
