// The editor window that shows one capture, as every page that opens one creates it.
import type { WindowOptions } from "./shell";

/** How long an editor started for a card the pointer came onto waits for the click. */
export const EDITOR_HOVER_WAIT_MS = 5000;

/** The editor page for a stored capture (its record id) or for the capture waiting in the core. */
export function editorWindowOptions(captureId: string | null, title: string): WindowOptions {
  return {
    url: captureId === null ? "index.html" : `index.html?captureId=${encodeURIComponent(captureId)}`,
    title,
    width: 900,
    height: 700,
    center: true,
    // An editor holds a capture of many megabytes: in a process of its own, all of it goes back
    // when the window closes.
    ownWebProcess: true,
  };
}
