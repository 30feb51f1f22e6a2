// The toolbar page: the window that lives as long as the program. It listens for the core's events
// from its first moment, so that nothing sent at start is missed, and carries out every capture.
import {
  bytesToBlob,
  captureActiveWindow,
  captureFullscreen,
  createCaptureFromBytes,
  openScreenRecordingSettings,
  setMultiPending,
  setPendingCapture,
} from "../shared/commands";
import {
  closeWindow,
  createWindow,
  emit,
  focusWindow,
  hideWindow,
  listen,
  messageBox,
  onWindowDestroyed,
  primaryMonitor,
  showWindow,
  windowExists,
} from "../shared/shell";
import { CaptureController } from "./capture_controller";

async function decodedSize(bytes: Uint8Array): Promise<{ width: number; height: number }> {
  const bitmap = await createImageBitmap(bytesToBlob(bytes));
  const size = { width: bitmap.width, height: bitmap.height };
  bitmap.close();
  return size;
}

const capture = new CaptureController({
  captureFullscreen,
  captureActiveWindow,
  setPendingCapture,
  setMultiPending,
  createCaptureFromBytes,
  openScreenRecordingSettings,
  imageSize: decodedSize,
  createObjectUrl: (bytes) => URL.createObjectURL(bytesToBlob(bytes)),
  revokeObjectUrl: (url) => URL.revokeObjectURL(url),
  listen,
  emit,
  createWindow,
  closeWindow,
  focusWindow,
  windowExists,
  onWindowDestroyed,
  hideToolbar: () => hideWindow(),
  showToolbar: () => showWindow(),
  primaryMonitor,
  messageBox,
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});
capture.attach();

declare global {
  interface Window {
    quorvixCapture?: CaptureController;
  }
}
// The capture bar's controls and the tests of the real window reach the controller through this.
window.quorvixCapture = capture;

document.documentElement.dataset.ready = "true";
