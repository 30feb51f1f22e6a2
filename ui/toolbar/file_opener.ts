// Image files the command line or a file manager's "Open With" hands to the program: each becomes a
// history record as an import does, and opens in an editor of its own. The editors take their image
// from the core's single hand-off slot, so the files are opened one after the other, each once the
// editor before it has taken its image.
import { type ImportedFile, importRecord } from "../dashboard/import_records";
import type { CaptureRecord } from "../shared/commands";

/** How long one editor may take to pick up its image before the next file goes ahead anyway. */
export const TAKE_TIMEOUT_MS = 5000;
export const TAKE_POLL_MS = 100;

interface FileOpenerDeps {
  readFileBytes(filepath: string): Promise<Uint8Array>;
  imageSize(bytes: Uint8Array): Promise<{ width: number; height: number }>;
  getDeviceId(): Promise<string>;
  addCaptureRecord(record: CaptureRecord): Promise<unknown>;
  setPendingCapture(bytes: Uint8Array): Promise<unknown>;
  pendingCaptureWaiting(): Promise<boolean>;
  /** Opens the next editor on the capture in the slot; false when the window could not be opened. */
  openEditor(captureId: string | null): Promise<boolean>;
  now(): Date;
  wait(ms: number): Promise<void>;
}

/** The paths of an "open-files" payload; the core sends an array of absolute paths. */
export function pathsOfPayload(payload: unknown): string[] {
  if (!Array.isArray(payload)) return [];
  return payload.filter((path): path is string => typeof path === "string" && path.startsWith("/"));
}

export class FileOpener {
  /** Requests run one after the other, so two of them never share the slot. */
  private queue: Promise<void> = Promise.resolve();

  constructor(private readonly deps: FileOpenerDeps) {}

  attach(listen: (event: string, handler: (payload: unknown) => void) => unknown): void {
    listen("open-files", (payload) => void this.open(pathsOfPayload(payload)));
  }

  open(paths: readonly string[]): Promise<void> {
    this.queue = this.queue.then(() => this.openAll(paths));
    return this.queue;
  }

  private async openAll(paths: readonly string[]): Promise<void> {
    if (paths.length === 0) return;
    let deviceId: string;
    try {
      deviceId = await this.deps.getDeviceId();
    } catch (error) {
      console.error("Failed to open files:", error);
      return;
    }
    const startedMs = this.deps.now().getTime();
    let index = 0;
    for (const filepath of paths) {
      if (await this.openOne(filepath, deviceId, startedMs, index)) index++;
    }
  }

  private async openOne(filepath: string, deviceId: string, startedMs: number, index: number): Promise<boolean> {
    let bytes: Uint8Array;
    try {
      bytes = await this.deps.readFileBytes(filepath);
    } catch (error) {
      // The core checked the file when the request came; it changed since. The toolbar has no
      // room for a message, so the reason goes to the console.
      console.error(`Failed to open ${filepath}:`, error);
      return false;
    }
    const size = await this.deps.imageSize(bytes).catch(() => ({ width: 0, height: 0 }));
    const file: ImportedFile = { filepath, ...size };
    const record = importRecord("upload", deviceId, startedMs, index, file, this.deps.now());
    let captureId: string | null = record.id;
    try {
      await this.deps.addCaptureRecord(record);
    } catch (error) {
      // The editor still shows the image; it only has no history record to save into.
      console.error("Failed to import file:", error);
      captureId = null;
    }
    try {
      await this.deps.setPendingCapture(bytes);
    } catch (error) {
      console.error("Failed to hand the file to the editor:", error);
      return captureId !== null;
    }
    if (await this.deps.openEditor(captureId)) await this.untilTaken();
    return captureId !== null;
  }

  private async untilTaken(): Promise<void> {
    for (let waited = 0; waited < TAKE_TIMEOUT_MS; waited += TAKE_POLL_MS) {
      if (!(await this.deps.pendingCaptureWaiting().catch(() => false))) return;
      await this.deps.wait(TAKE_POLL_MS);
    }
  }
}
