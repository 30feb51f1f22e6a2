// What every request to the cloud service shares: who we are, where things live, and a request that
// always ends. The engine puts no limit on a request, so one stalled connection would otherwise hold
// a button, a sign-in or the upload worker until the program restarts.

/** The program's own version, sent with every request and compared with the service's minimum. */
export const CLIENT_VERSION = "0.2.2";

/** Sent on every request of the cloud client, the version check and the pairing requests. */
export const CLIENT_HEADERS: Readonly<Record<string, string>> = Object.freeze({
  "X-Quorvix-Client": "vidirir",
  "X-Quorvix-Client-Version": CLIENT_VERSION,
});

/** Paths appended to the base URL as they stand; collection ids are inserted unescaped. */
export const ENDPOINTS = Object.freeze({
  me: "/api/me",
  media: "/api/media",
  mediaUpload: "/api/media/upload",
  collections: "/api/collections",
  collection: (id: string): string => `/api/collections/${id}`,
  collectionItems: (id: string): string => `/api/collections/${id}/items`,
  version: "/api/version",
  devicePairing: "/api/auth/device",
});

/** The page of the latest release, opened by the update gate when the service names none. */
export const UPDATE_DOWNLOAD_URL = "https://app.quorvix.com/download";

/** Time allowed for a JSON request, answer body included. Uploads have their own rule (upload_request). */
export const REQUEST_TIMEOUT_MS = 30_000;

/** The answer to one request: its status, and its body as text unless reading it failed. */
export interface TimedAnswer {
  status: number;
  ok: boolean;
  /** The body as text; undefined when the connection failed or timed out while it was read. */
  text: string | undefined;
  /** Why the body could not be read. */
  bodyError: unknown;
}

function timeoutError(timeoutMs: number): Error {
  return new Error(`Request timed out after ${Math.round(timeoutMs / 1000)} s`);
}

/**
 * Sends one request and reads the whole answer within `timeoutMs`. A failure before the status is
 * known rejects (the engine's network error, or a time-out error); a failure while the body is read
 * is handed back with the status, because the request itself may already have done its work.
 */
export async function timedFetch(url: string, init: RequestInit, timeoutMs: number): Promise<TimedAnswer> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  try {
    let response: Response;
    try {
      response = await fetch(url, { ...init, signal: controller.signal });
    } catch (error) {
      throw timedOut ? timeoutError(timeoutMs) : error;
    }
    let text: string | undefined;
    let bodyError: unknown;
    try {
      text = await response.text();
    } catch (error) {
      bodyError = timedOut ? timeoutError(timeoutMs) : error;
    }
    return { status: response.status, ok: response.status >= 200 && response.status <= 299, text, bodyError };
  } finally {
    clearTimeout(timer);
  }
}

/** Header sets merged in order, a later header replacing an earlier one of the same name in any case. */
export function mergeHeaders(...sets: (Readonly<Record<string, string>> | undefined)[]): Headers {
  const merged = new Headers();
  for (const set of sets) for (const [name, value] of Object.entries(set ?? {})) merged.set(name, value);
  return merged;
}

export type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The body of a failure answer as an object; anything unreadable or not an object counts as {}. */
export function failureBody(answer: TimedAnswer): JsonObject {
  if (answer.text === undefined) return {};
  try {
    const value: unknown = JSON.parse(answer.text);
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

/** The body of a success answer; fails with the reading or parsing error. */
export function successBody(answer: TimedAnswer): unknown {
  if (answer.text === undefined) throw answer.bodyError;
  return JSON.parse(answer.text);
}

/** A member of a JSON value when it is a non-empty string. */
export function stringMember(value: unknown, key: string): string | undefined {
  if (!isObject(value)) return undefined;
  const member = value[key];
  return typeof member === "string" && member !== "" ? member : undefined;
}
