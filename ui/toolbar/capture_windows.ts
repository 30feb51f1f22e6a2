// The windows the capture controller opens, with their pages, titles and sizes, and the texts of
// its permission dialog.
import { editorWindowOptions } from "../shared/editor_window";
import type { OverlayMode } from "../shared/overlay_mode";
import type { Monitor, WindowOptions } from "../shared/shell";

export type { OverlayMode };

export const OVERLAY_LABEL = "overlay";

/** Used when the primary monitor cannot be read. */
const FALLBACK_MONITOR: Monitor = { x: 0, y: 0, width: 1920, height: 1080, scaleFactor: 1 };

export function editorWindow(counter: number, captureId: string | null): { label: string; options: WindowOptions } {
  return { label: `editor-${counter}`, options: editorWindowOptions(captureId, "Quorvix — Annotate") };
}

export function multiEditorWindow(counter: number, count: number): { label: string; options: WindowOptions } {
  return {
    label: `multi-editor-${counter}`,
    options: { url: "index.html?mode=multi", title: `Quorvix — ${count} Images`, width: 1100, height: 800, center: true, ownWebProcess: true },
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

/** Why the core could not read the screen at start, as it says in "screen-permission-denied". */
type ScreenRefusal = "display" | "wayland";

export function screenRefusalOf(payload: unknown): ScreenRefusal {
  const reason = typeof payload === "object" && payload !== null ? (payload as { reason?: unknown }).reason : undefined;
  return reason === "wayland" ? "wayland" : "display";
}

/** What is wrong on this desktop and what the user can do about it, in words true for Linux. */
export const PERMISSION_MESSAGES: Readonly<Record<ScreenRefusal, string>> = {
  display: [
    "Quorvix could not read the screen: the X display refused to hand out its pixels.",
    "",
    'This can happen when Quorvix is an untrusted client of the display (as with "ssh -X") or when a security policy of the display forbids reading the screen.',
    "",
    "Start Quorvix from within your desktop session, then try again.",
  ].join("\n"),
  wayland: [
    "Quorvix could not read the screen: this is a Wayland session, where programs may not read the screen directly.",
    "",
    "Screenshots there go through the desktop's screenshot portal: make sure xdg-desktop-portal and the portal of your desktop (xdg-desktop-portal-gnome, -kde or -wlr) are installed.",
    "",
    'Or log in to an X11 session instead (for example "GNOME on Xorg" at the login screen), then restart Quorvix.',
  ].join("\n"),
};
