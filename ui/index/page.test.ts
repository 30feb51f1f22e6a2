import { afterEach, describe, expect, it, vi } from "vitest";
import type { Annotation } from "./annotation";
import { type EditorPageDeps, type EditorRecord, EditorPage } from "./page";

const PNG = new Uint8Array([137, 80, 78, 71]);

function annotation(id: string): Annotation {
  return { id, type: "rect", props: { x: 1, y: 2, width: 30, height: 40 }, createdAt: "2026-01-05T00:00:00.000Z" };
}

function record(annotationsJson: string | null): EditorRecord {
  return { id: "rec-1", filepath: "/captures/quorvix-rec-1.png", annotations_json: annotationsJson, uploaded_media_id: null };
}

/** A page whose core answers the pending slot from `pending`, one entry per ask. */
function setup(search: string, pending: (Uint8Array | null)[] = [], rec: EditorRecord | null = null) {
  const listeners: ((payload: unknown) => void)[] = [];
  const scenes: { png: Uint8Array; doc: Annotation[]; onSave: () => void; destroy: ReturnType<typeof vi.fn>; read: (ok: boolean) => void }[] = [];
  const canvases: { read: () => void }[] = [];
  const deps = {
    getCapture: vi.fn(async (_id: string) => rec),
    getPendingCapture: vi.fn(async () => pending.shift() ?? null),
    getMultiPending: vi.fn(async (): Promise<Uint8Array[]> => []),
    bytesToDataUrl: vi.fn((bytes: Uint8Array) => `blob:png-${bytes.length}`),
    revokeUrl: vi.fn(),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      if (event === "capture-ready") listeners.push(handler);
      return () => {};
    }),
    // A scene or canvas reads its images when the test says so (`read`).
    createScene: vi.fn((png: Uint8Array, doc: Annotation[], onSave: () => void) => {
      let read: (ok: boolean) => void = () => {};
      const ready = new Promise<boolean>((resolve) => (read = resolve));
      const scene = {
        png,
        doc,
        onSave,
        ready,
        read,
        destroy: vi.fn(),
        exportComposite: vi.fn(async () => ({ png: new Uint8Array([9, 8]), document: doc })),
        exportBackground: vi.fn(async () => null),
        prepareRendering: vi.fn(),
        currentDocument: () => doc,
      };
      scenes.push(scene);
      return scene;
    }),
    createCanvas: vi.fn(() => {
      let read: () => void = () => {};
      const ready = new Promise<void>((resolve) => (read = resolve));
      canvases.push({ read });
      return {
        ready,
        exportComposite: async () => new Uint8Array([7]),
        getCanvasLayout: () => ({ imagePositions: [], canvasAnnotations: [] }),
        destroy: vi.fn(),
      };
    }),
    refreshSyncPill: vi.fn(),
    saveCaptureLocally: vi.fn(),
    wait: vi.fn(async (_ms: number) => {}),
  } satisfies EditorPageDeps;
  const page = new EditorPage(search, deps);
  const announce = (payload: unknown) => {
    for (const l of listeners) l(payload);
  };
  return { page, deps, scenes, canvases, announce };
}

async function settle(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}

afterEach(() => vi.restoreAllMocks());

describe("loading a single capture", () => {
  it("stays empty after five polls 200 ms apart when no capture is pending", async () => {
    const { page, deps } = setup("");
    await page.loadCapture();
    expect(deps.getPendingCapture).toHaveBeenCalledTimes(5);
    expect(deps.wait.mock.calls).toEqual([[200], [200], [200], [200]]);
    expect(deps.createScene).not.toHaveBeenCalled();
    expect(deps.getCapture).not.toHaveBeenCalled();
    expect(deps.refreshSyncPill).toHaveBeenCalledWith(null);
    expect(page.scene).toBeNull();
  });

  it("shows a capture that arrives on the third poll, drawn with its record's two annotations", async () => {
    const doc = [annotation("ann_1_0"), annotation("ann_1_1")];
    const rec = record(JSON.stringify(doc));
    const { page, deps, scenes } = setup("?captureId=rec-1", [null, new Uint8Array(0), PNG], rec);
    await page.loadCapture();
    expect(deps.getCapture).toHaveBeenCalledWith("rec-1");
    expect(deps.refreshSyncPill).toHaveBeenCalledWith(rec);
    expect(deps.getPendingCapture).toHaveBeenCalledTimes(3);
    expect(scenes).toHaveLength(1);
    expect(scenes[0].png).toBe(PNG);
    expect(scenes[0].doc).toEqual(doc);
    expect(page.record).toBe(rec);
  });

  it.each([
    ["no annotations", null],
    ["unreadable annotations", "{oops"],
  ])("starts from an empty document for a record with %s", async (_, json) => {
    const { page, scenes } = setup("?captureId=rec-1", [PNG], record(json));
    await page.loadCapture();
    expect(scenes[0].doc).toEqual([]);
  });

  it("goes on without a record when reading it fails, and says so on the console only", async () => {
    const { page, deps, scenes } = setup("?captureId=gone", [PNG]);
    deps.getCapture.mockRejectedValueOnce("Failed to open database: locked");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    await page.loadCapture();
    expect(error).toHaveBeenCalledWith("Failed to load capture record:", "Failed to open database: locked");
    expect(page.record).toBeNull();
    expect(scenes).toHaveLength(1);
  });

  it("passes save requests to the page's save", async () => {
    const { page, deps, scenes } = setup("", [PNG]);
    await page.loadCapture();
    scenes[0].onSave();
    expect(deps.saveCaptureLocally).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["once the scene has decoded it", true],
    ["when the scene could not read it", false],
  ])("hands the scene the capture's bytes and makes no address of them that could stay behind, %s", async (_, decoded) => {
    const { page, deps, scenes } = setup("", [PNG]);
    await page.loadCapture();
    scenes[0].read(decoded);
    await settle();
    page.release();
    expect(deps.bytesToDataUrl).not.toHaveBeenCalled();
    expect(deps.revokeUrl).not.toHaveBeenCalled();
  });
});

describe("what the actions read", () => {
  it("has no document and no export before a capture is shown", async () => {
    const { page } = setup("");
    expect(page.currentDocument()).toBeNull();
    expect(await page.exportComposite()).toBeNull();
  });

  it("reads the scene's document without rendering, and renders only when asked", async () => {
    const doc = [annotation("a")];
    const { page, scenes } = setup("?captureId=rec-1", [PNG], record(JSON.stringify(doc)));
    await page.loadCapture();
    const scene = page.scene as unknown as { exportComposite: ReturnType<typeof vi.fn> };
    expect(page.currentDocument()).toEqual(doc);
    expect(scene.exportComposite).not.toHaveBeenCalled();
    expect(await page.exportComposite()).toEqual({ png: new Uint8Array([9, 8]), document: scenes[0].doc });
  });

  it("gives the canvas an empty document, its export included", async () => {
    const { page, deps } = setup("?mode=multi");
    deps.getMultiPending.mockResolvedValueOnce([PNG]);
    await page.loadCanvas();
    expect(page.currentDocument()).toEqual([]);
    expect(await page.exportComposite()).toEqual({ png: new Uint8Array([7]), document: [] });
  });
});

describe("capture-ready", () => {
  it("starts listening and loading at once, and loads again when announced with its own capture", async () => {
    const rec = record(null);
    const { page, deps, announce } = setup("?captureId=rec-1", [], rec);
    page.start();
    expect(deps.listen).toHaveBeenCalledWith("capture-ready", expect.any(Function));
    await vi.waitFor(() => expect(deps.getPendingCapture).toHaveBeenCalledTimes(5));
    deps.getPendingCapture.mockResolvedValueOnce(PNG);
    announce({ captureId: "rec-1" });
    await vi.waitFor(() => expect(deps.createScene).toHaveBeenCalledTimes(1));
    expect(deps.getCapture).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["another window's capture", "?captureId=rec-1", { captureId: "rec-2" }],
    ["a capture with a record, on a page without one", "", { captureId: "rec-2" }],
    ["a capture without a record, on a page with one", "?captureId=rec-1", { captureId: null }],
    ["a multi announcement, on a single page", "", { multi: true }],
    ["a single announcement, on a multi page", "?mode=multi", { captureId: null }],
    ["an unreadable announcement", "?mode=multi", "multi"],
  ])("is ignored by an empty editor when it names %s", async (_, search, payload) => {
    const { page, deps, announce } = setup(search);
    page.start();
    await settle();
    const asked = deps.getPendingCapture.mock.calls.length + deps.getMultiPending.mock.calls.length;
    announce(payload);
    await settle();
    expect(deps.getPendingCapture.mock.calls.length + deps.getMultiPending.mock.calls.length).toBe(asked);
  });

  it("loads an empty page without a record when announced without one", async () => {
    const { page, deps, announce } = setup("");
    page.start();
    await vi.waitFor(() => expect(deps.getPendingCapture).toHaveBeenCalledTimes(5));
    deps.getPendingCapture.mockResolvedValueOnce(PNG);
    announce({ captureId: null });
    await vi.waitFor(() => expect(deps.createScene).toHaveBeenCalledTimes(1));
  });

  it("is ignored by an editor that already shows its capture, which never takes another window's capture", async () => {
    const { page, deps, announce } = setup("?captureId=rec-1", [PNG], record(null));
    page.start();
    await vi.waitFor(() => expect(page.scene).not.toBeNull());
    deps.getPendingCapture.mockClear();
    announce({ captureId: "rec-1" });
    await settle();
    expect(deps.getPendingCapture).not.toHaveBeenCalled();
  });

  it("stops a second load that runs beside the one that showed the capture", async () => {
    const pending: (Uint8Array | null)[] = [null, PNG];
    const { page, deps } = setup("", pending);
    const first = page.loadCapture();
    const second = page.loadCapture();
    await Promise.all([first, second]);
    expect(deps.createScene).toHaveBeenCalledTimes(1);
    // Two asks each before the capture showed up, none after.
    expect(deps.getPendingCapture).toHaveBeenCalledTimes(2);
  });
});

describe("loading the multi-image canvas", () => {
  it("does nothing when no images are pending", async () => {
    const { page, deps } = setup("?mode=multi");
    page.start();
    await settle();
    expect(deps.getMultiPending).toHaveBeenCalledTimes(1);
    expect(deps.getPendingCapture).not.toHaveBeenCalled();
    expect(deps.createCanvas).not.toHaveBeenCalled();
  });

  it("makes each pending image a source with a displayable URL and no annotations", async () => {
    const { page, deps } = setup("?mode=multi");
    const images = [new Uint8Array(3), new Uint8Array(5)];
    deps.getMultiPending.mockResolvedValueOnce(images);
    await page.loadCanvas();
    expect(page.sources).toEqual([
      { bytes: images[0], url: "blob:png-3", annotations: [] },
      { bytes: images[1], url: "blob:png-5", annotations: [] },
    ]);
    expect(deps.createCanvas).toHaveBeenCalledWith(page.sources);
  });

  it("keeps each source's bytes but gives back their addresses once the canvas has read the images", async () => {
    const { page, deps, canvases } = setup("?mode=multi");
    const images = [new Uint8Array(3), new Uint8Array(5)];
    deps.getMultiPending.mockResolvedValueOnce(images);
    await page.loadCanvas();
    await settle();
    expect(deps.revokeUrl).not.toHaveBeenCalled();
    canvases[0].read();
    await settle();
    expect(deps.revokeUrl.mock.calls).toEqual([["blob:png-3"], ["blob:png-5"]]);
    expect(page.sources.map((source) => source.bytes)).toEqual(images);
  });

  it("loads again on a multi announcement while the canvas is still empty", async () => {
    const { page, deps, announce } = setup("?mode=multi");
    page.start();
    await settle();
    deps.getMultiPending.mockResolvedValueOnce([PNG]);
    announce({ multi: true });
    await vi.waitFor(() => expect(deps.createCanvas).toHaveBeenCalledTimes(1));
    announce({ multi: true });
    await settle();
    expect(deps.getMultiPending).toHaveBeenCalledTimes(2);
  });
});

describe("closing the page", () => {
  it("destroys the scene, and a capture arriving later is neither taken nor shown", async () => {
    const { page, scenes } = setup("", [PNG]);
    await page.loadCapture();
    page.release();
    expect(scenes[0].destroy).toHaveBeenCalledTimes(1);
    expect(page.scene).toBeNull();

    const late = setup("", [null, PNG]);
    const loading = late.page.loadCapture();
    late.page.release();
    await loading;
    expect(late.deps.getPendingCapture).toHaveBeenCalledTimes(1);
    expect(late.deps.createScene).not.toHaveBeenCalled();
  });

  it("destroys the multi-image canvas and gives back every source's address", async () => {
    const { page, deps } = setup("?mode=multi");
    deps.getMultiPending.mockResolvedValueOnce([new Uint8Array(3), new Uint8Array(5)]);
    await page.loadCanvas();
    const canvas = page.canvas!;
    page.release();
    expect(canvas.destroy).toHaveBeenCalledTimes(1);
    expect(deps.revokeUrl.mock.calls).toEqual([["blob:png-3"], ["blob:png-5"]]);
    expect(page.canvas).toBeNull();
    expect(page.sources).toEqual([]);
  });
});
