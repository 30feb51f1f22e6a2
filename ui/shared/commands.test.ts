// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import * as commands from "./commands";
import type { AppSettings, CaptureRecord } from "./commands";

interface SentCall {
  command: string;
  args: unknown;
}

let sent: SentCall[];

function answer(status: number, body: string): void {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const raw = init.body;
      const text = typeof raw === "string" ? raw : new TextDecoder().decode(raw as Uint8Array);
      sent.push({ command: new URL(url).pathname.replace("/ipc/", ""), args: JSON.parse(text) });
      return new Response(body, { status });
    }),
  );
}

beforeEach(() => {
  sent = [];
  (window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL("quorvix-app://localhost/toolbar.html");
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const png = Uint8Array.of(137, 80, 78, 71);
const settings: AppSettings = {
  save_folder: null,
  auto_copy_clipboard: true,
  start_on_login: false,
  show_toolbar_on_start: true,
  hotkeys: { region: "Ctrl+Shift+S", fullscreen: "Ctrl+Shift+F", active_window: "Ctrl+Shift+W" },
  quorvix_url: "https://example.test",
};
const record: CaptureRecord = {
  id: "r1",
  filepath: "/data/captures/quorvix-r1.png",
  thumbnail_path: null,
  width: 640,
  height: 480,
  created_at: "2026-01-02T03:04:05.678Z",
  uploaded_media_id: null,
  annotations_json: "[]",
};

// Every wrapper with the command and the exact argument object it must send.
const calls: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["captureFullscreen", () => commands.captureFullscreen(), "capture_fullscreen", {}],
  ["captureRegion", () => commands.captureRegion(1, 2, 30, 40), "capture_region", { x: 1, y: 2, width: 30, height: 40 }],
  ["captureActiveWindow", () => commands.captureActiveWindow(), "capture_active_window", {}],
  ["openScreenRecordingSettings", () => commands.openScreenRecordingSettings(), "open_screen_recording_settings", {}],
  ["setPendingCapture", () => commands.setPendingCapture(png), "set_pending_capture", { data: [137, 80, 78, 71] }],
  ["setPendingCapture (number list)", () => commands.setPendingCapture([1, 2]), "set_pending_capture", { data: [1, 2] }],
  ["getPendingCapture", () => commands.getPendingCapture(), "get_pending_capture", {}],
  ["pendingCaptureWaiting", () => commands.pendingCaptureWaiting(), "pending_capture_waiting", {}],
  ["setMultiPending", () => commands.setMultiPending([png, [7]]), "set_multi_pending", { images: [[137, 80, 78, 71], [7]] }],
  ["setMultiPending (empty)", () => commands.setMultiPending([]), "set_multi_pending", { images: [] }],
  ["getMultiPending", () => commands.getMultiPending(), "get_multi_pending", {}],
  ["getSettings", () => commands.getSettings(), "get_settings", {}],
  ["saveSettings", () => commands.saveSettings(settings), "save_settings", { settings }],
  ["getDeviceId", () => commands.getDeviceId(), "get_device_id", {}],
  ["getCapturesDir", () => commands.getCapturesDir(), "get_captures_dir", {}],
  ["getToolbarState", () => commands.getToolbarState(), "get_toolbar_state", {}],
  ["saveToolbarState", () => commands.saveToolbarState({ x: 10, y: 20.5, collapsed: true }), "save_toolbar_state", { state: { x: 10, y: 20.5, collapsed: true } }],
  [
    "createCaptureFromBytes",
    () => commands.createCaptureFromBytes(png, 640, 480, "[]"),
    "create_capture_from_bytes",
    { pngBytes: [137, 80, 78, 71], width: 640, height: 480, annotationsJson: "[]" },
  ],
  [
    "createCaptureFromBytes (no annotations)",
    () => commands.createCaptureFromBytes(png, 640, 480),
    "create_capture_from_bytes",
    { pngBytes: [137, 80, 78, 71], width: 640, height: 480, annotationsJson: null },
  ],
  ["addCaptureRecord", () => commands.addCaptureRecord(record), "add_capture_record", { record }],
  ["getCapture", () => commands.getCapture("r1"), "get_capture", { id: "r1" }],
  ["getRecentCaptures", () => commands.getRecentCaptures(5), "get_recent_captures", { limit: 5 }],
  ["getRecentCaptures (no limit)", () => commands.getRecentCaptures(), "get_recent_captures", { limit: 20 }],
  ["getRecentCaptures (null limit)", () => commands.getRecentCaptures(null), "get_recent_captures", { limit: 20 }],
  ["getRecentCaptures (limit 0)", () => commands.getRecentCaptures(0), "get_recent_captures", { limit: 0 }],
  ["getCapturesWithSync", () => commands.getCapturesWithSync(7), "get_captures_with_sync", { limit: 7 }],
  ["getCapturesWithSync (no limit)", () => commands.getCapturesWithSync(), "get_captures_with_sync", { limit: 50 }],
  [
    "updateCapture",
    () => commands.updateCapture({ id: "r1", pngBytes: png, annotationsJson: "[]", uploadedMediaId: "m9" }),
    "update_capture",
    { id: "r1", pngBytes: [137, 80, 78, 71], annotationsJson: "[]", uploadedMediaId: "m9" },
  ],
  [
    "updateCapture (only the media id)",
    () => commands.updateCapture({ id: "r1", uploadedMediaId: "m9" }),
    "update_capture",
    { id: "r1", pngBytes: null, annotationsJson: null, uploadedMediaId: "m9" },
  ],
  [
    "updateCapture (only annotations)",
    () => commands.updateCapture({ id: "r1", annotationsJson: "[{}]" }),
    "update_capture",
    { id: "r1", pngBytes: null, annotationsJson: "[{}]", uploadedMediaId: null },
  ],
  ["deleteCaptureRecord", () => commands.deleteCaptureRecord("r1"), "delete_capture_record", { id: "r1" }],
  ["queueUpload", () => commands.queueUpload("r1", "/data/a.png", "a.png"), "queue_upload", { id: "r1", filepath: "/data/a.png", filename: "a.png" }],
  ["getPendingUploads", () => commands.getPendingUploads(), "get_pending_uploads", {}],
  ["markUploadDone", () => commands.markUploadDone("r1"), "mark_upload_done", { id: "r1" }],
  ["markUploadFailed", () => commands.markUploadFailed("r1", "HTTP 500"), "mark_upload_failed", { id: "r1", error: "HTTP 500" }],
  ["markUploadFailed (with its retry delay)", () => commands.markUploadFailed("r1", "HTTP 500", 30), "mark_upload_failed", { id: "r1", error: "HTTP 500", retryAfterSeconds: 30 }],
  [
    "queueUpload (with the collection it wants)",
    () => commands.queueUpload("r1", "/data/a.png", "a.png", "Vidirir Capture"),
    "queue_upload",
    { id: "r1", filepath: "/data/a.png", filename: "a.png", collectionTitle: "Vidirir Capture" },
  ],
  [
    "recordUploadProgress",
    () => commands.recordUploadProgress("r1", { mediaId: "m1", unconfirmedSends: 0 }),
    "record_upload_progress",
    { id: "r1", mediaId: "m1", unconfirmedSends: 0 },
  ],
  ["readFileBytes", () => commands.readFileBytes("/x/y.png"), "read_file_bytes", { filepath: "/x/y.png" }],
  ["getThumbnail", () => commands.getThumbnail("/x/y.png"), "get_thumbnail", { filepath: "/x/y.png", size: "large" }],
  ["getThumbnail", () => commands.getThumbnail("/x/y.png", "normal"), "get_thumbnail", { filepath: "/x/y.png", size: "normal" }],
  ["saveCaptureToFile", () => commands.saveCaptureToFile(png, "/home/u/shot.png"), "save_capture_to_file", { pngBytes: [137, 80, 78, 71], path: "/home/u/shot.png" }],
  ["scanFolder", () => commands.scanFolder("/pics"), "scan_folder", { folderPath: "/pics" }],
  ["cancelFolderScan", () => commands.cancelFolderScan(), "cancel_folder_scan", {}],
  ["copyImageToClipboard", () => commands.copyImageToClipboard(png), "copy_image_to_clipboard", { pngBytes: [137, 80, 78, 71] }],
  ["storeToken", () => commands.storeToken("qvx_abc"), "store_token", { token: "qvx_abc" }],
  ["getToken", () => commands.getToken(), "get_token", {}],
  ["clearToken", () => commands.clearToken(), "clear_token", {}],
  ["isAuthenticated", () => commands.isAuthenticated(), "is_authenticated", {}],
];

describe("wrappers", () => {
  test("every exported wrapper is in the table below and vice versa", () => {
    const exported = Object.entries(commands)
      .filter(([name, value]) => typeof value === "function" && !name.startsWith("bytesTo"))
      .map(([name]) => name);
    const tested = calls.map(([label]) => label.split(" ")[0]);
    expect(new Set(tested)).toEqual(new Set(exported));
  });

  test.each(calls)("%s sends %s with exactly its keys", async (_, call, command, args) => {
    answer(200, "[1]");
    await call().catch(() => undefined);
    expect(sent).toEqual([{ command, args }]);
  });

  test.each(calls)("%s rejects with the core's error string itself", async (_, call) => {
    answer(400, '"Delete failed: database is locked"');
    await expect(call()).rejects.toBe("Delete failed: database is locked");
  });
});

describe("results", () => {
  test("records come back as the core sent them", async () => {
    answer(200, JSON.stringify([{ ...record, sync_status: "failed", sync_error: "HTTP 500" }]));
    await expect(commands.getCapturesWithSync()).resolves.toEqual([{ ...record, sync_status: "failed", sync_error: "HTTP 500" }]);
  });

  test.each([
    ["captureFullscreen", () => commands.captureFullscreen()],
    ["captureRegion", () => commands.captureRegion(0, 0, 1, 1)],
    ["captureActiveWindow", () => commands.captureActiveWindow()],
    ["readFileBytes", () => commands.readFileBytes("/a")],
    ["getPendingCapture", () => commands.getPendingCapture()],
  ])("%s gives the PNG bytes", async (_, call) => {
    answer(200, "[137,80,78,71]");
    await expect(call()).resolves.toEqual(png);
  });

  test("an empty hand-off slot gives null", async () => {
    answer(200, "null");
    await expect(commands.getPendingCapture()).resolves.toBeNull();
  });

  test.each([
    ["captureFullscreen", () => commands.captureFullscreen(), "capture_fullscreen"],
    ["readFileBytes", () => commands.readFileBytes("/a"), "read_file_bytes"],
  ])("%s turns a null answer into a failure", async (_, call, command) => {
    answer(200, "null");
    await expect(call()).rejects.toBe(`command ${command} answered null instead of a byte array`);
  });

  test("the multi-capture list keeps its order", async () => {
    answer(200, "[[1],[2,3],[]]");
    await expect(commands.getMultiPending()).resolves.toEqual([Uint8Array.of(1), Uint8Array.of(2, 3), new Uint8Array(0)]);
  });
});

describe("PNG helpers", () => {
  test.each([
    ["a Uint8Array", png],
    ["a view into a larger buffer", Uint8Array.of(0, 137, 80, 78, 71, 0).subarray(1, 5)],
    ["a list of numbers", [137, 80, 78, 71]],
  ])("bytesToBlob makes an image/png file of %s", async (_, bytes) => {
    const blob = commands.bytesToBlob(bytes);
    expect(blob.type).toBe("image/png");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(png);
  });

  test("bytesToBlob refuses numbers that are not bytes", () => {
    expect(() => commands.bytesToBlob([137, 256])).toThrow(/byte 1 is 256/);
  });

  test("bytesToDataUrl gives an object URL of such a file", async () => {
    const create = vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:quorvix-app://localhost/1");
    expect(commands.bytesToDataUrl(png)).toBe("blob:quorvix-app://localhost/1");
    const blob = create.mock.calls[0][0] as Blob;
    expect(blob.type).toBe("image/png");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(png);
  });
});
