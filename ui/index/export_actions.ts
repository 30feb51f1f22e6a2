// Sending the picture with its annotations out of the program: to a PNG file the user names, or to
// the clipboard. Nothing happens while there is nothing to render; a write that fails says so.
import { failureText } from "../shared/failure";
import type { ActionContext } from "./action_context";
import type { EditorRecord } from "./page";
import { dataUrlToBytes } from "./png_data";

const PNG_FILTER = { name: "PNG Image", extensions: ["png"] };

export async function exportToFile<R extends EditorRecord>(ctx: ActionContext<R>): Promise<void> {
  const { page, deps } = ctx;
  const result = page.exportComposite();
  if (!result) return;
  try {
    const path = await deps.saveFileDialog({ filters: [PNG_FILTER], defaultPath: `quorvix-capture-${deps.now()}.png` });
    if (!path) return;
    await deps.saveCaptureToFile(dataUrlToBytes(result.dataUrl), path);
    deps.toast("Saved!", "success");
  } catch (error) {
    deps.toast(`Export failed: ${failureText(error)}`, "error");
  }
}

export async function copyToClipboard<R extends EditorRecord>(ctx: ActionContext<R>): Promise<void> {
  const { page, deps } = ctx;
  const result = page.exportComposite();
  if (!result) return;
  try {
    await deps.copyImageToClipboard(dataUrlToBytes(result.dataUrl));
    deps.toast("Copied to clipboard!", "success");
  } catch (error) {
    deps.toast(`Copy failed: ${failureText(error)}`, "error");
  }
}
