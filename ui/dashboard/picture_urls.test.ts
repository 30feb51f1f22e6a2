import { resolveObjectURL } from "node:buffer";
import { describe, expect, it } from "vitest";
import { DATA_URL_MAX_BYTES, pictureUrl, releasePictureUrl } from "./picture_urls";

describe("picture URLs", () => {
  it("shows a thumbnail through a data URL of its exact bytes, larger chunks included", async () => {
    for (const length of [0, 3, 0x8000 + 5, DATA_URL_MAX_BYTES]) {
      const bytes = new Uint8Array(length).map((_, i) => (i * 31) & 255);
      const url = pictureUrl(bytes);
      expect(url.startsWith("data:image/png;base64,")).toBe(true);
      expect(Buffer.from(await (await fetch(url)).arrayBuffer()).equals(bytes)).toBe(true);
    }
  });

  it("keeps a whole file an object URL, which its release revokes", () => {
    const url = pictureUrl(new Uint8Array(DATA_URL_MAX_BYTES + 1));
    expect(url.startsWith("blob:")).toBe(true);
    expect(resolveObjectURL(url)?.size).toBe(DATA_URL_MAX_BYTES + 1);
    releasePictureUrl(url);
    expect(resolveObjectURL(url)).toBeUndefined();
  });
});
