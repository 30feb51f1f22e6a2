// Sending the picture with its annotations out of the program: to a PNG file the user names, or to
// the clipboard. Nothing happens while there is nothing to render; a write that fails says so. The
// rendered picture is the page's largest passing allocation, so it is given back once sent.
import { releaseBytes } from "../shared/bytes";
import { failureText } from "../shared/failure";
import type { ActionContext } from "./action_context";
import type { EditorRecord } from "./page";

const PNG_FILTER = { name: "PNG Image", extensions: ["png"] };

export async function exportToFile<R extends EditorRecord>(ctx: ActionContext<R>): Promise<void> {
  const { page, deps } = ctx;
  let png: Uint8Array | null = null;
  try {
    png = (await page.exportComposite())?.png ?? null;
    if (!png) return;
    const path = await deps.saveFileDialog({ filters: [PNG_FILTER], defaultPath: `quorvix-capture-${deps.now()}.png` });
    if (!path) return;
    await deps.saveCaptureToFile(png, path);
    deps.toast("Saved!", "success");
  } catch (error) {
    deps.toast(`Export failed: ${failureText(error)}`, "error");
  } finally {
    if (png) releaseBytes(png);
  }
}

export async function copyToClipboard<R extends EditorRecord>(ctx: ActionContext<R>): Promise<void> {
  const { page, deps } = ctx;
  let png: Uint8Array | null = null;
  try {
    png = (await page.exportComposite())?.png ?? null;
    if (!png) return;
    await deps.copyImageToClipboard(png);
    deps.toast("Copied to clipboard!", "success");
  } catch (error) {
    deps.toast(`Copy failed: ${failureText(error)}`, "error");
  } finally {
    if (png) releaseBytes(png);
  }
}
