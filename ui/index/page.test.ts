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
  const scenes: { url: string; doc: Annotation[]; onExport: (r: { dataUrl: string; document: Annotation[] }) => void; onSave: () => void; destroy: ReturnType<typeof vi.fn> }[] = [];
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
    createScene: vi.fn((url: string, doc: Annotation[], onExport: (r: { dataUrl: string; document: Annotation[] }) => void, onSave: () => void) => {
      const scene = { url, doc, onExport, onSave, destroy: vi.fn(), exportComposite: vi.fn(), exportBackground: vi.fn(() => null) };
      scenes.push(scene);
      return scene;
    }),
    createCanvas: vi.fn(() => ({ exportComposite: () => "", exportBackground: () => "", getCanvasLayout: () => ({ imagePositions: [], canvasAnnotations: [] }) })),
    refreshSyncPill: vi.fn(),
    saveCaptureLocally: vi.fn(),
    wait: vi.fn(async (_ms: number) => {}),
  } satisfies EditorPageDeps;
  const page = new EditorPage(search, deps);
  const announce = (payload: unknown) => {
    for (const l of listeners) l(payload);
  };
  return { page, deps, scenes, announce };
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
    expect(scenes[0]!.url).toBe("blob:png-4");
    expect(scenes[0]!.doc).toEqual(doc);
    expect(page.record).toBe(rec);
  });

  it.each([
    ["no annotations", null],
    ["unreadable annotations", "{oops"],
  ])("starts from an empty document for a record with %s", async (_, json) => {
    const { page, scenes } = setup("?captureId=rec-1", [PNG], record(json));
    await page.loadCapture();
    expect(scenes[0]!.doc).toEqual([]);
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

  it("keeps the last export and passes save requests to the page's save", async () => {
    const { page, deps, scenes } = setup("", [PNG]);
    await page.loadCapture();
    const result = { dataUrl: "data:image/png;base64,AA==", document: [annotation("a")] };
    scenes[0]!.onExport(result);
    expect(page.lastExport).toBe(result);
    scenes[0]!.onSave();
    expect(deps.saveCaptureLocally).toHaveBeenCalledTimes(1);
  });
});

describe("capture-ready", () => {
  it("starts listening and loading at once, and loads again on the event with the URL's id", async () => {
    const rec = record(null);
    const { page, deps, announce } = setup("?captureId=rec-1", [], rec);
    page.start();
    expect(deps.listen).toHaveBeenCalledWith("capture-ready", expect.any(Function));
    await settle();
    deps.getPendingCapture.mockResolvedValueOnce(PNG);
    announce({ captureId: "someone-else" });
    await vi.waitFor(() => expect(deps.createScene).toHaveBeenCalledTimes(1));
    expect(deps.getCapture).toHaveBeenCalledTimes(1);
    expect(deps.getCapture).toHaveBeenCalledWith("rec-1");
  });

  it("is ignored by an editor that already shows its capture, which never takes another window's capture", async () => {
    const { page, deps, announce } = setup("", [PNG]);
    page.start();
    await vi.waitFor(() => expect(page.scene).not.toBeNull());
    deps.getPendingCapture.mockClear();
    announce({ captureId: "for-the-new-window" });
    announce({ multi: true });
    await settle();
    expect(deps.getPendingCapture).not.toHaveBeenCalled();
    expect(deps.getMultiPending).not.toHaveBeenCalled();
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

  it("is what an empty single page does when the announcement says multi", async () => {
    const { page, deps, announce } = setup("");
    page.start();
    await settle();
    deps.getMultiPending.mockResolvedValueOnce([PNG]);
    announce({ multi: true });
    await vi.waitFor(() => expect(deps.createCanvas).toHaveBeenCalledTimes(1));
  });
});
