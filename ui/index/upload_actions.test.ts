import { describe, expect, it, vi } from "vitest";
import { NOW, actionContext, annotation, record, settle } from "./action_test_support";
import type { CanvasLayout } from "./grid";
import { uploadCapture } from "./upload_actions";
import { UploadInterrupted } from "../shared/upload_request";

describe("uploading a single capture", () => {
  it("with no capture shown asks for a screenshot and does nothing else", async () => {
    const t = actionContext({ scene: false, signedIn: true });
    await uploadCapture(t.ctx);
    expect(t.toasts).toEqual([["No capture to upload. Take a screenshot first.", "error"]]);
    expect(t.calls).toEqual([]);
  });

  it.each([
    ["signed out", false],
    ["unable to tell", "throws" as const],
  ])("%s, opens the connect dialog before storing anything", async (_, signedIn) => {
    const t = actionContext({ record: record(), document: [annotation("a1")], signedIn });
    await uploadCapture(t.ctx);
    expect(t.names()).toEqual(["isAuthenticated", "connect"]);
    expect(t.toasts).toEqual([]);
  });

  it("saves, sends the bare capture, makes the collection and its item, links the media and opens the page", async () => {
    const t = actionContext({ record: record(), signedIn: true });
    await uploadCapture(t.ctx);
    expect(t.calls).toEqual([
      ["isAuthenticated"],
      ["busy", "Uploading..."],
      ["updateCapture", { id: "rec-1", annotationsJson: "[]" }],
      ["lock", "rec-1"],
      ["uploadMedia", [1, 2, 3], "quorvix-rec-1.png"],
      ["linkCapture", "rec-1", "media-1"],
      ["unlock", "rec-1"],
      ["refreshSyncPill", "rec-1", "media-1"],
      ["createCollection", "Vidirir Capture"],
      ["addCollectionItem", "collection-2", "media-1", 0, null],
      ["markUploadDone", "rec-1"],
      ["readBaseUrl"],
      ["openExternalUrl", "https://cloud.test/collection/collection-2"],
      ["idle"],
    ]);
    expect(t.page.record?.uploaded_media_id).toBe("media-1");
    expect(t.toasts).toEqual([["Uploaded! Opening editor...", "success"]]);
  });

  it("sends the annotations as layers, in document order, as stored", async () => {
    const doc = [annotation("a1", 5), annotation("a2", 500)];
    const t = actionContext({ record: record(), document: doc, signedIn: true });
    await uploadCapture(t.ctx);
    expect(t.callsTo("addCollectionItem")).toEqual([["collection-2", "media-1", 0, { layers: doc }]]);
    expect(t.callsTo("updateCapture")[0]).toEqual([{ id: "rec-1", annotationsJson: JSON.stringify(doc) }]);
  });

  it("before the scene has rendered sends the record's own annotations", async () => {
    const kept = [annotation("kept")];
    const t = actionContext({ record: record({ annotations_json: JSON.stringify(kept) }), exported: false, signedIn: true });
    await uploadCapture(t.ctx);
    expect(t.callsTo("addCollectionItem")).toEqual([["collection-2", "media-1", 0, { layers: kept }]]);
  });

  it("without a record creates one first and names the file from the clock when it has no name", async () => {
    const t = actionContext({ record: null, signedIn: true, createdPath: "" });
    await uploadCapture(t.ctx);
    expect(t.callsTo("createCaptureFromBytes")).toEqual([[[1, 2, 3], 103, 50, "[]"]]);
    expect(t.callsTo("uploadMedia")).toEqual([[[1, 2, 3], `quorvix-capture-${NOW}.png`]]);
    expect(t.callsTo("linkCapture")).toEqual([["new-1", "media-1"]]);
  });

  it("sends the record's file when the scene cannot render the bare capture", async () => {
    const t = actionContext({ record: record(), signedIn: true, background: null });
    await uploadCapture(t.ctx);
    expect(t.callsTo("readFileBytes")).toEqual([["/home/u/captures/quorvix-rec-1.png"]]);
    expect(t.callsTo("uploadMedia")).toEqual([[[7, 7], "quorvix-rec-1.png"]]);
  });

  it("uploads a capture that is on the web again as new media, replacing its id, without asking", async () => {
    const t = actionContext({ record: record({ uploaded_media_id: "media-old" }), signedIn: true });
    await uploadCapture(t.ctx);
    expect(t.names()).not.toContain("conflict");
    expect(t.page.record?.uploaded_media_id).toBe("media-1");
  });

  it.each([
    ["a capture that cannot be read", { record: null, background: null }, "Failed to save capture: Could not read capture"],
    ["the core's plain text", { failing: { updateCapture: "Failed to update capture: locked" } }, "Failed to save capture: Unknown error"],
    ["an error object", { failing: { updateCapture: new Error("disk gone") } }, "Failed to save capture: disk gone"],
    ["an unreadable file", { background: null, failing: { readFileBytes: "Failed to read file: ENOENT" } }, "Failed to save capture: Unknown error"],
  ])("when the local save fails (%s) sends nothing", async (_, extra, text) => {
    const t = actionContext({ record: record(), signedIn: true, ...extra });
    await uploadCapture(t.ctx);
    expect(t.toasts).toEqual([[text, "error"]]);
    expect(t.names().filter((n) => ["uploadMedia", "queueUpload", "createCollection"].includes(n))).toEqual([]);
    expect(t.calls.at(-1)).toEqual(["idle"]);
  });

  it.each([
    ["the media upload", { uploadMedia: new Error("FREE_TIER_LIMIT_REACHED") }, "FREE_TIER_LIMIT_REACHED", []],
    ["a media upload given up after the file went out", { uploadMedia: new UploadInterrupted("Upload stalled", true, "time") }, "Upload stalled", [{ unconfirmedSends: 1 }]],
    ["a media upload refused before the file went out", { uploadMedia: new UploadInterrupted("Load failed", false, "network") }, "Load failed", []],
    ["the collection", { createCollection: new TypeError("Load failed") }, "Load failed", [{ mediaId: "media-1" }]],
    ["the item", { addCollectionItem: new Error("HTTP 500") }, "HTTP 500", [{ mediaId: "media-1", collectionId: "collection-2" }]],
    ["the link to the record", { linkCapture: "Failed to update capture: locked" }, "Unknown error", [{ mediaId: "media-1" }]],
  ])("when %s fails, queues the capture with what reached the service and says it will sync later", async (_, failing, message, progress) => {
    const t = actionContext({ record: record(), signedIn: true, failing });
    await uploadCapture(t.ctx);
    await settle();
    // The worker finishes the upload with its collection; the file is not sent again once it has a media id.
    expect(t.callsTo("queueUpload")).toEqual([["rec-1", "/home/u/captures/quorvix-rec-1.png", "quorvix-rec-1.png", "Vidirir Capture"]]);
    expect(t.callsTo("recordUploadProgress")).toEqual(progress.map((p) => ["rec-1", p]));
    expect(t.names()).not.toContain("markUploadDone");
    expect(t.names()).toContain("triggerUploadSync");
    expect(t.names()).not.toContain("openExternalUrl");
    expect(t.toasts).toEqual([[`Upload failed: ${message}. Saved locally — will sync later.`, "error"]]);
    expect(t.calls.at(-1)).toEqual(["idle"]);
  });

  it("does not promise a later sync when the capture could not be queued either", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const t = actionContext({ record: record(), signedIn: true, failing: { uploadMedia: new Error("offline"), queueUpload: "Failed to queue upload: locked" } });
    await uploadCapture(t.ctx);
    expect(t.toasts).toEqual([["Upload failed: offline", "error"]]);
    expect(t.names()).not.toContain("triggerUploadSync");
    logged.mockRestore();
  });

  it("counts the upload done when only the browser will not open", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const t = actionContext({ record: record(), signedIn: true, failing: { openExternalUrl: new Error("no browser") } });
    await uploadCapture(t.ctx);
    expect(t.toasts).toEqual([["Uploaded! Opening editor...", "success"]]);
    expect(t.names()).not.toContain("queueUpload");
    expect(logged).toHaveBeenCalledWith("Failed to open collection page:", new Error("no browser"));
    logged.mockRestore();
  });
});

describe("uploading the multi-image canvas", () => {
  const sources = [new Uint8Array([1]), new Uint8Array([2, 2]), new Uint8Array([3, 3, 3])];
  const shapes = [annotation("s1")];
  const layout = (over: Partial<CanvasLayout> = {}): CanvasLayout => ({
    imagePositions: [
      { x: 0, y: 0, w: 400, h: 300 },
      { x: 420, y: 0, w: 200, h: 150 },
      { x: 0, y: 320, w: 640, h: 480 },
    ],
    canvasAnnotations: shapes,
    ...over,
  });

  it("runs instead of the single upload and, signed out, opens the connect dialog", async () => {
    const t = actionContext({ multi: true, sources, signedIn: false });
    await uploadCapture(t.ctx);
    expect(t.names()).toEqual(["isAuthenticated", "connect"]);
  });

  it("sends each image, then the dated collection, the items in order with their places, then the shapes", async () => {
    const t = actionContext({ multi: true, sources, signedIn: true, layout: layout() });
    await uploadCapture(t.ctx);
    expect(t.calls).toEqual([
      ["isAuthenticated"],
      ["busy", "Uploading..."],
      ["busy", "Uploading 1/3..."],
      ["uploadMedia", [1], `capture-${NOW}-0.png`],
      ["busy", "Uploading 2/3..."],
      ["uploadMedia", [2, 2], `capture-${NOW}-1.png`],
      ["busy", "Uploading 3/3..."],
      ["uploadMedia", [3, 3, 3], `capture-${NOW}-2.png`],
      ["createCollection", "Screenshots - Jan 5, 2026"],
      ["addCollectionItem", "collection-4", "media-1", 0, { layers: [], canvasPos: { x: 0, y: 0, w: 400, h: 300 } }],
      ["addCollectionItem", "collection-4", "media-2", 1, { layers: [], canvasPos: { x: 420, y: 0, w: 200, h: 150 } }],
      ["addCollectionItem", "collection-4", "media-3", 2, { layers: [], canvasPos: { x: 0, y: 320, w: 640, h: 480 } }],
      ["saveCanvasAnnotations", "collection-4", shapes],
      ["readBaseUrl"],
      ["openExternalUrl", "https://cloud.test/collection/collection-4"],
      ["idle"],
    ]);
    expect(t.toasts).toEqual([["Uploaded! Opening canvas editor...", "success"]]);
  });

  it("sends null for an image without a place and no shapes when the canvas has none", async () => {
    const t = actionContext({ multi: true, sources, signedIn: true, layout: layout({ imagePositions: layout().imagePositions.slice(0, 2), canvasAnnotations: [] }) });
    await uploadCapture(t.ctx);
    expect(t.callsTo("addCollectionItem").map((c) => c[3])).toEqual([
      { layers: [], canvasPos: { x: 0, y: 0, w: 400, h: 300 } },
      { layers: [], canvasPos: { x: 420, y: 0, w: 200, h: 150 } },
      null,
    ]);
    expect(t.names()).not.toContain("saveCanvasAnnotations");
  });

  it.each([
    ["an error object", new Error("FREE_TIER_LIMIT_REACHED"), "Upload failed: FREE_TIER_LIMIT_REACHED"],
    ["anything else", "boom", "Upload failed: Upload failed"],
  ])("a failing step with %s keeps nothing and stops", async (_, thrown, text) => {
    const t = actionContext({
      multi: true,
      sources,
      signedIn: true,
      layout: layout(),
      failing: { uploadMedia: (args: unknown[]) => ((args[1] as string).endsWith("-1.png") ? thrown : undefined) },
    });
    await uploadCapture(t.ctx);
    expect(t.toasts).toEqual([[text, "error"]]);
    expect(t.names().filter((n) => ["createCollection", "createCaptureFromBytes", "queueUpload", "openExternalUrl"].includes(n))).toEqual([]);
    expect(t.calls.at(-1)).toEqual(["idle"]);
  });
});
