// The windows the capture controller opens, with their pages, titles and sizes, and the texts of
// its permission dialog.
import { editorWindowOptions } from "../shared/editor_window";
import type { Monitor, WindowOptions } from "../shared/shell";

export type OverlayMode = "region" | "freeform";

export const OVERLAY_LABEL = "overlay";

/** Used when the primary monitor cannot be read. */
const FALLBACK_MONITOR: Monitor = { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 1 };

export function editorWindow(counter: number, captureId: string | null): { label: string; options: WindowOptions } {
  return { label: `editor-${counter}`, options: editorWindowOptions(captureId, "Quorvix — Annotate") };
}

export function multiEditorWindow(counter: number, count: number): { label: string; options: WindowOptions } {
  return {
    label: `multi-editor-${counter}`,
    options: { url: "index.html?mode=multi", title: `Quorvix — ${count} Images`, width: 1100, height: 800, center: true },
  };
}

/** The overlay covers the primary monitor; the shell places windows in logical points. */
export function overlayWindowOptions(mode: OverlayMode, monitor: Monitor | null): WindowOptions {
  const screen = monitor ?? FALLBACK_MONITOR;
  const scale = screen.scaleFactor > 0 ? screen.scaleFactor : 1;
  return {
    url: `overlay.html?mode=${mode}`,
    x: screen.x / scale,
    y: screen.y / scale,
    width: screen.width / scale,
    height: screen.height / scale,
    transparent: true,
    decorations: false,
    alwaysOnTop: true,
    skipTaskbar: true,
    resizable: false,
    focus: true,
  };
}

export const PERMISSION_TITLE = "Screen Recording Permission Required";

export const PERMISSION_MESSAGE = [
  "Quorvix needs Screen Recording access to capture your screen.",
  "",
  "System Settings will now open — enable Quorvix in the Screen Recording list, then restart the app.",
  "",
  "If Quorvix is listed but still captures only the wallpaper, run this in Terminal and restart:",
  "  tccutil reset ScreenCapture com.quorvix.vidirir",
].join("\n");
