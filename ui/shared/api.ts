// The pages' client of the Quorvix cloud service: the base URL from the settings, the account
// requests with their token and error messages, the media upload, and the version check that puts
// up the update gate. Every page that loads this module checks its version once.
import { getSettings, getToken } from "./commands";
import {
  CLIENT_HEADERS,
  CLIENT_VERSION,
  ENDPOINTS,
  REQUEST_TIMEOUT_MS,
  type JsonObject,
  type TimedAnswer,
  failureBody,
  mergeHeaders,
  stringMember,
  successBody,
  timedFetch,
} from "./cloud_http";
import { DEFAULT_BASE_URL } from "./service";
import { sendUpload } from "./upload_request";
import { compareVersions, showUpdateGate } from "./update_gate";

export { CLIENT_HEADERS, CLIENT_VERSION, ENDPOINTS, REQUEST_TIMEOUT_MS, UPDATE_DOWNLOAD_URL } from "./cloud_http";
export { uploadTiming } from "./upload_request";
export { DEFAULT_BASE_URL } from "./service";
export { compareVersions, showUpdateGate, type UpdateGateOptions } from "./update_gate";
export * from "./desktop_wrappers";

const NOT_AUTHENTICATED = "Not authenticated. Please connect to Quorvix first.";
export const FREE_TIER_LIMIT_REACHED = "FREE_TIER_LIMIT_REACHED";

/** The signed-in user as the service describes it; every member may be missing. */
export interface UserProfile {
  name?: string;
  email?: string;
  image?: string;
}

export interface Collection {
  id: string;
  title: string;
  /** Key of the public share link. */
  slug: string;
  /** ISO 8601 date-time. */
  createdAt: string;
  status: string;
}

export interface MediaItem {
  id: string;
  width: number;
  height: number;
  createdAt: string;
  /** Its last path segment serves as the file name. */
  sourceUrl: string;
  thumbnailUrl: string;
  storageUrl: string;
}

/** What the service answers to an upload or a creation; callers read `id`. */
interface CreatedRecord {
  id: string;
  [member: string]: unknown;
}

interface ApiRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: BodyInit | null;
}

/**
 * The base URL from the settings, read afresh: `quorvix_url` when it is a non-empty string, else the
 * built-in address (also when the settings cannot be read).
 */
export async function readBaseUrl(): Promise<string> {
  try {
    const settings = await getSettings();
    const url: unknown = settings?.quorvix_url;
    return typeof url === "string" && url !== "" ? url : DEFAULT_BASE_URL;
  } catch {
    return DEFAULT_BASE_URL;
  }
}

let cachedBaseUrl: string | undefined;

/** The base URL of account requests, read once per page: a changed setting counts after a reload. */
async function getApiBaseUrl(): Promise<string> {
  if (cachedBaseUrl === undefined) cachedBaseUrl = await readBaseUrl();
  return cachedBaseUrl;
}

/** The Authorization header, or a failure before anything is sent when no token is stored. */
async function authorization(): Promise<Record<string, string>> {
  const token = await getToken();
  if (typeof token !== "string" || token === "") throw new Error(NOT_AUTHENTICATED);
  return { Authorization: `Bearer ${token}` };
}

/** A 426 puts up the gate with the answer as its options, and fails with the service's message. */
function updateRequired(answer: TimedAnswer): Error {
  const body = failureBody(answer);
  showUpdateGate(body);
  return new Error(stringMember(body, "message") ?? "Update required");
}

/** Sends one account request and answers its parsed JSON body. */
export async function apiFetch<T = unknown>(path: string, request: ApiRequest = {}): Promise<T> {
  const baseUrl = await getApiBaseUrl();
  const headers = mergeHeaders(CLIENT_HEADERS, await authorization(), request.headers);
  const answer = await timedFetch(baseUrl + path, { method: request.method ?? "GET", headers, body: request.body ?? null }, REQUEST_TIMEOUT_MS);
  if (answer.status === 426) throw updateRequired(answer);
  if (!answer.ok) throw new Error(stringMember(failureBody(answer), "error") ?? `HTTP ${answer.status}`);
  return successBody(answer) as T;
}

function jsonRequest(method: string, body: unknown): ApiRequest {
  return { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
}

/** The multipart form of a media upload: one part "file" carrying the file name and media type. */
export function mediaForm(file: Blob, filename: string): FormData {
  const form = new FormData();
  // As a File the part keeps its name even where FormData would name a bare Blob "blob".
  const named = file instanceof File && file.name === filename ? file : new File([file], filename, { type: file.type });
  form.append("file", named, filename);
  return form;
}

/** The signed-in user, or null on any failure (logged). */
export async function getUserProfile(): Promise<UserProfile | null> {
  try {
    const answer = await apiFetch<{ user?: UserProfile }>(ENDPOINTS.me);
    return answer?.user ?? null;
  } catch (error) {
    console.error("[getUserProfile] failed:", error);
    return null;
  }
}

/** The first `limit` collections, in the service's order. */
export async function getRecentCollections(limit = 10): Promise<Collection[]> {
  const collections = await apiFetch<Collection[]>(ENDPOINTS.collections);
  return collections.slice(0, limit);
}

export async function getRecentMedia(limit = 20): Promise<MediaItem[]> {
  const answer = await apiFetch<{ items: MediaItem[] }>(`${ENDPOINTS.media}?limit=${limit}&sort=newest`);
  return answer.items;
}

/** Uploads image bytes (a Blob with its media type) under `filename`; answers the new media record. */
export async function uploadMedia(file: Blob, filename: string): Promise<CreatedRecord> {
  const baseUrl = await getApiBaseUrl();
  const headers = mergeHeaders(CLIENT_HEADERS, await authorization());
  const answer = await sendUpload({ url: baseUrl + ENDPOINTS.mediaUpload, headers, body: mediaForm(file, filename), size: file.size });
  if (answer.status === 426) throw updateRequired(answer);
  if (!answer.ok) {
    const error = stringMember(failureBody(answer), "error");
    if (answer.status === 403 && error?.includes("limit")) throw new Error(FREE_TIER_LIMIT_REACHED);
    throw new Error(error ?? `Upload failed: HTTP ${answer.status}`);
  }
  return successBody(answer) as CreatedRecord;
}

export function createCollection(title: string): Promise<CreatedRecord> {
  return apiFetch<CreatedRecord>(ENDPOINTS.collections, jsonRequest("POST", { title, layout: "freeform" }));
}

/** Adds a media item at `sortOrder` (0-based); `annotationData` is sent as null when not given. */
export function addCollectionItem(collectionId: string, mediaId: string, sortOrder: number, annotationData?: object | null): Promise<unknown> {
  return apiFetch(ENDPOINTS.collectionItems(collectionId), jsonRequest("POST", { mediaId, sortOrder, annotationData: annotationData ?? null }));
}

export async function saveCanvasAnnotations(collectionId: string, canvasAnnotations: readonly object[]): Promise<void> {
  await apiFetch(ENDPOINTS.collection(collectionId), jsonRequest("PATCH", { canvasAnnotations }));
}

/**
 * Compares this client with the minimum the service supports and puts up the gate when it is too
 * old. Sends no token, so it runs signed in or not; an unreachable service never blocks the client.
 */
export async function checkClientVersion(): Promise<void> {
  try {
    const baseUrl = await readBaseUrl();
    const answer = await timedFetch(baseUrl + ENDPOINTS.version, { method: "GET", headers: mergeHeaders(CLIENT_HEADERS) }, REQUEST_TIMEOUT_MS);
    if (answer.status === 426) {
      showUpdateGate(failureBody(answer));
      return;
    }
    if (!answer.ok) return;
    // `latest` is part of the document but changes nothing shown here.
    const versions = successBody(answer) as { clients?: { vidirir?: JsonObject } } | null;
    const vidirir = versions?.clients?.vidirir;
    const minimum = stringMember(vidirir, "min");
    if (minimum !== undefined && compareVersions(CLIENT_VERSION, minimum) < 0) {
      showUpdateGate({ downloadUrl: vidirir?.["download"] });
    }
  } catch {
    // Offline, unreadable settings or a malformed answer: the client keeps working.
  }
}

void checkClientVersion();
