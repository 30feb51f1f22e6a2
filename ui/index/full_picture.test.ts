import { describe, expect, it } from "vitest";
import { copyOutdated, copyScaleFor, fullPictureNeeded, type PictureUse, showsMoreThanCopy } from "./full_picture";

/** A fitted capture shown at 0.3125 (2880 pixels in 900 points) from a copy made at that fit. */
const fitted: PictureUse = { shown: 0.3125, copy: 0.3125, zoomed: false, rendering: false, paintsFromPixels: false };

describe("when the full picture is needed", () => {
  it.each<[string, Partial<PictureUse>, boolean]>([
    ["a fitted capture drawn from its copy", {}, false],
    ["a capture zoomed out below its copy", { shown: 0.25, zoomed: true }, false],
    ["a capture zoomed back to the copy's scale", { shown: 0.3125, zoomed: true }, false],
    ["a capture smaller than the window, shown 1:1 from a copy at its own size", { shown: 1, copy: 1 }, false],
    ["a capture zoomed in above its copy", { shown: 0.390625, zoomed: true }, true],
    ["a small capture zoomed to 200 %: its copy holds every pixel already", { shown: 2, copy: 1, zoomed: true }, false],
    ["a rendering at the capture's size", { rendering: true }, true],
    ["a document with a kind painted from the pixels", { paintsFromPixels: true }, true],
    ["a window made larger: the copy is made again at the new fit", { shown: 0.4 }, true],
    ["a window made smaller: the copy is made again at the new fit", { shown: 0.25 }, true],
    ["a capture with no copy yet", { copy: 0 }, true],
  ])("%s: %s", (_, change, needed) => {
    expect(fullPictureNeeded({ ...fitted, ...change })).toBe(needed);
  });

  it("takes scales that differ only by the rounding of their divisions for the same", () => {
    const shown = 900 / 2880;
    expect(fullPictureNeeded({ ...fitted, shown: shown * (1 + 1e-12), copy: shown })).toBe(false);
  });
});

describe("the copy", () => {
  it.each([
    [0.3125, 0.3125],
    [1, 1],
    [2.5, 1],
  ])("for a capture shown at %s is made at %s: never larger than the capture", (shown, scale) => {
    expect(copyScaleFor(shown)).toBe(scale);
  });

  it.each<[string, Partial<PictureUse>, boolean, boolean]>([
    ["at the fit", {}, false, false],
    ["fitted again larger", { shown: 0.5 }, true, true],
    ["fitted again smaller", { shown: 0.2 }, true, false],
    ["zoomed in", { shown: 0.5, zoomed: true }, false, true],
    ["zoomed out", { shown: 0.2, zoomed: true }, false, false],
  ])("%s: outdated %s, shows less than the stage %s", (_, change, outdated, less) => {
    const use = { ...fitted, ...change };
    expect(copyOutdated(use)).toBe(outdated);
    expect(showsMoreThanCopy(use)).toBe(less);
  });
});
