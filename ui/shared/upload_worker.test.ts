// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, test, vi } from "vitest";
import { BASE, type CloudRequest, FakeBackend, type CloudAnswer, fails, filePart, json, settle, text } from "./cloud_test_support";
import type { PendingUpload } from "./commands";
import { DEFAULT_BASE_URL } from "./service";

type Worker = typeof import("./upload_worker");

interface Capture {
  id: string;
  uploaded_media_id: string | null;
  annotations_json: string | null;
}

let backend: FakeBackend;
let queue: PendingUpload[];
let captures: Map<string, Capture>;
let files: Map<string, number[]>;
let token: string | null;
let settings: Record<string, unknown>;

function entry(id: string, over: Partial<PendingUpload> = {}): PendingUpload {
  const attempts = over.attempts ?? 0;
  return {
    id,
    filepath: `/data/captures/quorvix-${id}.png`,
    filename: `quorvix-${id}.png`,
    status: attempts === 0 ? "pending" : "failed",
    attempts,
    last_error: null,
    created_at: "2026-01-01 00:00:00",
    media_id: null,
    collection_title: null,
    collection_id: null,
    unconfirmed_sends: 0,
    next_attempt_at: null,
    due: true,
    ...over,
  };
}

const entryOf = (id: string) => queue.find((e) => e.id === id);

/** The core's side: a queue that behaves like the store, the history and the capture files. */
function core(): FakeBackend {
  const fake = new FakeBackend(settings);
  fake.command("get_token", () => token);
  fake.command("get_pending_uploads", () => queue.map((e) => ({ ...e })));
  fake.command("read_file_bytes", ({ filepath }) => files.get(filepath as string) ?? fails(`Failed to read file: ${String(filepath)}: No such file`));
  fake.command("mark_upload_done", ({ id }) => {
    queue = queue.filter((e) => e.id !== id);
    return null;
  });
  fake.command("mark_upload_failed", ({ id, error, retryAfterSeconds }) => {
    const found = entryOf(id as string);
    if (found) Object.assign(found, { status: "failed", attempts: found.attempts + 1, last_error: error, due: !retryAfterSeconds });
    return null;
  });
  fake.command("record_upload_progress", ({ id, mediaId, collectionId, unconfirmedSends }) => {
    const found = entryOf(id as string);
    if (found) {
      if (mediaId !== undefined) found.media_id = mediaId as string;
      if (collectionId !== undefined) found.collection_id = collectionId as string;
      if (unconfirmedSends !== undefined) found.unconfirmed_sends = unconfirmedSends as number;
    }
    return null;
  });
  fake.command("get_capture", ({ id }) => captures.get(id as string) ?? null);
  fake.command("update_capture", ({ id, uploadedMediaId }) => {
    const capture = captures.get(id as string);
    if (capture && typeof uploadedMediaId === "string") capture.uploaded_media_id = uploadedMediaId;
    return capture ?? fails("Capture not found");
  });
  fake.command("event_emit", () => null);
  return fake;
}

function queueEntries(...entries: PendingUpload[]): void {
  queue = entries;
  for (const e of entries) {
    files.set(e.filepath, [137, 80, 78, 71, e.id.length]);
    if (!captures.has(e.id)) captures.set(e.id, { id: e.id, uploaded_media_id: null, annotations_json: null });
  }
}

/** A fresh copy of the worker, as a newly loaded page has it (its version check finds nothing). */
async function loadWorker(): Promise<Worker> {
  const cloud = backend.cloud;
  backend.cloud = () => json(200, {});
  vi.resetModules();
  const worker = await import("./upload_worker");
  await settle(50);
  backend.cloud = cloud;
  backend.cloudRequests.length = 0;
  backend.commandCalls.length = 0;
  return worker;
}

let mediaCount: number;
const uploaded = (): CloudAnswer => json(200, { id: `media-${++mediaCount}` });

/** The service's own answers: uploads make media, collections and items are made, lookups find nothing. */
function service(request: CloudRequest): CloudAnswer {
  if (request.path === "/api/media/upload") return uploaded();
  if (request.path.startsWith("/api/media?")) return json(200, { items: [] });
  if (request.path === "/api/collections") return json(200, { id: "collection-1" });
  if (/^\/api\/collections\/[^/]+\/items$/.test(request.path)) return json(200, { id: "item-1" });
  return json(404, { error: "Not found" });
}

beforeEach(() => {
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("quorvix-app://localhost/toolbar.html");
  document.body.replaceChildren();
  queue = [];
  captures = new Map();
  files = new Map();
  token = "qvx_worker";
  settings = { quorvix_url: BASE };
  mediaCount = 0;
  backend = core();
  backend.cloud = service;
  backend.install();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, "onLine");
});

const uploads = () => backend.cloudRequests.filter((r) => r.path === "/api/media/upload");
const sentFiles = () =>
  uploads()
    .map((r) => (r.body as FormData).get("file") as File)
    .map((f) => f.name);
const commandNames = () => backend.commandCalls.map((c) => c.command);

describe("one pass", () => {
  it("sends every entry in the order received with only the token, records the media, links, announces, then removes the entry", async () => {
    queueEntries(entry("a"), entry("b", { attempts: 2 }));
    const worker = await loadWorker();
    await worker.triggerUploadSync();

    expect(uploads().map((r) => [r.method, r.url, r.headers])).toEqual([
      ["POST", `${BASE}/api/media/upload`, { authorization: "Bearer qvx_worker" }],
      ["POST", `${BASE}/api/media/upload`, { authorization: "Bearer qvx_worker" }],
    ]);
    expect(await filePart(uploads()[0].body)).toEqual({ filename: "quorvix-a.png", type: "image/png", bytes: [137, 80, 78, 71, 1] });
    expect(backend.commandCalls.slice(0, 11).map((c) => [c.command, c.args])).toEqual([
      ["get_token", {}],
      ["get_settings", {}],
      ["get_pending_uploads", {}],
      ["get_capture", { id: "a" }],
      ["read_file_bytes", { filepath: "/data/captures/quorvix-a.png" }],
      ["record_upload_progress", { id: "a", unconfirmedSends: 1 }],
      ["record_upload_progress", { id: "a", mediaId: "media-1", unconfirmedSends: 0 }],
      ["update_capture", { id: "a", pngBytes: null, annotationsJson: null, uploadedMediaId: "media-1" }],
      ["event_emit", { event: "capture-synced", payload: { captureId: "a", mediaId: "media-1" } }],
      ["mark_upload_done", { id: "a" }],
      ["get_capture", { id: "b" }],
    ]);
    expect(queue).toEqual([]);
    expect([...captures.values()].map((c) => c.uploaded_media_id)).toEqual(["media-1", "media-2"]);
  });

  const outcomes: [string, CloudAnswer, string][] = [
    ["500 with an error", json(500, { error: "Storage full" }), "Storage full"],
    ["500 without a body", text(500), "HTTP 500"],
    ["403 about the limit (no special text here)", json(403, { error: "Free tier limit reached" }), "Free tier limit reached"],
    ["426 (no gate)", json(426, { message: "Update required to sync" }), "HTTP 426"],
    ["a refused connection", "network", "Load failed"],
  ];

  test.each(outcomes)("an answer of %s is recorded with the matching text, and the file counts as not received", async (_, answer, recorded) => {
    queueEntries(entry("a"));
    backend.cloud = () => answer;
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(backend.called("mark_upload_failed")).toEqual([{ command: "mark_upload_failed", args: { id: "a", error: recorded, retryAfterSeconds: 30 } }]);
    expect(queue[0]).toMatchObject({ status: "failed", attempts: 1, last_error: recorded, unconfirmed_sends: 0, media_id: null });
    expect(document.querySelector("[data-quorvix-update-gate]")).toBeNull();
  });

  const successes: [string, () => void, CloudAnswer][] = [
    ["an answer that is not JSON", () => undefined, text(200, "uploaded")],
    ["an answer without an id", () => undefined, json(201, { ok: true })],
    ["an entry whose id names no capture", () => captures.clear(), json(200, { id: "m1" })],
  ];

  test.each(successes)("a success with %s removes the entry and links nothing", async (_, arrange, answer) => {
    queueEntries(entry("a"));
    arrange();
    backend.cloud = () => answer;
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(queue).toEqual([]);
    expect([backend.called("update_capture"), backend.called("mark_upload_failed")]).toEqual([[], []]);
  });

  it("a link that fails keeps the entry with its media; the next pass links it without sending the file again", async () => {
    queueEntries(entry("a"));
    backend.command("update_capture", () => fails("Failed to update capture: locked"));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(entryOf("a")).toMatchObject({ media_id: "media-1", attempts: 1, last_error: "Unknown error" });

    backend.command("update_capture", ({ id, uploadedMediaId }) => Object.assign(captures.get(id as string)!, { uploaded_media_id: uploadedMediaId }));
    entryOf("a")!.due = true;
    await worker.triggerUploadSync();
    expect(uploads()).toHaveLength(1);
    expect(captures.get("a")!.uploaded_media_id).toBe("media-1");
    expect(queue).toEqual([]);
  });

  it("an entry whose capture is already on the service is removed without sending", async () => {
    queueEntries(entry("a"));
    captures.get("a")!.uploaded_media_id = "media-earlier";
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect([uploads(), queue]).toEqual([[], []]);
  });

  test.each([
    ["an empty quorvix_url", { quorvix_url: "" }],
    ["settings that cannot be read", null],
  ])("%s sends to the built-in base URL", async (_, stored) => {
    queueEntries(entry("a"));
    if (stored === null) backend.command("get_settings", () => fails("Failed to read settings: gone"));
    else Object.assign(settings, stored);
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(uploads()[0].url).toBe(`${DEFAULT_BASE_URL}/api/media/upload`);
  });

  it("reads the base URL afresh for every pass", async () => {
    const worker = await loadWorker();
    queueEntries(entry("a"));
    await worker.triggerUploadSync();
    settings["quorvix_url"] = "https://moved.test";
    queueEntries(entry("b"));
    await worker.triggerUploadSync();
    expect(uploads().map((r) => new URL(r.url).origin)).toEqual([BASE, "https://moved.test"]);
  });

  test.each([
    ["the queue cannot be read", () => backend.command("get_pending_uploads", () => fails("Failed to read queue: locked"))],
    ["the token cannot be read", () => backend.command("get_token", () => fails("Failed to read token: locked"))],
  ])("a pass ends quietly when %s", async (_, arrange) => {
    queueEntries(entry("a"));
    arrange();
    const worker = await loadWorker();
    await expect(worker.triggerUploadSync()).resolves.toBeUndefined();
    expect(uploads()).toEqual([]);
  });

  it("a failure that cannot be recorded ends the pass; the entries not reached wait for the next", async () => {
    queueEntries(entry("a"), entry("b"));
    backend.cloud = () => text(500);
    backend.command("mark_upload_failed", () => fails("Failed to update upload: locked"));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(sentFiles()).toEqual(["quorvix-a.png"]);
  });
});

describe("spacing the attempts", () => {
  test.each([
    [0, 30],
    [1, 60],
    [2, 120],
    [3, 300],
    [4, 900],
    [5, 1800],
    [6, 3600],
    [40, 3600],
  ])("an entry failing with %i earlier failures is next due after %i s, and is never given up", async (attempts, delay) => {
    queueEntries(entry("a", { attempts }));
    backend.cloud = () => json(503, { error: "Busy" });
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(sentFiles()).toEqual(["quorvix-a.png"]);
    expect(backend.called("mark_upload_failed").map((c) => c.args)).toEqual([{ id: "a", error: "Busy", retryAfterSeconds: delay }]);
  });

  it("an entry that is not due yet is left alone; the others are sent", async () => {
    queueEntries(entry("later", { attempts: 3, due: false }), entry("now"));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(sentFiles()).toEqual(["quorvix-now.png"]);
    expect(entryOf("later")).toMatchObject({ attempts: 3 });
  });

  it("a missing file is recorded as Unknown error and tried again later", async () => {
    queueEntries(entry("gone", { attempts: 7 }));
    files.clear();
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(backend.called("mark_upload_failed").map((c) => c.args)).toEqual([{ id: "gone", error: "Unknown error", retryAfterSeconds: 3600 }]);
  });

  it("offline, a pass sends nothing and counts nothing; a refused connection while offline counts nothing either", async () => {
    queueEntries(entry("a"), entry("b"));
    Object.defineProperty(navigator, "onLine", { value: false, configurable: true });
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(commandNames()).toEqual([]);

    // The machine went offline during the pass.
    backend.cloud = () => {
      Object.defineProperty(navigator, "onLine", { value: false, configurable: true });
      return "network";
    };
    Object.defineProperty(navigator, "onLine", { value: true, configurable: true });
    await worker.triggerUploadSync();
    expect(sentFiles()).toEqual(["quorvix-a.png"]);
    expect(backend.called("mark_upload_failed")).toEqual([]);
    expect(queue.map((e) => [e.id, e.attempts, e.unconfirmed_sends])).toEqual([
      ["a", 0, 0],
      ["b", 0, 0],
    ]);
  });
});

describe("an upload the editor could not finish", () => {
  const unfinished = (over: Partial<PendingUpload> = {}) => entry("cap", { collection_title: "Vidirir Capture", ...over });

  it("with its media on the service makes the collection and the item with the capture's annotations, sending no file", async () => {
    queueEntries(unfinished({ media_id: "media-9" }));
    const layers = [{ id: "a1", type: "rect", props: {}, createdAt: "2026-01-01T00:00:00.000Z" }];
    Object.assign(captures.get("cap")!, { uploaded_media_id: "media-9", annotations_json: JSON.stringify(layers) });
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(backend.cloudRequests.map((r) => [r.method, r.path, r.body, r.headers])).toEqual([
      ["POST", "/api/collections", { title: "Vidirir Capture", layout: "freeform" }, { authorization: "Bearer qvx_worker", "content-type": "application/json" }],
      [
        "POST",
        "/api/collections/collection-1/items",
        { mediaId: "media-9", sortOrder: 0, annotationData: { layers } },
        { authorization: "Bearer qvx_worker", "content-type": "application/json" },
      ],
    ]);
    expect(queue).toEqual([]);
  });

  it("a failing item is retried alone: the media is not sent and the collection not made again", async () => {
    queueEntries(unfinished({ media_id: "media-9" }));
    let itemsRefused = 1;
    backend.cloud = (request) => (request.path.endsWith("/items") && itemsRefused-- > 0 ? json(500, { error: "Item store down" }) : service(request));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(entryOf("cap")).toMatchObject({ collection_id: "collection-1", last_error: "Item store down" });
    entryOf("cap")!.due = true;
    await worker.triggerUploadSync();
    expect(backend.cloudRequests.map((r) => r.path)).toEqual(["/api/collections", "/api/collections/collection-1/items", "/api/collections/collection-1/items"]);
    expect(queue).toEqual([]);
  });

  it("without its media sends the file once, links it and then makes the collection with no annotations", async () => {
    queueEntries(unfinished());
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(backend.cloudRequests.map((r) => r.path)).toEqual(["/api/media/upload", "/api/collections", "/api/collections/collection-1/items"]);
    expect((backend.cloudRequests[2].body as { annotationData: unknown }).annotationData).toBeNull();
    expect(captures.get("cap")!.uploaded_media_id).toBe("media-1");
  });
});

describe("sends that got no answer", () => {
  const lookups = () => backend.cloudRequests.filter((r) => r.path.startsWith("/api/media?"));
  const sha256Of = async (bytes: number[]) =>
    Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", new Uint8Array(bytes))), (b) => b.toString(16).padStart(2, "0")).join("");

  it("a file the service holds already is found by its checksum and linked, not sent again", async () => {
    queueEntries(entry("a", { unconfirmed_sends: 1 }));
    const checksum = await sha256Of(files.get(entry("a").filepath)!);
    backend.cloud = (request) => (request.path.startsWith("/api/media?") ? json(200, { items: [{ id: "media-arrived", sha256: checksum }] }) : service(request));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(lookups().map((r) => [r.path, r.headers])).toEqual([[`/api/media?sha256=${checksum}&limit=1`, { authorization: "Bearer qvx_worker" }]]);
    expect(uploads()).toEqual([]);
    expect(captures.get("a")!.uploaded_media_id).toBe("media-arrived");
    expect(queue).toEqual([]);
  });

  test.each([
    ["holds nothing of it (an empty list)", json(200, { items: [] }), 1, 0],
    ["cannot be asked (it lists media without checksums)", json(200, { items: [{ id: "m-other" }] }), 1, 0],
    ["cannot be asked (an error)", json(400, { error: "Unknown parameter" }), 1, 0],
    ["cannot be asked, a second time", json(200, { items: [{ id: "m-other" }] }), 2, null],
  ])("when the service %s the file is sent once more at most", async (_, lookupAnswer, unconfirmed, after) => {
    queueEntries(entry("a", { unconfirmed_sends: unconfirmed }));
    backend.cloud = (request) => (request.path.startsWith("/api/media?") ? lookupAnswer : service(request));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(lookups()).toHaveLength(1);
    if (after === null) {
      expect(uploads()).toEqual([]);
      expect(entryOf("a")).toMatchObject({ last_error: worker.UNCONFIRMED_SENDS, unconfirmed_sends: 2 });
    } else {
      expect(uploads()).toHaveLength(1);
      expect(queue).toEqual([]);
    }
  });

  test.each([
    ["an answer that never comes is given up after 60 s without movement", "stall" as const, "Upload stalled: nothing moved for 60 s", 1],
    ["a connection lost after the file went out", "lost" as const, "Load failed", 1],
    ["a connection refused before the file went out", "network" as const, "Load failed", 0],
  ])("%s: the send counts as unconfirmed only when the file may have arrived", async (_, answer, recorded, unconfirmed) => {
    queueEntries(entry("a"));
    backend.cloud = () => answer;
    const worker = await loadWorker();
    vi.useFakeTimers();
    const pass = worker.triggerUploadSync();
    await vi.advanceTimersByTimeAsync(59_999);
    if (answer === "stall") expect(backend.called("mark_upload_failed")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await pass;
    expect(entryOf("a")).toMatchObject({ last_error: recorded, unconfirmed_sends: unconfirmed });
  });

  it("allows time in proportion to the file's size", async () => {
    const { uploadAllowanceMs, uploadTiming } = await import("./upload_request");
    expect(uploadAllowanceMs(0)).toBe(uploadTiming.baseMs);
    // 20 MB over the slowest uplink allowed; a 1 Mbit/s line needs 160 s of it.
    expect(uploadAllowanceMs(20_000_000)).toBe(60_000 + 1_220_704);
  });
});

describe("passes over time", () => {
  it("signed out, passes do nothing; after sign-in the next tick sends all three, oldest first", async () => {
    token = null;
    queueEntries(entry("oldest"), entry("middle"), entry("newest"));
    const worker = await loadWorker();
    vi.useFakeTimers();
    worker.startUploadSync();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(commandNames()).toEqual(["get_token", "get_token"]);

    token = "qvx_now";
    await vi.advanceTimersByTimeAsync(30_000);
    expect(sentFiles()).toEqual(["quorvix-oldest.png", "quorvix-middle.png", "quorvix-newest.png"]);
    expect(queue).toEqual([]);
  });

  it("starting twice keeps one timer; coming back online starts a pass at once", async () => {
    const worker = await loadWorker();
    vi.useFakeTimers();
    worker.startUploadSync();
    worker.startUploadSync();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backend.called("get_token")).toHaveLength(3);
    // (Workers of earlier tests listen too; this one must be among those that start a pass.)
    const before = backend.commandCalls.length;
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(0);
    expect(backend.commandCalls.slice(before).filter((c) => c.command === "get_token").length).toBeGreaterThanOrEqual(1);
  });

  it("a trigger while a pass of this page runs starts nothing", async () => {
    queueEntries(entry("a"));
    let release!: () => void;
    backend.cloud = () => new Promise<Response>((resolve) => (release = () => resolve(json(200, { id: "m" }))));
    const worker = await loadWorker();
    const first = worker.triggerUploadSync();
    await settle(50);
    await worker.triggerUploadSync();
    release();
    await first;
    expect([backend.called("get_token").length, uploads().length]).toEqual([1, 1]);
  });
});

describe("passes in different windows", () => {
  /** The browser's lock manager for one origin: one holder of a name at a time, the others wait in order. */
  class OriginLocks {
    private tails = new Map<string, Promise<unknown>>();
    holders = 0;
    mostHolders = 0;
    request(name: string, _options: LockOptions, callback: () => Promise<void>): Promise<void> {
      const counted = name === "quorvix-upload-sync";
      const run = (this.tails.get(name) ?? Promise.resolve()).then(async () => {
        if (counted) this.mostHolders = Math.max(this.mostHolders, ++this.holders);
        try {
          await callback();
          return;
        } finally {
          if (counted) this.holders--;
        }
      });
      this.tails.set(
        name,
        run.catch(() => undefined),
      );
      return run;
    }
  }

  it("two windows triggering at once send each entry once, and the second pass still sees new entries", async () => {
    const locks = new OriginLocks();
    Object.defineProperty(navigator, "locks", { value: locks, configurable: true });
    try {
      queueEntries(entry("a"), entry("b"));
      const toolbar = await loadWorker();
      const editor = await loadWorker();
      const passes = [toolbar.triggerUploadSync(), editor.triggerUploadSync()];
      await settle(5);
      queueEntries(...queue, entry("c"));
      await Promise.all(passes);
      expect(sentFiles()).toEqual(["quorvix-a.png", "quorvix-b.png", "quorvix-c.png"]);
      expect(locks.mostHolders).toBe(1);
      expect(backend.called("get_pending_uploads")).toHaveLength(2);
    } finally {
      Reflect.deleteProperty(navigator, "locks");
    }
  });
});
