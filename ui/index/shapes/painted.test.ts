import { describe, expect, it } from "vitest";
import type Konva from "konva";
import type { ViewPlace } from "./kind";
import { kindOf } from "./registry";

/** A 2D context that records the names of the drawing calls made on it. */
function recordingContext() {
  const calls: string[] = [];
  const native = new Proxy(
    {},
    {
      get: (_, name: string) => (name in fields ? fields[name] : (...args: unknown[]) => calls.push(`${name}${name === "fillRect" ? `:${String(args.length)}` : ""}`)),
      set: (_, name: string, value: unknown) => {
        fields[name] = value;
        return true;
      },
    },
  );
  const fields: Record<string, unknown> = {};
  return { calls, fields, context: { _context: native } as unknown as Konva.Context };
}

/** A shape where its record puts it, at scale 0.5, unscaled. */
function shapeAt(props: { x: number; y: number; width?: number; height?: number }) {
  const scale = 0.5;
  return {
    x: () => props.x * scale,
    y: () => props.y * scale,
    width: () => (props.width ?? 0) * scale,
    height: () => (props.height ?? 0) * scale,
    scaleX: () => 1,
    scaleY: () => 1,
    radius: () => 14 * scale,
  } as unknown as Konva.Shape;
}

describe("kinds painted from the capture, drawn before the editor holds its pixels", () => {
  // The editor decodes the capture at its own size only while it needs it, so a shape can be
  // drawn once with no pixels at hand; what it shows then must never be the capture unredacted.
  const place: ViewPlace = { ordinal: 1, image: { width: 800, height: 500 } };
  it.each<[string, string, Record<string, unknown>, (calls: string[], fields: Record<string, unknown>) => void]>([
    [
      "a numbered step is drawn all the same",
      "step",
      { x: 100, y: 100, radius: 14, fill: "#ff0000" },
      (calls) => expect(calls).toEqual(expect.arrayContaining(["arc", "fill", "fillText"])),
    ],
    [
      "a pixelated redaction covers its area in black",
      "redact",
      { x: 10, y: 20, width: 100, height: 50, mode: "pixelate" },
      (calls, fields) => {
        expect(calls).toContain("fillRect:4");
        expect(calls).not.toContain("drawImage");
        expect(fields.fillStyle).toBe("#000000");
      },
    ],
    [
      "a highlight waits for the pixels it multiplies",
      "highlight",
      { x: 10, y: 20, width: 100, height: 50, fill: "#ffeb3b" },
      (calls) => expect(calls.filter((c) => c.startsWith("fill") || c === "drawImage")).toEqual([]),
    ],
  ])("%s", (_, type, props, check) => {
    const kind = kindOf(type)!;
    const attrs = kind.view(props, 0.5, place);
    const { calls, fields, context } = recordingContext();
    (attrs.sceneFunc as (ctx: Konva.Context, shape: Konva.Shape) => void)(context, shapeAt(props as { x: number; y: number }));
    check(calls, fields);
  });
});
