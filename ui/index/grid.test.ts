import { describe, expect, it } from "vitest";
import { canvasAnnotation, canvasAnnotationId, canvasPosition, gridPlacement, grownStageSize, initialStageSize } from "./grid";

describe("the grid of the multi-image canvas", () => {
  const shot = { width: 1600, height: 1000 };

  it("puts four images on a 1000-point canvas in two columns of cell width 470", () => {
    const placed = [0, 1, 2, 3].map((i) => gridPlacement(i, 4, 1000, shot));
    // 470 / 1600 < 300 / 1000, so the width decides the scale.
    for (const p of placed) expect(p).toMatchObject({ scale: 470 / 1600, width: 470, height: 293.75 });
    expect(placed.map((p) => [p.x, p.y])).toEqual([
      [20, 20],
      [510, 20],
      [20, 380],
      [510, 380],
    ]);
  });

  it("centres a narrow image in its cell and never enlarges a small one", () => {
    const tall = gridPlacement(1, 4, 1000, { width: 300, height: 600 });
    expect(tall).toMatchObject({ scale: 0.5, width: 150, height: 300 });
    expect(tall.x).toBe(20 + 490 + (470 - 150) / 2);
    const small = gridPlacement(0, 1, 1000, { width: 100, height: 80 });
    expect(small).toMatchObject({ scale: 1, width: 100, height: 80, x: 20 + (960 - 100) / 2, y: 20 });
  });

  it("uses three columns for five to nine images", () => {
    expect(gridPlacement(3, 5, 1000, shot).y).toBe(380);
    expect(gridPlacement(2, 5, 1000, shot).y).toBe(20);
  });

  it("starts the stage at the container's size, or 1000 x 700 when it reports none", () => {
    expect(initialStageSize({ width: 1200, height: 640 })).toEqual({ width: 1200, height: 640 });
    expect(initialStageSize({ width: 0, height: 0 })).toEqual({ width: 1000, height: 700 });
  });
});

describe("growing the stage", () => {
  const container = { width: 1000, height: 700 };

  it("never shrinks below the container", () => {
    expect(grownStageSize(container, [], [])).toEqual(container);
    expect(grownStageSize(container, [{ x: 10, y: 10, imageWidth: 100, imageHeight: 100, scaleX: 1, scaleY: 1 }], [])).toEqual(container);
  });

  it("keeps 40 points beyond the furthest image or shape, counting each group's scale", () => {
    const groups = [{ x: 900, y: 100, imageWidth: 200, imageHeight: 100, scaleX: 1.5, scaleY: 2 }];
    const shapes = [{ x: 50, y: 780, width: 10, height: 20 }];
    expect(grownStageSize(container, groups, shapes)).toEqual({ width: 900 + 300 + 40, height: 800 + 40 });
  });
});

describe("the canvas layout", () => {
  it("rounds a group's position and scaled size", () => {
    expect(canvasPosition({ x: 20.4, y: 379.6, imageWidth: 470, imageHeight: 293.75, scaleX: 1.1, scaleY: 1.1 })).toEqual({
      x: 20,
      y: 380,
      w: 517,
      h: 323,
    });
  });

  it("reports 0, 0, 200 x 150 for an image without a group", () => {
    expect(canvasPosition(null)).toEqual({ x: 0, y: 0, w: 200, h: 150 });
  });

  it("gives shapes without an id a fresh ann-{ms}-{four characters} id", () => {
    const id = canvasAnnotationId(1767600000000);
    expect(id).toMatch(/^ann-1767600000000-[0-9a-z]{4}$/);
    expect(canvasAnnotationId(1, () => 0.999999)).toBe("ann-1-zzzz");
    expect(canvasAnnotationId(1, () => 0)).toBe("ann-1-0000");
  });

  it.each([
    [{ kind: "arrow", x: 1, y: 2, points: [0, 0, 5, 6], stroke: "#ef4444", fill: "#ef4444", strokeWidth: 2 }, ["x", "y", "points", "stroke", "fill", "strokeWidth"]],
    [{ kind: "rect", x: 1, y: 2, width: 3, height: 4, stroke: "#ef4444", strokeWidth: 2 }, ["x", "y", "width", "height", "stroke", "strokeWidth"]],
    [{ kind: "text", x: 1, y: 2, text: "Type here", fill: "#ef4444", fontSize: 18 }, ["x", "y", "text", "fill", "fontSize"]],
  ] as const)("writes a %s record's props in order", (shape, keys) => {
    const now = Date.UTC(2026, 0, 5);
    const rec = canvasAnnotation({ ...shape, id: "mine" }, now);
    expect(rec.id).toBe("mine");
    expect(rec.type).toBe(shape.kind);
    expect(Object.keys(rec.props)).toEqual(keys);
    expect(rec.createdAt).toBe("2026-01-05T00:00:00.000Z");
    expect(canvasAnnotation(shape, now).id).toMatch(/^ann-\d+-[0-9a-z]{4}$/);
  });
});
