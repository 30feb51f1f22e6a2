// History records for image files the user brings in: the files stay where they are, the history
// only points at them.
import type { CaptureRecord } from "../shared/commands";

/** "upload" for files chosen one by one, "import" for the images of a folder. */
export type ImportKind = "upload" | "import";

export interface ImportedFile {
  filepath: string;
  width: number;
  height: number;
}

/** "{kind}-{device id}-{ms}-{index}": unique per device, import and position within the import. */
function importRecordId(kind: ImportKind, deviceId: string, startedMs: number, index: number): string {
  return `${kind}-${deviceId}-${startedMs}-${index}`;
}

export function importRecord(kind: ImportKind, deviceId: string, startedMs: number, index: number, file: ImportedFile, now: Date): CaptureRecord {
  return {
    id: importRecordId(kind, deviceId, startedMs, index),
    filepath: file.filepath,
    thumbnail_path: null,
    width: file.width,
    height: file.height,
    created_at: now.toISOString(),
    uploaded_media_id: null,
    annotations_json: null,
  };
}

interface ImportOutcome {
  written: number;
}

/**
 * Writes one record per file, one after the other; {index} counts only the records written, so a
 * failed file leaves no gap. `report` hears after every file how far the import is.
 */
export async function writeImportRecords(
  kind: ImportKind,
  deviceId: string,
  files: readonly ImportedFile[],
  deps: {
    addRecord(record: CaptureRecord): Promise<unknown>;
    now(): Date;
    failure: string;
    report?(done: number, total: number): void;
  },
): Promise<ImportOutcome> {
  const startedMs = deps.now().getTime();
  let written = 0;
  for (const [done, file] of files.entries()) {
    try {
      await deps.addRecord(importRecord(kind, deviceId, startedMs, written, file, deps.now()));
      written++;
    } catch (error) {
      console.error(deps.failure, error);
    }
    deps.report?.(done + 1, files.length);
  }
  return { written };
}
