import { describe, expect, it } from "vitest";
import { cropArea, shiftedInto } from "./annotation_paint/crop";
import { coveredPixels } from "./annotation_paint/paint";
import { redactionBlock } from "./annotation_paint/redaction";
import { needsBurnIn, parseRecords, pictureForService } from "./burn_in";

const record = (type: string, props: Record<string, unknown> = {}) => ({ id: `${type}-1`, type, props, createdAt: "2026-01-05T00:00:00.000Z" });

describe("the picture sent to the service", () => {
  it("sends the capture's own bytes untouched and every layer when the service draws them all", async () => {
    const png = new Uint8Array([137, 80, 78, 71, 1, 2, 3]);
    const doc = [record("arrow"), record("rect"), record("text")];
    const sent = await pictureForService(png, doc);
    expect(sent.png).toBe(png);
    expect(sent.layers).toEqual(doc);
  });

  it("keeps types it does not know out of the layers and out of the pixels", async () => {
    const png = new Uint8Array([1]);
    const sent = await pictureForService(png, JSON.stringify([record("ellipse"), record("arrow")]));
    expect(sent.png).toBe(png);
    expect(sent.layers.map((r) => r.type)).toEqual(["arrow"]);
  });

  it.each([
    [[record("redact")], true],
    [[record("highlight")], true],
    [[record("step")], true],
    [[record("arrow"), record("text")], false],
    [[], false],
  ])("%j needs burning in: %s", (doc, expected) => {
    expect(needsBurnIn(doc)).toBe(expected);
  });

  it("refuses to send a redacted capture it cannot decode, rather than send it bare", async () => {
    await expect(pictureForService(new Uint8Array([1, 2, 3]), [record("redact", { x: 0, y: 0, width: 5, height: 5 })])).rejects.toThrow("Could not read capture");
  });

  it.each([
    ["absent", null, []],
    ["not JSON", "{", []],
    ["not an array", '{"type":"arrow"}', []],
    ["with a non-object entry", '[1,{"type":"arrow"}]', [{ type: "arrow" }]],
  ])("reads a stored document that is %s", (_, json, expected) => {
    expect(parseRecords(json)).toEqual(expected);
  });
});

describe("the pixels a redaction covers", () => {
  it.each([
    ["whole pixels", { x: 10, y: 20, width: 30, height: 40 }, { x: 10, y: 20, width: 30, height: 40 }],
    ["every pixel touched at its edges", { x: 10.5, y: 20.2, width: 30, height: 40 }, { x: 10, y: 20, width: 31, height: 41 }],
    ["clipped to the capture", { x: -5, y: 90, width: 20, height: 50 }, { x: 0, y: 90, width: 15, height: 10 }],
    ["nothing outside the capture", { x: 200, y: 0, width: 20, height: 20 }, null],
    ["nothing when empty", { x: 5, y: 5, width: 0, height: 10 }, null],
  ])("%s", (_, props, expected) => {
    expect(coveredPixels(props, { width: 100, height: 100 })).toEqual(expected);
  });

  it.each([
    [{ width: 400, height: 300 }, 12],
    [{ width: 2880, height: 1800 }, 24],
    [{ width: 7680, height: 4320 }, 64],
  ])("pixelates a %o capture in blocks of %s pixels", (image, block) => {
    expect(redactionBlock(image)).toBe(block);
  });
});

describe("the crop", () => {
  const image = { width: 100, height: 80 };
  it.each([
    ["no crop", [record("arrow")], null],
    ["a crop", [record("crop", { x: 10, y: 20, width: 30, height: 40 })], { x: 10, y: 20, width: 30, height: 40 }],
    ["the last of two", [record("crop", { x: 0, y: 0, width: 5, height: 5 }), record("crop", { x: 1, y: 2, width: 3, height: 4 })], { x: 1, y: 2, width: 3, height: 4 }],
    ["one covering the whole capture", [record("crop", { x: -5, y: -5, width: 200, height: 200 })], null],
    ["one outside the capture", [record("crop", { x: 500, y: 0, width: 5, height: 5 })], null],
  ])("with %s keeps %j", (_, doc, expected) => {
    expect(cropArea(doc, image)).toEqual(expected);
  });

  it("moves a layer into the cut picture and keeps its other keys", () => {
    const arrow = record("arrow", { x: 50, y: 60, points: [0, 0, 5, 5], stroke: "#ff0000" });
    expect(shiftedInto(arrow, { x: 10, y: 20, width: 30, height: 40 }).props).toEqual({ x: 40, y: 40, points: [0, 0, 5, 5], stroke: "#ff0000" });
  });
});
