import { describe, expect, it, vi } from "vitest";
import type { CaptureRecord } from "../shared/commands";
import { importRecord, writeImportRecords } from "./import_records";

const NOW = new Date("2026-01-05T10:20:30.456Z");

describe("import records", () => {
  it.each([
    ["upload", "upload-dev-1767608430456-3"],
    ["import", "import-dev-1767608430456-3"],
  ] as const)("a %s record points at the file where it lies", (kind, id) => {
    expect(importRecord(kind, "dev", NOW.getTime(), 3, { filepath: "/p/a.png", width: 7, height: 5 }, NOW)).toEqual({
      id,
      filepath: "/p/a.png",
      thumbnail_path: null,
      width: 7,
      height: 5,
      created_at: "2026-01-05T10:20:30.456Z",
      uploaded_media_id: null,
      annotations_json: null,
    });
  });

  it("numbers only the records written, skips failures, and reports every file", async () => {
    const written: CaptureRecord[] = [];
    const report = vi.fn();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const files = ["/a.png", "/bad.png", "/c.png"].map((filepath) => ({ filepath, width: 0, height: 0 }));
    const outcome = await writeImportRecords("import", "dev", files, {
      addRecord: async (record) => {
        if (record.filepath === "/bad.png") throw "Failed to insert record: UNIQUE constraint failed";
        written.push(record);
      },
      now: () => NOW,
      failure: "Failed to import image:",
      report,
    });
    expect(outcome).toEqual({ written: 2 });
    expect(written.map((r) => [r.id, r.filepath])).toEqual([
      ["import-dev-1767608430456-0", "/a.png"],
      ["import-dev-1767608430456-1", "/c.png"],
    ]);
    expect(report.mock.calls).toEqual([
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
    expect(error).toHaveBeenCalledWith("Failed to import image:", "Failed to insert record: UNIQUE constraint failed");
    error.mockRestore();
  });
});
