// Sending a file to the service over an uplink of any speed. A fixed limit on the whole request
// fails a large capture on a slow line every time, so an upload may take time in proportion to its
// size, and is given up early only when no byte has moved, either way, for a while. `fetch` reports
// no progress of a request body, so this goes through XMLHttpRequest.
//
// A request given up after its body was sent may still have reached the service: the error says so,
// and the upload worker then asks the service before sending the file again.
import type { TimedAnswer } from "./cloud_http";

export const uploadTiming = {
  /** Given up when no byte has moved, up or down, for this long. */
  stallMs: 60_000,
  /** Time every upload may take whatever its size: the answer, a slow start. */
  baseMs: 60_000,
  /** The slowest uplink an upload must still get through (16 KiB/s, about 130 kbit/s). */
  slowestBytesPerSecond: 16 * 1024,
};

/** How long an upload of `bytes` may take in all. */
export function uploadAllowanceMs(bytes: number): number {
  return uploadTiming.baseMs + Math.ceil((bytes / uploadTiming.slowestBytesPerSecond) * 1000);
}

/** An upload that ended without an answer; `bodySent` tells whether the service may hold the file. */
export class UploadInterrupted extends Error {
  constructor(
    message: string,
    readonly bodySent: boolean,
    /** "network": the connection failed; "time": the upload was given up. */
    readonly kind: "network" | "time",
  ) {
    super(message);
    this.name = "UploadInterrupted";
  }
}

interface UploadRequest {
  url: string;
  headers: Headers;
  body: FormData;
  /** The size of the file, which sets the time allowed. */
  size: number;
}

function seconds(ms: number): number {
  return Math.round(ms / 1000);
}

/**
 * Sends a multipart upload and answers the status and body. Rejects with UploadInterrupted when the
 * connection failed or time ran out; a failure while the answer's body is read is handed back with
 * the status, as `timedFetch` does.
 */
export function sendUpload(request: UploadRequest): Promise<TimedAnswer> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const allowanceMs = uploadAllowanceMs(request.size);
    let bodySent = false;
    let settled = false;
    let stallTimer: ReturnType<typeof setTimeout> | undefined;

    const finish = (outcome: () => void): void => {
      if (settled) return;
      settled = true;
      clearTimeout(stallTimer);
      clearTimeout(deadline);
      outcome();
    };
    const giveUp = (message: string): void =>
      finish(() => {
        xhr.abort();
        reject(new UploadInterrupted(message, bodySent, "time"));
      });
    const moved = (): void => {
      clearTimeout(stallTimer);
      stallTimer = setTimeout(() => giveUp(`Upload stalled: nothing moved for ${seconds(uploadTiming.stallMs)} s`), uploadTiming.stallMs);
    };
    const deadline = setTimeout(() => giveUp(`Upload timed out after ${seconds(allowanceMs)} s`), allowanceMs);

    xhr.open("POST", request.url);
    request.headers.forEach((value, name) => xhr.setRequestHeader(name, value));
    xhr.upload.addEventListener("progress", moved);
    xhr.upload.addEventListener("load", () => {
      bodySent = true;
      moved();
    });
    xhr.addEventListener("progress", moved);
    xhr.addEventListener("readystatechange", () => {
      if (xhr.readyState >= XMLHttpRequest.HEADERS_RECEIVED) bodySent = true;
    });
    xhr.addEventListener("load", () => finish(() => resolve({ status: xhr.status, ok: xhr.status >= 200 && xhr.status <= 299, text: xhr.responseText, bodyError: undefined })));
    // The engine tells nothing more of a failed connection; "Load failed" is what its fetch says.
    xhr.addEventListener("error", () => finish(() => reject(new UploadInterrupted("Load failed", bodySent, "network"))));
    xhr.addEventListener("abort", () => finish(() => reject(new UploadInterrupted("Upload aborted", bodySent, "network"))));
    moved();
    xhr.send(request.body);
  });
}
