// The capture controller: every capture of the program runs here, whether the toolbar's buttons,
// the tray, a hotkey or the dashboard asked for it. It keeps the toolbar off the screen while the
// screen is taken, records the capture and opens it in an editor, or collects it in multi mode.
import { HIDE_BEFORE_CAPTURE_MS } from "../shared/capture_timing";
import type { Monitor, SpareOptions, WindowOptions } from "../shared/shell";
import { TAKE_POLL_MS, TAKE_TIMEOUT_MS } from "./file_opener";
import { OVERLAY_LABEL, type OverlayMode, PERMISSION_MESSAGES, PERMISSION_TITLE, editorWindow, multiEditorWindow, overlayWindowOptions, screenRefusalOf } from "./capture_windows";

export type CaptureMode = "single" | "multi";

export { HIDE_BEFORE_CAPTURE_MS };
/** Gives a new editor window time to load and listen before it is told its capture is ready. */
export const CAPTURE_READY_DELAY_MS = 300;
/**
 * How long the editor prepared when a capture starts waits for it: a region may take a while to
 * select, a delayed capture counts down first. Unused, it goes and gives back its web process.
 */
export const EDITOR_SPARE_WAIT_MS = 60_000;

interface CollectedCapture {
  bytes: Uint8Array;
  /** A temporary object URL of the PNG, for thumbnails. */
  url: string;
}

export interface ImageSize {
  width: number;
  height: number;
}

export interface CaptureControllerDeps {
  captureFullscreen(): Promise<Uint8Array>;
  captureActiveWindow(): Promise<Uint8Array>;
  setPendingCapture(data: Uint8Array): Promise<unknown>;
  /** Whether the hand-off slot still holds a capture no editor has taken. */
  pendingCaptureWaiting(): Promise<boolean>;
  setMultiPending(images: readonly Uint8Array[]): Promise<unknown>;
  createCaptureFromBytes(pngBytes: Uint8Array, width: number, height: number, annotationsJson: null): Promise<{ id: string }>;
  openScreenRecordingSettings(): Promise<unknown>;
  /** The PNG's size once decoded; 0 × 0 when it does not decode. */
  imageSize(bytes: Uint8Array): Promise<ImageSize>;
  createObjectUrl(bytes: Uint8Array): string;
  revokeObjectUrl(url: string): void;

  listen(event: string, handler: (payload: unknown) => void): () => void;
  emit(event: string, payload: unknown): Promise<void>;
  createWindow(label: string, options: WindowOptions): Promise<void>;
  /** Prepares a hidden window on a page ahead of use (see the shell's prepareWindow). */
  prepareWindow(options: WindowOptions, spare: SpareOptions): Promise<void>;
  closeWindow(label: string): Promise<void>;
  focusWindow(label: string): Promise<void>;
  windowExists(label: string): Promise<boolean>;
  onWindowDestroyed(label: string, handler: () => void): () => void;
  /**
   * Hides the toolbar's own window; given `offScreenWithinMs`, settles once the screen no longer
   * shows it, that long at the latest.
   */
  hideToolbar(offScreenWithinMs?: number): Promise<void>;
  showToolbar(): Promise<void>;
  primaryMonitor(): Promise<Monitor | null>;
  messageBox(options: { title: string; message: string; kind: "warning" }): Promise<unknown>;
  wait(ms: number): Promise<void>;
}

export interface CaptureState {
  mode: CaptureMode;
  collectedCount: number;
}

const DELAYS: Readonly<Record<string, number>> = { delay_3: 3, delay_5: 5, delay_10: 10 };

/** The bytes of a "capture-complete" payload, or null when it carries none. */
function bytesOfCompletion(payload: unknown): Uint8Array | null {
  if (typeof payload !== "object" || payload === null) return null;
  const bytes = (payload as { bytes?: unknown }).bytes;
  if (bytes instanceof Uint8Array) return bytes;
  if (!Array.isArray(bytes)) return null;
  return Uint8Array.from(bytes as number[]);
}

function mark(name: string): void {
  // The end-to-end tests time the steps of a capture through these.
  performance.mark(name);
}

export class CaptureController {
  private editorCounter = 0;
  private captureMode: CaptureMode = "single";
  private readonly collection: CollectedCapture[] = [];
  private readonly changeListeners = new Set<(state: CaptureState) => void>();
  /** Captures under way; the toolbar comes back only when the last one has ended. */
  private running = 0;
  private overlayOpen = false;
  /** Brings the capture bar back when the page shows something else; set by the toolbar page. */
  beforeTriggeredCapture: () => Promise<void> | void = () => {};

  constructor(private readonly deps: CaptureControllerDeps) {}

  /** Starts listening to the capture events of the program. */
  attach(): void {
    this.deps.listen("capture-trigger", (payload) => void this.trigger(payload));
    this.deps.listen("capture-complete", (payload) => {
      const bytes = bytesOfCompletion(payload);
      if (bytes === null) {
        console.error("Ignored capture-complete without image bytes");
        return;
      }
      void this.handleCapture(bytes);
    });
    this.deps.listen("screen-permission-denied", (payload) => void this.showPermissionDialog(payload));
    this.deps.onWindowDestroyed(OVERLAY_LABEL, () => void this.overlayDestroyed());
  }

  get mode(): CaptureMode {
    return this.captureMode;
  }

  get collected(): readonly CollectedCapture[] {
    return this.collection;
  }

  get state(): CaptureState {
    return { mode: this.captureMode, collectedCount: this.collection.length };
  }

  /** Calls `listener` whenever the mode or the number of collected captures changes. */
  onChange(listener: (state: CaptureState) => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  setMode(mode: CaptureMode): void {
    if (mode === this.captureMode) return;
    this.captureMode = mode;
    this.changed();
  }

  async trigger(payload: unknown): Promise<void> {
    await this.beforeTriggeredCapture();
    if (payload === "region") return this.regionCapture();
    if (payload === "fullscreen") return this.fullscreenCapture();
    if (payload === "window") return this.windowCapture();
    if (payload === "freeform") return this.freeformCapture();
    if (typeof payload === "string" && Object.hasOwn(DELAYS, payload)) return this.delayedCapture(DELAYS[payload]);
  }

  regionCapture(): Promise<void> {
    return this.openOverlay("region");
  }

  freeformCapture(): Promise<void> {
    return this.openOverlay("freeform");
  }

  fullscreenCapture(): Promise<void> {
    return this.timedCapture(0, () => this.deps.captureFullscreen(), "Fullscreen capture failed:");
  }

  windowCapture(): Promise<void> {
    return this.timedCapture(0, () => this.deps.captureActiveWindow(), "Window capture failed:");
  }

  delayedCapture(seconds: number): Promise<void> {
    return this.timedCapture(seconds * 1000, () => this.deps.captureFullscreen(), "Delayed capture failed:");
  }

  /** A new capture: collected in multi mode, otherwise recorded and opened in an editor. */
  async handleCapture(bytes: Uint8Array): Promise<void> {
    mark("capture-received");
    if (this.captureMode === "multi") {
      this.collection.push({ bytes, url: this.deps.createObjectUrl(bytes) });
      this.changed();
      return;
    }
    // The core holds one capture for the next editor: a capture taken while the editor of the one
    // before is still starting would take its place, and that editor would show the wrong picture.
    await this.untilHandOffTaken();
    try {
      await this.deps.setPendingCapture(bytes);
    } catch (error) {
      // The record below still keeps the capture; the editor opens on it all the same.
      console.error("Failed to hand the capture to the editor:", error);
    }
    mark("capture-handed-over");
    const { width, height } = await this.deps.imageSize(bytes).catch(() => ({ width: 0, height: 0 }));
    let captureId: string | null = null;
    try {
      captureId = (await this.deps.createCaptureFromBytes(bytes, width, height, null)).id;
    } catch (error) {
      console.error("Failed to persist capture:", error);
    }
    mark("capture-recorded");
    await this.openEditor(captureId);
  }

  /**
   * Opens the next numbered editor on the capture waiting in the core; false when the window could
   * not be opened. Also used for a stored capture the user reopens.
   */
  openEditor(captureId: string | null, failure = "Failed to open editor:"): Promise<boolean> {
    const { label, options } = editorWindow(++this.editorCounter, captureId);
    return this.openAndAnnounce(label, options, { captureId }, failure);
  }

  /**
   * Keeps the overlay loaded in a hidden window, so that a capture shows it at once instead of
   * building it then. Called once the toolbar is on the screen: it must never delay the program's
   * start. The editor is not kept all day: its web process would be held while the program waits
   * (see prepareEditor).
   */
  async prepareWindows(): Promise<void> {
    mark("prepare-windows");
    const monitor = await this.deps.primaryMonitor().catch(() => null);
    // The overlay's first frame over the whole screen is what a shown window would wait for; the shell
    // keeps it drawn ahead only where it is set to (QUORVIX_SPARE_WINDOWS=drawn), as that holds its
    // buffers all day.
    await this.deps
      .prepareWindow(overlayWindowOptions("region", monitor), { oneAtATime: true, keepDrawn: true })
      .catch((error: unknown) => console.error("Failed to prepare a window:", error));
  }

  /**
   * Starts the next editor ahead: for a capture that has begun, its window, web process and page are
   * made while the user selects the region or the screen is taken; for a stored capture, while the
   * pointer rests on its card. The editor opened next takes them. Made for that one use, it goes
   * when no editor comes within `waitMs`.
   */
  prepareEditor(waitMs = EDITOR_SPARE_WAIT_MS): void {
    const editor = editorWindow(0, null).options;
    this.deps.prepareWindow(editor, { expiresAfterMs: waitMs }).catch((error: unknown) => console.error("Failed to prepare a window:", error));
  }

  /** Opens the collected captures together in one multi-image editor. */
  async openCollected(): Promise<void> {
    if (this.collection.length === 0) return;
    const { label, options } = multiEditorWindow(++this.editorCounter, this.collection.length);
    try {
      await this.deps.setMultiPending(this.collection.map((capture) => capture.bytes));
    } catch (error) {
      // The collection is the only copy of these captures: keep it for another try.
      console.error("Failed to open multi editor:", error);
      return;
    }
    if (!(await this.openAndAnnounce(label, options, { multi: true }, "Failed to open multi editor:"))) return;
    for (const capture of this.collection) this.deps.revokeObjectUrl(capture.url);
    this.collection.length = 0;
    this.captureMode = "single";
    this.changed();
  }

  private async untilHandOffTaken(): Promise<void> {
    for (let waited = 0; waited < TAKE_TIMEOUT_MS; waited += TAKE_POLL_MS) {
      if (!(await this.deps.pendingCaptureWaiting().catch(() => false))) return;
      await this.deps.wait(TAKE_POLL_MS);
    }
  }

  /** Says why the screen cannot be read (the reason the core gave), then asks for the privacy settings. */
  async showPermissionDialog(refusal: unknown = null): Promise<void> {
    try {
      const message = PERMISSION_MESSAGES[screenRefusalOf(refusal)];
      await this.deps.messageBox({ title: PERMISSION_TITLE, message, kind: "warning" });
    } catch (error) {
      console.error("Failed to show the permission dialog:", error);
    }
    await this.deps.openScreenRecordingSettings().catch(() => {});
  }

  private changed(): void {
    const state = this.state;
    for (const listener of [...this.changeListeners]) listener(state);
  }

  /** Opens a window and tells it, a moment after it exists, that its capture is waiting. */
  private async openAndAnnounce(label: string, options: WindowOptions, ready: unknown, failure: string): Promise<boolean> {
    try {
      await this.deps.createWindow(label, options);
    } catch (error) {
      console.error(failure, error);
      return false;
    }
    mark("capture-editor-created");
    void this.deps.wait(CAPTURE_READY_DELAY_MS).then(() => {
      mark("capture-ready-sent");
      return this.deps.emit("capture-ready", ready).catch((error: unknown) => console.error("Failed to announce the capture:", error));
    });
    return true;
  }

  /**
   * Takes the screen `delayMs` after the toolbar has left it, or with no delay as soon as the screen
   * no longer shows the toolbar.
   */
  private async timedCapture(delayMs: number, command: () => Promise<Uint8Array>, failure: string): Promise<void> {
    this.running++;
    if (this.captureMode === "single") this.prepareEditor();
    try {
      if (delayMs > 0) {
        await this.hideToolbar();
        await this.deps.wait(delayMs);
      } else {
        await this.hideToolbarOffScreen();
      }
      mark("capture-command-started");
      const bytes = await command();
      await this.handleCapture(bytes);
    } catch (error) {
      console.error(failure, error);
    } finally {
      await this.endCapture();
    }
  }

  private async openOverlay(mode: OverlayMode): Promise<void> {
    // Counted as running before the old overlay goes, so that its going cannot show the toolbar.
    this.running++;
    // The three do not depend on each other: one round trip instead of three before the overlay.
    const [, , monitor] = await Promise.all([this.deps.closeWindow(OVERLAY_LABEL).catch(() => {}), this.hideToolbar(), this.deps.primaryMonitor().catch(() => null)]);
    try {
      await this.deps.createWindow(OVERLAY_LABEL, overlayWindowOptions(mode, monitor));
      this.overlayOpen = true;
      // After the overlay, whose first frame must not wait for the editor's window.
      if (this.captureMode === "single") this.prepareEditor();
      // A window manager that guards against focus stealing may map a new window without focus, or
      // even under the focused one; the overlay needs both the top and the keyboard (Escape).
      await this.deps.focusWindow(OVERLAY_LABEL).catch(() => {});
    } catch (error) {
      console.error("Failed to open overlay:", error);
    } finally {
      await this.endCapture();
    }
  }

  private async overlayDestroyed(): Promise<void> {
    if (!this.overlayOpen) return;
    // Opening an overlay closes the one before; word of that one going may come after its
    // successor exists, and must not bring the toolbar back over the new selection.
    if (await this.deps.windowExists(OVERLAY_LABEL).catch(() => false)) return;
    this.overlayOpen = false;
    await this.showToolbarWhenIdle();
  }

  private async hideToolbar(): Promise<void> {
    mark("capture-toolbar-hiding");
    try {
      await this.deps.hideToolbar();
    } catch (error) {
      console.error("Failed to hide the toolbar:", error);
    }
    mark("capture-toolbar-hidden");
  }

  private async hideToolbarOffScreen(): Promise<void> {
    mark("capture-toolbar-hiding");
    try {
      await this.deps.hideToolbar(HIDE_BEFORE_CAPTURE_MS);
    } catch (error) {
      // Without word of when the window left the screen, give it the longest wait.
      console.error("Failed to hide the toolbar:", error);
      await this.deps.wait(HIDE_BEFORE_CAPTURE_MS);
    }
    mark("capture-toolbar-hidden");
  }

  private async endCapture(): Promise<void> {
    this.running--;
    await this.showToolbarWhenIdle();
  }

  private async showToolbarWhenIdle(): Promise<void> {
    if (this.running > 0 || this.overlayOpen) return;
    try {
      await this.deps.showToolbar();
    } catch (error) {
      console.error("Failed to show the toolbar:", error);
    }
  }
}
