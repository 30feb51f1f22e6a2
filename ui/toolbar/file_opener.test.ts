import { describe, expect, it, vi } from "vitest";
import type { CaptureRecord } from "../shared/commands";
import { FileOpener, TAKE_POLL_MS, TAKE_TIMEOUT_MS, pathsOfPayload } from "./file_opener";

/**
 * An opener over a fake core whose slot is taken by each new editor after `takeAfterPolls` polls
 * (never when null). `order` logs the steps that must stay in order.
 */
function setup({ takeAfterPolls = 1 as number | null, unreadable = new Set<string>(), failRecords = false } = {}) {
  const order: string[] = [];
  let slot: string | null = null;
  let polls = 0;
  const files = new Map([
    ["/p/a.png", new Uint8Array([1])],
    ["/p/b.png", new Uint8Array([2])],
  ]);
  const deps = {
    readFileBytes: vi.fn(async (path: string) => {
      const bytes = files.get(path);
      if (!bytes || unreadable.has(path)) throw `Failed to read file ${path}: No such file or directory`;
      return bytes;
    }),
    imageSize: vi.fn(async (bytes: Uint8Array) => ({ width: 10 * bytes[0]!, height: 5 })),
    getDeviceId: vi.fn(async () => "dev"),
    addCaptureRecord: vi.fn(async (record: CaptureRecord) => {
      if (failRecords) throw "database is locked";
      order.push(`record ${record.id} ${record.filepath} ${record.width}x${record.height}`);
    }),
    setPendingCapture: vi.fn(async (bytes: Uint8Array) => {
      order.push(`slot ${bytes[0]}`);
      slot = String(bytes[0]);
      polls = 0;
    }),
    pendingCaptureWaiting: vi.fn(async () => {
      if (slot !== null && takeAfterPolls !== null && polls++ >= takeAfterPolls) {
        order.push(`taken ${slot}`);
        slot = null;
      }
      return slot !== null;
    }),
    openEditor: vi.fn(async (captureId: string | null) => {
      order.push(`editor ${captureId}`);
      return true;
    }),
    now: () => new Date(1700000000000),
    wait: vi.fn(async (_ms: number) => {}),
  };
  return { opener: new FileOpener(deps), deps, order };
}

describe("FileOpener", () => {
  it("records each file as an import and opens it once the editor before has taken its image", async () => {
    const { opener, order } = setup();
    await opener.open(["/p/a.png", "/p/b.png"]);
    expect(order).toEqual([
      "record upload-dev-1700000000000-0 /p/a.png 10x5",
      "slot 1",
      "editor upload-dev-1700000000000-0",
      "taken 1",
      "record upload-dev-1700000000000-1 /p/b.png 20x5",
      "slot 2",
      "editor upload-dev-1700000000000-1",
      "taken 2",
    ]);
  });

  it("skips a file that cannot be read and keeps the numbering without a gap", async () => {
    const { opener, order } = setup({ unreadable: new Set(["/p/a.png"]) });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await opener.open(["/p/a.png", "/p/b.png"]);
    expect(order[0]).toBe("record upload-dev-1700000000000-0 /p/b.png 20x5");
  });

  it("still shows the image when its record cannot be written", async () => {
    const { opener, order } = setup({ failRecords: true });
    await opener.open(["/p/a.png"]);
    expect(order).toEqual(["slot 1", "editor null", "taken 1"]);
  });

  it("goes on after a bounded wait when an editor never takes its image", async () => {
    const { opener, deps, order } = setup({ takeAfterPolls: null });
    await opener.open(["/p/a.png", "/p/b.png"]);
    expect(order.filter((step) => step.startsWith("editor"))).toHaveLength(2);
    expect(deps.wait.mock.calls.length).toBe(2 * (TAKE_TIMEOUT_MS / TAKE_POLL_MS));
  });

  it("runs two requests one after the other", async () => {
    const { opener, order } = setup();
    await Promise.all([opener.open(["/p/a.png"]), opener.open(["/p/b.png"])]);
    expect(order.filter((step) => !step.startsWith("record"))).toEqual([
      "slot 1",
      "editor upload-dev-1700000000000-0",
      "taken 1",
      "slot 2",
      "editor upload-dev-1700000000000-0",
      "taken 2",
    ]);
  });

  it.each([
    [
      ["/a.png", "rel.png", 3, null, "/b.png"],
      ["/a.png", "/b.png"],
    ],
    ["/a.png", []],
    [null, []],
  ])("takes only absolute paths from the payload %j", (payload, paths) => {
    expect(pathsOfPayload(payload)).toEqual(paths);
  });
});
