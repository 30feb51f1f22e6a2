// Bringing image files into the history: files chosen one by one, or every image below a folder.
import { addCaptureRecord, cancelFolderScan, getDeviceId, scanFolder } from "../shared/commands";
import { openFileDialog } from "../shared/api";
import { showToast } from "../shared/toast";
import { type ImportKind, type ImportedFile, writeImportRecords } from "./import_records";
import { plural } from "./media_items";
import { endProgress, progressReporter, reportCancellable } from "./progress";

const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "bmp", "webp"];

/** The media library and the overview title the dialog and name the failure differently. */
interface FileImportPlace {
  dialogTitle: string;
  failure: string;
}

export const MEDIA_FILE_IMPORT: FileImportPlace = { dialogTitle: "Select images to upload", failure: "File import failed:" };
export const OVERVIEW_FILE_IMPORT: FileImportPlace = { dialogTitle: "Select images to import", failure: "File upload failed:" };

function chosenPaths(chosen: string | string[] | null): string[] {
  if (chosen === null) return [];
  return (Array.isArray(chosen) ? chosen : [chosen]).filter((path) => typeof path === "string" && path !== "");
}

async function writeRecords(kind: ImportKind, files: readonly ImportedFile[], failure: string): Promise<number> {
  const deviceId = await getDeviceId();
  const { written } = await writeImportRecords(kind, deviceId, files, {
    addRecord: addCaptureRecord,
    now: () => new Date(),
    failure,
    report: progressReporter("Importing"),
  });
  return written;
}

/** Asks for image files and records each; `reload` refreshes the page that asked. */
export async function importFiles(place: FileImportPlace, reload: () => Promise<void>): Promise<void> {
  try {
    const paths = chosenPaths(await openFileDialog({ title: place.dialogTitle, multiple: true, filters: [{ name: "Images", extensions: IMAGE_EXTENSIONS }] }));
    if (paths.length === 0) return;
    const files = paths.map((filepath) => ({ filepath, width: 0, height: 0 }));
    const written = await writeRecords("upload", files, "Failed to import file:");
    endProgress();
    if (written > 0) {
      showToast(`Imported ${plural(written, "file")}`);
      await reload();
    }
  } catch (error) {
    console.error(place.failure, error);
    showToast("Failed to import files", "error");
  } finally {
    endProgress();
  }
}

/** Whether a scan failed because the user cancelled it (the core's "Scan of {folder} cancelled"). */
export function isCancelledScan(error: unknown): boolean {
  return typeof error === "string" && error.startsWith("Scan of ") && error.endsWith(" cancelled");
}

/** Asks for a folder and records every image found below it; `reload` refreshes the current page. */
export async function importFolder(reload: () => Promise<void>): Promise<void> {
  try {
    const [folder] = chosenPaths(await openFileDialog({ title: "Select folder to import", directory: true, multiple: false }));
    if (folder === undefined) return;
    showToast("Scanning folder for images...");
    // A folder of many thousands of files takes a while: the line stays up with a way out.
    reportCancellable("Scanning folder for images…", () => void cancelFolderScan().catch(() => undefined));
    let images;
    try {
      images = await scanFolder(folder);
    } catch (error) {
      if (isCancelledScan(error)) {
        showToast("Folder import cancelled");
        return;
      }
      throw error;
    }
    endProgress();
    if (images.length === 0) {
      showToast("No images found in the selected folder");
      return;
    }
    const written = await writeRecords("import", images, "Failed to import image:");
    endProgress();
    showToast(`Imported ${plural(written, "image")}`);
    await reload();
  } catch (error) {
    console.error("Folder import failed:", error);
    showToast("Failed to import folder", "error");
  } finally {
    endProgress();
  }
}
