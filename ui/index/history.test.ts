import { describe, expect, it } from "vitest";
import type { Annotation, AnnotationDocument } from "./annotation";
import { AnnotationHistory } from "./history";

function doc(...ids: string[]): AnnotationDocument {
  return ids.map((id): Annotation => ({ id, type: "rect", props: { x: 1 }, createdAt: "t" }));
}
const ids = (d: AnnotationDocument) => d.map((r) => r.id);

describe("AnnotationHistory", () => {
  it("undo at the first snapshot returns it unchanged and redo at the last returns the last", () => {
    const h = new AnnotationHistory(doc("a"));
    expect(ids(h.undo())).toEqual(["a"]);
    expect(h.canUndo()).toBe(false);
    h.push(doc("a", "b"));
    expect(ids(h.redo())).toEqual(["a", "b"]);
    expect(h.canRedo()).toBe(false);
    expect(h.canUndo()).toBe(true);
  });

  it("walks back and forth through the snapshots", () => {
    const h = new AnnotationHistory();
    h.push(doc("a"));
    h.push(doc("a", "b"));
    expect(ids(h.undo())).toEqual(["a"]);
    expect(ids(h.undo())).toEqual([]);
    expect(ids(h.redo())).toEqual(["a"]);
    expect(h.canUndo() && h.canRedo()).toBe(true);
  });

  it("a push after two undos drops the snapshots that could have been redone", () => {
    const h = new AnnotationHistory();
    h.push(doc("a"));
    h.push(doc("a", "b"));
    h.undo();
    h.undo();
    h.push(doc("c"));
    expect(h.canRedo()).toBe(false);
    expect(ids(h.redo())).toEqual(["c"]);
    expect(ids(h.undo())).toEqual([]);
    expect(h.canUndo()).toBe(false);
  });

  it("never lets a caller change a stored snapshot", () => {
    const initial = doc("a");
    const h = new AnnotationHistory(initial);
    initial[0].props.x = 99;
    const handedOut = h.current();
    handedOut[0].props.x = 42;
    handedOut.push(...doc("z"));
    const pushed = doc("b");
    h.push(pushed);
    pushed[0].props.x = 7;
    expect(h.current()[0].props.x).toBe(1);
    expect(h.undo()).toEqual(doc("a"));
  });
});
