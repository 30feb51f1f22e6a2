// A page and a core/cloud stand-in for the action tests: every call lands in one ordered log, and
// any call can be told to fail with an error object or a plain text, as the core's commands do.
import { pictureForService } from "../shared/burn_in";
import { vi } from "vitest";
import type { ActionContext, ConflictChoices, EditorActionDeps } from "./action_context";
import type { Annotation } from "./annotation";
import type { ExportResult } from "./capture_scene";
import type { CanvasLayout } from "./grid";
import type { EditorRecord, SourceImageState } from "./page";

/** The bare capture as the scene renders it. */
const BACKGROUND = [1, 2, 3];
/** The composite, of a capture or of the canvas. */
const COMPOSITE = [9, 8];
export const NOW = Date.UTC(2026, 0, 5, 12, 0, 0);

export function annotation(id: string, x = 10): Annotation {
  return { id, type: "rect", props: { x, y: 20, width: 30, height: 40 }, createdAt: "2026-01-05T00:00:00.000Z" };
}

export function record(over: Partial<EditorRecord> = {}): EditorRecord {
  return { id: "rec-1", filepath: "/home/u/captures/quorvix-rec-1.png", annotations_json: null, uploaded_media_id: null, ...over };
}

type Call = [string, ...unknown[]];

interface Setup {
  multi?: boolean;
  record?: EditorRecord | null;
  /** Whether a single capture is shown (default) and whether its export gives a result yet (default). */
  scene?: boolean;
  exported?: boolean;
  document?: Annotation[];
  /** The bare capture's bytes (default [1, 2, 3]); null for a capture that cannot be read. */
  background?: number[] | null;
  sources?: Uint8Array[];
  layout?: CanvasLayout | null;
  signedIn?: boolean | "throws";
  /** Calls that fail, by name, with what they throw (or a function of the call's arguments answering it). */
  failing?: Record<string, unknown>;
  /** The file path of the records the core creates ("" for one without a file name). */
  createdPath?: string;
  dialogPath?: string | null;
  /** The record the core holds now (default: the page's own record). */
  stored?: EditorRecord | null;
}

export function actionContext(setup: Setup = {}) {
  const calls: Call[] = [];
  const toasts: [string, string][] = [];
  let created = 0;
  let cloudIds = 0;
  const failing = setup.failing ?? {};
  const log = async <T>(name: string, args: unknown[], answer: () => T): Promise<T> => {
    calls.push([name, ...args]);
    const failure = failing[name];
    const thrown = typeof failure === "function" ? (failure as (a: unknown[]) => unknown)(args) : failure;
    if (thrown !== undefined) throw thrown;
    return answer();
  };

  const hasScene = !setup.multi && setup.scene !== false;
  const exported = setup.exported !== false;
  const background = setup.background === undefined ? BACKGROUND : setup.background;
  const exportBackground = vi.fn(async () => (background ? new Uint8Array(background) : null));
  const sources: SourceImageState[] = (setup.sources ?? []).map((bytes, i) => ({ bytes, url: `blob:${i}`, annotations: [] }));
  const canvas =
    setup.multi && sources.length > 0
      ? {
          ready: Promise.resolve(),
          exportComposite: async () => new Uint8Array(COMPOSITE),
          getCanvasLayout: () => setup.layout ?? { imagePositions: [], canvasAnnotations: [] },
          destroy: () => {},
        }
      : null;

  const page = {
    isMulti: setup.multi ?? false,
    record: setup.record ?? null,
    scene: hasScene
      ? { ready: Promise.resolve(exported), exportComposite: vi.fn(), exportBackground, prepareRendering: vi.fn(), currentDocument: vi.fn(), destroy: vi.fn() }
      : null,
    canvas,
    sources,
    exportComposite: vi.fn(async (): Promise<ExportResult | null> => {
      if (canvas) return { png: new Uint8Array(COMPOSITE), document: [] };
      if (!hasScene || !exported) return null;
      return { png: new Uint8Array(COMPOSITE), document: setup.document ?? [] };
    }),
    // Before the scene has rendered it shows the record's own document, which the actions read then.
    currentDocument: (): Annotation[] | null => (canvas ? [] : hasScene && exported ? (setup.document ?? []) : null),
  };

  const linked = (id: string, mediaId: string) => ({ ...(page.record ?? record({ id })), uploaded_media_id: mediaId });
  const deps: EditorActionDeps<EditorRecord> = {
    getCapture: (id) => log("getCapture", [id], () => (setup.stored !== undefined ? setup.stored : page.record?.id === id ? page.record : null)),
    linkCapture: (id, mediaId) => log("linkCapture", [id, mediaId], () => linked(id, mediaId)),
    markUploadDone: (id) => log("markUploadDone", [id], () => null),
    recordUploadProgress: (id, progress) => log("recordUploadProgress", [id, progress], () => null),
    withCaptureLock: async (id, work) => {
      calls.push(["lock", id]);
      try {
        return await work();
      } finally {
        calls.push(["unlock", id]);
      }
    },
    updateCapture: (update) =>
      log("updateCapture", [update], () => ({
        ...(page.record ?? record({ id: update.id })),
        ...(update.annotationsJson !== undefined ? { annotations_json: update.annotationsJson } : {}),
        ...(update.uploadedMediaId !== undefined ? { uploaded_media_id: update.uploadedMediaId } : {}),
      })),
    createCaptureFromBytes: (bytes, width, height, annotationsJson) =>
      log("createCaptureFromBytes", [Array.from(bytes), width, height, annotationsJson], () =>
        record({ id: `new-${++created}`, filepath: setup.createdPath ?? `/home/u/captures/quorvix-new-${created}.png`, annotations_json: annotationsJson }),
      ),
    isAuthenticated: () =>
      log("isAuthenticated", [], () => {
        if (setup.signedIn === "throws") throw "Failed to read token: locked";
        return setup.signedIn ?? false;
      }),
    queueUpload: (id, filepath, filename, collectionTitle) =>
      log("queueUpload", collectionTitle === undefined ? [id, filepath, filename] : [id, filepath, filename, collectionTitle], () => null),
    readFileBytes: (filepath) => log("readFileBytes", [filepath], () => new Uint8Array([7, 7])),
    saveCaptureToFile: (bytes, path) => log("saveCaptureToFile", [Array.from(bytes), path], () => null),
    copyImageToClipboard: (bytes) => log("copyImageToClipboard", [Array.from(bytes)], () => null),
    triggerUploadSync: () => log("triggerUploadSync", [], () => undefined),
    uploadMedia: (file, filename) => log("uploadMedia", [(file as Blob & { bytes?: number[] }).bytes, filename], () => ({ id: `media-${++cloudIds}` })),
    createCollection: (title) => log("createCollection", [title], () => ({ id: `collection-${++cloudIds}` })),
    addCollectionItem: (collectionId, mediaId, sortOrder, data) => log("addCollectionItem", [collectionId, mediaId, sortOrder, data], () => ({})),
    saveCanvasAnnotations: (collectionId, shapes) => log("saveCanvasAnnotations", [collectionId, shapes], () => undefined),
    readBaseUrl: () => log("readBaseUrl", [], () => "https://cloud.test"),
    openExternalUrl: (url) => log("openExternalUrl", [url], () => undefined),
    saveFileDialog: (options) => log("saveFileDialog", [options], () => (setup.dialogPath === undefined ? "/tmp/out.png" : setup.dialogPath)),
    pngSize: async (bytes) => ({ width: 100 + bytes.length, height: 50 }),
    // The blob keeps its bytes readable without a round trip through a reader.
    pictureForService,
    pngBlob: (bytes) => Object.assign(new Blob([new Uint8Array(bytes)], { type: "image/png" }), { bytes: Array.from(bytes) }),
    refreshSyncPill: (rec) => void calls.push(["refreshSyncPill", rec?.id ?? null, rec?.uploaded_media_id ?? null]),
    toast: (message, kind) => void toasts.push([message, kind]),
    now: () => NOW,
  };

  let choices: ConflictChoices | null = null;
  const ctx: ActionContext = {
    page,
    deps,
    conflict: { show: (c) => void ((choices = c), calls.push(["conflict"])) },
    connect: { open: () => void calls.push(["connect"]) },
    uploadButton: {
      busy: (text) => void calls.push(["busy", text]),
      idle: () => void calls.push(["idle"]),
    },
  };
  return {
    ctx,
    page,
    calls,
    toasts,
    names: () => calls.map((c) => c[0]),
    callsTo: (name: string) => calls.filter((c) => c[0] === name).map((c) => c.slice(1)),
    choices: () => choices,
  };
}

/** Lets the calls started without waiting (the worker pass) settle. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
