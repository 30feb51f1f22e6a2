import { describe, expect, it } from "vitest";
import type { CaptureRecord, CaptureWithSync } from "../shared/commands";
import type { MediaItem } from "../shared/api";
import { SYNC_BADGES, buildItems, cloudItem, plural, sizeText, splitSyncListing, syncBadge, uploadFileName, visibleItems } from "./media_items";

function record(id: string, filepath: string, extra: Partial<CaptureRecord> = {}): CaptureRecord {
  return { id, filepath, thumbnail_path: null, width: 10, height: 5, created_at: "2026-01-05 10:00:00", uploaded_media_id: null, annotations_json: null, ...extra };
}

function media(id: string, extra: Partial<MediaItem> = {}): MediaItem {
  return { id, width: 640, height: 400, createdAt: "2026-01-05T10:00:00Z", sourceUrl: `https://cdn.test/u/${id}.png`, thumbnailUrl: "", storageUrl: "", ...extra };
}

describe("media items", () => {
  it("lists every local capture in the order loaded, then the cloud media in the service's order", () => {
    const items = buildItems([record("b", "/x/b.png"), record("a", "/x/a.png")], new Map(), [media("m2"), media("m1")]);
    expect(items.map((i) => [i.id, i.source])).toEqual([
      ["local-b", "local"],
      ["local-a", "local"],
      ["cloud-m2", "cloud"],
      ["cloud-m1", "cloud"],
    ]);
  });

  it.each([
    ["/home/u/shots/screen.png", "screen.png"],
    ["C:\\Users\\u\\shot.png", "shot.png"],
    ["/home/u/folder/", "capture"],
    ["", "capture"],
  ])("names the local capture at %j %j", (filepath, name) => {
    expect(buildItems([record("r", filepath)], new Map(), [])[0]?.fileName).toBe(name);
  });

  it.each([
    [{ sourceUrl: "https://cdn.test/a/b/holiday.jpg" }, "holiday.jpg"],
    [{ sourceUrl: "https://cdn.test/a/pic.png?sig=1/2#x" }, "pic.png"],
    [{ sourceUrl: "https://cdn.test/a/" }, "cloud-m7"],
    [{ sourceUrl: "" }, "cloud-m7"],
    [{ sourceUrl: undefined as unknown as string }, "cloud-m7"],
  ])("names the cloud media %j %j", (extra, name) => {
    expect(cloudItem(media("m7", extra)).fileName).toBe(name);
  });

  it("takes the cloud picture from the thumbnail, else the stored file, and sizes as 0 when missing", () => {
    const cases: [Partial<MediaItem>, string | null, number][] = [
      [{ thumbnailUrl: "https://t/1", storageUrl: "https://s/1" }, "https://t/1", 640],
      [{ thumbnailUrl: "", storageUrl: "https://s/1" }, "https://s/1", 640],
      [{ thumbnailUrl: "", storageUrl: "", width: undefined }, null, 0],
    ];
    for (const [extra, thumbnail, width] of cases) {
      const item = cloudItem(media("m", extra));
      expect([item.thumbnailUrl, item.width]).toEqual([thumbnail, width]);
    }
  });

  it("gives a local capture the sync map's state, else synced with a media id, else local", () => {
    const records = [record("q", "/q.png"), record("s", "/s.png", { uploaded_media_id: "m1" }), record("l", "/l.png"), record("f", "/f.png", { uploaded_media_id: "m2" })];
    const items = buildItems(
      records,
      new Map([
        ["q", "pending"],
        ["f", "failed"],
      ]),
      [],
    );
    expect(items.map((i) => i.syncStatus)).toEqual(["pending", "synced", "local", "failed"]);
  });

  it("splits the listing into bare records, the sync map and the reasons of failed syncs, which their items carry", () => {
    const listing: CaptureWithSync[] = [
      { ...record("a", "/a.png"), sync_status: "failed", sync_error: "boom" },
      { ...record("b", "/b.png"), sync_status: "pending", sync_error: "an earlier failure" },
      { ...record("c", "/c.png"), sync_status: "failed", sync_error: null },
    ];
    const { records, syncMap, syncErrors } = splitSyncListing(listing);
    expect(records).toEqual([record("a", "/a.png"), record("b", "/b.png"), record("c", "/c.png")]);
    expect([...syncMap]).toEqual([
      ["a", "failed"],
      ["b", "pending"],
      ["c", "failed"],
    ]);
    expect([...syncErrors]).toEqual([["a", "boom"]]);
    expect(buildItems(records, syncMap, [], syncErrors).map((i) => [i.syncStatus, i.syncError])).toEqual([
      ["failed", "boom"],
      ["pending", null],
      ["failed", null],
    ]);
  });
});

describe("filter and search", () => {
  const items = buildItems([record("1", "/s/screenshot-1.png"), record("2", "/s/capture-2.png"), record("3", "/s/Old SHOT.png")], new Map(), [
    media("m1", { sourceUrl: "https://c/screenshot-cloud.png" }),
    media("m2", { sourceUrl: "https://c/diagram.png" }),
  ]);
  const names = (filter: "all" | "local" | "cloud", search: string) => visibleItems(items, filter, search).map((i) => i.fileName);

  it.each([
    ["all", "", ["screenshot-1.png", "capture-2.png", "Old SHOT.png", "screenshot-cloud.png", "diagram.png"]],
    ["local", "", ["screenshot-1.png", "capture-2.png", "Old SHOT.png"]],
    ["cloud", "", ["screenshot-cloud.png", "diagram.png"]],
    ["all", "SHOT", ["screenshot-1.png", "Old SHOT.png", "screenshot-cloud.png"]],
    ["local", "shot-1", ["screenshot-1.png"]],
    ["cloud", "capture", []],
    ["all", ".PNG", ["screenshot-1.png", "capture-2.png", "Old SHOT.png", "screenshot-cloud.png", "diagram.png"]],
    ["all", "zzz", []],
  ] as const)("filter %s with search %j", (filter, search, expected) => {
    expect(names(filter, search)).toEqual(expected);
  });

  it("treats the search text literally, not as a pattern", () => {
    expect(visibleItems(buildItems([record("a", "/a(1).png"), record("b", "/ab.png")], new Map(), []), "all", "(1)").map((i) => i.fileName)).toEqual(["a(1).png"]);
    expect(visibleItems(buildItems([record("a", "/a.png")], new Map(), []), "all", ".*")).toEqual([]);
  });
});

describe("sync badges", () => {
  it.each([
    ["synced", "Synced", "Uploaded to Quorvix", "#22c55e40", "#86efac", "#22c55e", false],
    ["pending", "Syncing", "Waiting to sync to Quorvix", "#3b82f647", "#bfdbfe", "#3b82f6", true],
    ["failed", "Sync failed", "Last sync attempt failed — will retry", "#ef444440", "#fca5a5", "#ef4444", false],
    ["local", "Local only", "Only on this device", "#f59e0b38", "#fcd34d", "#f59e0b", false],
  ] as const)("%s reads %s", (status, text, title, background, color, dot, pulse) => {
    expect(syncBadge(status)).toEqual({ text, title, background, color, dot, pulse });
  });

  it("reads an unknown state as local only", () => {
    for (const status of ["uploading", "", null, "toString", "__proto__"]) expect(syncBadge(status)).toBe(SYNC_BADGES.local);
  });
});

describe("texts", () => {
  it.each([
    [0, "file", "0 files"],
    [1, "file", "1 file"],
    [2, "file", "2 files"],
    [1, "item", "1 item"],
    [21, "image", "21 images"],
  ])("plural(%i, %s) is %s", (n, word, text) => {
    expect(plural(n, word)).toBe(text);
  });

  it.each([
    [1920, 1080, "1920x1080"],
    [0, 1080, ""],
    [1920, 0, ""],
    [0, 0, ""],
  ])("size %ix%i reads %j", (w, h, text) => {
    expect(sizeText(w, h)).toBe(text);
  });

  it.each([
    ["/home/u/quorvix-1.png", "quorvix-1.png"],
    ["/home/u/dir/", "capture.png"],
  ])("uploads %s as %s", (path, name) => {
    expect(uploadFileName(path)).toBe(name);
  });
});
