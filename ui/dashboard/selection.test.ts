import { describe, expect, it } from "vitest";
import { Selection } from "./selection";

describe("selection", () => {
  it("keeps the order of selection through toggles, select-all and removals", () => {
    const steps: [string, (s: Selection) => unknown, string[]][] = [
      ["pick c", (s) => s.toggle("c"), ["c"]],
      ["pick a", (s) => s.toggle("a"), ["c", "a"]],
      ["unpick c", (s) => s.toggle("c"), ["a"]],
      ["pick c again: now last", (s) => s.toggle("c"), ["a", "c"]],
      ["select all keeps earlier picks first", (s) => s.addAll(["a", "b", "c", "d"]), ["a", "c", "b", "d"]],
      ["remove b", (s) => s.remove("b"), ["a", "c", "d"]],
      ["clear", (s) => s.clear(), []],
    ];
    const selection = new Selection();
    for (const [, step, expected] of steps) {
      step(selection);
      expect(selection.ordered()).toEqual(expected);
      expect(selection.size).toBe(expected.length);
    }
  });

  it("answers whether a toggle selected the item", () => {
    const selection = new Selection();
    expect([selection.toggle("x"), selection.toggle("x"), selection.has("x")]).toEqual([true, false, false]);
  });

  it("hands out a copy that an action may walk while the selection changes", () => {
    const selection = new Selection();
    selection.addAll(["a", "b"]);
    const walked: string[] = [];
    for (const id of selection.ordered()) {
      selection.remove(id);
      walked.push(id);
    }
    expect(walked).toEqual(["a", "b"]);
  });
});
