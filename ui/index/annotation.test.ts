import { describe, expect, it } from "vitest";
import {
  type Annotation,
  isLongEnoughDrag,
  makeAnnotationId,
  parseAnnotationDocument,
  readMoveBack,
  readResizeBack,
  recordFromDrag,
  serializeDocument,
  textRecordAt,
} from "./annotation";

const NOW = Date.UTC(2026, 0, 5, 9, 30, 15, 42);
const red = { color: "#ff0000", strokeWidth: 2 };

describe("annotation ids and times", () => {
  it("are ann_{ms}_{counter}, distinct within one millisecond and counting up by one", () => {
    const a = makeAnnotationId(NOW);
    const b = makeAnnotationId(NOW);
    const [, msA, nA] = /^ann_(\d+)_(\d+)$/.exec(a)!;
    const [, msB, nB] = /^ann_(\d+)_(\d+)$/.exec(b)!;
    expect(msA).toBe(String(NOW));
    expect(msB).toBe(String(NOW));
    expect(Number(nB)).toBe(Number(nA) + 1);
  });

  it("stamp records in ISO 8601 UTC with milliseconds", () => {
    expect(textRecordAt({ x: 0, y: 0 }, 1, "#00ff00", NOW).createdAt).toBe("2026-01-05T09:30:15.042Z");
  });
});

describe("parseAnnotationDocument", () => {
  it.each([
    ["absent", null],
    ["undefined", undefined],
    ["empty text", ""],
    ["not JSON", "[{"],
    ["an object", '{"layers":[]}'],
    ["a number", "42"],
    ["a JSON string", '"[]"'],
  ])("gives an empty document for %s", (_, json) => {
    expect(parseAnnotationDocument(json)).toEqual([]);
  });

  it("keeps records in order, unknown types included, and drops entries that are not records", () => {
    const doc = parseAnnotationDocument('[{"id":"a","type":"rect","props":{}},5,null,[1],{"id":"b","type":"star"}]');
    expect(doc.map((r) => r.id)).toEqual(["a", "b"]);
  });

  it("writes the document with no whitespace", () => {
    const record: Annotation = { id: "a", type: "text", props: { x: 1, text: "hi" }, createdAt: "t" };
    expect(serializeDocument([record])).toBe('[{"id":"a","type":"text","props":{"x":1,"text":"hi"},"createdAt":"t"}]');
  });
});

describe("the drag threshold", () => {
  it.each([
    [11, 11, false],
    [-11, 11.9, false],
    [12, 0, true],
    [0, -12, true],
    [30, 2, true],
  ])("a drag of %s, %s points creates something: %s", (dx, dy, expected) => {
    expect(isLongEnoughDrag({ x: 100, y: 100 }, { x: 100 + dx, y: 100 + dy })).toBe(expected);
  });
});

describe("recordFromDrag at fit scales 2 and 0.3125", () => {
  it.each([2, 0.3125])("an arrow starts at the press and points to the release (s = %s)", (s) => {
    const r = recordFromDrag("arrow", { x: 40, y: 50 }, { x: 10, y: 80 }, s, red, NOW);
    expect(r.type).toBe("arrow");
    expect(Object.keys(r)).toEqual(["id", "type", "props", "createdAt"]);
    expect(Object.keys(r.props)).toEqual(["x", "y", "points", "stroke", "strokeWidth"]);
    expect(r.props).toEqual({ x: 40 / s, y: 50 / s, points: [0, 0, -30 / s, 30 / s], stroke: "#ff0000", strokeWidth: 2 });
  });

  it.each([2, 0.3125])("a drag 30 right and 2 down gives a rect 30/s by 2/s (s = %s)", (s) => {
    const r = recordFromDrag("rect", { x: 100, y: 60 }, { x: 130, y: 62 }, s, { color: "#12ab34", strokeWidth: 3 }, NOW);
    expect(Object.keys(r.props)).toEqual(["x", "y", "width", "height", "stroke", "strokeWidth"]);
    expect(r.props).toEqual({ x: 100 / s, y: 60 / s, width: 30 / s, height: 2 / s, stroke: "#12ab34", strokeWidth: 3 });
  });

  it("a rect dragged up and left starts at the release point with positive size", () => {
    const r = recordFromDrag("rect", { x: 100, y: 100 }, { x: 40, y: 20 }, 2, red, NOW);
    expect(r.props).toMatchObject({ x: 20, y: 10, width: 30, height: 40 });
  });

  it("keeps the stroke width in capture pixels whatever the scale", () => {
    expect(recordFromDrag("arrow", { x: 0, y: 0 }, { x: 50, y: 0 }, 0.3125, { color: "#ff0000", strokeWidth: 4 }).props.strokeWidth).toBe(4);
  });

  it.each([2, 0.3125])("a text click is stored in capture pixels with the default size (s = %s)", (s) => {
    const r = textRecordAt({ x: 64, y: 32 }, s, "#0000ff", NOW);
    expect(Object.keys(r.props)).toEqual(["x", "y", "text", "fill", "fontSize"]);
    expect(r.props).toEqual({ x: 64 / s, y: 32 / s, text: "Type here", fill: "#0000ff", fontSize: 20 });
  });
});

describe("reading a shape back into its record", () => {
  const rect: Annotation = {
    id: "r",
    type: "rect",
    props: { x: 10, y: 20, width: 40, height: 30, stroke: "#ff0000", strokeWidth: 2 },
    createdAt: "t",
  };
  const still = { rotation: 0, scaleX: 1, scaleY: 1 };

  it.each([2, 0.3125])("a resized rect stores its new size, at least 5 pixels a side (s = %s)", (s) => {
    const wide = readResizeBack(rect, { ...still, x: 10 * s, y: 20 * s, width: 40 * s, height: 30 * s, scaleX: 2 }, s);
    expect(wide.props.width).toBeCloseTo(80);
    expect(wide.props.height).toBeCloseTo(30);
    const thin = readResizeBack(rect, { ...still, x: 0, y: 0, width: 40 * s, height: 30 * s, scaleX: 2 / 40, scaleY: 1 }, s);
    expect(thin.props.width).toBe(5);
  });

  it.each([2, 0.3125])("a shrunk text stores a font size of at least 8 (s = %s)", (s) => {
    const text: Annotation = { id: "t", type: "text", props: { x: 0, y: 0, text: "a", fill: "#ff0000", fontSize: 20 }, createdAt: "t" };
    const small = readResizeBack(text, { ...still, x: 0, y: 0, fontSize: 20 * s, scaleY: 0.2 }, s);
    expect(small.props.fontSize).toBe(8);
    const big = readResizeBack(text, { ...still, x: 0, y: 0, fontSize: 20 * s, scaleX: 3, scaleY: 1.5 }, s);
    expect(big.props.fontSize).toBeCloseTo(30);
  });

  it("replaces moved keys in place and adds rotation at the end", () => {
    const moved = readResizeBack(rect, { ...still, x: 30, y: 50, width: 80, height: 60 }, 2);
    expect(Object.keys(moved.props)).toEqual(["x", "y", "width", "height", "stroke", "strokeWidth", "rotation"]);
    expect(moved.props).toMatchObject({ x: 15, y: 25, rotation: 0 });
    expect(rect.props).not.toHaveProperty("rotation");
  });

  it("an arrow's points follow the resize", () => {
    const arrow: Annotation = { id: "a", type: "arrow", props: { x: 0, y: 0, points: [0, 0, 100, 40], stroke: "#ff0000", strokeWidth: 2 }, createdAt: "t" };
    const s = 0.5;
    const resized = readResizeBack(arrow, { ...still, x: 5, y: 5, points: [0, 0, 50, 20], scaleX: 2, scaleY: 0.5 }, s);
    expect(resized.props.points).toEqual([0, 0, 200, 20]);
    expect(resized.props).toMatchObject({ x: 10, y: 10 });
  });

  it("a move keeps the recorded size, even of a rect thinner than a resize allows", () => {
    const line: Annotation = { ...rect, props: { ...rect.props, height: 2 } };
    const moved = readMoveBack(line, { ...still, x: 64, y: 32, width: 80, height: 4 }, 2);
    expect(moved.props).toEqual({ ...line.props, x: 32, y: 16, rotation: 0 });
  });

  it("a record stored without props gets them on its first move", () => {
    const bare = { id: "b", type: "rect", createdAt: "t" } as unknown as Annotation;
    expect(readMoveBack(bare, { ...still, x: 4, y: 6 }, 2).props).toEqual({ x: 2, y: 3, rotation: 0 });
  });
});
