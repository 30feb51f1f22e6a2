import { describe, expect, it } from "vitest";
import { loadStyle, saveStyle } from "./style_memory";

function storage(initial: string | null) {
  let value = initial;
  return { getItem: () => value, setItem: (_: string, v: string) => void (value = v), read: () => value };
}

describe("the remembered colours, width and choices", () => {
  it("come back as they were saved", () => {
    const store = storage(null);
    saveStyle({ colors: { shared: "#3b82f6", highlight: "#22c55e" }, strokeWidth: 8, options: { redact: "black" } }, store);
    expect(loadStyle(store)).toEqual({ colors: { shared: "#3b82f6", highlight: "#22c55e" }, strokeWidth: 8, options: { redact: "black" } });
  });

  it.each([
    ["nothing saved", null],
    ["not JSON", "{"],
    ["not an object", "7"],
    ["a width that is not offered", '{"strokeWidth":3}'],
    ["colours that are not colours", '{"colors":{"shared":"red","x":5}}'],
  ])("fall back to the defaults with %s", (_, saved) => {
    expect(loadStyle(storage(saved))).toEqual({ colors: {}, strokeWidth: 2, options: {} });
  });
});
