// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, test, vi } from "vitest";
import { BASE, FakeBackend, type CloudAnswer, fails, filePart, json, settle, text } from "./cloud_test_support";
import type { PendingUpload } from "./commands";
import { DEFAULT_BASE_URL } from "./service";

type Worker = typeof import("./upload_worker");

let backend: FakeBackend;
let queue: PendingUpload[];
let captures: Set<string>;
let files: Map<string, number[]>;
let token: string | null;
let settings: Record<string, unknown>;

function entry(id: string, attempts = 0): PendingUpload {
  return {
    id,
    filepath: `/data/captures/quorvix-${id}.png`,
    filename: `quorvix-${id}.png`,
    status: attempts === 0 ? "pending" : "failed",
    attempts,
    last_error: null,
    created_at: "2026-01-01 00:00:00",
  };
}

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
  fake.command("mark_upload_failed", ({ id, error }) => {
    for (const e of queue) {
      if (e.id === id) Object.assign(e, { status: "failed", attempts: e.attempts + 1, last_error: error });
    }
    return null;
  });
  fake.command("get_capture", ({ id }) => (captures.has(id as string) ? { id } : null));
  fake.command("update_capture", ({ id }) => ({ id }));
  return fake;
}

function queueEntries(...entries: PendingUpload[]): void {
  queue = entries;
  for (const e of entries) {
    files.set(e.filepath, [137, 80, 78, 71, e.id.length]);
    captures.add(e.id);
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

beforeEach(() => {
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("quorvix-app://localhost/toolbar.html");
  document.body.replaceChildren();
  queue = [];
  captures = new Set();
  files = new Map();
  token = "qvx_worker";
  settings = { quorvix_url: BASE };
  mediaCount = 0;
  backend = core();
  backend.cloud = uploaded;
  backend.install();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const uploads = () => backend.cloudRequests.filter((r) => r.path === "/api/media/upload");
const sentFiles = () => uploads().map((r) => (r.body as FormData).get("file") as File).map((f) => f.name);

describe("one pass", () => {
  it("sends every entry in the order received with only the token, and links each new media id", async () => {
    queueEntries(entry("a"), entry("b", 2));
    const worker = await loadWorker();
    await worker.triggerUploadSync();

    expect(uploads().map((r) => [r.method, r.url, r.headers])).toEqual([
      ["POST", `${BASE}/api/media/upload`, { authorization: "Bearer qvx_worker" }],
      ["POST", `${BASE}/api/media/upload`, { authorization: "Bearer qvx_worker" }],
    ]);
    expect(await filePart(uploads()[0]!.body)).toEqual({ filename: "quorvix-a.png", type: "image/png", bytes: [137, 80, 78, 71, 1] });
    expect(backend.commandCalls.map((c) => [c.command, c.args])).toEqual([
      ["get_token", {}],
      ["get_settings", {}],
      ["get_pending_uploads", {}],
      ["read_file_bytes", { filepath: "/data/captures/quorvix-a.png" }],
      // The annotation document says what has to be burned into the picture before it leaves.
      ["get_capture", { id: "a" }],
      ["mark_upload_done", { id: "a" }],
      ["get_capture", { id: "a" }],
      ["update_capture", { id: "a", pngBytes: null, annotationsJson: null, uploadedMediaId: "media-1" }],
      ["read_file_bytes", { filepath: "/data/captures/quorvix-b.png" }],
      ["get_capture", { id: "b" }],
      ["mark_upload_done", { id: "b" }],
      ["get_capture", { id: "b" }],
      ["update_capture", { id: "b", pngBytes: null, annotationsJson: null, uploadedMediaId: "media-2" }],
    ]);
    expect(queue).toEqual([]);
  });

  const outcomes: [string, CloudAnswer, string | null][] = [
    ["500 with an error", json(500, { error: "Storage full" }), "Storage full"],
    ["500 without a body", text(500), "HTTP 500"],
    ["403 about the limit (no special text here)", json(403, { error: "Free tier limit reached" }), "Free tier limit reached"],
    ["426 (no gate)", json(426, { message: "Update required to sync" }), "HTTP 426"],
    ["a network failure", "network", "Load failed"],
  ];

  test.each(outcomes)("an answer of %s is recorded with the matching text", async (_, answer, recorded) => {
    queueEntries(entry("a"));
    backend.cloud = () => answer;
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(backend.called("mark_upload_failed")).toEqual([{ command: "mark_upload_failed", args: { id: "a", error: recorded } }]);
    expect(queue[0]).toMatchObject({ status: "failed", attempts: 1, last_error: recorded });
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

  it("a link that fails leaves the upload done", async () => {
    queueEntries(entry("a"), entry("b"));
    backend.command("update_capture", () => fails("Failed to update capture: locked"));
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(queue).toEqual([]);
    expect(backend.called("mark_upload_failed")).toEqual([]);
  });

  it("a missing file is recorded as Unknown error on each pass until its fifth attempt, then skipped", async () => {
    queueEntries(entry("gone", 3));
    files.clear();
    const worker = await loadWorker();
    for (let pass = 0; pass < 3; pass++) await worker.triggerUploadSync();
    expect(backend.called("mark_upload_failed").map((c) => c.args)).toEqual([
      { id: "gone", error: "Unknown error" },
      { id: "gone", error: "Unknown error" },
    ]);
    expect(queue[0]).toMatchObject({ attempts: 5, status: "failed" });
    expect(backend.called("read_file_bytes")).toHaveLength(2);
  });

  it("an entry at 4 attempts is sent and a failure brings it to 5; one at 5 is neither sent nor marked", async () => {
    queueEntries(entry("four", 4), entry("five", 5), entry("six", 6));
    backend.cloud = () => json(500, { error: "still down" });
    const worker = await loadWorker();
    await worker.triggerUploadSync();
    expect(sentFiles()).toEqual(["quorvix-four.png"]);
    expect(queue.map((e) => [e.id, e.attempts])).toEqual([["four", 5], ["five", 5], ["six", 6]]);

    backend.cloud = uploaded;
    await worker.triggerUploadSync();
    expect(sentFiles()).toEqual(["quorvix-four.png"]);
    expect(backend.called("mark_upload_failed")).toHaveLength(1);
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
    expect(uploads()[0]!.url).toBe(`${DEFAULT_BASE_URL}/api/media/upload`);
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

describe("passes over time", () => {
  it("signed out, passes do nothing; after sign-in the next tick sends all three, oldest first", async () => {
    token = null;
    queueEntries(entry("oldest"), entry("middle"), entry("newest"));
    const worker = await loadWorker();
    vi.useFakeTimers();
    worker.startUploadSync();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(backend.commandCalls.map((c) => c.command)).toEqual(["get_token", "get_token"]);

    token = "qvx_now";
    await vi.advanceTimersByTimeAsync(30_000);
    expect(sentFiles()).toEqual(["quorvix-oldest.png", "quorvix-middle.png", "quorvix-newest.png"]);
    expect(queue).toEqual([]);
  });

  it("starting twice keeps one timer", async () => {
    const worker = await loadWorker();
    vi.useFakeTimers();
    worker.startUploadSync();
    worker.startUploadSync();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(backend.called("get_token")).toHaveLength(3);
  });

  it("a stalled upload fails after 120 s like a network error; ticks meanwhile are dropped and the next one runs", async () => {
    queueEntries(entry("slow"), entry("next"));
    backend.cloud = (request) => ((request.body as FormData).get("file") as File).name === "quorvix-slow.png" ? "stall" : uploaded();
    const worker = await loadWorker();
    vi.useFakeTimers();
    worker.startUploadSync();
    await vi.advanceTimersByTimeAsync(119_999);
    expect(backend.called("get_token")).toHaveLength(1);
    expect(backend.called("mark_upload_failed")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(backend.called("mark_upload_failed").map((c) => c.args)).toEqual([{ id: "slow", error: "Request timed out after 120 s" }]);
    expect(sentFiles()).toEqual(["quorvix-slow.png", "quorvix-next.png"]);
    // The tick at 150 s starts a new pass.
    await vi.advanceTimersByTimeAsync(30_000);
    expect(backend.called("get_token")).toHaveLength(2);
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
  /** The browser's lock manager for one origin: one holder at a time, the others wait in order. */
  class OriginLocks {
    private tail: Promise<unknown> = Promise.resolve();
    holders = 0;
    mostHolders = 0;
    request(_name: string, _options: LockOptions, callback: () => Promise<void>): Promise<void> {
      const run = this.tail.then(async () => {
        this.mostHolders = Math.max(this.mostHolders, ++this.holders);
        try {
          await callback();
        } finally {
          this.holders--;
        }
      });
      this.tail = run.catch(() => undefined);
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
