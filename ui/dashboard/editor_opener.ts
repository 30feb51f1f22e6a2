// Opening a stored capture from the dashboard in an editor window of its own.
import { readFileBytes, setPendingCapture } from "../shared/commands";
import { EDITOR_HOVER_WAIT_MS, editorWindowOptions } from "../shared/editor_window";
import { createWindow, emit, prepareWindow, type WindowOptions } from "../shared/shell";
import { showToast } from "../shared/toast";

/** The editor asks for its capture only after being told it is waiting. */
export const CAPTURE_READY_DELAY_MS = 300;

export function editorWindowFor(captureId: string | null, nowMs: number): { label: string; options: WindowOptions } {
  return { label: `editor-${nowMs}`, options: editorWindowOptions(captureId, "Quorvix -- Annotate") };
}

/**
 * Starts the next editor's window, web process and page while the pointer rests on a card, so that
 * a click opens it at once; unused, it goes again.
 */
export function prepareEditor(): void {
  prepareWindow(editorWindowFor(null, 0).options, { expiresAfterMs: EDITOR_HOVER_WAIT_MS }).catch((error: unknown) => console.error("Failed to prepare the editor:", error));
}

/** Hands the capture's bytes to the core, opens the editor and tells it the capture is ready. */
export async function openCaptureInEditor(captureId: string, filepath: string): Promise<void> {
  try {
    await setPendingCapture(await readFileBytes(filepath));
    const { label, options } = editorWindowFor(captureId, Date.now());
    await createWindow(label, options);
    setTimeout(() => {
      emit("capture-ready", { captureId }).catch((error: unknown) => console.error("Failed to announce the capture:", error));
    }, CAPTURE_READY_DELAY_MS);
  } catch (error) {
    console.error("Failed to open capture:", error);
    showToast("Failed to open capture", "error");
  }
}
