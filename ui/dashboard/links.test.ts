// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { editorWindowFor } from "./editor_opener";
import { collectionUrl, shareUrl } from "./links";

describe("addresses", () => {
  it.each([
    ["c-123", "https://q.test/collection/c-123", "https://q.test/s/c-123"],
    ["../../admin", "https://q.test/collection/..%2F..%2Fadmin", "https://q.test/s/..%2F..%2Fadmin"],
    ["a?b#c", "https://q.test/collection/a%3Fb%23c", "https://q.test/s/a%3Fb%23c"],
  ])("collection %j opens and shares under the service's own paths", (key, page, share) => {
    expect([collectionUrl("https://q.test", key), shareUrl("https://q.test", key)]).toEqual([page, share]);
  });

  it.each([
    ["abc-1", "index.html?captureId=abc-1"],
    ["upload-dev-1-0", "index.html?captureId=upload-dev-1-0"],
    ["a&mode=multi", "index.html?captureId=a%26mode%3Dmulti"],
    [null, "index.html"],
  ])("an editor for capture %j opens %s", (id, url) => {
    expect(editorWindowFor(id, 1767608430456)).toEqual({
      label: "editor-1767608430456",
      options: { url, title: "Quorvix -- Annotate", width: 900, height: 700, center: true, ownWebProcess: true },
    });
  });
});
