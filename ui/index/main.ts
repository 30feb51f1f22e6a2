// The editor page: wires the page logic to the core's commands, the shell's events and the scenes.
import { bytesToDataUrl, getCapture, getMultiPending, getPendingCapture, type CaptureRecord } from "../shared/commands";
import { listen } from "../shared/shell";
import { CaptureScene } from "./capture_scene";
import { MultiImageCanvas } from "./multi_canvas";
import { EditorPage } from "./page";
import { refreshSyncPill } from "./sync_pill";

function element<T extends HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`The editor page has no #${id}`);
  return found as T;
}

const editorRoot = element<HTMLDivElement>("editor-root");
const toolbarContainer = element<HTMLDivElement>("toolbar-container");

/** The action bar's operations; saving is not wired yet, so a save request does nothing. */
const editorActions = {
  saveCaptureLocally: (): void => {},
};

const page = new EditorPage<CaptureRecord>(window.location.search, {
  getCapture,
  getPendingCapture,
  getMultiPending,
  bytesToDataUrl,
  revokeUrl: (url) => URL.revokeObjectURL(url),
  listen,
  createScene: (url, initialDocument, onExport, onSaveRequest) =>
    new CaptureScene(editorRoot, toolbarContainer, url, onExport, { initialDocument, onSaveRequest }),
  createCanvas: (sources) => new MultiImageCanvas(editorRoot, toolbarContainer, sources),
  refreshSyncPill: (record) => refreshSyncPill(record),
  saveCaptureLocally: () => editorActions.saveCaptureLocally(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});

page.start();

declare global {
  interface Window {
    quorvixEditor?: EditorPage<CaptureRecord>;
  }
}
// The tests of the real window read the page's state (scene, last export) through this.
window.quorvixEditor = page;
