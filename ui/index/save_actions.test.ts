import { describe, expect, it, vi } from "vitest";
import { NOW, actionContext, annotation, record, settle } from "./action_test_support";
import { saveCaptureLocally } from "./save_actions";

const SIGNED_IN_TEXT = "Saved locally. Syncing to Quorvix…";
const SIGNED_OUT_TEXT = "Saved locally. Sign in to sync when you're online.";

describe("saving a single capture", () => {
  it("with no capture shown says there is nothing to save and touches nothing", async () => {
    const t = actionContext({ scene: false, record: record() });
    await saveCaptureLocally(t.ctx);
    expect(t.toasts).toEqual([["Nothing to save yet.", "error"]]);
    expect(t.calls).toEqual([]);
  });

  it("stores the document in the loaded record, then queues it and starts a pass when signed in", async () => {
    const doc = [annotation("a1"), annotation("a2", 70)];
    const t = actionContext({ record: record(), document: doc, signedIn: true });
    await saveCaptureLocally(t.ctx);
    await settle();
    expect(t.calls).toEqual([
      ["getCapture", "rec-1"],
      ["updateCapture", { id: "rec-1", annotationsJson: JSON.stringify(doc) }],
      ["refreshSyncPill", "rec-1", null],
      ["isAuthenticated"],
      ["queueUpload", "rec-1", "/home/u/captures/quorvix-rec-1.png", "quorvix-rec-1.png"],
      ["triggerUploadSync"],
    ]);
    expect(t.page.record?.annotations_json).toBe(JSON.stringify(doc));
    expect(t.toasts).toEqual([[SIGNED_IN_TEXT, "success"]]);
  });

  it.each([
    ["signed out", false],
    ["unable to tell", "throws" as const],
  ])("%s, it stores without queueing and asks to sign in", async (_, signedIn) => {
    const t = actionContext({ record: record(), signedIn });
    await saveCaptureLocally(t.ctx);
    expect(t.names()).toEqual(["getCapture", "updateCapture", "refreshSyncPill", "isAuthenticated"]);
    expect(t.toasts).toEqual([[SIGNED_OUT_TEXT, "success"]]);
  });

  it("stores the same record again on a second save, never making another", async () => {
    const t = actionContext({ record: record(), document: [annotation("a1")] });
    await saveCaptureLocally(t.ctx);
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("updateCapture").map(([u]) => (u as { id: string }).id)).toEqual(["rec-1", "rec-1"]);
    expect(t.callsTo("createCaptureFromBytes")).toEqual([]);
  });

  it("without a record makes one from the bare capture at its decoded size, and keeps it for the next save", async () => {
    const doc = [annotation("a1")];
    const t = actionContext({ record: null, document: doc, signedIn: true });
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("createCaptureFromBytes")).toEqual([[[1, 2, 3], 103, 50, JSON.stringify(doc)]]);
    expect(t.page.record?.id).toBe("new-1");
    expect(t.callsTo("queueUpload")).toEqual([["new-1", "/home/u/captures/quorvix-new-1.png", "quorvix-new-1.png"]]);
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("updateCapture")).toEqual([[{ id: "new-1", annotationsJson: JSON.stringify(doc) }]]);
  });

  it.each([
    ["keeps the record's annotations", JSON.stringify([annotation("kept")]), JSON.stringify([annotation("kept")])],
    ["stores an empty document for a record without any", null, "[]"],
    ["stores an empty document for a record with unreadable ones", "{not json", "[]"],
  ])("before the scene has rendered %s", async (_, storedJson, saved) => {
    const t = actionContext({ record: record({ annotations_json: storedJson }), exported: false });
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("updateCapture")).toEqual([[{ id: "rec-1", annotationsJson: saved }]]);
  });

  it("without a record and with a capture that cannot be read, stores nothing", async () => {
    const t = actionContext({ record: null, background: null, signedIn: true });
    await saveCaptureLocally(t.ctx);
    expect(t.toasts).toEqual([["Could not read capture.", "error"]]);
    expect(t.names()).toEqual([]);
  });

  it("names a record without a file name from the clock when queueing", async () => {
    const t = actionContext({ record: null, createdPath: "", signedIn: true });
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("queueUpload")).toEqual([["new-1", "", `capture-${NOW}.png`]]);
  });

  it.each([
    ["the core's plain text", "updateCapture", "Failed to update capture: database is locked", "Save failed: Failed to update capture: database is locked"],
    ["an error object", "updateCapture", new Error("disk I/O error"), "Save failed: disk I/O error"],
    ["a failed queue", "queueUpload", "Failed to queue upload: readonly database", "Save failed: Failed to queue upload: readonly database"],
  ])("shows %s when a step fails", async (_, step, thrown, text) => {
    const t = actionContext({ record: record(), signedIn: true, failing: { [step]: thrown } });
    await saveCaptureLocally(t.ctx);
    expect(t.toasts).toEqual([[text, "error"]]);
    expect(t.names()).not.toContain("triggerUploadSync");
  });

  it("on a multi page saves the canvas instead", async () => {
    const t = actionContext({ multi: true, sources: [new Uint8Array([4])] });
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("createCaptureFromBytes")[0]).toEqual([[9, 8], 102, 50, "[]"]);
  });
});

describe("saving a capture that is on the web", () => {
  const uploaded = () => record({ uploaded_media_id: "media-old", annotations_json: "[]" });

  it("asks first, even when nothing was changed, and stores nothing meanwhile", async () => {
    const t = actionContext({ record: uploaded(), document: [] });
    await saveCaptureLocally(t.ctx);
    expect(t.names()).toEqual(["getCapture", "conflict"]);
    expect(t.toasts).toEqual([]);
  });

  it("decides from the stored record: a capture the worker linked since it was loaded opens the dialog and is not queued again", async () => {
    const t = actionContext({ record: record(), document: [annotation("a1")], signedIn: true, stored: record({ uploaded_media_id: "media-by-worker" }) });
    await saveCaptureLocally(t.ctx);
    await settle();
    expect(t.calls).toEqual([["getCapture", "rec-1"], ["refreshSyncPill", "rec-1", "media-by-worker"], ["conflict"]]);
    expect(t.page.record?.uploaded_media_id).toBe("media-by-worker");
  });

  it("goes by the loaded record when the stored one cannot be read", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const t = actionContext({ record: record(), signedIn: true, failing: { getCapture: "Failed to read capture: locked" } });
    await saveCaptureLocally(t.ctx);
    await settle();
    expect(t.names()).toContain("queueUpload");
    logged.mockRestore();
  });

  it.each([
    [true, "Saved as a new capture. Syncing…", ["createCaptureFromBytes", "refreshSyncPill", "isAuthenticated", "queueUpload", "triggerUploadSync"]],
    [false, "Saved as a new capture. Sign in to sync.", ["createCaptureFromBytes", "refreshSyncPill", "isAuthenticated"]],
  ])("upload as new (signed in: %s) records the edits as a capture of their own", async (signedIn, text, steps) => {
    const doc = [annotation("a1")];
    const original = uploaded();
    const t = actionContext({ record: original, document: doc, signedIn, createdPath: "" });
    await saveCaptureLocally(t.ctx);
    t.calls.length = 0;
    t.choices()!.saveAsNew();
    await settle();
    expect(t.names()).toEqual(steps);
    expect(t.callsTo("createCaptureFromBytes")).toEqual([[[1, 2, 3], 103, 50, JSON.stringify(doc)]]);
    if (signedIn) expect(t.callsTo("queueUpload")).toEqual([["new-1", "", `capture-${NOW}.png`]]);
    expect(t.page.record?.id).toBe("new-1");
    expect(original.uploaded_media_id).toBe("media-old");
    expect(t.toasts).toEqual([[text, "success"]]);
  });

  it.each([
    ["the capture cannot be read", { background: null }, "Could not read capture."],
    [
      "the core refuses",
      { failing: { createCaptureFromBytes: "Failed to write capture: No space left on device" } },
      "Save failed: Failed to write capture: No space left on device",
    ],
  ])("upload as new tells when %s and keeps the uploaded record", async (_, extra, text) => {
    const t = actionContext({ record: uploaded(), ...extra });
    await saveCaptureLocally(t.ctx);
    t.choices()!.saveAsNew();
    await settle();
    expect(t.toasts).toEqual([[text, "error"]]);
    expect(t.page.record?.id).toBe("rec-1");
  });

  it("keep web version stores nothing and says the edits were discarded", async () => {
    const t = actionContext({ record: uploaded(), document: [annotation("a1")], signedIn: true });
    await saveCaptureLocally(t.ctx);
    t.choices()!.keepWeb();
    await settle();
    expect(t.names()).toEqual(["getCapture", "conflict"]);
    expect(t.toasts).toEqual([["Kept web version. Your local edits were discarded.", "success"]]);
  });
});

describe("saving the multi-image canvas", () => {
  const sources = [new Uint8Array([1]), new Uint8Array([2, 2]), new Uint8Array([3, 3, 3])];

  it("with nothing on the canvas says there is nothing to save", async () => {
    const t = actionContext({ multi: true, sources: [] });
    await saveCaptureLocally(t.ctx);
    expect(t.toasts).toEqual([["Nothing to save yet.", "error"]]);
    expect(t.calls).toEqual([]);
  });

  it.each([
    [true, "Canvas saved locally. Syncing to Quorvix…"],
    [false, "Canvas saved locally. Sign in to sync."],
  ])("records the composite and every source anew on each save; only the composite is queued (signed in: %s)", async (signedIn, text) => {
    const t = actionContext({ multi: true, sources, signedIn });
    await saveCaptureLocally(t.ctx);
    await saveCaptureLocally(t.ctx);
    const once = [
      [[9, 8], 102, 50, "[]"],
      [[1], 101, 50, null],
      [[2, 2], 102, 50, null],
      [[3, 3, 3], 103, 50, null],
    ];
    expect(t.callsTo("createCaptureFromBytes")).toEqual([...once, ...once]);
    expect(t.callsTo("queueUpload")).toEqual(
      signedIn
        ? [
            ["new-1", "/home/u/captures/quorvix-new-1.png", "quorvix-new-1.png"],
            ["new-5", "/home/u/captures/quorvix-new-5.png", "quorvix-new-5.png"],
          ]
        : [],
    );
    expect(t.page.record).toBeNull();
    expect(t.toasts).toEqual([
      [text, "success"],
      [text, "success"],
    ]);
  });

  it("skips a source image that cannot be stored and goes on with the others", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const t = actionContext({
      multi: true,
      sources,
      signedIn: true,
      failing: { createCaptureFromBytes: (args: unknown[]) => ((args[0] as number[]).length === 1 ? "Failed to write capture: EIO" : undefined) },
    });
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("createCaptureFromBytes").map((c) => c[0])).toEqual([[9, 8], [1], [2, 2], [3, 3, 3]]);
    expect(logged).toHaveBeenCalledWith("Failed to persist source image:", "Failed to write capture: EIO");
    expect(t.toasts).toEqual([["Canvas saved locally. Syncing to Quorvix…", "success"]]);
    logged.mockRestore();
  });

  it.each([
    ["the composite", { createCaptureFromBytes: "Failed to write capture: EACCES" }, "Save failed: Failed to write capture: EACCES"],
    ["the queue", { queueUpload: new Error("queue gone") }, "Save failed: queue gone"],
  ])("fails with the message when %s cannot be stored", async (_, failing, text) => {
    const t = actionContext({ multi: true, sources, signedIn: true, failing });
    await saveCaptureLocally(t.ctx);
    expect(t.toasts).toEqual([[text, "error"]]);
    expect(t.names()).not.toContain("triggerUploadSync");
  });

  it("names a composite without a file name from the clock as a canvas", async () => {
    const t = actionContext({ multi: true, sources: sources.slice(0, 1), signedIn: true, createdPath: "" });
    await saveCaptureLocally(t.ctx);
    expect(t.callsTo("queueUpload")).toEqual([["new-1", "", `canvas-${NOW}.png`]]);
  });
});
