import { describe, expect, it } from "vitest";
import { dataUrlToBytes } from "./png_data";

describe("bytes of PNG data", () => {
  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", [137, 80, 78, 71, 13, 10, 26, 10]],
    ["data:image/png;base64,", []],
    ["data:;base64,/w==", [255]],
  ])("reads %s", (url, bytes) => {
    expect(Array.from(dataUrlToBytes(url))).toEqual(bytes);
  });

  it.each(["", "data:,", "blob:quorvix-app://localhost/1234", "data:image/png,plain"])("refuses %o, so nothing unreadable is stored", (url) => {
    expect(() => dataUrlToBytes(url)).toThrow("Could not read capture");
  });
});
