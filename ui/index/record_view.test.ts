import { describe, expect, it } from "vitest";
import type { Annotation } from "./annotation";
import { viewOfRecord } from "./record_view";

function record(type: string, props: Record<string, unknown>): Annotation {
  return { id: `${type}-1`, type, props, createdAt: "2026-01-05T00:00:00.000Z" };
}

describe("drawing a record at fit scale s", () => {
  it.each([2, 0.3125])("a rect with empty props is a 50 x 50 red outline 2 pixels wide at the top-left (s = %s)", (s) => {
    expect(viewOfRecord(record("rect", {}), s)).toEqual({
      kind: "rect",
      attrs: {
        id: "rect-1",
        x: 0,
        y: 0,
        rotation: 0,
        draggable: true,
        width: 50 * s,
        height: 50 * s,
        stroke: "#ff0000",
        fill: "transparent",
        strokeWidth: 2 * s,
        hitStrokeWidth: 15,
      },
    });
  });

  it.each([
    [2, 4],
    [0.3125, 0.625],
  ])("a stroke width of 2 is drawn %s times as wide (s = %s)", (s, drawn) => {
    const view = viewOfRecord(record("arrow", { strokeWidth: 2 }), s)!;
    expect(view.attrs.strokeWidth).toBe(drawn);
  });

  it("scales positions, sizes and arrow points, keeps colours and rotation", () => {
    const arrow = viewOfRecord(record("arrow", { x: 10, y: 20, points: [0, 0, 30, -40], stroke: "#00ff00", strokeWidth: 3, rotation: 15 }), 2)!;
    expect(arrow.attrs).toMatchObject({
      x: 20,
      y: 40,
      points: [0, 0, 60, -80],
      stroke: "#00ff00",
      fill: "#00ff00",
      strokeWidth: 6,
      pointerLength: 20,
      pointerWidth: 20,
      hitStrokeWidth: 20,
      rotation: 15,
    });
  });

  it("gives a thick rect a wider hit band than the minimum", () => {
    expect(viewOfRecord(record("rect", { strokeWidth: 4 }), 2)!.attrs.hitStrokeWidth).toBe(24);
  });

  it("draws a rect's fill when a record brings one", () => {
    expect(viewOfRecord(record("rect", { fill: "#112233" }), 1)!.attrs.fill).toBe("#112233");
  });

  it("falls back to the defaults for missing or malformed keys", () => {
    const arrow = viewOfRecord(record("arrow", { x: "5", points: [0, 0, "a", 1], stroke: 7 }), 1)!;
    expect(arrow.attrs).toMatchObject({ x: 0, points: [0, 0, 50, 50], stroke: "#ff0000", strokeWidth: 2 });
    const text = viewOfRecord(record("text", {}), 0.5)!;
    expect(text.attrs).toMatchObject({ text: "Type here", fontSize: 10, fill: "#ff0000" });
    const noProps = viewOfRecord({ id: "n", type: "text", createdAt: "t" } as unknown as Annotation, 1)!;
    expect(noProps.attrs).toMatchObject({ x: 0, y: 0, text: "Type here" });
  });

  it("does not draw a record of an unknown type", () => {
    expect(viewOfRecord(record("ellipse", { x: 1 }), 1)).toBeNull();
  });
});
